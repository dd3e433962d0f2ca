/*
 * Serial port chooser. It splits the port list into one radio button per line, each tagged with
 * the port number PortNumber finds in it. It preselects the configured port and, after the modal
 * run, copies the checked button's number into the settings. AddBtnClick registers a device by
 * path and name through AddSerialDevice, rebuilds the list from PortLister and selects the new
 * number. PortLister starts as ListMachineSerialPorts and can be replaced.
 */
#include "shell/OpzioniSerialeWin.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>
#include <limits>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "link/SerialPortsView.h"
#include "widgets/Dialogs.h"
#include "widgets/FormPlacement.h"

TOpzioniSerialeFrm* OpzioniSerialeFrm = nullptr;

namespace {

// The port number of an item's line, -1 for a line that names none.
constexpr const char* PortProperty = "PortNumber";

}  // namespace

// Takes the text after the first "COM" up to the next blank and parses it whole. "COM12 = x" gives
// 12; "COM1a" leaves characters unparsed and gives -1; a negative number or one too large for 32
// bits also gives -1.
std::int32_t PortNumber(const std::string& line) {
  const std::size_t com = line.find("COM");
  if (com == std::string::npos) return -1;
  // com + 3 is at most the line's length, so a line ending in "COM" gives empty text and then -1.
  const std::string rest = line.substr(com + 3);
  const std::string number = rest.substr(0, rest.find(' '));
  std::int32_t value = 0;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // Only a whole decimal number names a port; anything else is not selectable.
  if (number.empty() || error != std::errc{} || stop != end || value < 0) return -1;
  return value;
}

// PortLister defaults to the machine's port list; it can be replaced after construction.
TOpzioniSerialeFrm::TOpzioniSerialeFrm(QWidget* parent) : QDialog(parent), PortLister(ListMachineSerialPorts) {
  setObjectName(QStringLiteral("OpzioniSerialeFrm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  CommRG = new QGroupBox(this);
  CommRG->setObjectName(QStringLiteral("CommRG"));
  CommLayout = new QVBoxLayout(CommRG);
  CommItems = new QButtonGroup(this);
  AddBtn = new QPushButton(this);
  AddBtn->setObjectName(QStringLiteral("AddBtn"));
  AddBtn->setAutoDefault(false);
  connect(AddBtn, &QPushButton::clicked, this, &TOpzioniSerialeFrm::AddBtnClick);
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddBtn);
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CommRG, 1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  CommRG->setMinimumWidth(260);
  RetranslateUi();
}

void TOpzioniSerialeFrm::RetranslateUi() {
  setWindowTitle(QString::fromUtf8(_("Opzioni")));
  CommRG->setTitle(QString::fromUtf8(_("Comm")));
  AddBtn->setText(QString::fromUtf8(_("Aggiungi…")));
  OkBtn->setText(QString::fromUtf8(_("OK")));
}

QRadioButton* TOpzioniSerialeFrm::Item(int index) const {
  const QList<QAbstractButton*> items = CommItems->buttons();
  if (index < 0 || index >= items.size()) return nullptr;
  return qobject_cast<QRadioButton*>(items[index]);
}

// With nothing checked, checkedButton is null and indexOf returns -1.
int TOpzioniSerialeFrm::ItemIndex() const { return CommItems->buttons().indexOf(CommItems->checkedButton()); }

void TOpzioniSerialeFrm::FillPorts(const std::string& lines) {
  // Old buttons are removed and deleted, so each fill starts from an empty group.
  for (QAbstractButton* item : CommItems->buttons()) {
    CommItems->removeButton(item);
    delete item;
  }
  std::size_t start = 0;
  // Splits on '\n' and strips a trailing '\r'; blank lines are skipped, and a last line without a
  // newline is still taken.
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    // Converted to UTF-8 for display only; PortNumber reads the raw line.
    QString text = QString::fromStdString(AnsiToUtf8(line));
    // A '&' in a friendly name is a letter, not a shortcut mark.
    auto* item = new QRadioButton(text.replace(QLatin1Char('&'), QStringLiteral("&&")), CommRG);
    // Stores the port number on the button, -1 for a line that names none.
    item->setProperty(PortProperty, PortNumber(line));
    // No id is given, so the button's position in buttons() is the index that Item and ItemIndex
    // use.
    CommItems->addButton(item);
    CommLayout->addWidget(item);
  }
}

// Checks the first button whose number equals port. Buttons tagged -1 never match, and no match
// leaves every button unchecked.
void TOpzioniSerialeFrm::SelectPort(std::int32_t port) {
  for (QAbstractButton* item : CommItems->buttons()) {
    const int number = item->property(PortProperty).toInt();
    if (number >= 0 && number == port) {
      item->setChecked(true);
      break;
    }
  }
}

void TOpzioniSerialeFrm::AddBtnClick() {
  const QString caption = QString::fromUtf8(_("Aggiungi porta seriale"));
  // The path edit starts at "/dev/".
  QString path = QStringLiteral("/dev/");
  if (!Dialogs().InputBox(this, caption, QString::fromUtf8(_("Percorso del dispositivo:")), path)) return;
  path = path.trimmed();
  // The proposed name is the path's last part; for example, "/dev/ttyUSB0" gives "ttyUSB0".
  QString name = QString::fromStdString(std::filesystem::path(path.toStdString()).filename().string());
  if (!Dialogs().InputBox(this, caption, QString::fromUtf8(_("Nome:")), name)) return;
  std::int32_t number = 0;
  bool added = false;
  // An empty error means success, with number set to the device's port number.
  const std::string error = AddSerialDevice(path.toStdString(), name.trimmed().toStdString(), number, added);
  if (!error.empty()) {
    Dialogs().Error(this, QString::fromUtf8(_("Impossibile aggiungere la porta seriale")),
                    QString::fromStdString(error));
    return;
  }
  // If PortLister is unset, the list comes back empty and nothing can be selected.
  FillPorts(PortLister ? PortLister() : std::string());
  SelectPort(number);
}

bool TOpzioniSerialeFrm::ChoosePort(TPcConfig& settings) {
  FillPorts(PortLister ? PortLister() : std::string());
  SelectPort(settings.CommPort);
  CentreOnOwner(this);
  // The dialog's result is not checked: the selection is read however the dialog closed.
  exec();
  // A line without a port number is never taken as a choice.
  if (QAbstractButton* chosen = CommItems->checkedButton()) {
    const int port = chosen->property(PortProperty).toInt();
    // With no checked button, or one tagged -1, CommPort keeps its value.
    if (port >= 0) settings.CommPort = port;
  }
  return true;
}
