#include "console/MainWin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "common/Ansi.h"
#include "widgets/Dialogs.h"
#include "common/Translate.h"
#include "common/Ut.h"
#include "widgets/Controls.h"
#include "widgets/Led.h"
#include "widgets/Logging.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "app/Forms.h"
#include "connection/GuiInvoker.h"
#include "connection/InputPasswordWin.h"
#include "connection/LinkFailure.h"
#include "connection/ReqInfoWin.h"
#include "connection/StartupSettings.h"

TMainFrm* MainFrm = nullptr;

namespace {

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// The tab captions, in tab order.
const char* const TabCaptions[] = {"&Storico", "&Controllo", "&Varie", "A&RM"};

constexpr std::int64_t MsPerDay = 24LL * 60 * 60 * 1000;
constexpr auto TeardownPause = std::chrono::milliseconds(60);

const QColor ChartBackground(0, 0, 0);
const QColor ChartTitle(255, 255, 0);
const QColor ChartGrid(0, 128, 0);
const QColor SeriesColour(18, 175, 41);

// Sets a flag for the life of a scope, whatever way the scope is left.
class TFlagScope {
public:
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& Flag;
};

}  // namespace

QString ClockToText(TDateTime clock) {
  TDateParts parts;
  if (!DecodeDateTime(clock, parts)) return QStringLiteral("--");
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", parts.Day, parts.Month, parts.Year, parts.Hour,
                parts.Minute);
  return QString::fromLatin1(text);
}

QTime SecondsToPickerTime(std::uint32_t seconds) {
  // Only the time of day counts: a value past midnight wraps, as the picker's
  // fraction of a day does.
  const std::int64_t ms = (static_cast<std::int64_t>(seconds) * 1000 + 500) % MsPerDay;
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

std::uint32_t PickerTimeToSeconds(const QTime& time) {
  if (!time.isValid()) return 0;
  return static_cast<std::uint32_t>(time.msecsSinceStartOfDay() / 1000);
}

TMainFrm::TMainFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MainFrm"));
  UpdateCaption();
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ClientWidth, ClientHeight);

  CreateMenu();
  const int top = MainMenu->height();
  CreatePicture(top);
  CreatePages(top);
  CreateCommandButtons(top);
  CreateMonitorPanel(top + 186);
  CreateLevelsPanel(top + 186);
  CreateLedGroups(top + 186);

  Timer = Named(new QTimer(this), "Timer");
  Timer->setInterval(100);
  UpDateTimer = Named(new QTimer(this), "UpDateTimer");
  UpDateTimer->setInterval(1000);
  UpdateSliderTimer = Named(new QTimer(this), "UpdateSliderTimer");
  UpdateSliderTimer->setInterval(300);
  connect(Timer, &QTimer::timeout, this, &TMainFrm::TimerTimer);

  FormCreate();
}

TMainFrm::~TMainFrm() {
  if (Controller) Controller->SetOnRx(nullptr);
}

void TMainFrm::CreateMenu() {
  MainMenu = Named(new QMenuBar(this), "MainMenu");

  QMenu* file = Text(Named(MainMenu->addMenu(QString()), "File1"), "title", "&File");
  CaricaConfigurazione1 = Text(Named(file->addAction(QString()), "CaricaConfigurazione1"), "text", "&Carica Configurazione");
  SalvaConfigurazione1 = Text(Named(file->addAction(QString()), "SalvaConfigurazione1"), "text", "&Salva Configurazione");
  file->addSeparator();
  InviaemailinNEVO1 = Text(Named(file->addAction(QString()), "InviaemailinNEVO1"), "text", "Invia e-mail in NEVO");
  file->addSeparator();
  Aggiornaswapplicativo1 = Text(Named(file->addAction(QString()), "Aggiornaswapplicativo1"), "text", "Aggiorna sw &applicativo");
  Aggiornafirmware1 = Text(Named(file->addAction(QString()), "Aggiornafirmware1"), "text", "Aggiorna &firmware");
  file->addSeparator();
  Exit1 = Text(Named(file->addAction(QString()), "Exit1"), "text", "&Exit");

  QMenu* view = Text(Named(MainMenu->addMenu(QString()), "Visualizza1"), "title", "&Visualizza");
  SchermoIntero1 = Text(Named(view->addAction(QString()), "SchermoIntero1"), "text", "&Schermo Intero");
  view->addSeparator();
  Eventi1 = Text(Named(view->addAction(QString()), "Eventi1"), "text", "&Eventi");
  view->addSeparator();
  QMenu* monitor = Text(Named(view->addMenu(QString()), "Monitor1"), "title", "&Monitor");
  auto* modes = new QActionGroup(this);
  StopMi = Text(Named(monitor->addAction(QString()), "StopMi"), "text", "&Stop");
  AutomaticoMi = Text(Named(monitor->addAction(QString()), "AutomaticoMi"), "text", "&Automatico");
  ContinuoMi = Text(Named(monitor->addAction(QString()), "ContinuoMi"), "text", "&Continuo");
  for (QAction* mode : {StopMi, AutomaticoMi, ContinuoMi}) {
    mode->setCheckable(true);
    modes->addAction(mode);
  }
  StopMi->setChecked(true);
  Oscilloscopio1 = Text(Named(view->addAction(QString()), "Oscilloscopio1"), "text", "&Oscilloscopio");

  QMenu* actions = Text(Named(MainMenu->addMenu(QString()), "Azioni1"), "title", "&Azioni");
  CambiaPassword1 = Text(Named(actions->addAction(QString()), "CambiaPassword1"), "text", "&Cambia Password");
  MemorizzaConfigurazioneMi = Text(Named(actions->addAction(QString()), "MemorizzaConfigurazioneMi"), "text", "&Memorizza Configurazione");
  MemorizzaConfigurazioneMi->setEnabled(false);
  actions->addSeparator();
  ScaricaEventi1 = Text(Named(actions->addAction(QString()), "ScaricaEventi1"), "text", "&Preleva eventi");
  CancellaEventi1 = Text(Named(actions->addAction(QString()), "CancellaEventi1"), "text", "Cancella &Eventi");
  actions->addSeparator();
  Sincronizzaora1 = Text(Named(actions->addAction(QString()), "Sincronizzaora1"), "text", "Sincronizza &Ora");

  About1 = Text(Named(MainMenu->addAction(QString()), "About1"), "text", "&About");

  MainMenu->setGeometry(0, 0, ClientWidth, MainMenu->sizeHint().height());

  connect(Exit1, &QAction::triggered, this, &TMainFrm::Exit1Click);
  connect(Sincronizzaora1, &QAction::triggered, this, &TMainFrm::SincroOraBtnClick);
  connect(About1, &QAction::triggered, this, &TMainFrm::AboutBtnClick);
  connect(Oscilloscopio1, &QAction::triggered, this, &TMainFrm::Oscilloscopio1Click);
}

void TMainFrm::CreatePicture(int top) {
  Image1 = Named(new TPictureBox(this), "Image1");
  Image1->setGeometry(4, top + 5, 109, 177);
  Image1->setScaledContents(true);

  QPixmap picture(109, 177);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 177);
  sky.setColorAt(0, QColor(18, 42, 92));
  sky.setColorAt(1, QColor(4, 12, 30));
  painter.fillRect(picture.rect(), sky);
  // A stretch of fence with its sensing cable.
  painter.setPen(QPen(QColor(150, 160, 170), 2));
  for (int x = 10; x < 109; x += 22) painter.drawLine(x, 100, x, 170);
  painter.setPen(QPen(QColor(110, 120, 130), 1));
  for (int y = 108; y < 170; y += 12) painter.drawLine(4, y, 105, y);
  QPainterPath cable;
  cable.moveTo(0, 130);
  for (int x = 0; x <= 109; x += 6) cable.lineTo(x, 130 + ((x / 6) % 2 ? 3 : -3));
  painter.setPen(QPen(QColor(18, 175, 41), 2));
  painter.drawPath(cable);
  painter.setPen(QColor(255, 255, 0));
  QFont brand = font();
  brand.setBold(true);
  brand.setPointSize(brand.pointSize() + 8);
  painter.setFont(brand);
  painter.drawText(QRect(0, 14, 109, 36), Qt::AlignCenter, QStringLiteral("QR5"));
  brand.setPointSize(brand.pointSize() - 6);
  painter.setFont(brand);
  painter.setPen(QColor(230, 230, 230));
  painter.drawText(QRect(0, 50, 109, 24), Qt::AlignCenter, QStringLiteral("Corvex"));
  painter.end();
  Image1->setPixmap(picture);

  connect(Image1, &TPictureBox::DoubleClicked, this, &TMainFrm::Image1DblClick);
}

void TMainFrm::CreatePages(int top) {
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->setGeometry(117, top + 4, 386, 182);
  StoricoTs = Named(new QWidget, "StoricoTs");
  ControlloTs = Named(new QWidget, "ControlloTs");
  VarieTs = Named(new QWidget, "VarieTs");
  ArmTs = Named(new QWidget, "ArmTs");
  for (QWidget* page : {StoricoTs, ControlloTs, VarieTs, ArmTs}) PageControl->addTab(page, QString());
  TranslateTabs();
  CreateStoricoPage();
  CreateControlloPage();
  CreateVariePage();
  CreateArmPage();
}

void TMainFrm::CreateStoricoPage() {
  QWidget* page = StoricoTs;
  AddLabel(page, "Data/Ora", 10, 8, 180, 18);
  DataOraSt = Named(new QLabel(page), "DataOraSt");
  DataOraSt->setGeometry(10, 27, 176, 28);
  DataOraSt->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  DataOraSt->setAlignment(Qt::AlignCenter);
  QFont big = DataOraSt->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  DataOraSt->setFont(big);

  AddLabel(page, "N° Eventi nello storico", 10, 68, 180, 18);
  NumeroEventiLb = Named(new QLabel(page), "NumeroEventiLb");
  NumeroEventiLb->setGeometry(10, 87, 176, 28);
  NumeroEventiLb->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  NumeroEventiLb->setAlignment(Qt::AlignCenter);
  NumeroEventiLb->setFont(big);

  auto button = [this, page](const char* name, const char* caption, int y) {
    auto* b = Text(Named(new QPushButton(page), name), "text", caption);
    b->setGeometry(198, y, 176, 26);
    return b;
  };
  PrelevaEventiBtn = button("PrelevaEventiBtn", "&Preleva Eventi", 4);
  SetHint(PrelevaEventiBtn, "Preleva gli eventi dallo storico");
  SincroOraBtn = button("SincroOraBtn", "Sincronizza &ora", 33);
  CancellaEventiBtn = button("CancellaEventiBtn", "Ca&ncella Eventi", 62);
  SetHint(CancellaEventiBtn, "Cancella TUTTI gli eventi dallo storico");
  VisualizzaEventiBtn = button("VisualizzaEventiBtn", "Visuali&zza Eventi", 91);
  SetHint(VisualizzaEventiBtn, "Visualizza degli eventi precedentemente scaricati");
  MandaEventiBtn = button("MandaEventiBtn", "&Invia e-mail a NEVO", 120);
  SetHint(MandaEventiBtn, "Invia e-mail alla NEVO Dedevure");

  connect(SincroOraBtn, &QPushButton::clicked, this, &TMainFrm::SincroOraBtnClick);
}

void TMainFrm::CreateControlloPage() {
  QWidget* page = ControlloTs;
  LivSicL1RG = Text(Named(new TRadioGroup(4, page), "LivSicL1RG"), "title", " Sicurezza ");
  const char* const levels[] = {"Livello 1", "Livello 2", "Livello 3", "Livello 4"};
  for (int i = 0; i < LivSicL1RG->Count(); ++i) Text(LivSicL1RG->Item(i), "text", levels[i]);
  LivSicL1RG->setGeometry(8, 4, 130, 120);
  SetHint(LivSicL1RG, "Imposta il livello di sicurezza");

  AddLabel(page, "Terminazione da:", 150, 12, 104, 22);
  RtermSe = Named(new QSpinBox(page), "RtermSe");
  RtermSe->setGeometry(256, 10, 58, 24);
  RtermSe->setRange(33, 68);
  RtermSe->setSingleStep(1);
  SetHint(RtermSe, "Resistenza di terminazione linea");
  AddLabel(page, "Kohm", 320, 12, 50, 22);

  AtmRainCb = Text(Named(new QCheckBox(page), "AtmRainCb"), "text", "ATM per Pioggia");
  AtmRainCb->setGeometry(150, 46, 200, 22);
  AtmWindCb = Text(Named(new QCheckBox(page), "AtmWindCb"), "text", "ATM per Vento");
  AtmWindCb->setGeometry(150, 70, 200, 22);

  DefaultBtn = Text(Named(new QPushButton(page), "DefaultBtn"), "text", "Default");
  DefaultBtn->setGeometry(150, 102, 110, 26);
  SetHint(DefaultBtn, "Ripristina le impostazioni di fabbrica per il sensore LZ-01");
}

void TMainFrm::CreateVariePage() {
  QWidget* page = VarieTs;
  ModemGr = Text(Named(new QGroupBox(page), "ModemGr"), "title", " Il Modem ");
  ModemGr->setGeometry(6, 2, 214, 146);
  CanCallCb = Text(Named(new QCheckBox(ModemGr), "CanCallCb"), "text", "Può chiamare");
  CanCallCb->setGeometry(10, 20, 200, 22);
  AddLabel(ModemGr, "Numero:", 10, 46, 56, 22);
  TelefonoLb = Named(new QLineEdit(ModemGr), "TelefonoLb");
  TelefonoLb->setGeometry(68, 45, 136, 24);
  CanAnswerCb = Text(Named(new QCheckBox(ModemGr), "CanAnswerCb"), "text", "Può rispondere");
  CanAnswerCb->setGeometry(10, 76, 200, 22);
  AddLabel(ModemGr, "Dopo:", 10, 106, 40, 22);
  NumRingsSe = Named(new QSpinBox(ModemGr), "NumRingsSe");
  NumRingsSe->setGeometry(52, 105, 50, 24);
  NumRingsSe->setRange(1, 8);
  NumRingsSe->setSingleStep(1);
  SetHint(NumRingsSe, "Numero di squilli per una risposta della scheda");
  AddLabel(ModemGr, "Squilli", 108, 106, 60, 22);

  BuzzerGr = Text(Named(new QGroupBox(page), "BuzzerGr"), "title", " Abilita buzzer ");
  BuzzerGr->setGeometry(226, 2, 148, 74);
  BuzzerOnPrealCb = Text(Named(new QCheckBox(BuzzerGr), "BuzzerOnPrealCb"), "text", "Preallarme");
  BuzzerOnPrealCb->setGeometry(10, 20, 130, 22);
  BuzzerOnAlarmCb = Text(Named(new QCheckBox(BuzzerGr), "BuzzerOnAlarmCb"), "text", "Allarme");
  BuzzerOnAlarmCb->setGeometry(10, 44, 130, 22);

  NevoNetGr = Text(Named(new QGroupBox(page), "NevoNetGr"), "title", " Nevo-Net ");
  NevoNetGr->setGeometry(226, 80, 148, 50);
  PreallNevoNetCb = Text(Named(new QCheckBox(NevoNetGr), "PreallNevoNetCb"), "text", "Invia preallarmi");
  PreallNevoNetCb->setGeometry(10, 20, 130, 22);
}

void TMainFrm::CreateArmPage() {
  QWidget* page = ArmTs;
  SimArmCB = Text(Named(new QCheckBox(page), "SimArmCB"), "text", "Simulazione di ARM");
  SimArmCB->setGeometry(10, 8, 240, 22);

  TimerDiArmGr = Text(Named(new QGroupBox(page), "TimerDiArmGr"), "title", "Timer di ARM");
  TimerDiArmGr->setGeometry(10, 36, 230, 110);
  EnableArmTimerCb = Text(Named(new QCheckBox(TimerDiArmGr), "EnableArmTimerCb"), "text", "Abilita");
  EnableArmTimerCb->setGeometry(10, 20, 200, 22);
  auto picker = [this](const char* name, int y) {
    auto* p = Named(new QTimeEdit(TimerDiArmGr), name);
    p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    p->setGeometry(70, y, 100, 24);
    return p;
  };
  AddLabel(TimerDiArmGr, "Inizio", 10, 50, 56, 22);
  InizioTimerTp = picker("InizioTimerTp", 49);
  AddLabel(TimerDiArmGr, "Fine", 10, 78, 56, 22);
  FineTimerTp = picker("FineTimerTp", 77);
}

void TMainFrm::CreateCommandButtons(int top) {
  auto button = [this, top](const char* name, const char* caption, int row) {
    auto* b = Text(Named(new QPushButton(this), name), "text", caption);
    b->setGeometry(507, top + 5 + row * 31, 137, 27);
    return b;
  };
  AboutBtn = button("AboutBtn", "Abou&t", 0);
  ChangePswBtn = button("ChangePswBtn", "Cambia Password", 1);
  LoadBtn = button("LoadBtn", "Carica Configurazione", 2);
  SaveBtn = button("SaveBtn", "Salva Configurazione", 3);
  StoreBtn = button("StoreBtn", "&Memorizza Config.", 4);
  SetHint(StoreBtn, "Memorizza la configurazione nella flash");
  StoreBtn->setEnabled(false);
  CloseBtn = button("CloseBtn", "&Chiudi", 5);

  connect(AboutBtn, &QPushButton::clicked, this, &TMainFrm::AboutBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TMainFrm::Exit1Click);
}

void TMainFrm::CreateMonitorPanel(int top) {
  ScopeModeRG = Text(Named(new QGroupBox(this), "ScopeModeRG"), "title", "&Monitor");
  ScopeModeRG->setGeometry(4, top, 350, 40);
  StopRb = Text(Named(new QRadioButton(ScopeModeRG), "StopRb"), "text", "Stop");
  StopRb->setGeometry(12, 16, 90, 20);
  AutomaticoRb = Text(Named(new QRadioButton(ScopeModeRG), "AutomaticoRb"), "text", "Automatico");
  AutomaticoRb->setGeometry(112, 16, 110, 20);
  ContinuoRb = Text(Named(new QRadioButton(ScopeModeRG), "ContinuoRb"), "text", "Continuo");
  ContinuoRb->setGeometry(232, 16, 100, 20);
  StopRb->setChecked(true);

  FullScreenBtn = Named(new QToolButton(this), "FullScreenBtn");
  FullScreenBtn->setGeometry(362, top + 4, 36, 36);
  FullScreenBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
  FullScreenBtn->setIconSize(QSize(24, 24));
  SetHint(FullScreenBtn, "Grafico a pieno schermo");
  SetHint(SchermoIntero1, "Grafico a pieno schermo");

  LineBChart = Named(CreateLineChart("LINE LF", LineBang, LineBXAxis), "LineBChart");
  LineBChart->setGeometry(4, top + 44, 394, 160);
  LineAChart = Named(CreateLineChart("LINE HF", LineAang, LineAXAxis), "LineAChart");
  LineAChart->setGeometry(4, top + 206, 394, 160);
  LineBang->setObjectName(QStringLiteral("LineBang"));
  LineAang->setObjectName(QStringLiteral("LineAang"));
}

QChartView* TMainFrm::CreateLineChart(const char* title, QLineSeries*& series, QValueAxis*& xAxis) {
  auto* chart = new QChart;
  chart->setBackgroundBrush(ChartBackground);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(2, 0, 6, 2));
  chart->legend()->hide();
  Text(chart, "title", title);
  chart->setTitleBrush(ChartTitle);
  QFont titleFont = chart->titleFont();
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);

  series = new QLineSeries(chart);
  Text(series, "name", "Analogica");
  series->setPen(QPen(SeriesColour, 1));
  chart->addSeries(series);

  xAxis = new QValueAxis(chart);
  xAxis->setRange(0, ChartWindow);
  xAxis->setLabelsVisible(false);
  xAxis->setGridLineColor(ChartGrid);
  xAxis->setLinePenColor(ChartGrid);
  xAxis->setTickCount(7);
  auto* yAxis = new QValueAxis(chart);
  yAxis->setRange(0, 100);
  yAxis->setLabelFormat(QStringLiteral("%g %%"));
  yAxis->setLabelsColor(QColor(220, 220, 220));
  QFont small = yAxis->labelsFont();
  small.setPointSize(7);
  yAxis->setLabelsFont(small);
  yAxis->setGridLineColor(ChartGrid);
  yAxis->setLinePenColor(ChartGrid);
  yAxis->setTickCount(5);
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  series->attachAxis(xAxis);
  series->attachAxis(yAxis);

  auto* view = new QChartView(chart, this);
  view->setRenderHint(QPainter::Antialiasing, false);
  view->setInteractive(false);
  view->setRubberBand(QChartView::NoRubberBand);
  view->setBackgroundBrush(ChartBackground);
  view->setFrameShape(QFrame::StyledPanel);
  return view;
}

void TMainFrm::CreateLevelsPanel(int top) {
  LinkLed = Text(Named(new TALed(TALed::Red(), TALed::Lime(), this), "LinkLed"), "Caption", "PC Link");
  LinkLed->setGeometry(408, top + 12, 90, 20);

  LivelliGr = Text(Named(new QGroupBox(this), "LivelliGr"), "title", "LIVELLI");
  LivelliGr->setGeometry(404, top + 44, 92, 322);
  LivelliGr->setAlignment(Qt::AlignHCenter);
  TrkLine1B = Text(Named(new TLevelSlider(0, 255, LivelliGr), "TrkLine1B"), "SliderName", "LINE LF");
  TrkLine1B->setGeometry(6, 20, 80, 146);
  SetHint(TrkLine1B, "Livello di sensibilità della linea LF");
  TrkLine1A = Text(Named(new TLevelSlider(0, 255, LivelliGr), "TrkLine1A"), "SliderName", "LINE HF");
  TrkLine1A->setGeometry(6, 170, 80, 146);
  SetHint(TrkLine1A, "Livello di sensibilità della linea HF");
}

void TMainFrm::CreateLedGroups(int top) {
  auto led = [this](QGroupBox* group, const char* name, const char* caption, const QColor& lit, int row) {
    auto* l = Text(Named(new TALed(lit, TALed::Silver(), group), name), "Caption", caption);
    l->setGeometry(12, 24 + row * 29, 128, 20);
    return l;
  };
  IngressiGr = Text(Named(new QGroupBox(this), "IngressiGr"), "title", " Ingressi ");
  IngressiGr->setGeometry(500, top, 144, 180);
  AtmLed = led(IngressiGr, "AtmLed", "ATM", TALed::Lime(), 0);
  InpResetLed = led(IngressiGr, "InpResetLed", "RESET", TALed::Red(), 1);
  TamperLed = led(IngressiGr, "TamperLed", "TAMPER", TALed::Red(), 2);
  ArmLed = led(IngressiGr, "ArmLed", "ARM", TALed::Lime(), 3);
  ManomCavoLed = led(IngressiGr, "ManomCavoLed", "TAMPER CAVO", TALed::Red(), 4);

  UsciteGr = Text(Named(new QGroupBox(this), "UsciteGr"), "title", " Uscite ");
  UsciteGr->setGeometry(500, top + 186, 144, 180);
  ManomLed = led(UsciteGr, "ManomLed", "MANOMISSIONE", TALed::Red(), 0);
  AllarmeLed = led(UsciteGr, "AllarmeLed", "ALLARME", TALed::Red(), 1);
  Oc1Led = led(UsciteGr, "Oc1Led", "PREALLARME", TALed::Red(), 2);
  Oc2Led = led(UsciteGr, "Oc2Led", "LOW BAT", TALed::Red(), 3);
  Oc3Led = led(UsciteGr, "Oc3Led", "MEMORIA", TALed::Lime(), 4);
}

void TMainFrm::ApplyText(QObject* object, const char* property, const char* msgid) {
  object->setProperty(property, Tr(msgid));
  UiTexts.push_back({object, property, msgid});
}

void TMainFrm::SetHint(QObject* object, const char* msgid) {
  ApplyText(object, "toolTip", msgid);
  ApplyText(object, "statusTip", msgid);
}

QLabel* TMainFrm::AddLabel(QWidget* parent, const char* msgid, int x, int y, int w, int h) {
  auto* label = Text(new QLabel(parent), "text", msgid);
  label->setGeometry(x, y, w, h);
  return label;
}

void TMainFrm::TranslateTabs() {
  for (int i = 0; i < PageControl->count(); ++i) PageControl->setTabText(i, Tr(TabCaptions[i]));
}

void TMainFrm::UpdateCaption() {
  if (CaptionShowsIdentity)
    setWindowTitle(Tr("Qr5-Corvex Service ") + QString::fromStdString(IdentityToText(Identity)) + QLatin1Char(' '));
  else
    setWindowTitle(Tr("QR5-Corvex Service"));
}

void TMainFrm::RetranslateUi() {
  for (const TUiText& text : UiTexts)
    if (text.Target) text.Target->setProperty(text.Property, Tr(text.MsgId));
  TranslateTabs();
  UpdateCaption();
}

void TMainFrm::FormCreate() { ClearCharts(); }

void TMainFrm::RunConsole(const TConnectionParams& params) {
  Params = params;
  StoreBtn->setEnabled(false);
  MemorizzaConfigurazioneMi->setEnabled(false);
  ClearStatusDisplay();

  if (StartupSettings().BoardPassword.empty())
    InputPasswordFrm->AskBoardPassword(LinkPassword);
  else
    LinkPassword = StartupSettings().BoardPassword;

  // Both sources give the password in the 8-bit code page, as the board wants it.
  Controller = std::make_unique<TQr5Controller>(Params, DeviceCode, LinkPassword,
                                                StartupSettings().AutoConnect ? 0 : PassDelayMs, Nci(),
                                                QtGuiInvoker());
  QApplication::processEvents();
  Controller->Resume();
  QApplication::processEvents();

  if (!ReqSuInfoFrm->WaitForLink(Controller.get())) {
    // Read while the controller still holds the connection the reason is about.
    ShowLinkFailure(Nci());
    Updating = true;
    Controller.reset();
    return;
  }

  Identity = Controller->DeviceIdentity();
  RefreshTicks = 0;
  LoadControls();
  PageControl->setCurrentIndex(0);
  TrkLine1A->SetSliderName(Tr("LINE HF"));
  TrkLine1B->SetSliderName(Tr("LINE LF"));

  try {
    exec();
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
    qCWarning(lcConsole) << "unknown exception from the console; tearing the connection down";
    // Whatever escaped, the connection must still be torn down.
    TearDownController();
    throw;
  }
  TearDownController();
}

void TMainFrm::TearDownController() {
  Timer->stop();
  Updating = true;
  std::this_thread::sleep_for(TeardownPause);
  QApplication::processEvents();
  Controller.reset();
}

void TMainFrm::LoadControls() {
  Updating = true;
  CaptionShowsIdentity = true;
  UpdateCaption();
  if (Controller) {
    const TDeviceConfig config = Controller->GetConfig();
    TrkLine1A->SetPosition(config.LevelHf());
    TrkLine1B->SetPosition(config.LevelLf());
    AtmRainCb->setChecked(config.Option2(TDeviceConfig::AtmRain));
    AtmWindCb->setChecked(config.Option2(TDeviceConfig::AtmWind));
    PreallNevoNetCb->setChecked(config.Option(TDeviceConfig::NetPrealarms));
    CanCallCb->setChecked(config.Option(TDeviceConfig::CanCall));
    CanAnswerCb->setChecked(config.Option(TDeviceConfig::CanAnswer));
    SimArmCB->setChecked(config.Option(TDeviceConfig::SimArm));
    BuzzerOnPrealCb->setChecked(config.Option(TDeviceConfig::BuzzerOnPrealarm));
    BuzzerOnAlarmCb->setChecked(config.Option(TDeviceConfig::BuzzerOnAlarm));
    InizioTimerTp->setTime(SecondsToPickerTime(config.ArmTimerStart()));
    FineTimerTp->setTime(SecondsToPickerTime(config.ArmTimerEnd()));
    EnableArmTimerCb->setChecked(config.Option(TDeviceConfig::ArmTimerEnabled));
    TimerDiArmGr->setEnabled(!config.Option(TDeviceConfig::SimArm));
    TelefonoLb->setText(QString::fromStdString(AnsiToUtf8(config.PhoneNumber())));
    LivSicL1RG->SetItemIndex(static_cast<int>(config.DedevureLevel()) - 1);
    NumRingsSe->setValue(config.Rings());
    RtermSe->setValue(config.Termination());
  }
  Updating = false;
}

void TMainFrm::ScheduleConfigSend() {
  UpDateTimer->stop();
  UpDateTimer->start();
}

void TMainFrm::SetMonitorStop() {
  StopRb->setChecked(true);
  StopMi->setChecked(true);
  Triggered = false;
  SampleIndex = 0;
}

void TMainFrm::ClearCharts() {
  LineAang->clear();
  LineBang->clear();
  LineAXAxis->setRange(0, ChartWindow);
  LineBXAxis->setRange(0, ChartWindow);
  SampleIndex = 0;
}

void TMainFrm::ClearStatusDisplay() {
  // Nothing of the previous board may show before this one answers.
  for (TALed* led : findChildren<TALed*>()) led->SetLit(false);
  DataOraSt->clear();
  NumeroEventiLb->clear();
}

void TMainFrm::ShowStatus(const TDeviceStatus& status) {
  ManomLed->SetLit(status.Manomissione());
  AllarmeLed->SetLit(status.Alarm());
  Oc1Led->SetLit(status.Prealarm());
  Oc2Led->SetLit(status.LowBattery());
  Oc3Led->SetLit(status.Memory());
  AtmLed->SetLit(status.Atm());
  InpResetLed->SetLit(status.InputReset());
  TamperLed->SetLit(status.Tamper());
  ArmLed->SetLit(status.Arm());
  ManomCavoLed->SetLit(status.CableTamper());
}

void TMainFrm::OnControllerRx(TQr5Controller*) {
  if (!Controller) return;
  const TLineLevels levels = Controller->GetLineLevels();
  if (HandLevelsToFullScreen(levels)) return;

  const TDeviceStatus status = Controller->GetStatus();
  ShowStatus(status);
  // Restarting a running timer would postpone its tick for ever under fast polling.
  if (!Timer->isActive()) Timer->start();
  DataOraSt->setText(ClockToText(Controller->GetDeviceClock()));
  NumeroEventiLb->setText(QString::number(status.EventCount()));
  ProcessChartSample(levels);
}

void TMainFrm::TimerTimer() {
  Timer->stop();
  if (!Controller) return;
  if (!SameIdentity(Controller->DeviceIdentity(), Identity)) {
    // Another board answers on this link: what is shown belongs to the old one.
    close();
    return;
  }
  if (RefreshTicks == RefreshTickLimit - 1) LoadControls();
  if (RefreshTicks < RefreshTickLimit) ++RefreshTicks;
  LinkLed->SetLit(!Controller->IsLinkOk());
  Timer->start();
}

void TMainFrm::SincroOraBtnClick() {
  SetMonitorStop();
  QApplication::processEvents();
  if (Controller) Controller->SyncClock();
}

void TMainFrm::AboutBtnClick() {
  SetMonitorStop();
  std::uint8_t versions[36] = {};
  if (!Controller || !Controller->ReadVersions(versions)) {
    ShowError(Tr("Si è verificato un errore di comunicazione."));
    return;
  }
  ShowAboutBox(Controller->GetFirmwareVersion(), versions);
}

void TMainFrm::Oscilloscopio1Click() {
  SetMonitorStop();
  ShowOscilloscope();
}

void TMainFrm::Image1DblClick() {
  if (StartupSettings().UserLevel != ServiceUserLevel) return;
  SetMonitorStop();
  ShowDebugConsole();
}

void TMainFrm::Exit1Click() { close(); }

void TMainFrm::ShowAboutBox(std::uint32_t, const std::uint8_t (&)[36]) {}

void TMainFrm::ShowOscilloscope() {}

void TMainFrm::ShowDebugConsole() {}

bool TMainFrm::HandLevelsToFullScreen(const TLineLevels&) { return false; }

void TMainFrm::ProcessChartSample(const TLineLevels&) {}

void TMainFrm::FormShow() {
  SetMonitorStop();
  if (Controller) Controller->SetOnRx([this](TQr5Controller* sender) { OnControllerRx(sender); });
}

void TMainFrm::FormCloseQuery(bool& canClose) {
  canClose = true;
  if (StoreBtn->isEnabled()) {
    const TFlagScope asking(CloseQueryOpen);
    canClose = Dialogs().Question(
        this, Tr("La configurazione deve essere salvata.") + QLatin1Char('\r') + Tr("Si vuole uscire comunque?"));
  }
  if (!canClose) return;
  if (Controller) Controller->SetOnRx(nullptr);
  Updating = true;
}

void TMainFrm::FormClose() {
  Updating = true;
  UpDateTimer->stop();
  Timer->stop();
  SetMonitorStop();
}

void TMainFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  // Status keeps arriving while the question is open: one question at a time.
  if (CloseQueryOpen || !isVisible()) {
    event->setAccepted(!isVisible());
    return;
  }
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  done(QDialog::Rejected);
  event->accept();
}

void TMainFrm::keyPressEvent(QKeyEvent* event) {
  // Esc must not drop a connection by accident; the form closes by its commands.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TMainFrm::reject() { close(); }
