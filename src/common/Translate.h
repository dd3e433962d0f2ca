#pragma once
// The translation function: every message text passes through it right
// before it is shown. The Italian text is the message identifier.

#include <string>
#include <vector>

// UTF-8 translation from the "default" catalogue, or msgid itself.
const char* _(const char* msgid);

// Marks a text kept in a table for the catalogue extraction; it is translated
// with `_` where it is shown.
constexpr const char* N_(const char* msgid) { return msgid; }

// "%1" .. "%9" of a (translated) text replaced by `arguments` in one pass, so
// that an argument holding "%2" stays as it is.
std::string Substitute(const std::string& text, const std::vector<std::string>& arguments);

// Sets gettext up once (locale from the environment, messages in UTF-8, the
// domain "default" bound to CatalogueDirectory()). `_` does it on first use.
void InitTranslationLayer();
// Makes `code` ("en", "en_GB") the language of every later `_`; "" gives the
// choice back to the environment the program was started with.
void UseLanguage(const std::string& code);
// The language of the message ids.
inline constexpr const char* BuiltInLanguage = "it";
// Makes the first language that has a catalogue current: `code` ("de_CH"
// falls back to "de"), or when it is "" the environment's (LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG), else the built-in Italian. Returns the code
// in force ("it" for the built-in texts).
std::string ChooseLanguage(const std::string& code);
// The language `_` looks up first now ("en", "de_CH"); "" when messages are
// the built-in Italian texts because no language is asked for.
std::string CurrentLanguage();
// The LANGUAGE variable the program was started with, which programs it
// starts get back (UseLanguage changes the process's own); false when the
// program was started without one.
bool StartLanguageVariable(std::string& value);

// Where the catalogues lie, <code>/LC_MESSAGES/default.mo below it: beside
// the program in the build tree (<bin>/../locale) or under the install
// prefix (<bin>/../share/qr5-corvex/locale): the build tree's when it exists.
std::string CatalogueDirectory();
// Another catalogue directory from now on (tests); "" goes back to the default.
void SetCatalogueDirectory(const std::string& directory);
// Codes that have a catalogue of the domain "default", in code order.
std::vector<std::string> InstalledLanguages();
