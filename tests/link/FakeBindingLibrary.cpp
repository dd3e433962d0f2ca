// A stand-in communication library exporting only some entry points, to show
// that the binding leaves the others unbound and fails their calls cleanly.
#include <cstdint>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::uint8_t FirstParamByte = 0;
}

FAKE_EXPORT std::uint8_t nciSetProtocol(std::int32_t protocol) { return protocol == 1; }
FAKE_EXPORT std::uint8_t nciCreateNewConnection(const void* params) {
  FirstParamByte = *static_cast<const std::uint8_t*>(params);
  return 1;
}
FAKE_EXPORT std::uint8_t nciIsValid() { return FirstParamByte == 7; }
FAKE_EXPORT std::uint8_t nciWaitToConnect(std::int32_t timeoutMs) { return timeoutMs > 0; }
FAKE_EXPORT std::uint8_t nciIsConnected() { return 0; }
FAKE_EXPORT const char* nciLastErrorText() { return "fake failure"; }
