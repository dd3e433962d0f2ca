#include "shell/UlmLocalize.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTranslator>
#include <QWidget>

#include "common/Translate.h"
#include "shell/LanguageTable.h"
#include "shell/Pcconfig.h"
#include "widgets/Logging.h"

namespace {

QTranslator* QtTexts = nullptr;

std::string InForce = BuiltInLanguage;

// Qt's source texts are English; a language without a catalogue of ours shows
// the Italian texts, so Qt's buttons speak Italian then too.
void UseQtLanguage(const std::string& language) {
  if (!QCoreApplication::instance()) return;
  if (QtTexts) {
    QCoreApplication::removeTranslator(QtTexts);
    delete QtTexts;
    QtTexts = nullptr;
  }
  auto* translator = new QTranslator;
  // "qtbase_de_CH" falls back to "qtbase_de"; English needs no file.
  if (translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    QtTexts = translator;
  } else {
    delete translator;
  }
}

}  // namespace

void ApplySavedLanguage() {
  InForce = ChooseLanguage(ReadLanguage());
  // Dates and numbers shown to the user follow the texts' language.
  QLocale::setDefault(QLocale(QString::fromStdString(InForce)));
  UseQtLanguage(InForce);
}

std::string LanguageInForce() { return InForce; }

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
