// The configuration file reader (".qbc").
#include "FuzzInput.h"
#include "transfer/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TDeviceConfig config;
  SetConfigDefaults(config);
  const TDeviceConfig before = config;
  std::string error;
  if (LoadConfigFile(ScratchFile(bytes), config, error)) {
    // Whatever was taken over is saved back byte for byte.
    FUZZ_CHECK(size >= ConfigFileSize);
    FUZZ_CHECK(ConfigFileBytes(config) == bytes.substr(0, ConfigFileSize));
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(config.Bytes == before.Bytes);
  }
  return 0;
}
