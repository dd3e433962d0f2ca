#pragma once
// Run-time binding of the communication library. Every entry point is looked
// up by name; one that is missing stays unbound and its call fails cleanly.

#include <cstdint>
#include <string>
#include <vector>

// Every entry point of the library, once, in the library's order of
// description: CALLED(name, result, parameters, arguments) for those the
// program calls through a wrapper of the same name (true = non-zero result),
// BOUND(name, result, parameters) for those it only looks up. The exported
// symbol is "nci" followed by the name.
#define QR5_NCI_ENTRY_POINTS(CALLED, BOUND)                                                          \
  CALLED(SetProtocol, std::uint8_t, (std::int32_t protocol), (protocol))                            \
  CALLED(CreateNewConnection, std::uint8_t, (const void* params523), (params523))                   \
  CALLED(IsValid, std::uint8_t, (), ())                                                             \
  CALLED(SetNotifyRx, std::uint8_t, (TNotify handler), (handler))                                   \
  CALLED(SetNotifyError, std::uint8_t, (TNotify handler), (handler))                                \
  CALLED(WaitToConnect, std::uint8_t, (std::int32_t timeoutMs), (timeoutMs))                        \
  CALLED(SetTxTimeout, std::uint8_t, (std::int32_t timeoutMs), (timeoutMs))                         \
  CALLED(ConnectedRequest, std::uint8_t, (void* request242, void* response242), (request242, response242)) \
  CALLED(DeleteConnection, std::uint8_t, (), ())                                                    \
  BOUND(IsBusy, std::uint8_t, ())                                                                   \
  CALLED(IsConnected, std::uint8_t, (), ())                                                         \
  BOUND(DatagramRequest, std::uint8_t, (void* request242))                                          \
  BOUND(Request, std::uint8_t, (void* request242, void* response242))                               \
  BOUND(SuspendConnection, std::uint8_t, ())                                                        \
  BOUND(ResumeConnection, std::uint8_t, ())                                                         \
  BOUND(GetNotifyError, TNotify, ())                                                                \
  BOUND(GetNotifyRx, TNotify, ())                                                                   \
  BOUND(GetTxTimeout, std::int32_t, ())                                                             \
  BOUND(SetLog, std::uint8_t, (const char* path))                                                   \
  BOUND(Log, std::uint8_t, (const char* text))                                                      \
  BOUND(SetUnsyncNotifyError, std::uint8_t, (TNotify handler))                                      \
  BOUND(SetUnsyncNotifyRx, std::uint8_t, (TNotify handler))                                         \
  BOUND(CheckSynchronize, std::uint8_t, ())

class TNciBinding {
public:
  using TNotify = void (*)();

  static constexpr const char* LibraryFileName = "libNevoCoInt13.so";
  // Where an installed program keeps the library, relative to the install prefix.
  static constexpr const char* InstalledLibraryFolder = "lib/qr5-corvex";
  static constexpr int EntryPointCount = 23;

  TNciBinding() = default;
  ~TNciBinding();
  TNciBinding(const TNciBinding&) = delete;
  TNciBinding& operator=(const TNciBinding&) = delete;

  // Loads from beside the executable, then from <prefix>/lib/qr5-corvex of an
  // installed program (<prefix>/bin), then the normal search path (or from
  // `path` when given). -1 when the library cannot be loaded, else 0.
  int Bind(const std::string& path = {});
  void Unbind();
  bool IsBound() const { return Handle != nullptr; }
  int BoundEntryPoints() const;
  std::string LoadError() const { return LastLoadError; }

  // Called entry points. An unbound one returns false.
#define QR5_NCI_WRAPPER(name, result, parameters, arguments) bool name parameters;
#define QR5_NCI_NO_WRAPPER(...)
  QR5_NCI_ENTRY_POINTS(QR5_NCI_WRAPPER, QR5_NCI_NO_WRAPPER)
#undef QR5_NCI_WRAPPER
#undef QR5_NCI_NO_WRAPPER

  // The library's explanation of its last failure ("" when it has none).
  std::string LastErrorText();
  // Attempts of the running (or last) WaitToConnect to open the line; 0 when unknown.
  std::int32_t ConnectAttempts();
  // The reason code beside that text (nci/NciReasons.h) and its arguments;
  // Other with none from a library that has no codes.
  std::int32_t LastErrorCode();
  std::vector<std::string> LastErrorArguments();

private:
  void* Handle = nullptr;
  std::string LastLoadError;

  struct TEntryPoints {
#define QR5_NCI_POINTER(name, result, parameters, ...) result(*name) parameters = nullptr;
    QR5_NCI_ENTRY_POINTS(QR5_NCI_POINTER, QR5_NCI_POINTER)
#undef QR5_NCI_POINTER
    const char* (*LastErrorText)() = nullptr;  // our own additions, optional
    std::int32_t (*ConnectAttempts)() = nullptr;
    std::int32_t (*LastErrorCode)() = nullptr;
    const char* (*LastErrorArgument)(std::int32_t) = nullptr;
  } Entry;
};

// The process-wide binding used by the program (start-up binds it).
TNciBinding& Nci();
