#include "events/VisEventiWin.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "events/EventDecoder.h"
#include "events/EventFile.h"
#include "widgets/Dialogs.h"

TVisEventiFrm* VisEventiFrm = nullptr;

namespace {

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

const QString EventFileFilter = QStringLiteral("File Grafico Kelta|*.fgk|Tutti i files|*.*");

}  // namespace

std::string LocaleDateTime(TDateTime t) {
  TDateParts parts;
  if (!DecodeDateTime(t, parts)) return ItalianDateTime(t);
  const QDateTime when(QDate(parts.Year, parts.Month, parts.Day), QTime(parts.Hour, parts.Minute, parts.Second));
  const QLocale locale;
  // The long time without its zone: event times are the board's local time.
  const QString timeFormat =
      locale.timeFormat(QLocale::LongFormat).remove(QRegularExpression(QStringLiteral("\\s*t+"))).trimmed();
  return (locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat))
      .toStdString();
}

TVisEventiFrm::TVisEventiFrm(QWidget* parent) : QDialog(parent) {
  LogTextMB = new QPlainTextEdit(this);
  LogTextMB->setReadOnly(true);
  LogTextMB->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogTextMB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(11);
  LogTextMB->setFont(font);
  // The platform colour 0xEBCFC5 is blue-green-red.
  LogTextMB->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background-color: #C5CFEB; }"));

  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  CloseBtn = new QPushButton(Panel1);
  SalvaTestBtn = new QPushButton(Panel1);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addStretch();
  buttons->addWidget(SalvaTestBtn);
  buttons->addWidget(CloseBtn);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(LogTextMB);
  layout->addWidget(Panel1);
  resize(680, 444);

  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(SalvaTestBtn, &QPushButton::clicked, this, &TVisEventiFrm::SalvaTestBtnClick);
  RetranslateUi();
}

void TVisEventiFrm::RetranslateUi() {
  setWindowTitle(Tr("Visualizzazione eventi"));
  CloseBtn->setText(Tr("&Chiudi"));
  SalvaTestBtn->setText(Tr("&Salva Testo"));
}

bool TVisEventiFrm::LoadEventListing(const QString& fileName) {
  TEventFileData data;
  switch (LoadEventFile(fileName.toStdString(), data)) {
    case TEventFileLoad::CannotOpen: return false;
    case TEventFileLoad::NotValid: ShowError(QString::fromUtf8(EventFileInvalidText().c_str())); return false;
    case TEventFileLoad::Loaded: break;
  }
  QString text;
  for (const std::string& line : DecodeEvents(data, LocaleDateTime)) text += QString::fromStdString(line) + '\n';
  LogTextMB->setPlainText(text);
  return true;
}

void TVisEventiFrm::ShowEventFile(const QString& fileName) {
  if (LoadEventListing(fileName)) exec();
}

void TVisEventiFrm::SalvaTestBtnClick() {
  TFileDialogOptions options;
  options.DefaultExtension = QStringLiteral("txt");
  options.Filter = QStringLiteral("Files di testo (*.txt)|*.txt|Tutti i Files|*.*");
  QString file;
  if (!Dialogs().SaveFile(this, options, file) || file.isEmpty()) return;
  std::string error;
  if (!WriteFileAtomically(file.toStdString(), LogTextMB->toPlainText().toStdString(), error))
    ShowError(QString::fromStdString(error));
}

void ChooseAndShowEventFile(QWidget* parent) {
  TFileDialogOptions options;
  options.Caption = Tr("Apri file eventi");
  options.Filter = EventFileFilter;
  options.DefaultExtension = QStringLiteral("fgk");
  options.MultiSelect = true;
  QStringList files;
  if (!Dialogs().OpenFiles(parent, options, files) || files.isEmpty()) return;
  if (VisEventiFrm) VisEventiFrm->ShowEventFile(files.first());
}
