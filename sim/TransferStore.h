#pragma once
// Finished transfers kept as files, so that tests and a technician can
// compare what the board received with what was sent.

#include <string>

#include "Board.h"

namespace qr5sim {

// DIR/application-N.bin or DIR/firmware-N.bin, N one above the highest
// already there (from 1): every block as received, padding included.
// Returns the path written, or "" with a reason.
std::string SaveFinishedTransfer(const std::string& dir, const FinishedTransfer& finished, std::string& error);

// Creates DIR if needed; false with a reason when it is not a usable directory.
bool PrepareTransferDir(const std::string& dir, std::string& error);

}  // namespace qr5sim
