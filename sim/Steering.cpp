/*
 * Parses and runs steering commands against a Board. Execute splits a line into words, drops an
 * optional leading "set" and matches the command case-insensitively. It checks arguments with
 * ParseNumber or ParseIdentity, then calls the board, or for stop, resume, disconnect and quit,
 * the SimControl. It returns a SteeringResult, which ForConsole and ForTerminal turn into text.
 * The free helpers give identities and versions their printed forms.
 */
#include "Steering.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "Bytes.h"

namespace qr5sim {

namespace {

// Fits one terminal reply (200 characters).
const char* const HelpText =
    "in|out BITS, level LF HF|auto, intrusion, cable on|off, identity HEX, devicecode N, password PW,\n"
    "addevents N, clearevents, ramfail alloc|ADDR|off, counts, status, ver, stop, resume, disconnect, quit";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  // Splits on any whitespace, so repeated spaces and tabs produce no empty words.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Hex2(unsigned value) {
  char text[8];
  // Only the low byte is shown: 0x1FF prints as 0xFF.
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

SteeringResult Fail(const std::string& message) { return {false, message}; }
SteeringResult Done(const std::string& text = {}) { return {true, text}; }

// The rest of the line after the command word, as typed.
std::string RestAfterFirstWord(const std::string& line) {
  const auto start = line.find_first_not_of(" \t");
  const auto gap = line.find_first_of(" \t", start);
  if (gap == std::string::npos) return {};
  const auto rest = line.find_first_not_of(" \t", gap);
  if (rest == std::string::npos) return {};
  const auto end = line.find_last_not_of(" \t\r\n");
  return line.substr(rest, end - rest + 1);
}

}  // namespace

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
  int base = 10;
  // Prefixes are matched after lowering the whole text, so "0XfF" reads as hex 255; no sign is
  // accepted.
  std::string digits = Lower(text);
  if (digits.rfind("0x", 0) == 0) {
    base = 16;
    digits = digits.substr(2);
  } else if (digits.rfind("0b", 0) == 0) {
    base = 2;
    digits = digits.substr(2);
  }
  // A bare prefix leaves no digits and fails, and more than 32 digits fail before any is read.
  if (digits.empty() || digits.size() > 32) return false;
  unsigned long result = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    // A letter above the base fails too, such as 'a' in decimal or '2' in binary.
    if (digit < 0 || digit >= base) return false;
    // Refuses a digit if result * base + digit would exceed max, without overflowing. With max
    // 255, "256" stops at 25, because (255 - 6) / 10 is 24.
    if (result > (max - static_cast<unsigned long>(digit)) / static_cast<unsigned long>(base)) return false;
    result = result * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  value = result;
  return true;
}

bool ParseIdentity(const std::string& text, Identity& identity) {
  if (text.size() != 14) return false;
  Identity parsed{};
  // Digits 2i and 2i+1 give byte i, so the first pair is byte 0; each pair is read as hex by
  // ParseNumber.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    unsigned long byte = 0;
    if (!ParseNumber("0x" + text.substr(2 * i, 2), 0xFF, byte)) return false;
    parsed[i] = static_cast<std::uint8_t>(byte);
  }
  identity = parsed;
  return true;
}

std::string IdentityText(const Identity& identity) {
  char digits[16];
  // Two, four and eight hex digits make 14 characters, which the buffer holds with its terminator;
  // they are then cut 2.3.3.3.3 regardless of field edges.
  std::snprintf(digits, sizeof digits, "%02X%04X%08X", identity[6], static_cast<unsigned>(GetU16(&identity[4])),
                static_cast<unsigned>(GetU32(&identity[0])));
  const std::string d(digits);
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "." + d.substr(8, 3) + "." + d.substr(11, 3);
}

std::string VersionText(std::uint32_t version) {
  return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
         std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

std::string Steering::ForConsole(const SteeringResult& result) {
  if (!result.Ok) return "ERROR: " + result.Text;
  // The console form adds an OK line after any output, so a reader can tell where the reply ends.
  return result.Text.empty() ? "OK" : result.Text + "\nOK";
}

std::string Steering::ForTerminal(const SteeringResult& result) {
  if (!result.Ok) return "ERROR: " + result.Text;
  return result.Text.empty() ? "OK" : result.Text;
}

SteeringResult Steering::Execute(const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.empty()) return Fail("empty command");
  // "set" is dropped only when another word follows, so "set in 3" runs "in 3", while a lone "set"
  // is an unknown command.
  if (Lower(words[0]) == "set" && words.size() > 1) words.erase(words.begin());
  const std::string command = Lower(words[0]);
  const std::size_t args = words.size() - 1;
  unsigned long number = 0;

  if (command == "help") return Done(HelpText);
  if (command == "ver") {
    const VersionBlock& v = Target.Versions();
    return Done("firmware " + VersionText(Target.FirmwareVersion()) + " application " + VersionText(GetU32(&v[4])) +
                " compiler " + VersionText(GetU32(&v[8])));
  }
  if (command == "status") {
    // Advances the board first, so the levels and clock shown are current.
    Target.Advance();
    return Done(std::string("login=") + (Target.LoggedIn() ? "yes" : "no") + " in=" + Hex2(Target.Inputs()) +
                " out=" + Hex2(Target.Outputs()) + " lf=" + std::to_string(Target.LevelLf()) +
                " hf=" + std::to_string(Target.LevelHf()) + " events=" + std::to_string(Target.EventLog().size()) +
                " clock=" + std::to_string(Target.DeviceSeconds()) + " code=" + std::to_string(Target.DeviceCode()) +
                " id=" + IdentityText(Target.DeviceIdentity()));
  }
  if (command == "counts") {
    std::string text;
    // All 256 command codes are checked. Codes never executed are left out, and printable ones
    // show as their character, as in "A=3 0x05=1".
    for (unsigned c = 0; c < 256; ++c) {
      const std::uint32_t count = Target.ExecutedCount(static_cast<std::uint8_t>(c));
      if (count == 0) continue;
      if (!text.empty()) text += ' ';
      text += (std::isprint(static_cast<int>(c)) ? std::string(1, static_cast<char>(c)) : Hex2(c)) + "=" +
              std::to_string(count);
    }
    return Done(text.empty() ? "none" : text);
  }
  if (command == "in" || command == "out") {
    // Any ParseNumber form is accepted: "0b101" sets bits 0 and 2.
    if (args != 1 || !ParseNumber(words[1], 0xFF, number)) return Fail(command + " needs bits 0..255");
    if (command == "in") Target.SetInputs(static_cast<std::uint8_t>(number));
    else Target.SetOutputs(static_cast<std::uint8_t>(number));
    return Done();
  }
  if (command == "level") {
    if (args == 1 && Lower(words[1]) == "auto") {
      Target.ReleaseLevels();
      return Done();
    }
    unsigned long hf = 0;
    // Both levels must be 0..127; a single value is rejected.
    if (args != 2 || !ParseNumber(words[1], 127, number) || !ParseNumber(words[2], 127, hf))
      return Fail("level needs <lf> <hf> (0..127) or auto");
    Target.ForceLevels(static_cast<int>(number), static_cast<int>(hf));
    return Done();
  }
  if (command == "intrusion") {
    Target.StartIntrusion();
    return Done();
  }
  if (command == "cable") {
    const std::string state = args == 1 ? Lower(words[1]) : std::string();
    if (state != "on" && state != "off") return Fail("cable needs on or off");
    Target.SetCableTamper(state == "on");
    return Done();
  }
  if (command == "identity") {
    Identity identity{};
    if (args != 1 || !ParseIdentity(words[1], identity)) return Fail("identity needs 14 hex digits");
    Target.SetIdentity(identity);
    return Done();
  }
  if (command == "devicecode") {
    if (args != 1 || !ParseNumber(words[1], 0xFF, number)) return Fail("devicecode needs 0..255");
    Target.SetDeviceCode(static_cast<std::uint8_t>(number));
    return Done();
  }
  if (command == "password") {
    // Taken from the raw line rather than the words, so spaces inside the password and its case
    // survive.
    const std::string password = RestAfterFirstWord(line);
    if (password.empty()) return Fail("password needs a text");
    if (!Target.SetPassword(password)) return Fail("password longer than 10 characters");
    return Done();
  }
  if (command == "addevents") {
    if (args != 1 || !ParseNumber(words[1], 65535, number)) return Fail("addevents needs 0..65535");
    Target.AddEvents(number);
    return Done();
  }
  if (command == "events") {
    // The whole log in stored order, 28 hex digits a record; for tests that
    // check what a download brought home.
    std::string text;
    static const char* const digits = "0123456789ABCDEF";
    for (const EventRecord& record : Target.EventLog()) {
      if (!text.empty()) text += ' ';
      for (std::uint8_t byte : record) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
      }
    }
    return Done(text.empty() ? "none" : text);
  }
  if (command == "clearevents") {
    Target.ClearEvents();
    return Done();
  }
  if (command == "ramfail") {
    // Lowered here, so "OFF" and "Alloc" match. An address is limited to 0x7FFFFFFF, so it stays a
    // positive int32, apart from the -1 passed for alloc.
    const std::string what = args == 1 ? Lower(words[1]) : std::string();
    if (what == "off") Target.SetRamFault(std::nullopt);
    else if (what == "alloc") Target.SetRamFault(-1);
    else if (ParseNumber(what, 0x7FFFFFFF, number)) Target.SetRamFault(static_cast<std::int32_t>(number));
    else return Fail("ramfail needs alloc, an address or off");
    return Done();
  }
  if (command == "stop" || command == "resume" || command == "disconnect" || command == "quit") {
    // Without a SimControl, these four commands fail instead of running.
    if (!Control) return Fail(command + " is not available here");
    if (command == "stop") Control->StopAnswering();
    else if (command == "resume") Control->ResumeAnswering();
    else if (command == "disconnect") Control->DisconnectAll();
    else Control->Quit();
    return Done();
  }
  // Reports the command as typed, before lowering.
  return Fail("unknown command '" + words[0] + "' (try help)");
}

}  // namespace qr5sim
