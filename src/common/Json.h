#pragma once
// The little JSON the program writes by hand, so that its layout is stable.

#include <string>

// `utf8` as a JSON string literal, quotes included; control characters escaped.
std::string JsonQuoted(const std::string& utf8);
