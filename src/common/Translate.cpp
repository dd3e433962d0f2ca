#include "common/Translate.h"

#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/ExecutableDirectory.h"

namespace {

constexpr const char* Domain = "default";

std::once_flag SetUpOnce;
bool StartedWithLanguage = false;
std::string StartLanguage;

// Under the plain C locale glibc ignores LANGUAGE, so messages need a real
// one; numbers stay in C so that parsing does not depend on the user's locale.
void ApplyLocale() {
  std::setlocale(LC_ALL, "");
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages == nullptr || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

std::string CatalogueDirectory() {
  const std::string program = ExecutableDirectory();
  const std::string base = program.empty() ? std::string(".") : program;
  // The build tree keeps the catalogues in <build>/locale; an installed
  // program finds them in <prefix>/share/locale.
  const std::string buildTree = base + "/../locale";
  struct stat info {};
  if (::stat(buildTree.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return buildTree;
  return base + "/../share/locale";
}

void InitTranslationLayer() {
  std::call_once(SetUpOnce, [] {
    if (const char* language = std::getenv("LANGUAGE")) {
      StartedWithLanguage = true;
      StartLanguage = language;
    }
    ApplyLocale();
    bindtextdomain(Domain, CatalogueDirectory().c_str());
    bind_textdomain_codeset(Domain, "UTF-8");
    textdomain(Domain);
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
