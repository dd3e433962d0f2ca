/*
 * Holds the process-wide start-up settings and fills them from the command line and the
 * environment. StartupSettings returns one shared instance. ParseCommandLine matches each argument
 * against an ordered option table, exactly or by prefix. It passes the rest of the argument after
 * the option text to that option's action, which sets a flag or stores a value in the settings or
 * the logon texts. TakePasswordsFromEnvironment then fills only the passwords still empty and
 * removes the variables.
 */
#include "connection/StartupSettings.h"

#include "common/Ansi.h"

#include <cstddef>
#include <cstdlib>

TStartupSettings& StartupSettings() {
  // Built on the first call; every later call returns the same object.
  static TStartupSettings settings;
  return settings;
}

namespace {

enum class TMatch { Equals, Prefix };

struct TOption {
  const char* Text;
  TMatch Match;
  void (*Apply)(TStartupSettings& settings, TLogonArguments& logon, const std::string& value);
};

// Checked in this order; the first option that matches decides.
const TOption Options[] = {
    {"-online", TMatch::Equals, [](TStartupSettings& s, TLogonArguments&, const std::string&) { s.Online = true; }},
    {"-tcpip", TMatch::Prefix,
     [](TStartupSettings& s, TLogonArguments&, const std::string& v) {
       s.RemoteAddress = v;
       s.TcpIp = true;
     }},
    {"-bftcp", TMatch::Prefix,
     [](TStartupSettings& s, TLogonArguments&, const std::string& v) {
       s.RemoteAddress = v;
       s.BridgeTcp = true;
     }},
    {"-bfudp", TMatch::Prefix,
     [](TStartupSettings& s, TLogonArguments&, const std::string& v) {
       s.RemoteAddress = v;
       s.BridgeUdp = true;
     }},
    {"-pwr", TMatch::Prefix, [](TStartupSettings&, TLogonArguments& l, const std::string& v) { l.Password = v; }},
    {"-brdpsw", TMatch::Prefix, [](TStartupSettings& s, TLogonArguments&, const std::string& v) { s.BoardPassword = v; }},
    {"-usr", TMatch::Prefix, [](TStartupSettings&, TLogonArguments& l, const std::string& v) { l.UserName = v; }},
    {"-connect", TMatch::Equals, [](TStartupSettings& s, TLogonArguments&, const std::string&) { s.AutoConnect = true; }},
};

bool Matches(const TOption& option, const std::string& argument) {
  if (option.Match == TMatch::Equals) return argument == option.Text;
  // Prefix test: rfind from position 0 matches only at the start, so "-tcpipboard1:3000" matches
  // "-tcpip".
  return argument.rfind(option.Text, 0) == 0;
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& arguments, TStartupSettings& settings, TLogonArguments& logon) {
  // Arguments that match no option are ignored. A repeated value option overwrites the earlier
  // value, while flags once set stay set.
  for (const std::string& argument : arguments) {
    for (const TOption& option : Options) {
      if (!Matches(option, argument)) continue;
      // The value is whatever follows the option text: "-usradmin" yields "admin", and an Equals
      // option yields "".
      const std::size_t optionLength = std::char_traits<char>::length(option.Text);
      option.Apply(settings, logon, argument.substr(optionLength));
      break;
    }
  }
}

void TakePasswordsFromEnvironment(TStartupSettings& settings, TLogonArguments& logon) {
  const std::pair<const char*, std::string*> secrets[] = {{"QR5_USER_PASSWORD", &logon.Password},
                                                          {"QR5_BOARD_PASSWORD", &settings.BoardPassword}};
  for (const auto& [name, value] : secrets) {
    const char* given = std::getenv(name);
    // A password already given on the command line wins; the variable is removed either way.
    if (given && value->empty()) *value = Utf8ToAnsi(given);
    ::unsetenv(name);
  }
}
