#pragma once
// Little-endian field access on the board's byte records.

#include "common/LittleEndian.h"

namespace qr5sim {

using littleendian::AppendU16;
using littleendian::AppendU32;
using littleendian::GetI16;
using littleendian::GetI32;
using littleendian::GetU16;
using littleendian::GetU32;
using littleendian::PutI16;
using littleendian::PutI32;
using littleendian::PutU16;
using littleendian::PutU32;

}  // namespace qr5sim
