/*
 * Validates and reads firmware files and lays images out in fixed-size blocks. LoadFirmwareFile
 * reads the header and passes it, with the file size, to CheckFirmwareHeader before allocating
 * anything. It then reads the image into a zero-padded buffer and compares its ByteSum with the
 * header's checksum. The caller's TFirmwareImage is replaced only on success.
 */
#include "transfer/FirmwareFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "link/DeviceData.h"
#include "transfer/ProgramFile.h"

using devbytes::GetU32;

namespace {

std::string WrongFormat(const std::string& why) { return std::string(_("Formato del file errato")) + "\n" + why; }

// Reads exactly `count` bytes; false at end of file or on an error.
bool ReadExactly(int fd, std::uint8_t* destination, std::size_t count) {
  // Retries after EINTR and after short reads, advancing by what arrived; a read returning 0 (end
  // of file) or another error gives false.
  while (count > 0) {
    const ssize_t n = ::read(fd, destination, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    destination += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Closes the descriptor on each return of LoadFirmwareFile once it is constructed.
class TFileCloser {
public:
  explicit TFileCloser(int fd) : Fd(fd) {}
  ~TFileCloser() { ::close(Fd); }
  TFileCloser(const TFileCloser&) = delete;
  TFileCloser& operator=(const TFileCloser&) = delete;

private:
  int Fd;
};

}  // namespace

std::size_t FirmwareBlockSize(std::uint8_t transportCode) { return transportCode == ModemTransportCode ? 64 : 128; }

TFirmwareImage SplitFirmwareImage(const std::uint8_t* image, std::size_t length, std::uint8_t transportCode) {
  TFirmwareImage firmware;
  firmware.ImageLength = length;
  firmware.BlockSize = FirmwareBlockSize(transportCode);
  // Rounds up: 300 bytes in 128-byte blocks gives 3 blocks and a 384-byte buffer whose last 84
  // bytes stay zero.
  firmware.BlockCount = (length + firmware.BlockSize - 1) / firmware.BlockSize;
  firmware.Image.assign(firmware.BlockCount * firmware.BlockSize, 0);
  if (length > 0) std::memcpy(firmware.Image.data(), image, length);
  return firmware;
}

bool CheckFirmwareHeader(const std::uint8_t (&header)[FirmwareHeaderLength], std::uint64_t fileSize,
                         std::uint8_t deviceCode, std::int32_t userLevel, std::uint8_t transportCode,
                         std::string& error) {
  if (GetU32(header) != FirmwareFileSignature) {
    error = WrongFormat(_("non è un file firmware"));
    return false;
  }
  if (GetU32(header + 4) != FirmwareHeaderLength) {
    error = WrongFormat(std::string(_("lunghezza dell'intestazione")) + " " + std::to_string(GetU32(header + 4)) +
                        ", " + _("attesa") + " " + std::to_string(FirmwareHeaderLength));
    return false;
  }
  // A file no longer than the header has no image; this check also keeps the subtraction below
  // from wrapping.
  if (fileSize <= FirmwareHeaderLength) {
    error = WrongFormat(_("il file non contiene alcuna immagine"));
    return false;
  }
  // The block count travels as a u16: a larger image cannot be announced.
  if (fileSize - FirmwareHeaderLength > MaxFirmwareBlocks * FirmwareBlockSize(transportCode)) {
    error = WrongFormat(_("immagine troppo grande"));
    return false;
  }
  const std::uint32_t fileCode = GetU32(header + 16);
  if (fileCode != deviceCode && userLevel != ServiceAccountLevel) {
    error = WrongFormat(std::string(_("il file è per il dispositivo")) + " " + std::to_string(fileCode) + ", " +
                        _("la scheda è") + " " + std::to_string(deviceCode));
    return false;
  }
  return true;
}

bool LoadFirmwareFile(const std::string& fileName, std::uint8_t deviceCode, std::int32_t userLevel,
                      std::uint8_t transportCode, TFirmwareImage& firmware, std::string& error) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = FileErrorText(N_("Impossibile aprire"), fileName, errno);
    return false;
  }
  TFileCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = FileErrorText(N_("Impossibile leggere"), fileName, S_ISDIR(info.st_mode) ? EISDIR : errno);
    return false;
  }
  std::uint8_t header[FirmwareHeaderLength] = {};
  if (!ReadExactly(fd, header, sizeof header)) {
    error = WrongFormat(_("file più corto dell'intestazione"));
    return false;
  }
  // The size comes from fstat, so the header checks and the allocation happen before any image
  // byte is read.
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  if (!CheckFirmwareHeader(header, fileSize, deviceCode, userLevel, transportCode, error)) return false;

  TFirmwareImage loaded;
  loaded.ImageLength = static_cast<std::size_t>(fileSize - FirmwareHeaderLength);
  loaded.BlockSize = FirmwareBlockSize(transportCode);
  loaded.BlockCount = (loaded.ImageLength + loaded.BlockSize - 1) / loaded.BlockSize;
  try {
    loaded.Image.assign(loaded.BlockCount * loaded.BlockSize, 0);
  } catch (const std::bad_alloc&) {
    error = _("Errore di allocazione memoria");
    return false;
  }
  // Cleared so that a false from ReadExactly with errno still 0 means the end of file came early,
  // reported as the file having shrunk.
  errno = 0;
  if (!ReadExactly(fd, loaded.Image.data(), loaded.ImageLength)) {
    error = errno != 0 ? FileErrorText(N_("Impossibile leggere"), fileName, errno)
                       : FileErrorText(N_("Impossibile leggere"), fileName, _("il file si è accorciato durante la lettura"));
    return false;
  }
  // The expected checksum sits at header offset 88, the header's last four bytes; the sum covers
  // ImageLength bytes only, not the padding.
  const std::uint32_t expected = GetU32(header + 88);
  const std::uint32_t sum = ByteSum(loaded.Image.data(), loaded.ImageLength);
  if (sum != expected) {
    error = std::string(_("Errore di checksum")) + "\n" + _("somma dell'immagine") + " " + std::to_string(sum) + ", " +
            _("attesa") + " " + std::to_string(expected);
    return false;
  }
  firmware = std::move(loaded);
  return true;
}
