#pragma once
// The communication library's reason for a failure, in the user's language:
// the library reports a reason code beside its English text, and the code
// is said through the program's catalogue.

#include <cstdint>
#include <string>
#include <vector>

class TNciBinding;

// The code's text with its arguments, translated; `english` for a code the
// program does not know (or that only the English text explains).
std::string LibraryReasonText(std::int32_t code, const std::vector<std::string>& arguments, const std::string& english);

// The library's last failure as above; "" when it names none.
std::string LibraryReason(TNciBinding& library);
