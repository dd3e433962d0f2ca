#include "shell/UlmLocalize.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QTranslator>
#include <QWidget>

#include "common/Translate.h"
#include "shell/LanguageTable.h"
#include "shell/Pcconfig.h"
#include "widgets/Logging.h"

namespace {

QTranslator* QtTexts = nullptr;

// The language of the message ids.
constexpr const char* BuiltInLanguage = "it";

// Qt's source texts are English; a language without a catalogue of ours shows
// the Italian texts, so Qt's buttons speak Italian then too.
QString QtLanguageFor(const std::string& language) {
  return QString::fromLatin1(language.empty() ? BuiltInLanguage : language.c_str());
}

void UseQtLanguage(const std::string& language) {
  if (!QCoreApplication::instance()) return;
  if (QtTexts) {
    QCoreApplication::removeTranslator(QtTexts);
    delete QtTexts;
    QtTexts = nullptr;
  }
  auto* translator = new QTranslator;
  // "qtbase_de_CH" falls back to "qtbase_de"; English needs no file.
  if (translator->load(QStringLiteral("qtbase_") + QtLanguageFor(language),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    QtTexts = translator;
  } else {
    delete translator;
  }
}

// The language the catalogues answer in: the first asked-for language that
// has a catalogue, else the built-in Italian.
std::string EffectiveLanguage() {
  const std::string asked = CurrentLanguage();
  if (asked.empty()) return "";
  const std::vector<std::string> installed = InstalledLanguages();
  for (const std::string& candidate : {asked, asked.substr(0, asked.find('_'))})
    for (const std::string& code : installed)
      if (code == candidate) return code;
  return "";
}

}  // namespace

void ApplySavedLanguage() {
  UseLanguage(ReadLanguage());
  const std::string language = EffectiveLanguage();
  // No catalogue answers: the texts are the built-in Italian ones, and so
  // must be the names of the languages that only a catalogue translates.
  if (language.empty()) UseLanguage(BuiltInLanguage);
  UseQtLanguage(language);
}

void InitTranslation() {
  InitTranslationLayer();
  ApplySavedLanguage();
}

void TranslateAllForms() {
  try {
    for (QWidget* form : QApplication::topLevelWidgets()) {
      const QMetaObject* meta = form->metaObject();
      if (meta->indexOfMethod("RetranslateUi()") < 0) continue;
      QMetaObject::invokeMethod(form, "RetranslateUi", Qt::DirectConnection);
    }
  } catch (...) {
    // Translation problems are never reported to the user; the walk just ends here.
    qCWarning(lcShell) << "retranslating the forms stopped on an exception";
  }
}

void SwitchLanguage() {
  ApplySavedLanguage();
  TranslateAllForms();
}

void FillLanguageList(TLanguageList& list) {
  list.clear();
  for (const std::string& code : InstalledLanguages()) {
    const int index = FindLanguageCode(code);
    // A code the table does not know would save a wrong language: left out.
    if (index < 0) continue;
    list.push_back({QString::fromUtf8(_(LanguageRow(index).EnglishName)), index});
  }
}

std::string LanguageCodeOf(const TLanguageList& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return "";
  const int row = list[static_cast<std::size_t>(index)].TableIndex;
  if (row < 0 || row >= LanguageTableSize) return "";
  return LanguageRow(row).Code;
}

int IndexOfLanguage(const TLanguageList& list, const std::string& code) {
  for (int index = 0; index < static_cast<int>(list.size()); ++index)
    if (LanguageCodeOf(list, index) == code) return index;
  return -1;
}

void RetranslateLanguageList(TLanguageList& list) {
  for (TLanguageItem& item : list)
    if (item.TableIndex >= 0 && item.TableIndex < LanguageTableSize)
      item.Text = QString::fromUtf8(_(LanguageRow(item.TableIndex).EnglishName));
}
