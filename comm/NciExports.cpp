// The C entry points. Nothing may cross this boundary as an exception: each
// one answers false (or a neutral value) instead.

#include <exception>
#include <string>

#include "LinkSession.h"
#include "NevoCoInt13.h"

namespace {

// Turns the action's bool into 1 or 0. Any exception is recorded through Session().Fail, with its
// what() text when it is a std::exception, and the call answers 0.
template <typename Action>
std::uint8_t Guarded(Action action) {
  try {
    return action() ? 1 : 0;
  } catch (const std::exception& e) {
    nci::Session().Fail(std::string("internal error: ") + e.what());
  } catch (...) {
    nci::Session().Fail("internal error");
  }
  return 0;
}

}  // namespace

extern "C" {

// Each entry point works on the one object returned by Session(), so all callers share a single
// connection and its last error.
NCI_API uint8_t nciSetProtocol(int32_t protocol) {
  return Guarded([&] { return nci::Session().SetProtocol(protocol); });
}

NCI_API uint8_t nciCreateNewConnection(const void* params) {
  return Guarded([&] { return nci::Session().Create(static_cast<const std::uint8_t*>(params)); });
}

NCI_API uint8_t nciIsValid(void) {
  return Guarded([] { return nci::Session().IsValid(); });
}

NCI_API uint8_t nciWaitToConnect(int32_t timeoutMs) {
  return Guarded([&] { return nci::Session().WaitToConnect(timeoutMs); });
}

NCI_API uint8_t nciSetTxTimeout(int32_t timeoutMs) {
  return Guarded([&] { return nci::Session().SetTxTimeout(timeoutMs); });
}

// Getters that return something other than a success flag are not passed through Guarded; on an
// exception they answer a neutral value and record no error.
NCI_API int32_t nciGetTxTimeout(void) {
  try {
    return nci::Session().TxTimeout();
  } catch (...) {
    return 0;
  }
}

NCI_API uint8_t nciConnectedRequest(void* request, void* response) {
  return Guarded([&] {
    return nci::Session().Request(static_cast<const std::uint8_t*>(request), static_cast<std::uint8_t*>(response));
  });
}

// Kept as a second name for nciConnectedRequest; both behave the same.
NCI_API uint8_t nciRequest(void* request, void* response) { return nciConnectedRequest(request, response); }

// A datagram request has no response buffer, since SendWithoutReply waits for no answer.
NCI_API uint8_t nciDatagramRequest(void* request) {
  return Guarded([&] { return nci::Session().SendWithoutReply(static_cast<const std::uint8_t*>(request)); });
}

NCI_API uint8_t nciDeleteConnection(void) {
  return Guarded([] { return nci::Session().Delete(); });
}

NCI_API uint8_t nciIsBusy(void) {
  return Guarded([] { return nci::Session().IsBusy(); });
}

NCI_API uint8_t nciIsConnected(void) {
  return Guarded([] { return nci::Session().IsConnected(); });
}

NCI_API uint8_t nciSuspendConnection(void) {
  return Guarded([] { return nci::Session().Suspend(); });
}

NCI_API uint8_t nciResumeConnection(void) {
  return Guarded([] { return nci::Session().Resume(); });
}

// Setting a handler answers 1 unless Session() throws; the handler, even nullptr, is stored as
// given.
NCI_API uint8_t nciSetNotifyRx(nciNotifyHandler handler) {
  return Guarded([&] {
    nci::Session().Notify().SetRx(handler);
    return true;
  });
}

NCI_API uint8_t nciSetNotifyError(nciNotifyHandler handler) {
  return Guarded([&] {
    nci::Session().Notify().SetError(handler);
    return true;
  });
}

NCI_API uint8_t nciSetUnsyncNotifyRx(nciNotifyHandler handler) {
  return Guarded([&] {
    nci::Session().Notify().SetUnsyncRx(handler);
    return true;
  });
}

NCI_API uint8_t nciSetUnsyncNotifyError(nciNotifyHandler handler) {
  return Guarded([&] {
    nci::Session().Notify().SetUnsyncError(handler);
    return true;
  });
}

NCI_API nciNotifyHandler nciGetNotifyRx(void) {
  try {
    return nci::Session().Notify().GetRx();
  } catch (...) {
    return nullptr;
  }
}

NCI_API nciNotifyHandler nciGetNotifyError(void) {
  try {
    return nci::Session().Notify().GetError();
  } catch (...) {
    return nullptr;
  }
}

// The result is whatever RunPending returns; the program calls this to run queued Rx and error
// handlers on its own thread.
NCI_API uint8_t nciCheckSynchronize(void) {
  return Guarded([] { return nci::Session().Notify().RunPending(); });
}

// A null path is passed on as an empty string. If the trace cannot be opened, Fail records the
// error and its result is what the caller gets.
NCI_API uint8_t nciSetLog(const char* path) {
  return Guarded([&] {
    const std::string file = path != nullptr ? path : "";
    if (nci::Session().Trace().Open(file)) return true;
    return nci::Session().Fail("cannot open the trace file " + file);
  });
}

// Answers 0 without recording an error when text is null or no trace is open; otherwise the text
// is written with the prefix "NOTE ".
NCI_API uint8_t nciLog(const char* text) {
  return Guarded([&] {
    if (text == nullptr || !nci::Session().Trace().IsOpen()) return false;
    nci::Session().Trace().Write(std::string("NOTE ") + text);
    return true;
  });
}

NCI_API int32_t nciConnectAttempts(void) {
  try {
    return nci::Session().ConnectAttemptCount();
  } catch (...) {
    return 0;
  }
}

NCI_API const char* nciLastErrorText(void) {
  try {
    return nci::Session().LastErrorText();
  } catch (...) {
    return "";
  }
}

// ncireason::Other is the neutral code returned when reading the error throws.
NCI_API int32_t nciLastErrorCode(void) {
  try {
    return nci::Session().LastErrorCode();
  } catch (...) {
    return ncireason::Other;
  }
}

// The index goes to LastErrorArgument as it is; this layer only swaps an exception for an empty
// string.
NCI_API const char* nciLastErrorArgument(int32_t index) {
  try {
    return nci::Session().LastErrorArgument(index);
  } catch (...) {
    return "";
  }
}

}  // extern "C"
