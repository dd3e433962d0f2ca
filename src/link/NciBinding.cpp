/*
 * Loads the communication library at run time with dlopen and fills a table of function pointers
 * by exported symbol name, so a missing symbol leaves its entry null instead of stopping the load.
 * Bind tries either the given path or, in order, the copy beside the executable, the installed
 * library folder and the bare file name on the normal search path. The wrappers, the optional
 * error queries and the entry count all read that one table, and Unbind empties it. Nci() hands
 * out one shared instance.
 */
#include "link/NciBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "common/ExecutableDirectory.h"
#include "nci/NciReasons.h"

namespace {

// dlerror yields null when no error is pending, so the fallback keeps the stored reason non-empty.
std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

template <typename TFunction>
void Lookup(void* handle, const char* name, TFunction& entry) {
  // dlsym returns null for an absent symbol; the wrappers treat that entry as unbound.
  entry = reinterpret_cast<TFunction>(dlsym(handle, name));
}

// Beside the program (the build tree), then the installed package's own
// library folder next to its bin/.
std::vector<std::string> LibraryCandidates(const std::string& programDirectory) {
  // With no known directory there are no candidates, and Bind goes straight to the bare name.
  if (programDirectory.empty()) return {};
  return {programDirectory + "/" + TNciBinding::LibraryFileName,
          programDirectory + "/../" + TNciBinding::InstalledLibraryFolder + "/" + TNciBinding::LibraryFileName};
}

}  // namespace

TNciBinding::~TNciBinding() { Unbind(); }

int TNciBinding::Bind(const std::string& path) {
  // Unbinding first means a second Bind releases the earlier handle and clears its pointers.
  Unbind();
  if (!path.empty()) {
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) LastLoadError = LastDlError();
  } else {
    // Full paths first: a bare name is not found under AddressSanitizer.
    std::string brokenError;  // the reason of a file that is there but cannot be loaded
    for (const std::string& candidate : LibraryCandidates(ExecutableDirectory())) {
      Handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (Handle) break;
      const std::string error = LastDlError();
      // Keeps the first candidate that exists but fails to load, such as one with an unresolved
      // dependency; that reason explains more than the bare name's "not found".
      if (brokenError.empty() && access(candidate.c_str(), F_OK) == 0) brokenError = error;
    }
    if (!Handle) {
      Handle = dlopen(LibraryFileName, RTLD_NOW | RTLD_LOCAL);
      if (!Handle) LastLoadError = brokenError.empty() ? LastDlError() : brokenError;
    }
  }
  if (!Handle) return -1;
  // A successful load drops the error left by an earlier failed Bind.
  LastLoadError.clear();

#define QR5_NCI_LOOKUP(name, ...) Lookup(Handle, "nci" #name, Entry.name);
  QR5_NCI_ENTRY_POINTS(QR5_NCI_LOOKUP, QR5_NCI_LOOKUP)
#undef QR5_NCI_LOOKUP
  Lookup(Handle, "nciLastErrorText", Entry.LastErrorText);
  Lookup(Handle, "nciConnectAttempts", Entry.ConnectAttempts);
  Lookup(Handle, "nciLastErrorCode", Entry.LastErrorCode);
  Lookup(Handle, "nciLastErrorArgument", Entry.LastErrorArgument);
  return 0;
}

void TNciBinding::Unbind() {
  // The table is emptied before dlclose, so no pointer into the unmapped library survives.
  Entry = TEntryPoints{};
  if (Handle) dlclose(Handle);
  Handle = nullptr;
}

int TNciBinding::BoundEntryPoints() const {
  int bound = 0;
#define QR5_NCI_COUNT_BOUND(name, ...) bound += Entry.name != nullptr;
  QR5_NCI_ENTRY_POINTS(QR5_NCI_COUNT_BOUND, QR5_NCI_COUNT_BOUND)
#undef QR5_NCI_COUNT_BOUND
  return bound;
}

#define QR5_NCI_ONE(...) +1
// Each entry adds +1, so the build fails if the list and EntryPointCount disagree.
static_assert(0 QR5_NCI_ENTRY_POINTS(QR5_NCI_ONE, QR5_NCI_ONE) == TNciBinding::EntryPointCount);
#undef QR5_NCI_ONE

#define QR5_NCI_WRAPPER(name, result, parameters, arguments) \
  bool TNciBinding::name parameters { return Entry.name && Entry.name arguments != 0; }
#define QR5_NCI_NO_WRAPPER(...)
QR5_NCI_ENTRY_POINTS(QR5_NCI_WRAPPER, QR5_NCI_NO_WRAPPER)
#undef QR5_NCI_WRAPPER
#undef QR5_NCI_NO_WRAPPER

std::string TNciBinding::LastErrorText() {
  if (!Entry.LastErrorText) return "";
  const char* text = Entry.LastErrorText();
  return text ? text : "";
}

std::int32_t TNciBinding::ConnectAttempts() {
  return Entry.ConnectAttempts ? Entry.ConnectAttempts() : 0;
}

std::int32_t TNciBinding::LastErrorCode() {
  return Entry.LastErrorCode ? Entry.LastErrorCode() : ncireason::Other;
}

std::vector<std::string> TNciBinding::LastErrorArguments() {
  std::vector<std::string> arguments;
  if (!Entry.LastErrorArgument) return arguments;
  // The codes have a handful of arguments; the bound guards against a library gone astray.
  for (std::int32_t index = 0; index < 8; ++index) {
    const char* argument = Entry.LastErrorArgument(index);
    // Stops at the first null or empty argument, so arguments after a gap are never read.
    if (argument == nullptr || *argument == '\0') break;
    arguments.emplace_back(argument);
  }
  return arguments;
}

TNciBinding& Nci() {
  // Built on first use; its destructor unbinds at program exit.
  static TNciBinding binding;
  return binding;
}
