/*
 * Shows the modal board-password prompt. The dialog builds its label, password edit and OK button
 * once. RetranslateUi can run again whenever texts must be refreshed. Each AskBoardPassword call
 * rebuilds the label from the process-wide start-up settings, clears the edit and runs the dialog.
 * It then hands back the typed text converted from UTF-8 to the 8-bit code page.
 */
#include "connection/InputPasswordWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "widgets/FormPlacement.h"
#include "widgets/Logging.h"

// Set by start-up code, not by the constructor.
TInputPasswordFrm* InputPasswordFrm = nullptr;

TInputPasswordFrm::TInputPasswordFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("InputPasswordFrm"));
  // A title but no border icons: the prompt is answered with OK.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  BoardLb = new QLabel(this);
  BoardLb->setObjectName(QStringLiteral("BoardLb"));
  Psw = new QLineEdit(this);
  Psw->setObjectName(QStringLiteral("Psw"));
  // Password echo hides the characters as they are typed.
  Psw->setEchoMode(QLineEdit::Password);
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  // As the default button, OK is pressed by Enter from the edit.
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BoardLb);
  layout->addWidget(Psw);
  layout->addLayout(buttons);
  setMinimumWidth(240);
  // Fills the texts once here; the slot can be called again later to refresh them.
  RetranslateUi();
}

void TInputPasswordFrm::RetranslateUi() {
  setWindowTitle(QString::fromUtf8(_("Password")));
  OkBtn->setText(QString::fromUtf8(_("OK")));
  BoardLb->setText(BoardLabelText());
}

QString TInputPasswordFrm::BoardLabelText() {
  const QString label = QString::fromUtf8(_("Password della scheda"));
  // Reads the shared settings at each call, so the label follows the transport currently
  // configured.
  const TStartupSettings& settings = StartupSettings();
  const bool bridge = settings.BridgeTcp || settings.BridgeUdp;
  // A bridge address without a port falls back to the serial line.
  const bool network = bridge ? settings.RemoteAddress.find(':') != std::string::npos : settings.TcpIp;
  // A serial or modem connect, or an empty address, gets the plain label. TCP/IP to "board1:3000"
  // gives "Password della scheda (board1:3000)".
  if (!network || settings.RemoteAddress.empty()) return label;
  return label + QStringLiteral(" (") + QString::fromStdString(AnsiToUtf8(settings.RemoteAddress)) + QLatin1Char(')');
}

void TInputPasswordFrm::AskBoardPassword(std::string& password) {
  // The label is recomputed here because the settings may have changed since the dialog was built
  // or last shown.
  BoardLb->setText(BoardLabelText());
  // Clearing first keeps a previous entry from being offered again.
  Psw->clear();
  Psw->setFocus();
  qCInfo(lcConnection) << "asking for the board password";
  CentreOnOwner(this);
  exec();
  // The edit's text is read even when the dialog was closed some other way than by OK.
  password = Utf8ToAnsi(Psw->text().toStdString());
}
