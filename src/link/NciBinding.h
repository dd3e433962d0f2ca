#pragma once
// Run-time binding of the communication library. Every entry point is looked
// up by name; one that is missing stays unbound and its call fails cleanly.

#include <cstdint>
#include <string>

class TNciBinding {
public:
  using TNotify = void (*)();

  static constexpr const char* LibraryFileName = "libNevoCoInt13.so";
  static constexpr int EntryPointCount = 23;

  TNciBinding() = default;
  ~TNciBinding();
  TNciBinding(const TNciBinding&) = delete;
  TNciBinding& operator=(const TNciBinding&) = delete;

  // Loads from beside the executable, then the normal search path (or from
  // `path` when given). -1 when the library cannot be loaded, else 0.
  int Bind(const std::string& path = {});
  void Unbind();
  bool IsBound() const { return Handle != nullptr; }
  int BoundEntryPoints() const;
  std::string LoadError() const { return LastLoadError; }

  // Called entry points. An unbound one returns false.
  bool SetProtocol(std::int32_t protocol);
  bool CreateNewConnection(const void* params523);
  bool IsValid();
  bool SetNotifyRx(TNotify handler);
  bool SetNotifyError(TNotify handler);
  bool WaitToConnect(std::int32_t timeoutMs);
  bool SetTxTimeout(std::int32_t timeoutMs);
  bool ConnectedRequest(void* request242, void* response242);
  bool DeleteConnection();
  bool IsConnected();
  // The library's explanation of its last failure ("" when it has none).
  std::string LastErrorText();

private:
  void* Handle = nullptr;
  std::string LastLoadError;

  struct TEntryPoints {
    std::uint8_t (*SetProtocol)(std::int32_t) = nullptr;
    std::uint8_t (*CreateNewConnection)(const void*) = nullptr;
    std::uint8_t (*IsValid)() = nullptr;
    std::uint8_t (*SetNotifyRx)(TNotify) = nullptr;
    std::uint8_t (*SetNotifyError)(TNotify) = nullptr;
    std::uint8_t (*WaitToConnect)(std::int32_t) = nullptr;
    std::uint8_t (*SetTxTimeout)(std::int32_t) = nullptr;
    std::uint8_t (*ConnectedRequest)(void*, void*) = nullptr;
    std::uint8_t (*DeleteConnection)() = nullptr;
    std::uint8_t (*IsBusy)() = nullptr;
    std::uint8_t (*IsConnected)() = nullptr;
    void* DatagramRequest = nullptr;
    void* Request = nullptr;
    void* SuspendConnection = nullptr;
    void* ResumeConnection = nullptr;
    void* GetNotifyError = nullptr;
    void* GetNotifyRx = nullptr;
    void* GetTxTimeout = nullptr;
    void* SetLog = nullptr;
    void* Log = nullptr;
    void* SetUnsyncNotifyError = nullptr;
    void* SetUnsyncNotifyRx = nullptr;
    void* CheckSynchronize = nullptr;
    const char* (*LastErrorText)() = nullptr;  // our own addition, optional
  } Entry;
};

// The process-wide binding used by the program (start-up binds it).
TNciBinding& Nci();
