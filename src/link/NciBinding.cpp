#include "link/NciBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

// Directory of the running program, "" when it cannot be found.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string full(path, static_cast<std::size_t>(length));
  auto cut = full.rfind('/');
  return cut == std::string::npos ? std::string() : full.substr(0, cut);
}

std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

template <typename TFunction>
void Lookup(void* handle, const char* name, TFunction& entry) {
  entry = reinterpret_cast<TFunction>(dlsym(handle, name));
}

}  // namespace

TNciBinding::~TNciBinding() { Unbind(); }

int TNciBinding::Bind(const std::string& path) {
  Unbind();
  if (!path.empty()) {
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) LastLoadError = LastDlError();
  } else {
    // The full path first: a bare name is not found under AddressSanitizer.
    std::string directory = ExecutableDirectory();
    std::string besideProgram = directory + "/" + LibraryFileName;
    if (!directory.empty()) Handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
      // Keep the reason of the file beside the program if it is there but broken.
      std::string besideError = directory.empty() ? "" : LastDlError();
      bool besideExists = !directory.empty() && access(besideProgram.c_str(), F_OK) == 0;
      Handle = dlopen(LibraryFileName, RTLD_NOW | RTLD_LOCAL);
      if (!Handle) LastLoadError = besideExists ? besideError : LastDlError();
    }
  }
  if (!Handle) return -1;
  LastLoadError.clear();

  Lookup(Handle, "nciSetProtocol", Entry.SetProtocol);
  Lookup(Handle, "nciCreateNewConnection", Entry.CreateNewConnection);
  Lookup(Handle, "nciIsValid", Entry.IsValid);
  Lookup(Handle, "nciSetNotifyRx", Entry.SetNotifyRx);
  Lookup(Handle, "nciSetNotifyError", Entry.SetNotifyError);
  Lookup(Handle, "nciWaitToConnect", Entry.WaitToConnect);
  Lookup(Handle, "nciSetTxTimeout", Entry.SetTxTimeout);
  Lookup(Handle, "nciConnectedRequest", Entry.ConnectedRequest);
  Lookup(Handle, "nciDeleteConnection", Entry.DeleteConnection);
  Lookup(Handle, "nciIsBusy", Entry.IsBusy);
  Lookup(Handle, "nciIsConnected", Entry.IsConnected);
  Lookup(Handle, "nciDatagramRequest", Entry.DatagramRequest);
  Lookup(Handle, "nciRequest", Entry.Request);
  Lookup(Handle, "nciSuspendConnection", Entry.SuspendConnection);
  Lookup(Handle, "nciResumeConnection", Entry.ResumeConnection);
  Lookup(Handle, "nciGetNotifyError", Entry.GetNotifyError);
  Lookup(Handle, "nciGetNotifyRx", Entry.GetNotifyRx);
  Lookup(Handle, "nciGetTxTimeout", Entry.GetTxTimeout);
  Lookup(Handle, "nciSetLog", Entry.SetLog);
  Lookup(Handle, "nciLog", Entry.Log);
  Lookup(Handle, "nciSetUnsyncNotifyError", Entry.SetUnsyncNotifyError);
  Lookup(Handle, "nciSetUnsyncNotifyRx", Entry.SetUnsyncNotifyRx);
  Lookup(Handle, "nciCheckSynchronize", Entry.CheckSynchronize);
  Lookup(Handle, "nciLastErrorText", Entry.LastErrorText);
  return 0;
}

void TNciBinding::Unbind() {
  Entry = TEntryPoints{};
  if (Handle) dlclose(Handle);
  Handle = nullptr;
}

int TNciBinding::BoundEntryPoints() const {
  const void* entries[] = {reinterpret_cast<const void*>(Entry.SetProtocol),
                           reinterpret_cast<const void*>(Entry.CreateNewConnection),
                           reinterpret_cast<const void*>(Entry.IsValid),
                           reinterpret_cast<const void*>(Entry.SetNotifyRx),
                           reinterpret_cast<const void*>(Entry.SetNotifyError),
                           reinterpret_cast<const void*>(Entry.WaitToConnect),
                           reinterpret_cast<const void*>(Entry.SetTxTimeout),
                           reinterpret_cast<const void*>(Entry.ConnectedRequest),
                           reinterpret_cast<const void*>(Entry.DeleteConnection),
                           reinterpret_cast<const void*>(Entry.IsBusy),
                           reinterpret_cast<const void*>(Entry.IsConnected),
                           Entry.DatagramRequest,
                           Entry.Request,
                           Entry.SuspendConnection,
                           Entry.ResumeConnection,
                           Entry.GetNotifyError,
                           Entry.GetNotifyRx,
                           Entry.GetTxTimeout,
                           Entry.SetLog,
                           Entry.Log,
                           Entry.SetUnsyncNotifyError,
                           Entry.SetUnsyncNotifyRx,
                           Entry.CheckSynchronize};
  static_assert(sizeof entries / sizeof entries[0] == EntryPointCount);
  int bound = 0;
  for (const void* entry : entries) bound += entry != nullptr;
  return bound;
}

bool TNciBinding::SetProtocol(std::int32_t protocol) { return Entry.SetProtocol && Entry.SetProtocol(protocol) != 0; }

bool TNciBinding::CreateNewConnection(const void* params523) {
  return Entry.CreateNewConnection && Entry.CreateNewConnection(params523) != 0;
}

bool TNciBinding::IsValid() { return Entry.IsValid && Entry.IsValid() != 0; }

bool TNciBinding::SetNotifyRx(TNotify handler) { return Entry.SetNotifyRx && Entry.SetNotifyRx(handler) != 0; }

bool TNciBinding::SetNotifyError(TNotify handler) {
  return Entry.SetNotifyError && Entry.SetNotifyError(handler) != 0;
}

bool TNciBinding::WaitToConnect(std::int32_t timeoutMs) {
  return Entry.WaitToConnect && Entry.WaitToConnect(timeoutMs) != 0;
}

bool TNciBinding::SetTxTimeout(std::int32_t timeoutMs) {
  return Entry.SetTxTimeout && Entry.SetTxTimeout(timeoutMs) != 0;
}

bool TNciBinding::ConnectedRequest(void* request242, void* response242) {
  return Entry.ConnectedRequest && Entry.ConnectedRequest(request242, response242) != 0;
}

bool TNciBinding::DeleteConnection() { return Entry.DeleteConnection && Entry.DeleteConnection() != 0; }

bool TNciBinding::IsConnected() { return Entry.IsConnected && Entry.IsConnected() != 0; }

std::string TNciBinding::LastErrorText() {
  if (!Entry.LastErrorText) return "";
  const char* text = Entry.LastErrorText();
  return text ? text : "";
}

TNciBinding& Nci() {
  static TNciBinding binding;
  return binding;
}
