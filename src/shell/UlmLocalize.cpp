#include "shell/UlmLocalize.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "common/Translate.h"
#include "shell/Pcconfig.h"
#include "widgets/Logging.h"

void ApplySavedLanguage() { UseLanguage(ReadLanguage()); }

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
