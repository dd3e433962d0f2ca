#pragma once
// Texts the two software updates share: numbers put into translated texts,
// and what the board's version block says.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/DeviceData.h"

// `text` (already translated) with %1, %2 ... replaced by `values` in order.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values);

// "applicazione 2.1.0.4, compilatore 6.0.1.2, scaricata il 07-03-2014 15.42"
std::string VersionBlockText(const TVersionBlock& block);
