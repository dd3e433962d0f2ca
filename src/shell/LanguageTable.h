#pragma once
// The languages the program can name: one row per code, in code order; a
// row's position is its table index.

#include <string>

struct TLanguageRow {
  const char* Code;
  const char* EnglishName;  // a message id: shown through `_`
};

inline constexpr int LanguageTableSize = 193;

// Row `index` (0 .. LanguageTableSize - 1).
const TLanguageRow& LanguageRow(int index);
// Table index of `code` (exact comparison), -1 when absent.
int FindLanguageCode(const std::string& code);
