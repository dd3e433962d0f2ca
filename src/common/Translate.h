#pragma once
// The translation function: every message text passes through it right
// before it is shown. The Italian text is the message identifier.

#include <string>

// UTF-8 translation from the "default" catalogue, or msgid itself.
const char* _(const char* msgid);

// Sets gettext up once (locale from the environment, messages in UTF-8, the
// domain "default" bound to CatalogueDirectory()). `_` does it on first use.
void InitTranslationLayer();
// Makes `code` ("en", "en_GB") the language of every later `_`; "" gives the
// choice back to the environment the program was started with.
void UseLanguage(const std::string& code);
// <directory of the executable>/../locale in the build tree, else
// <directory of the executable>/../share/locale of an install; each holds
// <code>/LC_MESSAGES/default.mo.
std::string CatalogueDirectory();
