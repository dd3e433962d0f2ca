#pragma once
// The simulator's command interpreter, shared by standard input and the
// board's debug terminal: one command a line, "OK" or an error for each.

#include <string>

#include "Board.h"

namespace qr5sim {

// What the transports do on command; the interpreter only asks.
class SimControl {
public:
  virtual ~SimControl() = default;
  virtual void StopAnswering() = 0;
  virtual void ResumeAnswering() = 0;
  virtual void DisconnectAll() = 0;
  virtual void Quit() = 0;
};

struct SteeringResult {
  bool Ok = true;
  std::string Text;  // output lines ('\n' separated, no final newline); the error text when !Ok
};

class Steering {
public:
  Steering(Board& board, SimControl* control) : Target(board), Control(control) {}

  SteeringResult Execute(const std::string& line);

  // As printed on standard output: the output lines, then "OK" or "ERROR: ...".
  static std::string ForConsole(const SteeringResult& result);
  // As returned by the debug terminal: the output, or "OK", or "ERROR: ...".
  static std::string ForTerminal(const SteeringResult& result);

private:
  Board& Target;
  SimControl* Control;
};

// "0x1F", "0b101", "31"; false on anything else or on overflow of max.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value);
// 14 hex digits: the 7 identity bytes in status-record order.
bool ParseIdentity(const std::string& text, Identity& identity);
// The program's text form: byte 6, then the uint16, then the uint32, grouped 2.3.3.3.3.
std::string IdentityText(const Identity& identity);
std::string VersionText(std::uint32_t version);

}  // namespace qr5sim
