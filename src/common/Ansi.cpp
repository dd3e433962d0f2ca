#include "common/Ansi.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "common/Translate.h"

namespace {

constexpr const char* AnsiCodePage = "WINDOWS-1252";
constexpr const char* Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes taken by the character at `text`: the whole sequence when it is well
// formed, else just the stray byte, so that no good character is swallowed.
std::size_t Utf8CharacterLength(const char* text, std::size_t available) {
  // These are the UTF-8 lead-byte ranges. For 0xC3 (as in "é", bytes C3 A9) the length is 2.
  // Continuation bytes, 0xC0/0xC1 and bytes above 0xF4 count as 1, as does a sequence cut short by
  // the end of the input or by a byte that is not of the form 10xxxxxx.
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  if (length > available) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

class TConverter {
public:
  TConverter(const char* to, const char* from) : Handle(iconv_open(to, from)) {}
  ~TConverter() {
    if (Handle != reinterpret_cast<iconv_t>(-1)) iconv_close(Handle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool IsOpen() const { return Handle != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `input`; `skip` is called at each piece iconv refuses and
  // returns how many input bytes to drop, having appended its own stand-in.
  template <typename TSkip>
  std::string Convert(const std::string& input, TSkip skip) {
    std::string output;
    char buffer[256];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      // iconv advances in/inLeft and out/outLeft itself. Whatever it produced is appended before
      // the result is looked at, so output is never lost.
      std::size_t done = iconv(Handle, &in, &inLeft, &out, &outLeft);
      output.append(buffer, out);
      // E2BIG only means the buffer filled up, so the loop simply goes round again with the buffer
      // flushed.
      if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      std::size_t dropped = std::min(inLeft, skip(in, inLeft, output));
      in += dropped;
      inLeft -= dropped;
      iconv(Handle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    return output;
  }

private:
  iconv_t Handle;
};

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) {
  if (IsPlainAscii(utf8)) return utf8;
  TConverter converter(AnsiCodePage, "UTF-8");
  if (!converter.IsOpen()) return utf8;
  return converter.Convert(utf8, [](const char* at, std::size_t left, std::string& output) {
    output += '?';
    return Utf8CharacterLength(at, left);
  });
}

bool Utf8ToAnsiExact(const std::string& utf8, std::string& ansi, std::string& refused) {
  refused.clear();
  if (IsPlainAscii(utf8)) {
    ansi = utf8;
    return true;
  }
  TConverter converter(AnsiCodePage, "UTF-8");
  if (!converter.IsOpen()) return false;
  std::string converted = converter.Convert(utf8, [&refused, &utf8](const char* at, std::size_t left, std::string&) {
    if (refused.empty()) refused.assign(at, Utf8CharacterLength(at, left));
    return utf8.size();  // the first refusal ends the conversion
  });
  if (!refused.empty()) return false;
  ansi = std::move(converted);
  return true;
}

std::string AnsiToUtf8(const std::string& ansi) {
  if (IsPlainAscii(ansi)) return ansi;
  TConverter converter("UTF-8", AnsiCodePage);
  if (!converter.IsOpen()) return ansi;
  return converter.Convert(ansi, [](const char*, std::size_t, std::string& output) {
    output += Replacement;
    return std::size_t{1};
  });
}

bool RecordText(const std::string& what, const std::string& utf8, std::string& ansi, std::string& error) {
  std::string refused;
  if (Utf8ToAnsiExact(utf8, ansi, refused)) return true;
  error = Substitute(_("%1: il carattere \"%2\" non è nella code page Windows-1252 usata dai record della scheda"),
                     {what, refused});
  return false;
}
