/*
 * Checks the text lines of the configuration report for one board. A fixed configuration block,
 * version block, identity and firmware number go in. The note, identity, firmware and version
 * lines, download date, sensor levels and flags derived from the option byte come out in a set
 * order.
 */
#include <gtest/gtest.h>

#include "transfer/ConfigReport.h"

namespace {

// Fills only the bytes the report reads: the two channel levels, the safety level at 31, the
// option bits at 32 and three 16-bit values at 37, 39 and 41.
TDeviceConfig Configuration(std::uint8_t options) {
  TDeviceConfig cfg;
  cfg.Bytes[0] = 75;   // LF
  cfg.Bytes[1] = 80;   // HF
  cfg.Bytes[31] = 2;
  cfg.Bytes[32] = options;
  devbytes::PutU16(&cfg.Bytes[37], 44);
  devbytes::PutU16(&cfg.Bytes[39], 659);
  devbytes::PutU16(&cfg.Bytes[41], 40000);  // unsigned
  return cfg;
}

TVersionBlock Versions() {
  TVersionBlock v;
  devbytes::PutU32(&v.Bytes[0], 761011200);  // 2014-02-12 00:00
  devbytes::PutU32(&v.Bytes[4], 0x02010004);
  devbytes::PutU32(&v.Bytes[8], 0x06000000);
  return v;
}

const TDeviceIdentity Identity{0x01, 0xEF, 0xCD, 0xAB, 0x02, 0x00, 0x01};

}  // namespace

TEST(ConfigurationReport, LinesForOneBoard) {
  const std::vector<std::string> expected{
      "impianto nord",
      "",
      "--------------------------------------------------------------------------------",
      "Configurazione della scheda 01.000.2AB.CDE.F01",
      "Firmware version:  1.0.3.12",
      "Versione Applicativo: 2.1.0.4",
      "Versione compilatore: 6.0.0.0",
      "Data di Download: 12/02/2014",
      "",
      "Configurazione del sensore",
      "Livello canale Hf: 80",
      "Livello canale Lf: 75",
      "",
      "  Livello Sic.: 2",
      "            Rt: 44",
      "     Rt v. min: 659",
      "     Rt v. max: 40000",
      "       Sim Arm: 0",
      "     Arm Timer: 1",
  };
  // The firmware number prints as its four bytes, highest first, in decimal, so 0x0100030C gives
  // 1.0.3.12. The version words print the same way, so 0x02010004 gives 2.1.0.4.
  EXPECT_EQ(BuildConfigurationReport("impianto nord", Identity, 0x0100030C, Versions(), Configuration(0x40)),
            expected);
}

TEST(ConfigurationReport, EmptyNoteAndOptionBits) {
  const auto lines = BuildConfigurationReport("", Identity, 0, Versions(), Configuration(0x04 | 0x40 | 0x01));
  // With an empty note the report has 18 lines, one fewer than with a note. The note line itself
  // is blank and no second blank follows it before the rule.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(80, '-'));
  // Option byte 0x40 alone gives Sim Arm 0 and Arm Timer 1; adding 0x04 and 0x01 turns Sim Arm on
  // while Arm Timer stays 1.
  EXPECT_EQ(lines[16], "       Sim Arm: 1");
  EXPECT_EQ(lines[17], "     Arm Timer: 1");
}
