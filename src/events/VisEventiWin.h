#pragma once
// "Visualizzazione eventi": an event file as a readable listing, which can be
// saved as text. Needs no board.

#include <QDialog>
#include <string>

#include "common/DateTime.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TVisEventiFrm : public QDialog {
  Q_OBJECT
public:
  explicit TVisEventiFrm(QWidget* parent = nullptr);

  // Loads, decodes and shows one event file modally.
  void ShowEventFile(const QString& fileName);
  // The listing of `fileName` into LogTextMB; false when the file cannot be
  // opened (no message) or is not an event file ("File NON corretto!").
  bool LoadEventListing(const QString& fileName);

  QPlainTextEdit* LogTextMB = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* CloseBtn = nullptr;
  QPushButton* SalvaTestBtn = nullptr;

public slots:
  void RetranslateUi();
  void SalvaTestBtnClick();
};

// The date and time of the user's locale: short date, long time.
std::string LocaleDateTime(TDateTime t);

// The open dialog of the "Visualizza Eventi" entry points, then the view.
void ChooseAndShowEventFile(QWidget* parent);

// Created once at start-up (tests create it when they need it).
extern TVisEventiFrm* VisEventiFrm;
