/*
 * Shows one event file as a monospaced listing above a timeline of the same history, and keeps the
 * two in step: a click on a timeline event selects that event's lines, and moving the listing's
 * cursor moves the timeline's cursor. LoadEventListing reads the file into History, ShowListing
 * decodes History into the view and into Listing.FirstLine (where each event's lines start), and
 * the timeline gets its own model built from History. Updating is raised while the code itself
 * moves the listing, so those moves are not sent back to the timeline.
 */
#include "events/VisEventiWin.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "events/EventDecoder.h"
#include "events/EventFile.h"
#include "events/EventTimeline.h"
#include "events/EventTimelineView.h"
#include "events/LocaleDateTime.h"
#include "widgets/Dialogs.h"
#include "widgets/ListingView.h"

// Null until it is set at start-up; ChooseAndShowEventFile does nothing while it is null.
TVisEventiFrm* VisEventiFrm = nullptr;

namespace {

// Looks the text up in the translation catalogue and reads the result as UTF-8.
QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// N_ only marks these filters for translation; Tr translates them where a dialog is built.
constexpr const char* EventFileFilter = N_("File Grafico Kelta|*.fgk|Tutti i files|*.*");
constexpr const char* ExportFilter = N_("File CSV|*.csv|File JSON|*.json|File VCD|*.vcd");

}  // namespace

TVisEventiFrm::TVisEventiFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VisEventiFrm"));
  LogTextMB = new TListingView(this);
  LogTextMB->setObjectName(QStringLiteral("LogTextMB"));
  LogTextMB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(11);
  LogTextMB->setFont(font);
  // The platform colour 0xEBCFC5 is blue-green-red.
  QPalette colours = LogTextMB->palette();
  colours.setColor(QPalette::Base, QColor(0xC5, 0xCF, 0xEB));
  colours.setColor(QPalette::Text, Qt::black);
  LogTextMB->setPalette(colours);

  // The timeline below the listing, its own few commands above it.
  TimelinePanel = new QWidget(this);
  TimelineTV = new TEventTimelineView(TimelinePanel);
  AdattaBtn = new QPushButton(TimelinePanel);
  EioCb = new QCheckBox(TimelinePanel);
  EioCb->setEnabled(false);
  auto* timelineBar = new QHBoxLayout;
  timelineBar->setContentsMargins(6, 4, 6, 0);
  timelineBar->addWidget(AdattaBtn);
  timelineBar->addWidget(EioCb);
  timelineBar->addStretch();
  auto* timelineLayout = new QVBoxLayout(TimelinePanel);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->setSpacing(2);
  timelineLayout->addLayout(timelineBar);
  timelineLayout->addWidget(TimelineTV, 1);

  Splitter = new QSplitter(Qt::Vertical, this);
  // Neither pane can be dragged shut.
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(LogTextMB);
  Splitter->addWidget(TimelinePanel);
  // Extra height is shared 2 to 3 between the listing and the timeline.
  Splitter->setStretchFactor(0, 2);
  Splitter->setStretchFactor(1, 3);

  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  CloseBtn = new QPushButton(Panel1);
  SalvaTestBtn = new QPushButton(Panel1);
  EsportaBtn = new QPushButton(Panel1);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addStretch();
  buttons->addWidget(EsportaBtn);
  buttons->addWidget(SalvaTestBtn);
  buttons->addWidget(CloseBtn);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Splitter, 1);
  layout->addWidget(Panel1);
  resize(900, 720);

  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(SalvaTestBtn, &QPushButton::clicked, this, &TVisEventiFrm::SalvaTestBtnClick);
  connect(EsportaBtn, &QPushButton::clicked, this, &TVisEventiFrm::EsportaBtnClick);
  connect(AdattaBtn, &QPushButton::clicked, TimelineTV, &TEventTimelineView::FitAll);
  connect(EioCb, &QCheckBox::toggled, TimelineTV, &TEventTimelineView::SetShowExtended);
  // These are the two directions of the listing–timeline link; the second is ignored while
  // Updating is set.
  connect(TimelineTV, &TEventTimelineView::EventClicked, this, &TVisEventiFrm::SelectListingEvent);
  connect(LogTextMB, &TListingView::CursorLineChanged, this, &TVisEventiFrm::LogTextMBCursorChanged);
  RetranslateUi();
}

void TVisEventiFrm::RetranslateUi() {
  setWindowTitle(Tr("Visualizzazione eventi"));
  CloseBtn->setText(Tr("&Chiudi"));
  SalvaTestBtn->setText(Tr("&Salva Testo"));
  EsportaBtn->setText(Tr("Esporta…"));
  AdattaBtn->setText(Tr("Mostra tutto"));
  EioCb->setText(Tr("Canali EIO"));
  TimelineTV->update();  // its axis follows the locale
  // The listing is decoded again only when a file is loaded, so that dates written by
  // LocaleDateTime follow the new language; the place in it is kept.
  if (!FileName.isEmpty()) ShowListing(true);
}

bool TVisEventiFrm::LoadEventListing(const QString& fileName) {
  TEventHistory history;
  std::string why;
  // On failure nothing loaded before is touched: FileName, History and both views change only
  // after a successful load.
  switch (LoadEventHistory(QFile::encodeName(fileName).toStdString(), history, &why)) {
    case TEventFileLoad::CannotOpen: return false;
    case TEventFileLoad::NotValid:
      ShowError(QString::fromUtf8(EventFileInvalidText().c_str()), QString::fromStdString(why));
      return false;
    case TEventFileLoad::Loaded: break;
  }
  FileName = fileName;
  History = std::move(history);
  ShowListing(false);
  Timeline = std::make_shared<TEventTimeline>(History);
  TimelineTV->SetTimeline(Timeline);
  // Each new file starts with the main channels shown, and the EIO box can be ticked only when the
  // history has a companion. setChecked(false) emits toggled only if the box was ticked.
  EioCb->setChecked(false);
  EioCb->setEnabled(History.HasCompanion);
  return true;
}

void TVisEventiFrm::ShowListing(bool keepPlace) {
  // Line by line into the view's compact store, keeping only where each
  // event's lines start: a full log's listing is a million lines, which must
  // never exist as a million objects.
  if (keepPlace) LogTextMB->ReleaseLines();
  TTextLines lines;
  Listing = TEventListing{};
  DecodeEvents(History.Main, LocaleDateTime, [&lines](const std::string& line) { lines.Append(line); },
               &Listing.FirstLine);
  // Any CursorLineChanged raised while the lines are replaced is not passed on to the timeline.
  Updating = true;
  LogTextMB->SetLines(std::move(lines), keepPlace);
  Updating = false;
}

void TVisEventiFrm::SelectListingEvent(long event) {
  if (event < 0 || static_cast<std::size_t>(event) + 1 >= Listing.FirstLine.size()) return;
  const std::size_t first = Listing.FirstLine[static_cast<std::size_t>(event)];
  const std::size_t last = Listing.FirstLine[static_cast<std::size_t>(event) + 1];
  Updating = true;
  // An event that reports nothing has no lines: the cursor stands where they would be.
  if (last > first) {
    LogTextMB->SelectLines(first, last - 1);
    LogTextMB->EnsureLineVisible(first);  // an event longer than the view shows its start
  } else {
    LogTextMB->SetCursorLine(first);
  }
  Updating = false;
}

void TVisEventiFrm::LogTextMBCursorChanged() {
  if (Updating) return;
  // Maps the cursor line back to its event; a negative result, a line of no event, leaves the
  // timeline as it is.
  const long event = Listing.EventAtLine(LogTextMB->CursorLine());
  if (event >= 0) TimelineTV->SetCursorEvent(event);
}

void TVisEventiFrm::EsportaBtnClick() {
  TFileDialogOptions options;
  options.Caption = Tr("Esporta eventi");
  options.Filter = Tr(ExportFilter);
  options.DefaultExtension = QStringLiteral("csv");
  // The suggested name is the event file's name with .csv; with no file loaded the dialog suggests
  // none.
  if (!FileName.isEmpty()) options.FileName = QFileInfo(FileName).completeBaseName() + QStringLiteral(".csv");
  QString file;
  if (!Dialogs().SaveFile(this, options, file) || file.isEmpty()) return;
  TExportFormat format = TExportFormat::Csv;
  // The format comes from the chosen name's extension; a name with none of the three extensions is
  // refused before anything is written.
  if (!ExportFormatForFile(file.toStdString(), format)) {
    ShowError(Tr("Scegliere un file .csv, .json o .vcd"));
    return;
  }
  std::string error;
  if (!WriteEventExport(History, format, file.toStdString(), error))
    ShowError(Tr("Esportazione non riuscita"), QString::fromStdString(error));
}

void TVisEventiFrm::ShowEventFile(const QString& fileName) {
  if (LoadEventListing(fileName)) exec();
}

void TVisEventiFrm::SalvaTestBtnClick() {
  TFileDialogOptions options;
  options.DefaultExtension = QStringLiteral("txt");
  options.Filter = Tr("Files di testo (*.txt)|*.txt|Tutti i Files|*.*");
  QString file;
  if (!Dialogs().SaveFile(this, options, file) || file.isEmpty()) return;
  std::string error;
  // Writes the listing exactly as the view holds it; the path is converted with the local
  // file-name encoding.
  if (!WriteFileAtomically(QFile::encodeName(file).toStdString(), LogTextMB->Lines().PlainText(), error))
    ShowError(QString::fromStdString(error));
}

void ChooseAndShowEventFile(QWidget* parent) {
  TFileDialogOptions options;
  options.Caption = Tr("Apri file eventi");
  options.Filter = Tr(EventFileFilter);
  options.DefaultExtension = QStringLiteral("fgk");
  options.MultiSelect = true;
  QStringList files;
  // Several files can be chosen, but only the first is shown.
  if (!Dialogs().OpenFiles(parent, options, files) || files.isEmpty()) return;
  if (VisEventiFrm) VisEventiFrm->ShowEventFile(files.first());
}
