/*
 * Loads the communication library at run time and binds each exported entry point it uses to a
 * function pointer typed from the header, so tests call it the way the program does. Construction
 * throws if the library or any of these entry points is missing. The helpers below build the
 * fixed-size byte records the library takes: a message record of command, length and payload, and
 * connection records for network, serial and modem links, with integers stored low byte first.
 */
#pragma once
// The communication library as the program sees it: loaded with dlopen from
// beside the test executable, entry points looked up by name.

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nci/NciRecords.h"
#include "NevoCoInt13.h"
#include "common/ExecutableDirectory.h"

namespace ncitest {

namespace msg = ncirecord::message;
namespace conn = ncirecord::connection;

using Message = std::array<std::uint8_t, msg::Size>;


// Each pointer takes its type from the header's declaration, so calls through it are type-checked
// against that prototype.
struct NciLibrary {
  void* Handle = nullptr;
  decltype(&::nciSetProtocol) SetProtocol = nullptr;
  decltype(&::nciCreateNewConnection) CreateNewConnection = nullptr;
  decltype(&::nciIsValid) IsValid = nullptr;
  decltype(&::nciWaitToConnect) WaitToConnect = nullptr;
  decltype(&::nciSetTxTimeout) SetTxTimeout = nullptr;
  decltype(&::nciGetTxTimeout) GetTxTimeout = nullptr;
  decltype(&::nciConnectedRequest) ConnectedRequest = nullptr;
  decltype(&::nciDatagramRequest) DatagramRequest = nullptr;
  decltype(&::nciDeleteConnection) DeleteConnection = nullptr;
  decltype(&::nciIsConnected) IsConnected = nullptr;
  decltype(&::nciSetLog) SetLog = nullptr;
  decltype(&::nciLog) Log = nullptr;
  decltype(&::nciSetNotifyRx) SetNotifyRx = nullptr;
  decltype(&::nciSetUnsyncNotifyError) SetUnsyncNotifyError = nullptr;
  decltype(&::nciCheckSynchronize) CheckSynchronize = nullptr;
  decltype(&::nciSuspendConnection) SuspendConnection = nullptr;
  decltype(&::nciResumeConnection) ResumeConnection = nullptr;
  decltype(&::nciLastErrorText) LastErrorText = nullptr;
  decltype(&::nciConnectAttempts) ConnectAttempts = nullptr;
  decltype(&::nciLastErrorCode) LastErrorCode = nullptr;
  decltype(&::nciLastErrorArgument) LastErrorArgument = nullptr;

  // The copy beside the executable is tried first, then the bare name through dlopen's usual
  // search; RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather
  // than at a later call.
  NciLibrary() {
    const std::string full = ExecutableDirectory() + "/libNevoCoInt13.so";
    Handle = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) Handle = ::dlopen("libNevoCoInt13.so", RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) throw std::runtime_error(std::string("cannot load the library: ") + ::dlerror());
    // Every entry point is bound up front, so a missing one throws now instead of at first use.
    Bind(SetProtocol, "nciSetProtocol");
    Bind(CreateNewConnection, "nciCreateNewConnection");
    Bind(IsValid, "nciIsValid");
    Bind(WaitToConnect, "nciWaitToConnect");
    Bind(SetTxTimeout, "nciSetTxTimeout");
    Bind(GetTxTimeout, "nciGetTxTimeout");
    Bind(ConnectedRequest, "nciConnectedRequest");
    Bind(DatagramRequest, "nciDatagramRequest");
    Bind(DeleteConnection, "nciDeleteConnection");
    Bind(IsConnected, "nciIsConnected");
    Bind(SetLog, "nciSetLog");
    Bind(Log, "nciLog");
    Bind(SetNotifyRx, "nciSetNotifyRx");
    Bind(SetUnsyncNotifyError, "nciSetUnsyncNotifyError");
    Bind(CheckSynchronize, "nciCheckSynchronize");
    Bind(SuspendConnection, "nciSuspendConnection");
    Bind(ResumeConnection, "nciResumeConnection");
    Bind(LastErrorText, "nciLastErrorText");
    Bind(ConnectAttempts, "nciConnectAttempts");
    Bind(LastErrorCode, "nciLastErrorCode");
    Bind(LastErrorArgument, "nciLastErrorArgument");
  }
  ~NciLibrary() {
    if (Handle != nullptr) ::dlclose(Handle);
  }
  // Copying is deleted so only one object closes the handle.
  NciLibrary(const NciLibrary&) = delete;
  NciLibrary& operator=(const NciLibrary&) = delete;

  // Looks up any other exported name; dlsym returns null when the name is absent.
  void* Symbol(const char* name) const { return ::dlsym(Handle, name); }

  std::string LastError() const { return LastErrorText(); }

private:
  template <typename F>
  void Bind(F& target, const char* name) {
    // The symbol is cast to the pointer's own type; a missing name throws with that name in the
    // message.
    target = reinterpret_cast<F>(::dlsym(Handle, name));
    if (target == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
  }
};

// Builds a zeroed record with the command, the payload at PayloadOffset and its size cut to a byte
// as length: MakeMessage('E', {1, 2, 3}) has length 3 and zeros after the payload.
inline Message MakeMessage(char command, const std::vector<std::uint8_t>& payload = {}) {
  Message m{};
  m[msg::CommandOffset] = static_cast<std::uint8_t>(command);
  if (!payload.empty()) std::memcpy(m.data() + msg::PayloadOffset, payload.data(), payload.size());
  m[msg::LengthOffset] = static_cast<std::uint8_t>(payload.size());
  return m;
}

// Each password character is XORed with 0xD3 and one more 0xD3 byte is appended, so the password
// "ab" gives a three-byte payload under command '#'.
inline Message LoginMessage(const std::string& password) {
  std::vector<std::uint8_t> payload;
  for (char c : password) payload.push_back(static_cast<std::uint8_t>(c ^ 0xD3));
  payload.push_back(0xD3);
  return MakeMessage('#', payload);
}

using Record = std::array<std::uint8_t, conn::Size>;

// Stores value low byte first in four bytes: 38400, which is 0x9600, becomes 00 96 00 00.
inline void PutInt(Record& r, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) r[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies the text and a terminating zero, so text.size() + 1 bytes are written from offset.
inline void PutText(Record& r, std::size_t offset, const std::string& text) {
  std::memcpy(r.data() + offset, text.data(), text.size());
  r[offset + text.size()] = 0;
}

// Fills port 1, 38400 baud and 8 data bits as a serial record would, plus host, TCP port and the
// caller's transport code.
inline Record NetworkRecord(std::uint8_t transport, const std::string& host, int port) {
  Record r{};
  PutInt(r, conn::PortOffset, 1);
  PutInt(r, conn::BaudOffset, 38400);
  PutInt(r, conn::DataBitsOffset, 8);
  PutText(r, conn::HostOffset, host);
  PutInt(r, conn::TcpPortOffset, port);
  r[conn::TransportOffset] = transport;
  return r;
}

inline Record SerialRecord(int comPort, int baud = 38400) {
  Record r{};
  PutInt(r, conn::PortOffset, comPort);
  PutInt(r, conn::BaudOffset, baud);
  PutInt(r, conn::DataBitsOffset, 8);
  r[conn::TransportOffset] = conn::SerialCode;
  return r;
}

// Starts from a serial record, adds dial flag, phone number, modem flag and init string, then
// overwrites the transport with ModemCode.
inline Record ModemRecord(int comPort, const std::string& number, const std::string& init = "VP&I2&D0X2K8=532") {
  Record r = SerialRecord(comPort);
  r[conn::DialOffset] = 1;
  PutText(r, conn::PhoneOffset, number);
  r[conn::ModemFlagOffset] = 119;
  PutText(r, conn::InitStringOffset, init);
  r[conn::TransportOffset] = conn::ModemCode;
  return r;
}

}  // namespace ncitest
