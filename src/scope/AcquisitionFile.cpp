/*
 * Holds one acquisition as the exact byte image of a .fan file. After an 8-byte signature and
 * count come 4001 sample slots of 16 bytes, ending at offset 64024 where the header fields begin.
 * Accessors read little-endian fields straight from the image, and Append, FillHeader and the
 * signature write into it. Saving builds the whole image in memory and hands it to
 * WriteFileAtomically. Loading validates into a scratch record before taking it over. The text
 * export prints each valid sample with its time, computed from the 8 ms sample period.
 */
#include "scope/AcquisitionFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/Translate.h"

using namespace devbytes;

namespace {

constexpr double SecondsPerSample = 0.008;
constexpr std::uint32_t MillisecondsPerSample = 8;

// The IEEE bits of the double are stored least significant byte first, matching the other
// little-endian fields of the image.
void PutF64(std::uint8_t* p, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::string LowerCase(std::string text) {
  // Only ASCII A–Z are folded, so "DATA.CSV" matches ".csv" whatever the locale.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::uint32_t TFan::Signature() const { return GetU32(Bytes.data()); }
std::uint32_t TFan::Count() const { return GetU32(Bytes.data() + 4); }
// A stored count above 4000 is clamped, so readers never index past the slots of the image.
std::uint32_t TFan::ValidCount() const { return std::min(Count(), Capacity); }
void TFan::SetCount(std::uint32_t count) { PutU32(Bytes.data() + 4, count); }

const std::uint8_t* TFan::Sample(std::size_t index) const {
  // An out-of-range index reads slot 4000, the spare slot, which still lies inside the image.
  return Bytes.data() + SamplesOffset + SampleSize * std::min<std::size_t>(index, Capacity);
}

std::int16_t TFan::Lf(std::size_t index) const { return GetI16(Sample(index) + 2); }
std::int16_t TFan::Hf(std::size_t index) const { return GetI16(Sample(index) + 4); }

void TFan::Append(const std::uint8_t* sample) {
  const std::uint32_t slot = ValidCount();
  std::memcpy(Bytes.data() + SamplesOffset + SampleSize * slot, sample, SampleSize);
  // At count 4000 the slot is 4000 and the count stays 4000, so every later sample overwrites the
  // spare slot only.
  SetCount(std::min(slot + 1, Capacity));
}

void TFan::FillHeader(const TFanHeader& header) {
  std::uint8_t* p = Bytes.data();
  // Identity bytes 4 and 5 go to 64024–64025 and bytes 0–3 to 64028–64031. The bytes at
  // 64026–64027 and the last two of the file are not written.
  p[IdentityMidOffset] = header.Identity[4];
  p[IdentityMidOffset + 1] = header.Identity[5];
  std::copy_n(header.Identity.begin(), 4, p + IdentityLowOffset);
  PutU32(p + StatusCodeOffset, header.StatusCode);
  PutU32(p + StatusCodeOffset + 4, 0);
  PutF64(p + SavedAtOffset, header.SavedAt);
  p[SavedAtOffset + 8] = 0;
  p[LevelLfOffset] = header.LevelLf;
  p[LevelHfOffset] = header.LevelHf;
  p[LevelHfOffset + 1] = 0;
  // The filler covers 64052 to 64105: 54 bytes of 0x55.
  std::fill_n(p + FillerOffset, FillerSize, FillerByte);
}

bool TFan::WriteTo(std::ostream& out) {
  // The signature is set here, so a record built only through Append still saves as a valid file.
  PutU32(Bytes.data(), FileSignature);
  out.write(reinterpret_cast<const char*>(Bytes.data()), Size);
  return static_cast<bool>(out);
}

bool TFan::ReadFrom(std::istream& in, std::string& error) {
  in.read(reinterpret_cast<char*>(Bytes.data()), Size);
  // gcount catches a short file; a wrong signature rejects a file of the right length.
  if (static_cast<std::size_t>(in.gcount()) != Size || Signature() != FileSignature) {
    error = _("Formato del file errato");
    return false;
  }
  return true;
}

bool SaveFan(const std::string& path, TFan& record, std::string& error) {
  std::ostringstream image;
  if (!record.WriteTo(image)) {
    // The in-memory stream failing is reported as out of memory, the only way it can fail here.
    error = FileErrorText(N_("Impossibile scrivere"), path, ENOMEM);
    return false;
  }
  // The file itself is written only through WriteFileAtomically, with the full image.
  return WriteFileAtomically(path, image.str(), error);
}

bool LoadFan(const std::string& path, TFan& record, std::string& error) {
  if (!CheckRegularFile(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = FileErrorText(N_("Impossibile aprire"), path, errno);
    return false;
  }
  // The 64108-byte scratch goes on the heap; `record` is overwritten only after ReadFrom succeeds.
  auto scratch = std::make_unique<TFan>();
  if (!scratch->ReadFrom(in, error)) return false;
  // A foreign file may claim more samples than the record holds.
  scratch->SetCount(scratch->ValidCount());
  record = *scratch;
  return true;
}

double SampleTime(std::size_t index) { return static_cast<double>(index) * SecondsPerSample; }

std::string FanAsText(const TFan& record) {
  std::string text = "Tempo (s),LF,HF\n";
  char line[64];
  for (std::uint32_t i = 0; i < record.ValidCount(); ++i) {
    // Whole milliseconds, so that the decimal point does not follow the locale.
    const std::uint32_t ms = i * MillisecondsPerSample;
    std::snprintf(line, sizeof line, "%u.%03u,%d,%d\n", static_cast<unsigned>(ms / 1000),
                  static_cast<unsigned>(ms % 1000), record.Lf(i), record.Hf(i));
    text += line;
  }
  return text;
}

bool SaveFanAsText(const std::string& path, const TFan& record, std::string& error) {
  return WriteFileAtomically(path, FanAsText(record), error);
}

bool IsTextExportName(const std::string& path) {
  const std::string lower = LowerCase(path);
  // The name is lowered first, so ".TXT" and ".Csv" also select the text export.
  return EndsWith(lower, ".txt") || EndsWith(lower, ".csv");
}
