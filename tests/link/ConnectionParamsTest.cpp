/*
 * Checks that TConnectionParams keeps integers little-endian and text zero-terminated at fixed
 * offsets, and never writes outside its byte record: an integer that would overrun is dropped, and
 * text is cut to its maximum or to the record's end.
 */
#include <gtest/gtest.h>

#include "link/ConnectionParams.h"

TEST(ConnectionParams, IntegersAreLittleEndianAtTheirOffsets) {
  TConnectionParams params;
  params.SetInt(TConnectionParams::BaudOffset, 38400);
  params.SetInt(TConnectionParams::TcpPortOffset, -2);
  // 38400 is 0x9600, so its low byte 0x00 goes to byte 4 and 0x96 to byte 5.
  EXPECT_EQ(params.Bytes[4], 0x00);
  EXPECT_EQ(params.Bytes[5], 0x96);
  EXPECT_EQ(params.GetInt(TConnectionParams::BaudOffset), 38400);
  EXPECT_EQ(params.GetInt(TConnectionParams::TcpPortOffset), -2);
  params.SetInt(520, 7);  // would run past the record: ignored
  EXPECT_EQ(params.GetInt(520), 0);
  EXPECT_EQ(params.Bytes[522], 0);
}

TEST(ConnectionParams, TextIsCutAtItsMaximumAndTerminated) {
  TConnectionParams params;
  params.Bytes.fill(0xAA);
  params.SetText(TConnectionParams::HostOffset, std::string(150, 'h'), TConnectionParams::HostMax);
  EXPECT_EQ(params.Bytes[TConnectionParams::HostTerminatorOffset], 0);
  EXPECT_EQ(params.Bytes[TConnectionParams::HostTerminatorOffset + 1], 0xAA);
  EXPECT_EQ(params.GetText(TConnectionParams::HostOffset, TConnectionParams::HostMax), std::string(100, 'h'));

  params.SetText(TConnectionParams::PhoneOffset, "0039123", TConnectionParams::PhoneMax);
  EXPECT_EQ(params.GetText(TConnectionParams::PhoneOffset, TConnectionParams::PhoneMax), "0039123");
  EXPECT_EQ(params.Bytes[TConnectionParams::PhoneOffset + 8], 0xAA);  // only text and one zero are written
}

TEST(ConnectionParams, TextNeverRunsPastTheRecord) {
  TConnectionParams params;
  params.Bytes.fill(0xAA);
  // The record's last byte is 522, so text from 518 keeps four characters with its zero at 522.
  params.SetText(518, "abcdefgh", 100);
  EXPECT_EQ(params.GetText(518, 100), "abcd");
  EXPECT_EQ(params.Bytes[522], 0);
  // 523 is already past the record: nothing is written and the read gives an empty string.
  params.SetText(523, "x", 5);
  EXPECT_EQ(params.GetText(523, 5), "");
}
