/*
 * Puts numbered values into translated texts and uses that to describe the board's version block.
 */
#include "transfer/TransferTexts.h"

#include "common/Translate.h"
#include "common/Ut.h"

std::string FillIn(const std::string& text, std::initializer_list<std::string> values) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // When the next character is not a digit, the subtraction wraps to a huge index, which the
    // digit test below rejects anyway.
    const std::size_t index = static_cast<std::size_t>(next - '1');
    // Only one digit is read: "%10" is the first value followed by "0". A % with no matching
    // value, as "%3" with two values, is copied as written.
    if (text[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
      result += *(values.begin() + index);
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string VersionBlockText(const TVersionBlock& block) {
  return FillIn(_("applicazione %1, compilatore %2, scaricata il %3"),
                {VersionToText(block.ApplicationVersion()), VersionToText(block.CompilerVersion()),
                 DateTimeToText(SecondsToDateTime(block.DownloadDate()))});
}
