#include "common/Translate.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* Domain = "default";

std::once_flag SetUpOnce;
bool StartedWithLanguage = false;
std::string StartLanguage;

std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, static_cast<std::size_t>(length));
  const std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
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

}  // namespace

std::string CatalogueDirectory() { return ExecutableDirectory() + "/../locale"; }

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
