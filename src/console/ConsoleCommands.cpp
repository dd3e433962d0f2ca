/*
 * Creates the console's command buttons and menu actions, links each one to a handler here or on
 * the form, and builds the main menu from them and from the chart and editor items. The handlers
 * do the console-side work first: they stop the live monitor, ask for a file or a confirmation,
 * and send any pending config edit. Then they call the form's optional service callbacks. A
 * missing callback or controller makes the command do nothing, apart from the error boxes in the
 * config file commands. The commands that replace or reload the working record raise the form's
 * shared Updating flag while they run.
 */
#include "console/ConsoleCommands.h"

#include "common/Translate.h"

#include <QAction>
#include <QEventLoop>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "console/MainWin.h"
#include "link/Qr5Controller.h"
#include "widgets/Dialogs.h"
#include "widgets/TranslatedTexts.h"

namespace {

constexpr const char* EventFileFilter = N_("File Grafico Kelta|*.fgk|Tutti i files|*.*");
constexpr const char* ConfigFileFilter = N_("QB Config|*.qbc|All files|*.*");
constexpr int AfterLoadPauseMs = 100;

}  // namespace

TConsoleCommands::TConsoleCommands(TTranslatedTexts& texts, TMainFrm& form)
    : QObject(&form), Texts(texts), Form(form) {
  setObjectName(QStringLiteral("ConsoleCommands"));
  CreateButtons(texts);
  CreateActions(texts);
  Connect();
}

// Every button is parented to the form, and its caption is registered with texts under the "text"
// property.
void TConsoleCommands::CreateButtons(TTranslatedTexts& texts) {
  auto button = [&](const char* name, const char* caption) {
    return texts.Text(Named(new QPushButton(&Form), name), "text", caption);
  };
  PrelevaEventiBtn = texts.Hint(button("PrelevaEventiBtn", N_("&Preleva Eventi")), "Preleva gli eventi dallo storico");
  SincroOraBtn = button("SincroOraBtn", N_("Sincronizza &ora"));
  CancellaEventiBtn =
      texts.Hint(button("CancellaEventiBtn", N_("Ca&ncella Eventi")), "Cancella TUTTI gli eventi dallo storico");
  VisualizzaEventiBtn = texts.Hint(button("VisualizzaEventiBtn", N_("Visuali&zza Eventi")),
                                   "Visualizza degli eventi precedentemente scaricati");
  MandaEventiBtn = texts.Hint(button("MandaEventiBtn", N_("&Invia e-mail a NEVO")), "Invia e-mail alla NEVO Dedevure");
  AboutBtn = button("AboutBtn", N_("Abou&t"));
  ChangePswBtn = button("ChangePswBtn", N_("Cambia Password"));
  LoadBtn = button("LoadBtn", N_("Carica Configurazione"));
  SaveBtn = button("SaveBtn", N_("Salva Configurazione"));
  CloseBtn = button("CloseBtn", N_("&Chiudi"));
}

// The actions are parented to the form too, so BuildMenu can place them in menus that are built
// later.
void TConsoleCommands::CreateActions(TTranslatedTexts& texts) {
  auto action = [&](const char* name, const char* text) {
    return texts.Text(Named(new QAction(&Form), name), "text", text);
  };
  CaricaConfigurazione1 = action("CaricaConfigurazione1", N_("&Carica Configurazione"));
  SalvaConfigurazione1 = action("SalvaConfigurazione1", N_("&Salva Configurazione"));
  InviaemailinNEVO1 = action("InviaemailinNEVO1", N_("Invia e-mail in NEVO"));
  Aggiornaswapplicativo1 = action("Aggiornaswapplicativo1", N_("Aggiorna sw &applicativo"));
  Aggiornafirmware1 = action("Aggiornafirmware1", N_("Aggiorna &firmware"));
  Exit1 = action("Exit1", N_("&Exit"));
  SchermoIntero1 = texts.Hint(action("SchermoIntero1", N_("&Schermo Intero")), "Grafico a pieno schermo");
  Eventi1 = action("Eventi1", N_("&Eventi"));
  Oscilloscopio1 = action("Oscilloscopio1", N_("&Oscilloscopio"));
  CambiaPassword1 = action("CambiaPassword1", N_("&Cambia Password"));
  ScaricaEventi1 = action("ScaricaEventi1", N_("&Preleva eventi"));
  CancellaEventi1 = action("CancellaEventi1", N_("Cancella &Eventi"));
  Sincronizzaora1 = action("Sincronizzaora1", N_("Sincronizza &Ora"));
  About1 = action("About1", N_("&About"));
}

// The menus are created with empty titles because each title is set through Texts under "title".
// Form.Charts and Form.Editor must already exist, since their actions are placed here.
void TConsoleCommands::BuildMenu(QMenuBar* bar) {
  auto menu = [&](QMenu* m, const char* name, const char* title) { return Texts.Text(Named(m, name), "title", title); };
  QMenu* file = menu(bar->addMenu(QString()), "File1", N_("&File"));
  file->addActions({CaricaConfigurazione1, SalvaConfigurazione1});
  file->addSeparator();
  file->addAction(InviaemailinNEVO1);
  file->addSeparator();
  file->addActions({Aggiornaswapplicativo1, Aggiornafirmware1});
  file->addSeparator();
  file->addAction(Exit1);

  QMenu* view = menu(bar->addMenu(QString()), "Visualizza1", N_("&Visualizza"));
  view->addAction(SchermoIntero1);
  view->addSeparator();
  view->addAction(Eventi1);
  view->addSeparator();
  menu(view->addMenu(QString()), "Monitor1", N_("&Monitor"))
      ->addActions({Form.Charts->StopMi, Form.Charts->AutomaticoMi, Form.Charts->ContinuoMi});
  view->addAction(Oscilloscopio1);

  QMenu* actions = menu(bar->addMenu(QString()), "Azioni1", N_("&Azioni"));
  actions->addActions({CambiaPassword1, Form.Editor->MemorizzaConfigurazioneMi});
  actions->addSeparator();
  actions->addActions({ScaricaEventi1, CancellaEventi1});
  actions->addSeparator();
  actions->addAction(Sincronizzaora1);
  bar->addAction(About1);
}

void TConsoleCommands::Connect() {
  // A null button or item is skipped. That lets commands that exist only in the menu use the same
  // helper.
  auto both = [this](QPushButton* button, QAction* item, void (TConsoleCommands::*handler)()) {
    if (button) connect(button, &QPushButton::clicked, this, handler);
    if (item) connect(item, &QAction::triggered, this, handler);
  };
  both(PrelevaEventiBtn, ScaricaEventi1, &TConsoleCommands::PrelevaEventiBtnClick);
  both(CancellaEventiBtn, CancellaEventi1, &TConsoleCommands::CancellaEventiBtnClick);
  both(VisualizzaEventiBtn, Eventi1, &TConsoleCommands::VisualizzaEventiBtnClick);
  both(MandaEventiBtn, InviaemailinNEVO1, &TConsoleCommands::MandaEventiBtnClick);
  both(nullptr, Aggiornaswapplicativo1, &TConsoleCommands::Aggiornaswapplicativo1Click);
  both(nullptr, Aggiornafirmware1, &TConsoleCommands::Aggiornafirmware1Click);
  both(LoadBtn, CaricaConfigurazione1, &TConsoleCommands::LoadBtnClick);
  both(SaveBtn, SalvaConfigurazione1, &TConsoleCommands::SaveBtnClick);

  TMainFrm* form = &Form;
  // These commands are handled on the form itself, not by this object.
  auto wire = [form](QPushButton* button, QAction* item, void (TMainFrm::*handler)()) {
    if (button) connect(button, &QPushButton::clicked, form, handler);
    if (item) connect(item, &QAction::triggered, form, handler);
  };
  wire(SincroOraBtn, Sincronizzaora1, &TMainFrm::SincroOraBtnClick);
  wire(AboutBtn, About1, &TMainFrm::AboutBtnClick);
  wire(ChangePswBtn, CambiaPassword1, &TMainFrm::ChangePswBtnClick);
  wire(CloseBtn, Exit1, &TMainFrm::Exit1Click);
  wire(nullptr, SchermoIntero1, &TMainFrm::FullScreenBtnClick);
  wire(nullptr, Oscilloscopio1, &TMainFrm::Oscilloscopio1Click);
}

bool TConsoleCommands::Confirm(const QString& text) { return Dialogs().Question(&Form, text); }

// Uses the multi-file open dialog but keeps only the first file chosen. Returns false on cancel or
// on an empty selection, and then file is left unchanged.
bool TConsoleCommands::ChooseFile(const char* filter, const char* extension, QString& file) {
  TFileDialogOptions options;
  options.Filter = Translated(filter);
  options.DefaultExtension = QString::fromLatin1(extension);
  QStringList files;
  if (!Dialogs().OpenFiles(&Form, options, files) || files.isEmpty()) return false;
  file = files.first();
  return true;
}

void TConsoleCommands::PrelevaEventiBtnClick() {
  // The monitor is stopped before the dialog opens. It is stopped again after the download, or
  // after a cancel, so that it ends up stopped either way.
  Form.SetMonitorStop();
  TFileDialogOptions options;
  options.Filter = Translated(EventFileFilter);
  options.DefaultExtension = QStringLiteral("fgk");
  QString file;
  // Nothing is downloaded when the dialog is cancelled or when no download service is set.
  if (Dialogs().SaveFile(&Form, options, file) && Form.Services.DownloadEvents)
    Form.Services.DownloadEvents(file, Form.Controller.get());
  Form.SetMonitorStop();
}

void TConsoleCommands::EnableBoardCommands(bool polling) {
  // Each button and its menu item are kept in step. Both pointers must already have been created
  // by the constructor.
  for (QPushButton* button : {PrelevaEventiBtn, CancellaEventiBtn}) button->setEnabled(polling);
  for (QAction* action : {ScaricaEventi1, CancellaEventi1}) action->setEnabled(polling);
}

void TConsoleCommands::CancellaEventiBtnClick() {
  if (!Confirm(Translated("Stanno per essere cancellati TUTTI gli eventi"))) return;
  // Unlike the update and load commands, this one drops a pending config send instead of sending
  // it first.
  Form.Editor->UpDateTimer->stop();
  Form.SetMonitorStop();
  if (Form.Controller) Form.Controller->ClearEvents();
}

void TConsoleCommands::VisualizzaEventiBtnClick() {
  QString file;
  if (ChooseFile(EventFileFilter, "fgk", file) && Form.Services.ShowEventFile) Form.Services.ShowEventFile(file);
}

void TConsoleCommands::MandaEventiBtnClick() {
  if (Form.Services.SendEventMail) Form.Services.SendEventMail(&Form);
}

void TConsoleCommands::Aggiornaswapplicativo1Click() {
  if (!Form.Controller || !Form.Services.UpdateApplication) return;
  // StopForUpdate is handed to the service so that it can run at its own point in the transfer,
  // once the file is chosen.
  Form.Services.UpdateApplication(&Form, Form.Controller.get(), [this] { StopForUpdate(); });
}

void TConsoleCommands::Aggiornafirmware1Click() {
  if (!Form.Controller || !Form.Services.UpdateFirmware) return;
  const TFirmwareUpdateEnd end =
      Form.Services.UpdateFirmware(&Form, Form.Controller.get(), [this] { StopForUpdate(); });
  // If nothing reached the board, the form and the record stay exactly as they were.
  if (end == TFirmwareUpdateEnd::NothingSent) return;
  // Whatever was not stored is gone: the restarted board works on its stored
  // record, which the link has read again into the working copy.
  Form.Editor->SetStoreEnabled(false);
  // With the link gone there is no record to show, so the whole form closes.
  if (end == TFirmwareUpdateEnd::LinkLost) {
    Form.close();
    return;
  }
  // The controls are refilled from the record that was read again after the restart.
  Form.LoadControls();
}

void TConsoleCommands::StopForUpdate() {
  Form.SetMonitorStop();
  // A pending edit goes out now, not in the middle of the transfer.
  if (Form.Editor->UpDateTimer->isActive()) Form.Editor->UpDateTimerTimer();
}

void TConsoleCommands::SaveBtnClick() {
  TFileDialogOptions options;
  options.Filter = Translated(ConfigFileFilter);
  options.DefaultExtension = QStringLiteral("qbc");
  QString file;
  if (!Dialogs().SaveFile(&Form, options, file) || !Form.Controller) return;
  // Raises the shared guard flag while the working record is written out. It is lowered again on
  // both success and failure.
  Form.Updating = true;
  // This is the default message. The service may replace it, and a missing service also counts as
  // a failure.
  std::string error = Translated("Errore nella scrittura del file").toStdString();
  // What gets saved is the controller's working record, not the current state of the controls.
  const TDeviceConfig config = Form.Controller->GetConfig();
  if (!Form.Services.SaveConfigFile || !Form.Services.SaveConfigFile(file.toStdString(), config, error))
    ShowError(QString::fromStdString(error));
  Form.Updating = false;
}

void TConsoleCommands::LoadBtnClick() {
  QString file;
  if (!ChooseFile(ConfigFileFilter, "qbc", file) || !Form.Controller) return;
  Form.Updating = true;
  // A pending edit goes out before the file replaces it.
  if (Form.Editor->UpDateTimer->isActive()) Form.Editor->UpDateTimerTimer();
  // The loaded record starts as a copy of the working record, so any field the loader does not
  // write keeps its current value.
  TDeviceConfig loaded = Form.Controller->GetConfig();
  std::string error = Translated("Errore nella lettura del file").toStdString();
  if (Form.Services.LoadConfigFile && Form.Services.LoadConfigFile(file.toStdString(), loaded, error)) {
    Form.Controller->SetConfig(loaded);
    // A loaded record is both sent and stored, so the board keeps it through a restart.
    Form.StoreBtnClick();
  } else {
    ShowError(QString::fromStdString(error));
  }
  // The nested loop handles events for 100 ms while Updating is still true. After that the guard
  // drops and the controls are refilled from the record.
  QEventLoop pause;
  QTimer::singleShot(AfterLoadPauseMs, &pause, &QEventLoop::quit);
  pause.exec();
  Form.Updating = false;
  Form.LoadControls();
}
