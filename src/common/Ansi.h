#pragma once
// Texts kept in records and files are 8-bit Windows-1252, so that files stay
// compatible with those made on Windows. Convert at the edges only.

#include <string>

// Characters outside the code page become '?'.
std::string Utf8ToAnsi(const std::string& utf8);
// For texts typed where no '?' may stand in silently: false at the first
// character outside the code page (or a byte that is no UTF-8), which
// `refused` then holds as it was typed.
bool Utf8ToAnsiExact(const std::string& utf8, std::string& ansi, std::string& refused);
// The same for a text the user typed into a record or file field: false with
// `error` naming the field (`what`) and the character the code page lacks.
bool RecordText(const std::string& what, const std::string& utf8, std::string& ansi, std::string& error);
// Bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string AnsiToUtf8(const std::string& ansi);
