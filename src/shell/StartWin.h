#pragma once
#include <QMainWindow>
#include <functional>
#include <string>

#include "connection/ConnectionBuilder.h"
#include "link/ConnectionParams.h"
#include "shell/Pcconfig.h"
#include "connection/StartupSettings.h"

class QAction;
class QMenu;
class QPushButton;
class QTimer;

// The principal window: identifies the user once, offers the top-level
// actions and starts a connection.
class TStartFrm : public QMainWindow {
  Q_OBJECT
public:
  explicit TStartFrm(QWidget* parent = nullptr);

  TPcConfig PcConfig;
  TConnectionParams Params;
  int ShowCount = 0;
  bool FirstActivation = true;

  // Runs one connection with the filled record (the form registry hands it
  // to the main form).
  std::function<void(const TConnectionParams&)> ConsoleRunner;
  // Forms of sibling folders, handed in the same way; unset ones do nothing.
  std::function<void()> ShowEventFiles;  // the event view, without a board
  std::function<void()> SendEventsMail;
  std::function<void()> ShowAboutBox;    // the about box, without a board

  QWidget* Image1 = nullptr;
  QPushButton* CollegaBtn = nullptr;
  QPushButton* VisualizzaBtn = nullptr;
  QPushButton* OpzioniBtn = nullptr;
  QPushButton* MandaEventiBtn = nullptr;
  QPushButton* ChiudiBtn = nullptr;
  QMenu* File1 = nullptr;
  QMenu* Visualizza1 = nullptr;
  QAction* InviaemailinNEVO1 = nullptr;
  QAction* Collegamentoallascheda1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Eventi1 = nullptr;
  QAction* Opzioni1 = nullptr;
  QAction* About1 = nullptr;
  QTimer* Timer = nullptr;

signals:
  // The principal window closed: the program ends.
  void Closed();

public slots:
  void RetranslateUi();
  void CollegaBtnClick();
  void VisualizzaBtnClick();
  void OpzioniBtnClick();
  void MandaEventiBtnClick();
  void ChiudiBtnClick();
  void About1Click();
  void TimerTimer();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  void CheckIdentity();
  std::string AskPhoneNumber();
  void CreateMenus();
  void CreateButtons();
};

// Created once at start-up (tests create it when they need it).
extern TStartFrm* StartFrm;
