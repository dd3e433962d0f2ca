#pragma once
// Binds the program to the translation catalogues: the saved language at
// start-up and the translation of every form.

// The saved language becomes current. Run before the forms are created.
void InitTranslation();
// UseLanguage(ReadLanguage()).
void ApplySavedLanguage();
// Asks every top-level form to set its texts again (its RetranslateUi slot);
// an error in one form ends the walk, the forms already done keep their texts.
void TranslateAllForms();
