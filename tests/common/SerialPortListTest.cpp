/*
 * Tests the serial port listing against an in-memory registry. Ports come from the SERIALCOMM map
 * in the order its values were set, and each friendly name is found by a depth-first search of the
 * enumeration tree for a key whose Device Parameters PortName matches. The expectations show the
 * search does not go below a key that is itself a device, compares PortName with case, and that
 * key paths ignore case and outer backslashes.
 */
#include <gtest/gtest.h>

#include "common/Ut.h"

namespace {

// A made-up machine: key names in another letter case than the search uses,
// a port whose PortName differs in case, a device key hiding a match below it,
// and a port the enumeration tree does not know.
TMemoryRegistry MadeUpMachine() {
  TMemoryRegistry r;
  const std::string comm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  r.SetString(comm, "\\Device\\Serial0", "COM1");
  r.SetString(comm, "\\Device\\VCP0", "COM5");
  r.SetString(comm, "\\Device\\Odd", "COM7");
  r.SetString(comm, "\\Device\\Ghost", "COM9");

  // The tree is written in capitals while the search uses another case, so key lookup must ignore
  // case.
  const std::string e = "SYSTEM\\CurrentControlSet\\ENUM\\";
  r.AddKey(e + "Root\\LEGACY_NOTHING\\0000");  // a branch without devices
  r.SetString(e + "ACPI\\PNP0501\\0", "FriendlyName", "Communications Port (COM1)");
  r.SetString(e + "ACPI\\PNP0501\\0\\Device Parameters", "PortName", "COM1");
  r.SetString(e + "Hidden\\Outer", "FriendlyName", "Outer device");
  // Outer is a device whose PortName matches no port; Inner below it holds COM9, which the listing
  // expects to stay unnamed.
  r.SetString(e + "Hidden\\Outer\\Device Parameters", "PortName", "COMX");
  r.SetString(e + "Hidden\\Outer\\Inner", "FriendlyName", "Below a device (COM9)");
  r.SetString(e + "Hidden\\Outer\\Inner\\Device Parameters", "PortName", "COM9");
  r.SetString(e + "FTDIBUS\\VID_0403+PID_6001\\0000", "FriendlyName", "USB Serial Port (COM5)");
  r.SetString(e + "FTDIBUS\\VID_0403+PID_6001\\0000\\Device Parameters", "PortName", "COM5");
  r.SetString(e + "USB\\VID_1234\\1", "FriendlyName", "Case mismatch (COM7)");
  r.SetString(e + "USB\\VID_1234\\1\\Device Parameters", "PortName", "com7");
  return r;
}

}  // namespace

TEST(SerialPortList, ListsEveryPortWithItsFriendlyNameInRegistryOrder) {
  // Each line is "port = name" ended by CRLF; a port without a match keeps an empty name.
  EXPECT_EQ(ListSerialPorts(MadeUpMachine()),
            "COM1 = Communications Port (COM1)\r\n"
            "COM5 = USB Serial Port (COM5)\r\n"
            "COM7 = \r\n"    // PortName "com7" is not "COM7"
            "COM9 = \r\n");  // only below another device key: never searched
}

TEST(SerialPortList, MissingOrEmptyPortMapGivesNoLines) {
  TMemoryRegistry none;
  // A PortName in the enumeration tree alone gives no line: lines come only from the port map.
  none.SetString(std::string(EnumKey) + "ACPI\\0\\Device Parameters", "PortName", "COM1");
  EXPECT_EQ(ListSerialPorts(none), "");
  TMemoryRegistry empty;
  // The port map key present but holding no values also gives an empty list.
  empty.AddKey(SerialCommKey);
  EXPECT_EQ(ListSerialPorts(empty), "");
}

TEST(SerialPortList, FindFriendlyNameStopsAtTheFirstMatchDepthFirst) {
  TMemoryRegistry r;
  r.SetString("Enum\\A\\Deep\\Dev", "FriendlyName", "first");
  r.SetString("Enum\\A\\Deep\\Dev\\Device Parameters", "PortName", "COM3");
  r.SetString("Enum\\B", "FriendlyName", "second");
  r.SetString("Enum\\B\\Device Parameters", "PortName", "COM3");
  // Both devices report COM3; "first" wins because the whole A branch is searched before B.
  EXPECT_EQ(FindFriendlyName(r, "Enum\\", "COM3"), "first");
  // The base path gives the same result with or without its trailing backslash.
  EXPECT_EQ(FindFriendlyName(r, "Enum", "COM3"), "first");
  EXPECT_EQ(FindFriendlyName(r, "Enum\\", "COM4"), "");
  EXPECT_EQ(FindFriendlyName(r, "NoSuchKey\\", "COM3"), "");
}

TEST(MemoryRegistry, PathsIgnoreCaseAndOuterBackslashesValuesKeepTheirOrder) {
  TMemoryRegistry r;
  r.SetString("A\\B\\C", "Zeta", "1");
  r.SetString("a\\b\\c\\", "Alpha", "2");
  // ZETA matches Zeta ignoring case and replaces its value, yet keeps the first spelling and
  // position, so ValueNames still lists Zeta before Alpha.
  r.SetString("\\A\\B\\C", "ZETA", "3");  // same value, replaced in place
  r.AddKey("A\\B\\D");
  EXPECT_TRUE(r.KeyExists("a\\B"));
  EXPECT_FALSE(r.KeyExists("A\\B\\E"));
  EXPECT_EQ(r.SubKeyNames("A\\B\\"), (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(r.SubKeyNames("A"), (std::vector<std::string>{"B"}));
  EXPECT_EQ(r.ValueNames("A\\B\\C"), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(r.ReadString("A\\B\\C", "zeta"), "3");
  EXPECT_EQ(r.ReadString("A\\B\\C", "Missing"), std::nullopt);
  // Values belong to their own key: the parent of A\B\C has no Zeta.
  EXPECT_EQ(r.ReadString("A\\B", "Zeta"), std::nullopt);
}
