/*
 * Tests the serial port map, which numbers the serial devices found under a sys and dev tree as
 * COM ports and remembers the numbers in a map file. Each test builds a fake sys and dev under a
 * scratch directory and points SystemRoots at it, so the listing, lookup and adding functions read
 * only that tree. In the tests, ttyS0 becomes 1, while adapters and other hardware ttys get
 * numbers from 10 up that a by-id or by-path key keeps across replugging. Links and devices added
 * by hand are checked for valid number, path and text.
 */
#include "support/ScratchDir.h"
#include "nci/PortMap.h"
#include "support/PseudoTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using portmap::PortEntry;
using portmap::SystemRoots;

namespace {

// Creates missing parent folders and always ends the text with a newline, so an empty text still
// gives a one-line file.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A made-up /sys and /dev holding what the kernel and udev would show.
class PortMapTest : public ::testing::Test {
protected:
  // Every path the code under test reads comes from Roots, so pointing them into the scratch
  // directory keeps the real system out; the map file's folder is not created here.
  void SetUp() override {
    Roots.Sys = (Root / "sys").string();
    Roots.Dev = (Root / "dev").string();
    Roots.MapFile = (Root / "config" / "serial-ports").string();
    fs::create_directories(Root / "sys" / "class" / "tty");
    fs::create_directories(Root / "dev");
  }

  // A built-in port is a class/tty entry with a device folder and a type file, plus its node under
  // dev; the tests show type 0 keeps it out of the list while an empty type is listed.
  void AddBuiltIn(const std::string& name, const std::string& type) {
    const fs::path entry = Root / "sys" / "class" / "tty" / name;
    fs::create_directories(entry / "device");
    WriteFile(entry / "type", type);
    WriteFile(Root / "dev" / name, "");
  }

  // The tty sits inside the interface folder, the class entry's device link points at that folder,
  // and product and manufacturer sit one level up in the USB device folder; empty strings leave a
  // file or link out.
  void PlugUsb(const std::string& tty, const std::string& usbFolder, const std::string& product,
               const std::string& manufacturer, const std::string& byId, const std::string& byPath) {
    const fs::path usb = Root / "sys" / "devices" / "pci0" / usbFolder;
    const fs::path iface = usb / (usbFolder + ":1.0");
    fs::create_directories(iface / tty);
    if (!product.empty()) WriteFile(usb / "product", product);
    if (!manufacturer.empty()) WriteFile(usb / "manufacturer", manufacturer);
    const fs::path entry = Root / "sys" / "class" / "tty" / tty;
    fs::create_directories(entry);
    fs::create_directory_symlink(iface, entry / "device");
    WriteFile(Root / "dev" / tty, "");
    if (!byId.empty()) {
      fs::create_directories(Root / "dev" / "serial" / "by-id");
      // The link target is relative, so from dev/serial/by-id it resolves to the node under dev.
      fs::create_symlink("../../" + tty, Root / "dev" / "serial" / "by-id" / byId);
    }
    if (!byPath.empty()) {
      fs::create_directories(Root / "dev" / "serial" / "by-path");
      fs::create_symlink("../../" + tty, Root / "dev" / "serial" / "by-path" / byPath);
    }
  }

  // Removes the class entry, the node and any by-id or by-path link pointing at this tty; the
  // error_code overload turns a missing folder into an empty loop.
  void Unplug(const std::string& tty) {
    fs::remove_all(Root / "sys" / "class" / "tty" / tty);
    fs::remove(Root / "dev" / tty);
    for (const char* folder : {"by-id", "by-path"}) {
      std::error_code ec;
      for (const auto& link : fs::directory_iterator(Root / "dev" / "serial" / folder, ec))
        if (fs::read_symlink(link.path()).filename() == tty) fs::remove(link.path());
    }
  }

  std::vector<int> Numbers() {
    std::vector<int> numbers;
    for (const auto& port : portmap::ListPorts(Roots)) numbers.push_back(port.Number);
    return numbers;
  }

  // Scratch is declared first, so it exists when Root is initialised from its path.
  testsupport::TScratchDir Scratch{"qr5-portmap"};
  const fs::path Root = Scratch.Path();
  SystemRoots Roots;
};

}  // namespace

TEST_F(PortMapTest, BuiltInPortsOnlyWhenHardwareIsThere) {
  AddBuiltIn("ttyS0", "4");
  AddBuiltIn("ttyS1", "0");  // slot without a UART
  fs::create_directories(Root / "sys" / "class" / "tty" / "ttyS2");  // no device link at all
  // A device folder without a type file is not a port either.
  fs::create_directories(Root / "sys" / "class" / "tty" / "tty5" / "device");

  const auto ports = portmap::ListPorts(Roots);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].Number, 1);
  EXPECT_EQ(ports[0].Device, (Root / "dev" / "ttyS0").string());
  EXPECT_EQ(ports[0].FriendlyName, "Porta seriale (ttyS0)");
  EXPECT_FALSE(fs::exists(Roots.MapFile)) << "nothing to remember, nothing written";
}

TEST_F(PortMapTest, ReplugedAdapterKeepsItsNumberUnderAnotherTtyName) {
  AddBuiltIn("ttyS0", "4");
  PlugUsb("ttyUSB0", "1-1", "FT232R USB UART", "FTDI", "usb-FTDI_FT232R_A1B2-if00-port0", "");
  // The adapter gets 10 while ttyS0 keeps 1, so adapters are numbered apart from built-in ports.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 10}));
  PlugUsb("ttyACM0", "1-2", "", "Arduino", "", "pci-0000:00:14.0-usb-0:2:1.0");

  auto ports = portmap::ListPorts(Roots);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[1].Number, 10);
  EXPECT_EQ(ports[1].FriendlyName, "FT232R USB UART (ttyUSB0)");
  // by-id is the key when present; the second adapter has only a by-path link, and with no product
  // its manufacturer names it.
  EXPECT_EQ(ports[1].StableKey, "by-id/usb-FTDI_FT232R_A1B2-if00-port0");
  EXPECT_EQ(ports[2].Number, 11);
  EXPECT_EQ(ports[2].FriendlyName, "Arduino (ttyACM0)");
  EXPECT_EQ(ports[2].StableKey, "by-path/pci-0000:00:14.0-usb-0:2:1.0");

  // Pulled out: the numbers stay reserved, the port is no longer present.
  Unplug("ttyUSB0");
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 11}));
  ASSERT_TRUE(portmap::FindRememberedPort(10, Roots).has_value());
  // Reserved means remembered in the map but not found as a present port.
  EXPECT_FALSE(portmap::FindPort(10, Roots).has_value());

  // A new adapter takes the lowest free number; the old one comes back as ttyUSB1.
  PlugUsb("ttyUSB2", "1-4", "CP2102", "Silicon Labs", "usb-Silicon_Labs_CP2102-if00-port0", "");
  PlugUsb("ttyUSB1", "1-3", "FT232R USB UART", "FTDI", "usb-FTDI_FT232R_A1B2-if00-port0", "");
  const auto back = portmap::FindPort(10, Roots);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Device, (Root / "dev" / "ttyUSB1").string());
  // 12 because 10 and 11 are still reserved; the old adapter's by-id key brings back 10 under its
  // new tty name.
  EXPECT_EQ(portmap::FindPort(12, Roots)->FriendlyName, "CP2102 (ttyUSB2)");
}

TEST_F(PortMapTest, LinksAreListedOnlyWhileTheirPathExists) {
  AddBuiltIn("ttyS0", "4");
  const fs::path pty = Root / "sim-tty";
  WriteFile(pty, "");
  ASSERT_TRUE(portmap::AddLink(20, pty.string(), "Simulatore QR5", Roots));
  // A link to a path that does not exist is accepted and remembered, but not listed.
  ASSERT_TRUE(portmap::AddLink(21, (Root / "not-there").string(), "", Roots));

  const auto link = portmap::FindPort(20, Roots);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->Device, pty.string());
  EXPECT_EQ(link->FriendlyName, "Simulatore QR5");
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 20}));
  EXPECT_TRUE(portmap::FindRememberedPort(21, Roots).has_value());
  EXPECT_FALSE(portmap::FindRememberedPort(22, Roots).has_value());

  // Re-adding a number replaces its link.
  ASSERT_TRUE(portmap::AddLink(20, (Root / "not-there").string(), "Altro", Roots));
  // The replacement points at a missing path, so number 20 drops out of the present ports.
  EXPECT_FALSE(portmap::FindPort(20, Roots).has_value());
}

TEST_F(PortMapTest, AddLinkRefusesWhatCannotBeKeptSafely) {
  AddBuiltIn("ttyS0", "4");
  PlugUsb("ttyUSB0", "1-1", "FT232R USB UART", "FTDI", "usb-FTDI_X-if00-port0", "");
  portmap::ListPorts(Roots);  // remembers the adapter as COM10
  const std::string path = (Root / "dev" / "ttyS0").string();
  struct Case {
    const char* why;
    int number;
    std::string path, name;
  };
  const Case cases[] = {
      {"built-in port number", 1, path, ""},
      {"remembered adapter number", 10, path, ""},
      {"number 0", 0, path, ""},
      {"number above 255", 256, path, ""},
      {"relative path", 20, "dev/ttyS0", ""},
      {"separator in path", 20, path + "|x", ""},
      {"line break in name", 20, path, "a\nCOM1=/etc/passwd"},
  };
  // Each case breaks one rule: a number in use or outside 1 to 255, a relative path, the separator
  // the map uses, or a line break that would add a map line.
  for (const auto& c : cases) EXPECT_FALSE(portmap::AddLink(c.number, c.path, c.name, Roots)) << c.why;
  // No case changed the map.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 10}));
}

// A map that is no file (a FIFO) would block every lookup: it is read as
// empty and never replaced.
TEST_F(PortMapTest, AMapThatIsNoFileIsNeitherReadNorReplaced) {
  AddBuiltIn("ttyS0", "4");
  fs::create_directories(fs::path(Roots.MapFile).parent_path());
  ASSERT_EQ(::mkfifo(Roots.MapFile.c_str(), 0600), 0);
  testsupport::TPseudoTerminal pty;
  ASSERT_FALSE(pty.Slave.empty());
  // The FIFO reads as an empty map, so only the built-in port shows.
  EXPECT_EQ(Numbers(), (std::vector<int>{1}));
  // Adding needs a rewrite of the map, which is refused, and the FIFO stays in place.
  EXPECT_EQ(portmap::AddDevice(pty.Slave, "Ponte", Roots).Result, portmap::AddResult::CannotWrite);
  EXPECT_TRUE(fs::is_fifo(Roots.MapFile));
}

TEST_F(PortMapTest, RewritingTheMapKeepsLinesItDoesNotUnderstand) {
  // A comment, a valid entry and a line the parser does not recognise.
  WriteFile(Roots.MapFile, "# hand-written note\nCOM30=/dev/null|Nulla\nsomething odd\n");
  ASSERT_TRUE(portmap::AddLink(31, "/dev/null", "Ancora", Roots));
  const std::string text = ReadFile(Roots.MapFile);
  EXPECT_NE(text.find("# hand-written note"), std::string::npos);
  EXPECT_NE(text.find("something odd"), std::string::npos);
  EXPECT_NE(text.find("COM30=/dev/null|Nulla"), std::string::npos);
  EXPECT_NE(text.find("COM31=/dev/null|Ancora"), std::string::npos);
  EXPECT_EQ(Numbers(), (std::vector<int>{30, 31}));
  // Only serial-ports may remain in the folder, so the rewrite leaves no temporary file.
  for (const auto& entry : fs::directory_iterator(fs::path(Roots.MapFile).parent_path()))
    EXPECT_EQ(entry.path().filename(), "serial-ports") << "temporary file left behind";
}

TEST_F(PortMapTest, EveryTtyWithHardwareBehindItAndBluetoothIsAPort) {
  AddBuiltIn("ttyS0", "4");
  AddBuiltIn("ttyAMA0", "");                                              // on-board UART
  AddBuiltIn("ttyXRUSB0", "");                                            // another vendor's driver
  fs::create_directories(Root / "sys" / "class" / "tty" / "rfcomm0");     // Bluetooth, not connected yet
  fs::create_directories(Root / "sys" / "class" / "tty" / "console");     // no hardware
  fs::create_directories(Root / "sys" / "class" / "tty" / "tty1" / "device");  // a virtual console

  const auto ports = portmap::ListPorts(Roots);
  std::vector<std::string> names;
  for (const auto& port : ports) names.push_back("COM" + std::to_string(port.Number) + " " + port.FriendlyName);
  EXPECT_EQ(names, (std::vector<std::string>{"COM1 Porta seriale (ttyS0)", "COM10 Porta seriale Bluetooth (rfcomm0)",
                                             "COM11 Porta seriale (ttyAMA0)", "COM12 Porta seriale (ttyXRUSB0)"}));
  // Remembered like adapters: the same numbers on the next listing.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 10, 11, 12}));
}

using testsupport::TPseudoTerminal;

TEST_F(PortMapTest, AnyCharacterDeviceTakesTheNextFreeNumberOnce) {
  AddBuiltIn("ttyS0", "4");
  // COM10 is held by a remembered adapter that is not plugged in, keyed by its by-id name; the
  // mode 0640 set next must survive the rewrite.
  WriteFile(Roots.MapFile, "COM10=@by-id/usb-gone|Adattatore scollegato");
  ::chmod(Roots.MapFile.c_str(), 0640);
  TPseudoTerminal pty;
  ASSERT_FALSE(pty.Slave.empty());
  const fs::path link = Root / "bridge-tty";
  fs::create_symlink(pty.Slave, link);

  const auto first = portmap::AddDevice(pty.Slave, "Ponte USB", Roots);
  EXPECT_EQ(first.Result, portmap::AddResult::Added);
  EXPECT_EQ(first.Number, 11) << "COM10 is kept for the unplugged adapter";
  const auto port = portmap::FindPort(11, Roots);
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(port->Device, pty.Slave);
  EXPECT_EQ(port->FriendlyName, "Ponte USB");
  struct stat info {};
  ASSERT_EQ(::stat(Roots.MapFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the map keeps its mode";

  // The same device again, by its path or through a symlink: the same number.
  for (const std::string& again : {pty.Slave, link.string()}) {
    // Resolving the symlink to the same device yields Known and the same number.
    const auto known = portmap::AddDevice(again, "altro nome", Roots);
    EXPECT_EQ(known.Result, portmap::AddResult::Known) << again;
    EXPECT_EQ(known.Number, 11) << again;
  }

  fs::create_symlink(Root / "gone", Root / "dangling");
  WriteFile(Root / "plain-file", "");
  struct Case {
    std::string Path, Name;
    portmap::AddResult Result;
  };
  // Missing also covers an empty path and a dangling symlink; a folder is refused like a regular
  // file.
  const Case refused[] = {
      {(Root / "missing").string(), "", portmap::AddResult::Missing},
      {(Root / "dangling").string(), "", portmap::AddResult::Missing},
      {"", "", portmap::AddResult::Missing},
      {(Root / "plain-file").string(), "", portmap::AddResult::NotCharacterDevice},
      {Root.string(), "", portmap::AddResult::NotCharacterDevice},
      {"/dev/null", "a\nCOM1=/etc/passwd", portmap::AddResult::BadText},
  };
  for (const auto& c : refused) EXPECT_EQ(portmap::AddDevice(c.Path, c.Name, Roots).Result, c.Result) << c.Path;
  // Only ttyS0 and the added device are present; the remembered COM10 is not listed.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 11}));
}

TEST(PortMapPathTest, EnvironmentDecidesWhereTheMapLives) {
  struct Case {
    const char* portmap;
    const char* xdg;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/explicit-map", "/tmp/xdg", "/tmp/explicit-map"},
      {nullptr, "/tmp/xdg", "/tmp/xdg/NEVO/serial-ports"},
      {nullptr, nullptr, "/tmp/fake-home/.config/NEVO/serial-ports"},
  };
  // The three variables are saved first and restored afterwards; a saved empty value is restored
  // by unsetting it.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string savedMap = std::getenv("QR5_PORTMAP") ? std::getenv("QR5_PORTMAP") : "";
  const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("HOME", "/tmp/fake-home", 1);
  for (const auto& c : cases) {
    c.portmap ? ::setenv("QR5_PORTMAP", c.portmap, 1) : ::unsetenv("QR5_PORTMAP");
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    // Precedence: QR5_PORTMAP as given, else XDG_CONFIG_HOME with a fixed subfolder and file name,
    // else the same under .config in HOME.
    EXPECT_EQ(portmap::MapFilePath(), c.expected);
  }
  ::setenv("HOME", savedHome.c_str(), 1);
  savedMap.empty() ? ::unsetenv("QR5_PORTMAP") : ::setenv("QR5_PORTMAP", savedMap.c_str(), 1);
  savedXdg.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}
