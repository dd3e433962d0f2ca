// qr5-cli's own texts and the dates of its listing in the language of its
// environment: Italian by default, English when asked for.

#include <gtest/gtest.h>

#include <string>

#include "events/EventFile.h"
#include "link/DeviceData.h"
#include "support/CliRun.h"
#include "support/ScratchDir.h"

namespace {

// Writes only the seconds at bytes 2–5 and the inputs at byte 8; the rest of the record is left as
// constructed.
TEventRecord InputsAt(std::uint32_t seconds, std::uint8_t inputs) {
  TEventRecord e;
  devbytes::PutU32(&e.Bytes[2], seconds);
  e.Bytes[8] = inputs;
  return e;
}

}  // namespace

TEST(CliLanguage, UsageHelpAndListingDatesFollowTheLanguage) {
  const testsupport::TScratchDir dir("qr5-cli-language");
  ASSERT_TRUE(dir.Made());
  const std::string file = (dir / "site.fgk").string();
  // Downloaded on 15 March 2024 at noon; one event on 16 March 2024, 09:05:07.
  const TEventRecord events[] = {InputsAt(1079427907, 0x02)};
  // The listing cases read this file, so a failed save stops the test before any case runs.
  std::string error;
  ASSERT_TRUE(SaveEventFileImages(file, BuildEventFileImages("nord", {1, 2, 3, 4, 5, 6, 7}, 45366.5, events, {}),
                                  error))
      << error;

  // Each invocation comes with a fragment its output must contain in each language; the exit code
  // must be the same both ways.
  const struct {
    std::string Arguments;
    int Exit;
    const char* Italian;
    const char* English;
  } cases[] = {
      {"config", 2, "'config': numero di argomenti errato (vedi config --help)",
       "'config': wrong number of arguments (see config --help)"},
      {"--tcp 127.0.0.1:x status", 2, "'x' non è un numero di porta", "'x' is not a port number"},
      {"--help", 0, "\nComandi:\n", "\nCommands:\n"},
      {"events --help", 0, "scaricare il registro eventi in un file eventi; CANCELLA",
       "download the event log into an event file; ERASES"},
      {"events show " + file, 0, "\nPrelievo del 15/03/2024 12:00:00\n", "\nDownloaded on 3/15/2024 12:00:00"},
      {"events show " + file, 0, "\n16/03/2024 09:05:07 | ", "\n3/16/2024 9:05:07"},
  };
  for (const auto& c : cases) {
    // An empty language gives the default Italian texts and "en" the English ones; dates switch
    // from zero-padded day/month/year to unpadded month/day/year.
    for (const auto& [language, says] : {std::pair{"", c.Italian}, std::pair{"en", c.English}}) {
      const TRun run = RunCli(c.Arguments, true, language);
      EXPECT_EQ(run.Exit, c.Exit) << c.Arguments << " [" << language << "]\n" << run.Output;
      EXPECT_NE(run.Output.find(says), std::string::npos) << c.Arguments << " [" << language << "]\n" << run.Output;
    }
  }
}
