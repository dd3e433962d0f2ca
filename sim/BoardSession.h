#pragma once
// The board's memory of its last executed request and reply, kept across
// connections, logins and restarts: a retry (same sequence number, same body)
// gets the same reply without being executed again.

#include <cstdint>
#include <string>
#include <vector>

#include "Board.h"

namespace qr5sim {

struct SessionAnswer {
  bool FromCache = false;
  std::vector<std::uint8_t> Reply;  // empty: the board stays silent
  std::string Note;                 // why a request was refused, if it was
};

class BoardSession {
public:
  explicit BoardSession(Board& board) : Target(board) {}

  SessionAnswer Answer(std::uint8_t seq, const std::vector<std::uint8_t>& body);

private:
  Board& Target;
  bool HaveLast = false;
  std::uint8_t LastSeq = 0;
  std::vector<std::uint8_t> LastBody;
  SessionAnswer LastAnswer;
};

}  // namespace qr5sim
