// The firmware file check (".frw"): the header on its own against any claimed
// size, and the whole file as it is loaded for an upload.
#include <cstring>

#include "FuzzInput.h"
#include "transfer/FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  const std::uint8_t deviceCode = input.Byte();
  // The low bit of one byte picks between the service account level and level 1; the transport is
  // chosen the same way.
  const std::int32_t userLevel = input.Byte() & 1 ? ServiceAccountLevel : 1;
  const std::uint8_t transport = input.Byte() & 1 ? ModemTransportCode : 1;
  // A 32-bit value shifted left by 0 to 32 bits reaches claimed sizes far past any real file: a
  // value of 5 with a shift byte of 34 gives 34 % 33 = 1, so the claimed size is 10.
  const std::uint64_t claimedSize = static_cast<std::uint64_t>(input.U32()) << (input.Byte() % 33);
  const std::string file = input.Rest();

  // A file shorter than the header leaves the rest of the header zero.
  std::uint8_t header[FirmwareHeaderLength] = {};
  std::memcpy(header, file.data(), std::min(file.size(), sizeof header));
  std::string error;
  if (!CheckFirmwareHeader(header, claimedSize, deviceCode, userLevel, transport, error)) FUZZ_CHECK(!error.empty());

  TFirmwareImage firmware;
  error.clear();
  // The loader takes a file name, so the bytes go through the scratch file.
  if (LoadFirmwareFile(ScratchFile(file), deviceCode, userLevel, transport, firmware, error)) {
    FUZZ_CHECK(firmware.BlockSize == FirmwareBlockSize(transport));
    FUZZ_CHECK(firmware.BlockCount >= 1 && firmware.BlockCount <= MaxFirmwareBlocks);
    // The image must be whole blocks that start with the file's bytes after the header.
    FUZZ_CHECK(firmware.Image.size() == firmware.BlockCount * firmware.BlockSize);
    FUZZ_CHECK(firmware.ImageLength + FirmwareHeaderLength == file.size());
    FUZZ_CHECK(std::memcmp(firmware.Image.data(), file.data() + FirmwareHeaderLength, firmware.ImageLength) == 0);
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
