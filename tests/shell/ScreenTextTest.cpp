// Every form read as a user sees it, after a switch to English: no Italian
// message id that has an English translation, no Italian text that no
// catalogue knows. The extraction check only sees marked texts; this one
// sees what is on the screen. With QR5_SHOTS_DIR set it also saves a picture
// of every form in both languages there.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QAbstractSeries>
#include <QAbstractAxis>
#include <cstring>
#include <memory>
#include <vector>

#include "ShellTestSupport.h"
#include "app/Forms.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "console/FullScreenWin.h"
#include "console/LivelliWin.h"
#include "shell/Pcconfig.h"
#include "shell/UlmLocalize.h"
#include "widgets/GetPasswordWin.h"

namespace {

using shelltest::TScratchSettings;
using shelltest::TScriptedScope;

// The message ids and translations of one compiled catalogue.
struct TCatalogue {
  // Keyed by message id; the value is the translation.
  QHash<QString, QString> Translations;
};

// Reads a 32-bit word in host byte order at a byte offset. Any offset outside the data gives 0, so
// a short or missing file gives a count of 0 and an empty catalogue.
std::uint32_t Word(const QByteArray& bytes, qsizetype at) {
  if (at < 0 || at + 4 > bytes.size()) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.constData() + at, 4);
  return value;
}

// In the compiled gettext layout, the entry count is at byte 8 and the tables of ids and
// translations start at the offsets stored at 12 and 16. Each table entry is 8 bytes, a length
// followed by an offset, so for entry i the length is at table+8i and the offset at table+8i+4. A
// file that cannot be opened gives an empty catalogue.
TCatalogue ReadCatalogue(const QString& code) {
  TCatalogue catalogue;
  QFile file(QString::fromStdString(CatalogueDirectory()) + "/" + code + "/LC_MESSAGES/default.mo");
  if (!file.open(QIODevice::ReadOnly)) return catalogue;
  const QByteArray bytes = file.readAll();
  const std::uint32_t count = Word(bytes, 8), originals = Word(bytes, 12), translations = Word(bytes, 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    const QByteArray id = bytes.mid(Word(bytes, originals + 8 * i + 4), Word(bytes, originals + 8 * i));
    const QByteArray text = bytes.mid(Word(bytes, translations + 8 * i + 4), Word(bytes, translations + 8 * i));
    // The entry with an empty id holds the catalogue header and is not a message, so it is
    // skipped.
    if (!id.isEmpty()) catalogue.Translations.insert(QString::fromUtf8(id), QString::fromUtf8(text));
  }
  return catalogue;
}

// "&&" stands for a literal ampersand, so it is parked as \x01 while the single mnemonic marks are
// dropped: "&Salva && esci" becomes "Salva & esci".
QString WithoutMnemonic(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Words that show a text is Italian.
bool LooksItalian(const QString& text) {
  static const QSet<QString> words = {
      "di",          "del",       "della",       "dello",     "dei",         "delle",     "degli",     "il",
      "lo",          "gli",       "la",          "le",        "per",         "non",       "un",        "una",
      "che",         "con",       "alla",        "alle",      "al",          "sono",      "è",         "nessun",
      "nessuna",     "nessuno",   "errore",      "impossibile", "chiudi",    "salva",     "apri",      "annulla",
      "scheda",      "linea",     "livello",     "livelli",   "eventi",      "evento",    "ora",       "utente",
      "opzioni",     "uscita",    "collega",     "visualizza", "invia",      "preleva",   "memorizza", "sensibilità",
      "tutti",       "più",       "attendere",   "sì",        "cancella",    "modo",      "griglia",   "orizzontale",
      "verticale",   "rilevato",  "ripristino",  "prelievo",  "versione",    "comunicazione", "collegamento",
      "inserire",    "nuova",     "verifica",    "attuale",   "caratteri",   "acquisizione", "acquisizioni",
      "allarme",     "ingressi",  "uscite",      "configurazione", "memoria", "seriale",   "lingua",    "porta",
      "numero",      "telefonico", "nome",       "attesa",    "secondi",     "campioni",  "esci",      "automatico",
      "continuo",    "analogica", "dispositivo", "programma", "progamma",    "invio",     "scarica",   "carica",
      "salvataggio", "stampa",    "aiuto",       "elenco",    "informazioni", "sincronizza", "sicurezza",
      "controllo",   "varie",     "pioggia",     "vento",     "chiamata",    "risposta",  "squilli",   "terminazione"};
  // Splits the lowercased text on anything that is neither a letter nor an apostrophe; a word also
  // counts by its part after the last apostrophe, so "dell'evento" matches "evento".
  for (const QString& word : text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}']+")), Qt::SkipEmptyParts))
    if (words.contains(word) || words.contains(word.section(QLatin1Char('\''), -1))) return true;
  return false;
}

struct TShown {
  QString Where;
  QString Text;
};

class TScreenReader {
public:
  std::vector<TShown> Texts;

  // Empty and blank parts are dropped, so an unset tooltip adds nothing.
  void Add(const QString& where, const QString& text) {
    // Boxes join their parts with a carriage return; each part is a text of its own.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
      if (!part.trimmed().isEmpty()) Texts.push_back({where, part.trimmed()});
  }

  // Names each action by its objectName, or by its text when that is empty, and descends into
  // submenus so that nested entries get paths below their menu.
  void Actions(const QString& where, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      const QString name = where + "/" + (action->objectName().isEmpty() ? action->text() : action->objectName());
      Add(name, action->text());
      Add(name + ".toolTip", action->toolTip());
      Add(name + ".statusTip", action->statusTip());
      if (QMenu* menu = action->menu()) {
        Add(name + ".title", menu->title());
        Actions(name, menu->actions());
      }
    }
  }

  void Widget(QWidget* widget) {
    // The location is used only to say where a failing text was found.
    const QString where = widget->window()->objectName() + "/" + widget->metaObject()->className() + ":" +
                          widget->objectName();
    if (widget->isWindow()) Add(where + ".windowTitle", widget->windowTitle());
    Add(where + ".toolTip", widget->toolTip());
    Add(where + ".statusTip", widget->statusTip());
    Add(where + ".whatsThis", widget->whatsThis());
    Actions(where, widget->actions());
    // Tags are removed so that a rich-text label compares as plain text.
    if (auto* label = qobject_cast<QLabel*>(widget)) Add(where, label->text().remove(QRegularExpression("<[^>]*>")));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) Add(where, button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) Add(where, group->title());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) Add(where + ".placeholder", edit->placeholderText());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) Add(where + ".special", spin->specialValueText());
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) Add(where + ".format", bar->format());
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) {
        Add(where + ".tab", tabs->tabText(i));
        Add(where + ".tabToolTip", tabs->tabToolTip(i));
      }
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i) Add(where + ".item", combo->itemText(i));
    if (auto* list = qobject_cast<QListWidget*>(widget))
      for (int i = 0; i < list->count(); ++i) Add(where + ".item", list->item(i)->text());
    if (auto* tree = qobject_cast<QTreeWidget*>(widget))
      for (int i = 0; i < tree->columnCount(); ++i) Add(where + ".header", tree->headerItem()->text(i));
    if (auto* table = qobject_cast<QTableWidget*>(widget))
      for (int i = 0; i < table->columnCount(); ++i)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(i)) Add(where + ".header", item->text());
    // Charts painted by hand carry their texts as properties.
    for (const char* property : {"Title", "SeriesName"})
      if (const QVariant value = widget->property(property); value.typeId() == QMetaType::QString)
        Add(where + "." + property, value.toString());
    if (auto* view = qobject_cast<QChartView*>(widget)) {
      QChart* chart = view->chart();
      Add(where + ".chartTitle", chart->title());
      for (QAbstractSeries* series : chart->series()) Add(where + ".series", series->name());
      for (QAbstractAxis* axis : chart->axes()) Add(where + ".axis", axis->titleText());
    }
  }

  // findChildren searches the whole tree; children that are windows themselves are left out of
  // this window's texts.
  void Window(QWidget* window) {
    Widget(window);
    for (QWidget* child : window->findChildren<QWidget*>())
      if (!child->isWindow()) Widget(child);
  }
};

// Every window the program has: the registry's forms, the windows they own,
// and the dialog made on demand for a password change.
std::vector<QWidget*> ProgramWindows() {
  std::vector<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (!qobject_cast<QMenu*>(widget)) windows.push_back(widget);
  return windows;
}

void SaveShots(const std::vector<QWidget*>& windows, const QString& language) {
  const QString folder = qEnvironmentVariable("QR5_SHOTS_DIR");
  // Does nothing unless QR5_SHOTS_DIR is set.
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  for (QWidget* window : windows) {
    // The object name becomes the file name, so unnamed windows are skipped.
    if (window->objectName().isEmpty() || qobject_cast<QMenu*>(window)) continue;
    const bool wasVisible = window->isVisible();
    window->show();
    QApplication::processEvents();
    window->grab().save(folder + "/" + window->objectName() + "-" + language + ".png");
    // A window shown only for the grab is hidden again, so visibility is as it was before.
    if (!wasVisible) window->hide();
  }
}

class ScreenTexts : public ::testing::Test {
protected:
  // Starts in Italian, so every form is built in Italian and the later switch has to retranslate
  // them. The options form is filled from the start form's PcConfig so that its fields hold
  // values.
  void SetUp() override {
    StartupSettings() = TStartupSettings{};
    StartupSettings().UserLevel = 99;
    WriteLanguage("it");
    ApplySavedLanguage();
    CreateForms();
    MakePasswordForm();
    if (OpzioniFrm && StartFrm) OpzioniFrm->FillForm(StartFrm->PcConfig);
  }
  // Frees the password form before the other forms are destroyed, then restores an empty language
  // and default startup settings for the tests that follow.
  void TearDown() override {
    Password.reset();
    DestroyForms();
    WriteLanguage("");
    ApplySavedLanguage();
    StartupSettings() = TStartupSettings{};
  }

  // Made on demand by the program, so always in the language of the moment.
  void MakePasswordForm() {
    Password = std::make_unique<TGetPasswordFrm>();
    Password->setObjectName(QStringLiteral("GetPasswordFrm"));
  }

  // The failures the text checks look for, one line each.
  QStringList WrongTexts(const std::vector<TShown>& shown) const {
    const TCatalogue english = ReadCatalogue("en");
    QSet<QString> italianIds;
    QHash<QString, QString> toEnglish;
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("de")})
      for (const QString& id : ReadCatalogue(code).Translations.keys()) {
        italianIds.insert(id);
        italianIds.insert(WithoutMnemonic(id));
      }
    for (auto it = english.Translations.cbegin(); it != english.Translations.cend(); ++it) {
      toEnglish.insert(it.key(), it.value());
      toEnglish.insert(WithoutMnemonic(it.key()), WithoutMnemonic(it.value()));
    }
    QStringList wrong;
    for (const TShown& text : shown) {
      const auto translation = toEnglish.constFind(text.Text);
      // A translation equal to its id, or an empty one, is not reported.
      if (translation != toEnglish.cend() && *translation != text.Text && !translation->isEmpty())
        wrong << text.Where + ": \"" + text.Text + "\" shows the Italian id of \"" + *translation + "\"";
      else if (translation == toEnglish.cend() && !italianIds.contains(text.Text) && LooksItalian(text.Text))
        wrong << text.Where + ": \"" + text.Text + "\" is Italian and in no catalogue";
    }
    return wrong;
  }

  TScratchSettings Settings;
  TScriptedScope Scripted;
  std::unique_ptr<TGetPasswordFrm> Password;
};

TEST_F(ScreenTexts, EveryFormSwitchedToEnglishShowsOnlyEnglish) {
  ASSERT_FALSE(ReadCatalogue("en").Translations.isEmpty()) << "no English catalogue in " << CatalogueDirectory();
  SaveShots(ProgramWindows(), QStringLiteral("it"));
  // The reader sees the Italian texts as such.
  TScreenReader italian;
  for (QWidget* window : ProgramWindows()) italian.Window(window);
  // More than 100 reports on the Italian screens show that the check really sees the texts.
  EXPECT_GT(WrongTexts(italian.Texts).size(), 100) << "the check finds nothing wrong even in Italian";

  // The forms were made in Italian: the switch must reach every one of them.
  WriteLanguage("en");
  SwitchLanguage();
  ASSERT_EQ(LanguageInForce(), "en");
  // Built again after the switch, as the program would build it, so it comes up in English.
  MakePasswordForm();
  const std::vector<QWidget*> windows = ProgramWindows();
  SaveShots(windows, QStringLiteral("en"));

  TScreenReader reader;
  for (QWidget* window : windows) reader.Window(window);
  // A low count would mean that some forms were never read.
  ASSERT_GT(reader.Texts.size(), 200u) << "the forms were not all read";
  const QStringList wrong = WrongTexts(reader.Texts);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// Boxes say their texts in English too: a wrong logon, a file that is not there.
TEST_F(ScreenTexts, MessageBoxesInEnglish) {
  WriteLanguage("en");
  SwitchLanguage();
  // Level 0 with a wrong name and password makes the start form show the invalid-logon box once it
  // is shown, and the test waits until a box is recorded.
  StartupSettings().UserLevel = 0;
  StartupSettings().UserName = "nessuno";
  StartupSettings().UserPassword = "sbagliata";
  StartFrm->show();
  EXPECT_TRUE(shelltest::ProcessUntil([&] { return !Scripted.Dialogs.Shown.empty(); }));
  StartFrm->hide();
  ChooseAndShowEventFile(StartFrm);  // cancelled: its caption and filter are kept
  Scripted.Dialogs.AnswerSave(true, QStringLiteral("/qr5-no-such-folder/listing.txt"));
  VisEventiFrm->SalvaTestBtnClick();
  ASSERT_EQ(Scripted.Dialogs.Shown.size(), 4u);

  TScreenReader reader;
  for (const TScriptedDialogs::TShown& box : Scripted.Dialogs.Shown) {
    reader.Add(QStringLiteral("box"), box.Text);
    reader.Add(QStringLiteral("box.caption"), box.Caption);
    reader.Add(QStringLiteral("box.detail"), box.Detail);
  }
  // The first box recorded is the logon message and the last is the error from the save.
  EXPECT_EQ(Scripted.Dialogs.Shown.front().Text, "Invalid user name or password");
  EXPECT_EQ(Scripted.Dialogs.Shown.back().Text,
            "Cannot create /qr5-no-such-folder/listing.txt (/qr5-no-such-folder): no such file or folder");
  const QStringList wrong = WrongTexts(reader.Texts);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

}  // namespace
