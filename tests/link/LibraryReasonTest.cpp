// The library's reason codes said in the user's language, its English text
// for a code the program does not know.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "link/LibraryReason.h"
#include "nci/NciReasons.h"

namespace {

struct TReasonCase {
  const char* Language;
  std::int32_t Code;
  std::vector<std::string> Arguments;
  std::string Says;
};

class LibraryReasonTest : public ::testing::TestWithParam<TReasonCase> {
protected:
  void TearDown() override { UseLanguage(""); }
};

TEST_P(LibraryReasonTest, IsSaidInTheLanguageInUse) {
  UseLanguage(GetParam().Language);
  EXPECT_EQ(LibraryReasonText(GetParam().Code, GetParam().Arguments, "english text"), GetParam().Says);
}

const TReasonCase ReasonCases[] = {
    {"it", ncireason::ConnectionRefused, {"TCP 10.0.0.5:3001"},
     "TCP 10.0.0.5:3001: connessione rifiutata; la scheda o il bridge è in ascolto su quella porta?"},
    {"en", ncireason::ConnectionRefused, {"TCP 10.0.0.5:3001"},
     "TCP 10.0.0.5:3001: connection refused; is the board or bridge listening on that port?"},
    {"en", ncireason::NoReply, {"1500", "4", "serial COM3 38400 8N1"},
     "no reply from the board within 1500 ms (attempts: 4) on serial COM3 38400 8N1"},
    // An errno value is said in words; an argument holding "%2" is kept as it is.
    {"en", ncireason::CannotOpenPort, {"COM%2", std::to_string(EACCES)}, "COM%2: cannot open the port: permission denied"},
    {"it", ncireason::SocketError, {"UDP h:1", std::to_string(ENOENT)}, "UDP h:1: il file o la cartella non esiste"},
    {"en", ncireason::Other, {}, "english text"},
    {"en", 9999, {"x"}, "english text"},
};

INSTANTIATE_TEST_SUITE_P(Table, LibraryReasonTest, ::testing::ValuesIn(ReasonCases));

}  // namespace
