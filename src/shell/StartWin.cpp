/*
 * The program's start window: the constructor builds the buttons, the menus, a single-shot 100 ms
 * timer and their texts, then loads the saved settings and centres the window. The first showing
 * checks the user once against the saved accounts and closes the window when no level results. The
 * first activation starts the timer only for an identified user with auto-connect set; the timer
 * then runs one connection and closes. Every button and its menu item share one handler. Closing
 * saves the settings and emits Closed, which ends the program.
 */
#include "shell/StartWin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/Ansi.h"
#include "widgets/Dialogs.h"
#include "common/Translate.h"
#include "link/NciBinding.h"
#include "widgets/Logging.h"
#include "shell/Opzioni.h"


// Set by CreateForms; null until then and again after DestroyForms.
TStartFrm* StartFrm = nullptr;

namespace {

// The catalogue text is looked up on every call, so running RetranslateUi again after a language
// switch picks up the new texts.
QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// The hint goes both to the tooltip and to the status bar, which shows status tips on hover.
void SetHint(QWidget* widget, const QString& hint) {
  widget->setToolTip(hint);
  widget->setStatusTip(hint);
}

void SetHint(QAction* action, const QString& hint) {
  action->setToolTip(hint);
  action->setStatusTip(hint);
}

// The product picture on the left: a sketch of the controller board, painted
// straight onto the widget (no pixmap conversions on Qt's worker threads).
class TProductPicture : public QWidget {
public:
  // The fixed 150×230 size matches the coordinates that paintEvent uses.
  explicit TProductPicture(QWidget* parent) : QWidget(parent) { setFixedSize(150, 230); }

protected:
  // Draws, in order, the casing gradient, the green board, three dark chips stacked 32 px apart,
  // eight pins in two columns (pin % 2 picks x 84 or 104, pin / 2 picks one of four rows 24 px
  // apart), a red and a green lamp, and the title.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient casing(0, 0, 150, 230);
    casing.setColorAt(0, QColor(232, 232, 228));
    casing.setColorAt(1, QColor(170, 172, 168));
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.setBrush(casing);
    painter.drawRoundedRect(QRectF(8, 8, 134, 214), 10, 10);
    painter.setBrush(QColor(24, 92, 52));
    painter.drawRect(QRectF(22, 40, 106, 120));
    painter.setBrush(QColor(30, 30, 30));
    for (int row = 0; row < 3; ++row) painter.drawRect(QRectF(34, 54 + row * 32, 36, 20));
    painter.setBrush(QColor(200, 170, 60));
    for (int pin = 0; pin < 8; ++pin) painter.drawRect(QRectF(84 + (pin % 2) * 20, 54 + (pin / 2) * 24, 12, 8));
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(QPointF(40, 185), 6, 6);
    painter.setBrush(QColor(40, 200, 40));
    painter.drawEllipse(QPointF(60, 185), 6, 6);
    painter.setPen(QColor(40, 40, 40));
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    painter.drawText(QRectF(8, 12, 134, 24), Qt::AlignCenter, QStringLiteral("QR5 Corvex"));
  }
};

}  // namespace

// The order matters: RetranslateUi dereferences every widget and action pointer, so both Create
// calls come first, and FormCreate centres the window only after RetranslateUi has fixed its size.
TStartFrm::TStartFrm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("StartFrm"));
  CreateButtons();
  CreateMenus();
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusBar()->setSizeGripEnabled(false);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // Single-shot, so a fired auto-connect never repeats even though TimerTimer also stops it.
  Timer->setInterval(100);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TStartFrm::TimerTimer);
  RetranslateUi();
  FormCreate();
}

void TStartFrm::CreateButtons() {
  auto* central = new QWidget(this);
  Image1 = new TProductPicture(central);
  Image1->setObjectName(QStringLiteral("Image1"));

  // Each button is parented to the central widget and gets a 190×34 minimum, so all buttons line
  // up in the column.
  auto makeButton = [central](const char* name) {
    auto* button = new QPushButton(central);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(190, 34);
    return button;
  };
  CollegaBtn = makeButton("CollegaBtn");
  VisualizzaBtn = makeButton("VisualizzaBtn");
  OpzioniBtn = makeButton("OpzioniBtn");
  MandaEventiBtn = makeButton("MandaEventiBtn");
  ChiudiBtn = makeButton("ChiudiBtn");
  connect(CollegaBtn, &QPushButton::clicked, this, &TStartFrm::CollegaBtnClick);
  connect(VisualizzaBtn, &QPushButton::clicked, this, &TStartFrm::VisualizzaBtnClick);
  connect(OpzioniBtn, &QPushButton::clicked, this, &TStartFrm::OpzioniBtnClick);
  connect(MandaEventiBtn, &QPushButton::clicked, this, &TStartFrm::MandaEventiBtnClick);
  connect(ChiudiBtn, &QPushButton::clicked, this, &TStartFrm::ChiudiBtnClick);

  auto* buttons = new QVBoxLayout;
  // The stretch keeps the four action buttons at the top and pushes the exit button to the bottom.
  for (QPushButton* button : {CollegaBtn, VisualizzaBtn, OpzioniBtn, MandaEventiBtn}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(ChiudiBtn);
  auto* layout = new QHBoxLayout(central);
  layout->addWidget(Image1, 0, Qt::AlignTop);
  layout->addLayout(buttons);
  setCentralWidget(central);
}

void TStartFrm::CreateMenus() {
  // The menus and actions are created with empty titles; RetranslateUi fills them in.
  File1 = menuBar()->addMenu(QString());
  File1->setObjectName(QStringLiteral("File1"));
  InviaemailinNEVO1 = File1->addAction(QString());
  Collegamentoallascheda1 = File1->addAction(QString());
  File1->addSeparator();
  Exit1 = File1->addAction(QString());
  Visualizza1 = menuBar()->addMenu(QString());
  Visualizza1->setObjectName(QStringLiteral("Visualizza1"));
  Eventi1 = Visualizza1->addAction(QString());
  Visualizza1->addSeparator();
  Opzioni1 = Visualizza1->addAction(QString());
  // An action placed straight on the menu bar, with no drop-down menu.
  About1 = menuBar()->addAction(QString());

  InviaemailinNEVO1->setObjectName(QStringLiteral("InviaemailinNEVO1"));
  Collegamentoallascheda1->setObjectName(QStringLiteral("Collegamentoallascheda1"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  Eventi1->setObjectName(QStringLiteral("Eventi1"));
  Opzioni1->setObjectName(QStringLiteral("Opzioni1"));
  About1->setObjectName(QStringLiteral("About1"));
  // A menu item and its button share one handler.
  connect(InviaemailinNEVO1, &QAction::triggered, this, &TStartFrm::MandaEventiBtnClick);
  connect(Collegamentoallascheda1, &QAction::triggered, this, &TStartFrm::CollegaBtnClick);
  connect(Exit1, &QAction::triggered, this, &TStartFrm::ChiudiBtnClick);
  connect(Eventi1, &QAction::triggered, this, &TStartFrm::VisualizzaBtnClick);
  connect(Opzioni1, &QAction::triggered, this, &TStartFrm::OpzioniBtnClick);
  connect(About1, &QAction::triggered, this, &TStartFrm::About1Click);
}

// Also reached through TranslateAllForms, which invokes this slot by name on each top-level form
// after a language switch.
void TStartFrm::RetranslateUi() {
  setWindowTitle(Tr("QR5 Corvex Service"));
  CollegaBtn->setText(Tr("&Collega alla scheda"));
  SetHint(CollegaBtn, Tr("Effettua il collegamento con la scheda"));
  VisualizzaBtn->setText(Tr("&Visualizza EVENTI"));
  SetHint(VisualizzaBtn, Tr("Visualizza gli eventi scaricati"));
  OpzioniBtn->setText(Tr("&Opzioni"));
  SetHint(OpzioniBtn, Tr("Opzioni del progamma"));
  MandaEventiBtn->setText(Tr("&Invia e-mail a NEVO"));
  SetHint(MandaEventiBtn, Tr("Invia e-mail alla NEVO Dedevure"));
  ChiudiBtn->setText(Tr("&Uscita"));
  SetHint(ChiudiBtn, Tr("Premere per uscire dal programma"));

  File1->setTitle(Tr("&File"));
  InviaemailinNEVO1->setText(Tr("Invia e-mail in NEVO"));
  SetHint(InviaemailinNEVO1, Tr("Invia un'e-mail in NEVO"));
  Collegamentoallascheda1->setText(Tr("Collegamento alla scheda"));
  SetHint(Collegamentoallascheda1, Tr("Effettua il collegamento alla scheda"));
  Exit1->setText(Tr("&Exit"));
  SetHint(Exit1, Tr("Esce dal programma"));
  Visualizza1->setTitle(Tr("&Visualizza"));
  Eventi1->setText(Tr("&Eventi"));
  SetHint(Eventi1, Tr("Visualizza gli eventi precedentemente salvati"));
  Opzioni1->setText(Tr("&Opzioni"));
  SetHint(Opzioni1, Tr("Opzioni del progamma"));
  About1->setText(Tr("About"));

  // Texts change width with the language, so the window is first fitted to them and then fixed at
  // that size, which the user cannot change.
  adjustSize();
  setFixedSize(sizeHint());
}

void TStartFrm::FormCreate() {
  // Default port set before loading, so a missing or unreadable value keeps 1.
  PcConfig.CommPort = 1;
  const std::string problem = LoadPcConfig(PcConfig);
  // An unreadable file does not stop the start; the message is shown and the defaults stay.
  if (!problem.empty()) ShowError(QString::fromStdString(problem));
  FirstActivation = true;
  ShowCount = 0;
  // Without a primary screen the window stays where the platform puts it.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// FormActivate is queued rather than called, so it runs after this event and after the zero-time
// call that CheckIdentity may have queued.
void TStartFrm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
  // Without a window manager the window may never be activated: the first
  // showing counts as the first activation too.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TStartFrm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Activations after the first are ignored inside FormActivate through FirstActivation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// Closed is connected with a queued connection in RunLoop, so the program quits only after this
// handler has returned.
void TStartFrm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
  emit Closed();
}

void TStartFrm::FormShow() {
  // Only the first showing checks the user; showing again after a connection does not ask again.
  if (ShowCount++ == 0) CheckIdentity();
}

void TStartFrm::CheckIdentity() {
  TStartupSettings& settings = StartupSettings();
  // A matching account overrides the level already set; with no match (0) the level set before,
  // for example by the command line, is kept.
  const std::int32_t level = IdentifyUser(PcConfig, settings.UserName, settings.UserPassword);
  if (level > 0) settings.UserLevel = level;
  // No account matches: the program ends, but says why first.
  if (settings.UserLevel < 1)
    QTimer::singleShot(0, this, [this] {
      ShowError(Tr("Nome utente o password non validi"));
      close();
    });
}

void TStartFrm::FormActivate() {
  if (!FirstActivation) return;
  FirstActivation = false;
  // The timer stays off for an unidentified user, so auto-connect cannot run before the window
  // closes.
  if (StartupSettings().AutoConnect && StartupSettings().UserLevel >= 1) Timer->start();
}

void TStartFrm::FormClose() {
  // Stopped first so a pending auto-connect cannot fire while the window closes.
  Timer->stop();
  try {
    SavePcConfig(PcConfig);
  } catch (const std::exception& error) {
    // The settings are lost either way; the program still closes.
    ShowError(QString::fromUtf8(error.what()));
  }
}

// The auto-connect path: one connection, then the window closes and with it the program.
void TStartFrm::TimerTimer() {
  Timer->stop();
  CollegaBtnClick();
  close();
}

// Returns "" when the box is cancelled; the entered text goes from UTF-8 to the ANSI coding used
// by the connection code.
std::string TStartFrm::AskPhoneNumber() {
  QString number;
  if (!Dialogs().InputBox(this, Tr("Numero Telefonico"), QStringLiteral("#"), number)) return {};
  return Utf8ToAnsi(number.toStdString());
}

// BuildConnectionParams fills Params and calls AskPhoneNumber only when it needs a number.
void TStartFrm::CollegaBtnClick() {
  const TStartupSettings& settings = StartupSettings();
  std::string error;
  const TConnectOutcome outcome =
      BuildConnectionParams(settings, PcConfig.CommPort, [this] { return AskPhoneNumber(); }, Params, error);
  if (outcome == TConnectOutcome::BadPort) {
    // The error text arrives in ANSI and is turned into UTF-8 before it is shown.
    ShowError(QString::fromStdString(AnsiToUtf8(error)));
    return;
  }
  // No number was given: nothing is shown and no connection starts.
  if (outcome == TConnectOutcome::NoPhoneNumber) return;

  qCInfo(lcShell) << "connecting, transport code" << Params.TransportCode();
  Nci().SetProtocol(1);
  const bool autoConnect = settings.AutoConnect;
  // Only a manual connection hides the window and shows it again after the console returns; with
  // auto-connect TimerTimer closes it instead.
  if (!autoConnect && isVisible()) hide();
  try {
    if (ConsoleRunner) ConsoleRunner(Params);
  } catch (...) {
    // The console reports its own failures; the start form just comes back.
    qCWarning(lcShell) << "the console ended with an exception";
  }
  if (!autoConnect) show();
}

// Viewing event files and e-mail arrive with their own forms.
void TStartFrm::VisualizzaBtnClick() {
  // The std::function members are unset until they are handed in; an unset one makes the click do
  // nothing.
  if (ShowEventFiles) ShowEventFiles();
}

void TStartFrm::OpzioniBtnClick() {
  if (OpzioniFrm) OpzioniFrm->ShowOptions(PcConfig);
}

void TStartFrm::MandaEventiBtnClick() {
  if (SendEventsMail) SendEventsMail();
}

void TStartFrm::About1Click() {
  if (ShowAboutBox) ShowAboutBox();
}

void TStartFrm::ChiudiBtnClick() { close(); }
