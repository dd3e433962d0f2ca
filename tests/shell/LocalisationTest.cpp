// The language list over a catalogue directory of the test's own, and the
// switch of the running program to another language.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <string>

#include "ShellTestSupport.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "shell/LanguageTable.h"
#include "shell/Opzioni.h"
#include "shell/Pcconfig.h"
#include "shell/StartWin.h"
#include "shell/UlmLocalize.h"

namespace shelltest {

// Catalogues for `codes`, copied from the build's own (`source` is the code
// whose catalogue each gets), in a directory the translation layer uses
// until the end of the scope; then the program speaks its environment's language.
class TScratchCatalogues {
public:
  using TCodes = std::vector<std::pair<std::string, std::string>>;
  explicit TScratchCatalogues(const TCodes& codes) {
    const std::string built = CatalogueDirectory();
    for (const auto& [code, source] : codes) {
      const QString folder = Directory.path() + "/" + QString::fromStdString(code) + "/LC_MESSAGES";
      QDir().mkpath(folder);
      QFile::copy(QString::fromStdString(built + "/" + source + "/LC_MESSAGES/default.mo"), folder + "/default.mo");
    }
    SetCatalogueDirectory(Directory.path().toStdString());
  }
  ~TScratchCatalogues() {
    SetCatalogueDirectory("");
    // A language a test saved must not reach the tests after it.
    WriteLanguage("");
    ApplySavedLanguage();
  }

private:
  QTemporaryDir Directory;
};

}  // namespace shelltest

namespace {

using shelltest::TScratchCatalogues;
using shelltest::TScratchSettings;
using shelltest::TScriptedScope;

TEST(ShellLanguages, TableHoldsTheCodesInOrderWithTheirRows) {
  EXPECT_EQ(FindLanguageCode("aa"), 0);
  EXPECT_EQ(FindLanguageCode("zu"), LanguageTableSize - 1);
  EXPECT_STREQ(LanguageRow(FindLanguageCode("en_GB")).EnglishName, "British English");
  EXPECT_STREQ(LanguageRow(FindLanguageCode("mo")).EnglishName, "Moldavian");
  EXPECT_EQ(FindLanguageCode("sh"), -1);
  EXPECT_EQ(FindLanguageCode("EN"), -1);
}

TEST(ShellLanguages, ListHasTheInstalledCataloguesTheTableKnowsWithTranslatedNames) {
  TScratchSettings settings;
  TScratchCatalogues catalogues({{"en", "en"}, {"en_GB", "en"}, {"it", "it"}, {"sh", "it"}});
  UseLanguage("en");
  TLanguageList list;
  FillLanguageList(list);
  ASSERT_EQ(list.size(), 3u);  // "sh" is not in the table: left out
  EXPECT_EQ(list[0].Text, "English");
  EXPECT_EQ(list[0].TableIndex, FindLanguageCode("en"));
  EXPECT_EQ(list[1].Text, "British English");
  EXPECT_EQ(list[2].Text, "Italian");
  EXPECT_EQ(LanguageCodeOf(list, 2), "it");
  EXPECT_EQ(LanguageCodeOf(list, 3), "");
  EXPECT_EQ(LanguageCodeOf(list, -1), "");
  EXPECT_EQ(IndexOfLanguage(list, "en_GB"), 1);
  EXPECT_EQ(IndexOfLanguage(list, "de"), -1);
  EXPECT_EQ(IndexOfLanguage(list, ""), -1);

  // The names follow the language; with none chosen the program speaks its
  // built-in Italian, names included.
  WriteLanguage("");
  ApplySavedLanguage();
  FillLanguageList(list);
  EXPECT_EQ(list[0].Text, "Inglese");
  EXPECT_EQ(list[2].Text, "Italiano");
}

TEST(ShellLanguages, NoCatalogueGivesAnEmptyList) {
  TScratchSettings settings;
  TScratchCatalogues catalogues(TScratchCatalogues::TCodes{});
  TLanguageList list{{"stale", 3}};
  FillLanguageList(list);
  EXPECT_TRUE(list.empty());
}

QString ButtonText(QDialogButtonBox::StandardButton which) {
  QDialogButtonBox box(which);
  return box.button(which)->text();
}

// Captions, hints, menu items, messages and Qt's own buttons all follow a
// switch at once, and back.
TEST(ShellLanguages, SwitchRetranslatesOpenFormsMessagesAndQtButtons) {
  TScratchSettings settings;
  TScratchCatalogues catalogues({{"en", "en"}, {"it", "it"}});
  TScriptedScope scripted;
  StartupSettings() = TStartupSettings{};
  StartupSettings().TcpIp = true;
  StartupSettings().RemoteAddress = "127.0.0.1:30a5";
  auto form = std::make_unique<TStartFrm>();

  WriteLanguage("en");
  SwitchLanguage();
  EXPECT_EQ(form->CollegaBtn->text(), "&Connect to the board");
  EXPECT_EQ(form->CollegaBtn->statusTip(), "Connects to the board");
  EXPECT_EQ(form->Exit1->text(), "E&xit");
  EXPECT_EQ(form->Visualizza1->title(), "&View");
  form->CollegaBtnClick();
  EXPECT_EQ(scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error), "'30a5' is not a valid integer value");
  EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel), "Cancel");

  WriteLanguage("it");
  SwitchLanguage();
  EXPECT_EQ(form->CollegaBtn->text(), "&Collega alla scheda");
  EXPECT_EQ(form->Exit1->text(), "&Exit");
  form->CollegaBtnClick();
  EXPECT_EQ(scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error), "'30a5' non è un valore intero valido");
  EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel), "Annulla");
  EXPECT_EQ(ButtonText(QDialogButtonBox::Yes), "&Sì");
  StartupSettings() = TStartupSettings{};
}

TEST(ShellLanguages, OptionsFormShowsTheSavedLanguageAndAPickSavesAndSwitches) {
  TScratchSettings settings;
  TScratchCatalogues catalogues({{"en", "en"}, {"it", "it"}});
  TScriptedScope scripted;
  auto start = std::make_unique<TStartFrm>();
  TOpzioniFrm options;
  TPcConfig config;

  // No catalogue for the saved language: the Italian texts in force are ticked.
  WriteLanguage("de");
  ApplySavedLanguage();
  options.FillForm(config);
  EXPECT_EQ(options.LanguageIndex(), 1);
  WriteLanguage("it");
  ApplySavedLanguage();  // as at a start in Italian
  options.FillForm(config);
  ASSERT_EQ(options.LanguageIndex(), 1);
  EXPECT_EQ(options.LanguageItem(0)->text(), "Inglese");
  EXPECT_EQ(options.windowTitle(), "Opzioni");

  options.LanguageItem(0)->click();
  EXPECT_EQ(ReadLanguage(), "en");
  EXPECT_EQ(options.windowTitle(), "Options");
  EXPECT_EQ(options.LangRg->title(), "Language ");
  EXPECT_EQ(options.LanguageItem(0)->text(), "English");
  EXPECT_EQ(options.LanguageIndex(), 0);
  EXPECT_EQ(start->OpzioniBtn->text(), "&Options");
}

// A partial catalogue: what it lacks stays Italian.
TEST(ShellLanguages, PartialCatalogueFallsBackToItalian) {
  TScratchSettings settings;
  TScratchCatalogues catalogues(TScratchCatalogues::TCodes{{"de", "de"}});
  TScriptedScope scripted;
  auto form = std::make_unique<TStartFrm>();
  WriteLanguage("de");
  SwitchLanguage();
  EXPECT_EQ(form->CollegaBtn->text(), "&Mit der Platine verbinden");
  EXPECT_EQ(QString::fromUtf8(_("Impossibile effettuare il collegamento")), "Impossibile effettuare il collegamento");
  EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel), "Abbrechen");
}

}  // namespace
