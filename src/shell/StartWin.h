#pragma once
#include <QMainWindow>
#include <functional>
#include <string>

#include "link/ConnectionParams.h"
#include "shell/Pcconfig.h"
#include "shell/StartupSettings.h"

class QAction;
class QMenu;
class QPushButton;
class QTimer;

// Built-in service account, level 99.
inline constexpr const char* ServiceUserName = "ULM";
inline constexpr const char* ServiceUserPassword = "pekvor";
inline constexpr std::int32_t ServiceUserLevel = 99;
inline constexpr std::int32_t DefaultTcpPort = 3000;
inline constexpr const char* ModemInitString = "VP&I2&D0X2K8=532";
inline constexpr std::uint8_t ModemSetting = 119;

// 1..3 for the first configured account that matches exactly, 99 for the
// built-in service account (it wins over a configured one), else 0.
std::int32_t IdentifyUser(const TPcConfig& config, const std::string& userName, const std::string& password);

enum class TConnectOutcome {
  Connect,        // the record is ready
  NoPhoneNumber,  // modem without a number: nothing to do, no message
  BadPort         // TCP/IP port that is not a number: `error` says why
};

// Returns the number typed (Windows-1252), "" when cancelled.
using TAskPhoneNumber = std::function<std::string()>;

// Fills the connection record for the chosen transport, in place: fields a
// transport does not use keep what an earlier connect put there. Hosts longer
// than 100 characters and phone numbers longer than 98 are cut to fit.
TConnectOutcome BuildConnectionParams(const TStartupSettings& settings, std::int32_t commPort,
                                      const TAskPhoneNumber& askPhone, TConnectionParams& params, std::string& error);

// Decimal 32-bit integer with an optional sign, nothing else around it.
bool TextToInt32(const std::string& text, std::int32_t& value);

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

  // Runs one connection with the filled record; the main form's by default.
  std::function<void(const TConnectionParams&)> ConsoleRunner;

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
