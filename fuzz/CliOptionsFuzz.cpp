// qr5-cli's command line: arguments are the input's pieces between NUL bytes.
#include <QString>
#include <QStringList>

#include "CliOptions.h"
#include "FuzzInput.h"

// Argument 0 is the program name, so the parser sees the pieces as a real command line would give
// them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList arguments{QStringLiteral("qr5-cli")};
  for (const std::string& argument : SplitArguments(data, size))
    arguments << QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
  TCliOptions options;
  const TCliParse parse = ParseCliOptions(arguments, options);
  // A rejected command line must always come with a message.
  if (parse.Action == TCliParse::Error) FUZZ_CHECK(!parse.Text.empty());
  if (parse.Action == TCliParse::Run) {
    const TCliConnection& c = options.Connection;
    // Every network kind must end up with a host and a port in 1..65535.
    if (c.Kind == TCliConnection::Tcp || c.Kind == TCliConnection::BridgeTcp || c.Kind == TCliConnection::BridgeUdp) {
      FUZZ_CHECK(!c.Host.empty());
      FUZZ_CHECK(c.Port >= 1 && c.Port <= 65535);
    }
    // Conversion to start-up settings must cope with any connection the parser accepts.
    if (c.Kind != TCliConnection::None) (void)ToStartupSettings(c);
  }
  return 0;
}
