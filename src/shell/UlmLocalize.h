#pragma once
// Binds the program to the translation catalogues: the saved language at
// start-up, the translation of every form, the list of installed languages
// and the switch to another one while the program runs.

#include <QString>
#include <string>
#include <vector>

// One item of a language list: the translated English name of the language
// and the table index of its code.
struct TLanguageItem {
  QString Text;
  int TableIndex = -1;
};
using TLanguageList = std::vector<TLanguageItem>;

// The saved language becomes current. Run before the forms are created.
void InitTranslation();
// The saved language becomes current for `_` and for Qt's own texts
// (standard buttons, file dialogs).
void ApplySavedLanguage();
// Asks every top-level form to set its texts again (its RetranslateUi slot);
// an error in one form ends the walk, the forms already done keep their texts.
void TranslateAllForms();
// The code of the catalogue the texts come from now ("en", "it"); "it" for
// the built-in texts.
std::string LanguageInForce();
// After a language was saved: makes it current and retranslates every form.
void SwitchLanguage();

// One item per installed catalogue whose code the language table knows, in
// code order; a catalogue of an unknown code is left out.
void FillLanguageList(TLanguageList& list);
// Code of item `index`, "" when the index or its table index is out of range.
std::string LanguageCodeOf(const TLanguageList& list, int index);
// First item whose code equals `code` exactly, -1 when none.
int IndexOfLanguage(const TLanguageList& list, const std::string& code);
// The list's texts in the current language (after a switch).
void RetranslateLanguageList(TLanguageList& list);
