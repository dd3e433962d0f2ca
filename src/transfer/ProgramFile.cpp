/*
 * Checks a program file and turns it into the board's download image. Load reads the head of the
 * file; LoadBytes keeps exactly Size bytes, and only when the length, the signature and the format
 * version all match. The accessors read 32-bit words at fixed offsets and return 0 until a load
 * succeeds. BuildImage writes a 36-byte header, then every slot of table A and table B in download
 * form, copying the first CountA or CountB records (capped at the slot counts) and filling the
 * rest with empty records. Last, it stores the byte sum of the whole image in the header.
 */
#include "transfer/ProgramFile.h"

#include "common/Translate.h"
#include "link/DeviceData.h"
#include "transfer/FileHead.h"

using devbytes::GetU16;
using devbytes::GetU32;

namespace {

// Low byte first: 0x1234 appends 0x34, then 0x12.
void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The 30-byte download form of the first 32 bytes shared by both tables.
void AppendCore(std::vector<std::uint8_t>& out, const std::uint8_t* core) {
  // Bytes 0..3 are copied, the words at 4 and 8 are scaled to a quarter, bytes 12 and 13 are kept,
  // bytes 14 and 15 are dropped, and the four words from 16 to 31 are copied: 4+4+4+2+16 = 30
  // bytes.
  out.insert(out.end(), core, core + 4);
  AppendU32(out, ScaleByQuarter(GetU32(core + 4)));
  AppendU32(out, ScaleByQuarter(GetU32(core + 8)));
  out.push_back(core[12]);
  out.push_back(core[13]);
  for (std::size_t offset = 16; offset < 32; offset += 4) AppendU32(out, GetU32(core + offset));
}

void AppendEmptyRecordA(std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  // 50 zero bytes, except the two 16-bit fields right after the 30-byte core, which are set to all
  // ones.
  out.resize(start + TProgramFile::DownloadRecordASize, 0);
  devbytes::PutU16(&out[start + 30], 0xFFFF);
  devbytes::PutU16(&out[start + 32], 0xFFFF);
}

}  // namespace

std::uint32_t ScaleByQuarter(std::uint32_t v) {
  if (v == 0) return 0;
  // Small non-zero values never scale to 0: 1 gives 4, and so does 10, though 10/4 would round to
  // 3. From 17 on, the value is rounded: 17 gives 4, 18 gives 5.
  if (v <= 16) return 4;
  const float single = static_cast<float>(v);
  // The value passes through a float first, so values above 2^24 lose their lowest bits before
  // they are scaled.
  return static_cast<std::uint32_t>(static_cast<double>(single) * 0.25 + 0.5);
}

std::uint32_t ByteSum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  // Unsigned addition wraps, so the sum is taken modulo 2^32.
  for (std::size_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}

bool TProgramFile::Load(const std::string& fileName, std::string& error) {
  // Cleared first, so after a failed load the accessors return 0 and BuildImage returns an empty
  // image.
  Bytes.clear();
  std::string bytes;
  if (!ReadFileHead(fileName, Size, bytes, error)) return false;
  return LoadBytes(bytes, error);
}

bool TProgramFile::LoadBytes(const std::string& bytes, std::string& error) {
  Bytes.clear();
  // Only a short input fails; a longer one is accepted, and the bytes past Size are ignored.
  if (bytes.size() < Size) {
    error = std::string(_("Errore nella lettura del file")) + "\n" + _("file troppo corto") + " (" +
            std::to_string(bytes.size()) + " byte, " + std::to_string(Size) + " " + _("attesi") + ")";
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (GetU32(data) != ProgramFileSignature) {
    error = std::string(_("Errore nella lettura del file")) + "\n" + _("non è un file programma");
    return false;
  }
  if (GetU32(data + 16) != ProgramFormatVersion) {
    error = std::string(_("Formato del file errato")) + "\n" + _("versione del formato") + " " +
            std::to_string(GetU32(data + 16)) + ", " + _("attesa") + " " + std::to_string(ProgramFormatVersion);
    return false;
  }
  Bytes.assign(data, data + Size);
  return true;
}

// Only emptiness is checked; each offset used is a fixed one inside the Size bytes.
std::uint32_t TProgramFile::U32At(std::size_t offset) const { return Bytes.empty() ? 0 : GetU32(&Bytes[offset]); }
std::uint32_t TProgramFile::CompilerVersion() const { return U32At(8); }
std::uint32_t TProgramFile::ApplicationVersion() const { return U32At(12); }
std::uint32_t TProgramFile::FormatVersion() const { return U32At(16); }
std::uint32_t TProgramFile::CountA() const { return U32At(144); }
std::uint32_t TProgramFile::CountB() const { return U32At(148); }

// 30 core bytes, two 16-bit and four 32-bit fields: 30+4+16 = 50, DownloadRecordASize.
void TProgramFile::AppendRecordA(std::vector<std::uint8_t>& image, const std::uint8_t* record) const {
  AppendCore(image, record);
  AppendU16(image, GetU16(record + 36));
  AppendU16(image, GetU16(record + 40));
  AppendU32(image, GetU32(record + 60));
  AppendU32(image, GetU32(record + 64));
  AppendU32(image, GetU32(record + 192));
  AppendU32(image, GetU32(record + 196));
}

// 30 core bytes, one packed byte and two scaled words: 30+1+8 = 39, DownloadRecordBSize.
void TProgramFile::AppendRecordB(std::vector<std::uint8_t>& image, const std::uint8_t* record) const {
  AppendCore(image, record);
  // The low two bits of byte 36 go into bits 0-1 and those of byte 44 into bits 2-3: 3 and 1 give
  // 0x07.
  image.push_back(static_cast<std::uint8_t>((record[36] & 0x03) | ((record[44] & 0x03) << 2)));
  AppendU32(image, ScaleByQuarter(GetU32(record + 40)));
  AppendU32(image, ScaleByQuarter(GetU32(record + 48)));
}

std::vector<std::uint8_t> TProgramFile::BuildImage(std::uint32_t downloadTime) const {
  // An unloaded file has no bytes and builds nothing.
  if (Bytes.size() != Size) return {};
  // A count above the slots is capped: CountA 350 copies 300 records.
  const std::size_t countA = CountA() < TableASlots ? CountA() : TableASlots;
  const std::size_t countB = CountB() < TableBSlots ? CountB() : TableBSlots;
  std::vector<std::uint8_t> image;
  image.reserve(ImageSize);
  AppendU32(image, downloadTime);
  AppendU32(image, ApplicationVersion());
  AppendU32(image, CompilerVersion());
  AppendU32(image, 0);  // checksum, filled in below
  // Pads the 16 bytes written so far to the 36-byte header with zeros.
  image.resize(HeaderSize, 0);
  for (std::size_t i = 0; i < TableASlots; ++i) {
    // Record i starts at 556 + 468·i; the 300 slots end at 140956, where table B starts, and its
    // 1000 records of 56 bytes end at 196956, which is Size.
    if (i < countA) AppendRecordA(image, &Bytes[TableAOffset + RecordASize * i]);
    else AppendEmptyRecordA(image);
  }
  for (std::size_t j = 0; j < TableBSlots; ++j) {
    if (j < countB) AppendRecordB(image, &Bytes[TableBOffset + RecordBSize * j]);
    else image.resize(image.size() + DownloadRecordBSize, 0);
  }
  // The sum is taken while the checksum field still holds 0, so the stored value is the sum of all
  // the other bytes.
  devbytes::PutU32(&image[ChecksumOffset], ByteSum(image.data(), image.size()));
  return image;
}
