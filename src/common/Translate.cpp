#include "common/Translate.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/ExecutableDirectory.h"

namespace {

constexpr const char* Domain = "default";

std::once_flag SetUpOnce;
bool StartedWithLanguage = false;
std::string StartLanguage;
std::string ChosenDirectory;

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Under the plain C locale glibc ignores LANGUAGE, so messages need a real
// one; numbers stay in C so that parsing does not depend on the user's locale.
void ApplyLocale() {
  std::setlocale(LC_ALL, "");
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages == nullptr || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

void BindDomain() {
  bindtextdomain(Domain, CatalogueDirectory().c_str());
  bind_textdomain_codeset(Domain, "UTF-8");
  textdomain(Domain);
}

// "en_US.UTF-8" -> "en_US"; the C locales name no language.
std::string LanguageOfLocale(const std::string& locale) {
  const std::string code = locale.substr(0, locale.find_first_of(".@"));
  if (code.empty() || code == "C" || code == "POSIX") return "";
  return code;
}

}  // namespace

std::string CatalogueDirectory() {
  if (!ChosenDirectory.empty()) return ChosenDirectory;
  std::string program = ExecutableDirectory();
  if (program.empty()) program = ".";
  const std::string beside = program + "/../locale";
  // A folder of our own: the domain "default" is a name other programs use too.
  const std::string installed = program + "/../share/qr5-corvex/locale";
  return IsDirectory(beside) ? beside : installed;
}

void SetCatalogueDirectory(const std::string& directory) {
  InitTranslationLayer();
  ChosenDirectory = directory;
  BindDomain();
  textdomain(textdomain(nullptr));
}

std::vector<std::string> InstalledLanguages() {
  std::vector<std::string> codes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(CatalogueDirectory(), error)) {
    std::error_code fileError;
    if (std::filesystem::is_regular_file(entry.path() / "LC_MESSAGES" / "default.mo", fileError))
      codes.push_back(entry.path().filename().string());
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

void InitTranslationLayer() {
  std::call_once(SetUpOnce, [] {
    if (const char* language = std::getenv("LANGUAGE")) {
      StartedWithLanguage = true;
      StartLanguage = language;
    }
    ApplyLocale();
    BindDomain();
  });
}

const char* _(const char* msgid) {
  InitTranslationLayer();
  return dgettext(Domain, msgid);
}

void UseLanguage(const std::string& code) {
  InitTranslationLayer();
  if (!code.empty())
    setenv("LANGUAGE", code.c_str(), 1);
  else if (StartedWithLanguage)
    setenv("LANGUAGE", StartLanguage.c_str(), 1);
  else
    unsetenv("LANGUAGE");
  // Qt's start-up may have reset the locale since the first call.
  ApplyLocale();
  // gettext caches the first lookup per language; this drops the cache.
  textdomain(textdomain(nullptr));
}

namespace {

std::vector<std::string> AskedLanguages(const std::string& code) {
  std::vector<std::string> asked;
  if (!code.empty()) {
    asked.push_back(code);
    return asked;
  }
  // Locales other than C may be missing on the machine, so the variables
  // are read here rather than left to setlocale.
  if (StartedWithLanguage) {
    std::size_t from = 0;
    while (from <= StartLanguage.size()) {
      const std::size_t colon = std::min(StartLanguage.find(':', from), StartLanguage.size());
      const std::string entry = LanguageOfLocale(StartLanguage.substr(from, colon - from));
      if (!entry.empty()) asked.push_back(entry);
      from = colon + 1;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    // The first of them that is set decides, as for setlocale.
    const std::string entry = LanguageOfLocale(value);
    if (!entry.empty()) asked.push_back(entry);
    break;
  }
  return asked;
}

}  // namespace

std::string ChooseLanguage(const std::string& code) {
  InitTranslationLayer();
  const std::vector<std::string> installed = InstalledLanguages();
  for (const std::string& asked : AskedLanguages(code))
    for (const std::string& candidate : {asked, asked.substr(0, asked.find('_'))})
      if (std::find(installed.begin(), installed.end(), candidate) != installed.end()) {
        UseLanguage(candidate);
        return candidate;
      }
  UseLanguage(BuiltInLanguage);
  return BuiltInLanguage;
}

bool StartLanguageVariable(std::string& value) {
  InitTranslationLayer();
  value = StartLanguage;
  return StartedWithLanguage;
}

std::string CurrentLanguage() {
  InitTranslationLayer();
  const char* languages = std::getenv("LANGUAGE");
  if (languages != nullptr && *languages != '\0') {
    const std::string list(languages);
    return LanguageOfLocale(list.substr(0, list.find(':')));
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return "";
}

std::string Substitute(const std::string& text, const std::vector<std::string>& arguments) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < arguments.size()) result += arguments[index];
      ++i;
      continue;
    }
    result += text[i];
  }
  return result;
}
