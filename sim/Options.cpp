/*
 * Turns the command line into SimOptions and supplies the usage text. ParseOptions walks the
 * arguments once, setting the four flags directly and taking the next argument as the value of
 * every other option. Each value goes through a range-checked helper. The first missing or bad
 * value sets the error text and stops parsing. After the loop, cross-option rules are applied and
 * a TCP transport on port 3000 is filled in when no transport was chosen.
 */
#include "Options.h"

#include <cstdlib>
#include <vector>

#include "Steering.h"

namespace qr5sim {

namespace {

// ParseNumber enforces the upper bound and the lower bound is checked here, so "--split 0" passes
// the ceiling of 512 but fails the minimum of 1.
bool ParseInt(const std::string& text, long min, long max, long& value) {
  unsigned long parsed = 0;
  if (!ParseNumber(text, static_cast<unsigned long>(max), parsed) || static_cast<long>(parsed) < min) return false;
  value = static_cast<long>(parsed);
  return true;
}

bool ParseProbability(const std::string& text, double& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The empty check is needed because strtod on "" leaves end at the terminating '\0'. The end
  // check rejects trailing text such as "0.5x". Writing the range test as a negation also rejects
  // NaN, since every comparison with NaN is false.
  if (text.empty() || *end != '\0' || !(parsed >= 0.0 && parsed <= 1.0)) return false;
  value = parsed;
  return true;
}

bool ParseSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The same checks as for probabilities, with the ceiling at one day in seconds.
  if (text.empty() || *end != '\0' || !(parsed >= 0.0 && parsed <= 86400.0)) return false;
  value = parsed;
  return true;
}

// "1.2.3.4" or a number.
bool ParseVersion(const std::string& text, std::uint32_t& value) {
  // Dotted form first: each of the first three parts must be followed by a dot and the fourth must
  // not. On any mismatch or a part above 255, parsing falls through to the whole-number form.
  // "1.2.3" finds no dot after its third part, breaks, and then fails as a number. "16909060"
  // breaks at once and parses whole.
  unsigned long parts[4] = {};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.', start);
    const bool last = i == 3;
    if (last != (dot == std::string::npos)) break;
    const std::string part = text.substr(start, last ? std::string::npos : dot - start);
    if (!ParseNumber(part, 255, parts[i])) break;
    if (last) {
      value = static_cast<std::uint32_t>((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
      return true;
    }
    start = dot + 1;
  }
  unsigned long whole = 0;
  if (!ParseNumber(text, 0xFFFFFFFFul, whole)) return false;
  value = static_cast<std::uint32_t>(whole);
  return true;
}

}  // namespace

// Shown for --help; it also lists the defaults applied elsewhere.
std::string Usage() {
  return "Usage: qr5-sim [options]\n"
         "Simulates the QR5 controller board for the service program.\n"
         "Transports (several may be given; none means --tcp 3000):\n"
         "  --tcp PORT             listen on TCP (0 picks a free port, shown in the READY line)\n"
         "  --udp PORT             answer datagrams on UDP (0 picks a free port)\n"
         "  --bind ADDRESS         address to listen on (default 127.0.0.1)\n"
         "  --pty LINK             serial line on a pseudo-terminal, its slave linked at LINK\n"
         "  --modem                with --pty: behave as a modem (AT commands, ATD..., +++, ATH)\n"
         "  --modem-guard MS       the modem's \"+++\" guard time (default 1000)\n"
         "Board:\n"
         "  --password TEXT        board password (default from the configuration, factory 480917)\n"
         "  --events N             fill the event log with N plausible events (at most 65535)\n"
         "  --events-unordered     log generated events shuffled, some in the same second\n"
         "  --identity HEX         14 hex digits, the 7 identity bytes in status order\n"
         "  --device-code N        device code in the status (default 20)\n"
         "  --firmware-version V   firmware version, 1.2.3.4 or a number (default 1.2.3.4)\n"
         "  --next-firmware-version V  version after a firmware update (default: the image's first 4 bytes)\n"
         "  --reboot-ms MS         silence of the restart after a firmware update (default 3000)\n"
         "  --transfer-dir DIR     keep every finished transfer as DIR/application-N.bin, firmware-N.bin\n"
         "  --seed N               seed of every random choice (default 1)\n"
         "  --intrusion-every S    mean seconds between random intrusions (default 40, 0 = none)\n"
         "  --config-file PATH     flash: configuration loaded at start, written on store\n"
         "Faults:\n"
         "  --drop P               lose a request, or a reply, each with probability P\n"
         "  --corrupt P            flip one byte of a reply with probability P\n"
         "  --garbage P            send random bytes before a reply with probability P\n"
         "  --delay MS             delay every reply\n"
         "  --disconnect-after N   close a connection after N replies (UDP: go silent 3 s)\n"
         "  --baud B               pace sent bytes like a line of B baud (10 bits a byte)\n"
         "  --split N              send each reply in pieces of 1..N bytes, as a serial device server forwards them\n"
         "Other:\n"
         "  --verbose              log every request on standard output\n"
         "  --help                 this text\n"
         "Standard input takes steering commands, one a line; 'help' lists them.\n";
}

bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
  // Skips argv[0], the program name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options.ShowHelp = true;
      continue;
    }
    if (name == "--modem") {
      options.Modem = true;
      continue;
    }
    if (name == "--verbose") {
      options.Verbose = true;
      continue;
    }
    if (name == "--events-unordered") {
      options.EventsUnordered = true;
      continue;
    }
    // Every option past this point takes a value. A lone last word starting with "--" reports a
    // missing value. Any other lone last word reports an unknown argument. An unknown word that is
    // not last consumes the following argument and is then rejected below as an unknown option.
    if (i + 1 >= args.size()) {
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
      return false;
    }
    // Pre-incrementing i consumes the value, so the loop does not read it again as an option name.
    const std::string& value = args[++i];
    long number = 0;
    bool ok = true;
    if (name == "--tcp" || name == "--udp") {
      // The target field is written before the ok check. When a value is rejected, the function
      // returns false with some fields of options already set.
      ok = ParseInt(value, 0, 65535, number);
      (name == "--tcp" ? options.TcpPort : options.UdpPort) = static_cast<int>(number);
    } else if (name == "--bind") {
      options.BindAddress = value;
    } else if (name == "--pty") {
      options.PtyLink = value;
      ok = !value.empty();
    } else if (name == "--modem-guard") {
      ok = ParseInt(value, 50, 5000, number);
      options.ModemGuardMs = static_cast<int>(number);
    } else if (name == "--password") {
      options.Password = value;
      // The length is checked against the configuration's password field size, so "--password"
      // with an empty text is accepted.
      ok = value.size() <= configfield::PasswordMax;
    } else if (name == "--events") {
      ok = ParseInt(value, 0, 65535, number);
      options.Events = static_cast<std::size_t>(number);
    } else if (name == "--identity") {
      Identity identity{};
      ok = ParseIdentity(value, identity);
      options.DeviceIdentity = identity;
    } else if (name == "--device-code") {
      ok = ParseInt(value, 0, 255, number);
      options.DeviceCode = static_cast<std::uint8_t>(number);
    } else if (name == "--firmware-version") {
      std::uint32_t version = 0;
      ok = ParseVersion(value, version);
      options.FirmwareVersion = version;
    } else if (name == "--next-firmware-version") {
      std::uint32_t version = 0;
      ok = ParseVersion(value, version);
      options.NextFirmwareVersion = version;
    } else if (name == "--reboot-ms") {
      ok = ParseInt(value, 0, 600000, number);
      options.RebootMs = static_cast<int>(number);
    } else if (name == "--transfer-dir") {
      options.TransferDir = value;
      ok = !value.empty();
    } else if (name == "--seed") {
      // The upper bound of 0xFFFFFFFF is the whole range of the 32-bit seed.
      ok = ParseInt(value, 0, 0xFFFFFFFFl, number);
      options.Seed = static_cast<std::uint32_t>(number);
    } else if (name == "--intrusion-every") {
      ok = ParseSeconds(value, options.IntrusionEverySeconds);
    } else if (name == "--config-file") {
      options.ConfigFile = value;
      ok = !value.empty();
    } else if (name == "--drop") {
      ok = ParseProbability(value, options.Faults.Drop);
    } else if (name == "--corrupt") {
      ok = ParseProbability(value, options.Faults.Corrupt);
    } else if (name == "--garbage") {
      ok = ParseProbability(value, options.Faults.Garbage);
    } else if (name == "--delay") {
      ok = ParseInt(value, 0, 600000, number);
      options.Faults.DelayMs = static_cast<int>(number);
    } else if (name == "--disconnect-after") {
      ok = ParseInt(value, 0, 1000000000, number);
      options.Faults.DisconnectAfter = static_cast<int>(number);
    } else if (name == "--split") {
      ok = ParseInt(value, 1, 512, number);
      options.Faults.SplitMax = static_cast<int>(number);
    } else if (name == "--baud") {
      // A value of 0 leaves sent bytes unpaced. Any nonzero rate must be at least 50 baud, so
      // values from 1 to 49 are rejected.
      ok = ParseInt(value, 0, 4000000, number) && (number == 0 || number >= 50);
      options.Faults.Baud = static_cast<int>(number);
    } else {
      error = "unknown option " + name;
      return false;
    }
    if (!ok) {
      error = "bad value for " + name + ": '" + value + "'";
      return false;
    }
  }
  // Checked after the loop so that "--modem" may appear before or after "--pty".
  if (options.Modem && options.PtyLink.empty()) {
    error = "--modem needs --pty LINK";
    return false;
  }
  // Applies only when both ports are still 0 and no pseudo-terminal path was given.
  if (!options.TcpPort && !options.UdpPort && options.PtyLink.empty()) options.TcpPort = 3000;
  return true;
}

}  // namespace qr5sim
