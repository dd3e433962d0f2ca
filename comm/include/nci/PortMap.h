#pragma once
// Serial port numbering shared by the program's port list and the
// communication library, so that "COMn" means the same device to both.
//
//   ttySn with real hardware        -> COM(n+1)
//   other ttys with hardware behind  -> lowest free number from 10 up, kept in
//   them (ttyUSB*, ttyACM*, ttyAMA*,    the map file under the device's stable
//   ttyXRUSB*, ...) and rfcomm*         name, so a replugged adapter keeps it
//   links written into the map file  -> the number given there
//   any other character device taken -> lowest free number from 10 up, kept in
//   in by its path (AddDevice)          the map file as a link
//
// Map file lines (anything else is kept as it is):
//   COM20=/tmp/qr5-sim-tty|Simulatore QR5      a link to a device or pty
//   COM10=@by-id/usb-FTDI_...-port0|FT232R     a remembered USB adapter

#include <optional>
#include <string>
#include <vector>

namespace portmap {

struct PortEntry {
  int Number = 0;
  std::string Device;
  std::string FriendlyName;
  std::string StableKey;
};

// Where to look for the system's ports and the map file; the defaults are the
// real machine's. An empty MapFile means MapFilePath().
struct SystemRoots {
  std::string Sys = "/sys";
  std::string Dev = "/dev";
  std::string MapFile;
};

inline constexpr int FirstAdapterNumber = 10;
inline constexpr int MaxPortNumber = 255;

std::string MapFilePath();  // $QR5_PORTMAP if set, else $XDG_CONFIG_HOME/NEVO/serial-ports, else ~/.config/NEVO/serial-ports

std::vector<PortEntry> ListPorts();  // every present port, sorted by Number; assigns and persists numbers
std::optional<PortEntry> FindPort(int number);
// User/simulator link (e.g. a pty symlink). False when the number belongs to
// a built-in port or a remembered adapter, when the texts cannot be stored,
// or when the map file cannot be written.
bool AddLink(int number, const std::string& path, const std::string& friendlyName);

// What AddDevice made of a path.
enum class AddResult {
  Added,               // a new link, under a number of its own
  Known,               // the map or the system already numbers this device
  Missing,             // nothing at the path
  NotCharacterDevice,  // something that is no serial line (a file, a folder)
  NoFreeNumber,
  BadText,             // the path or the name cannot be kept in the map file
  CannotWrite,         // the map file could not be written
};
struct AddOutcome {
  AddResult Result = AddResult::Missing;
  int Number = 0;  // with Added and Known
};
// The port number of the serial device at `path` (a character device, or a
// symlink to one; relative to the working folder when not absolute): the
// number it already has, else the lowest free one from FirstAdapterNumber up,
// written into the map file as a link named `friendlyName`.
AddOutcome AddDevice(const std::string& path, const std::string& friendlyName);
AddOutcome AddDevice(const std::string& path, const std::string& friendlyName, const SystemRoots& roots);

// A port the map file remembers (adapter or link) even when it is not present
// now; lets the library tell "unplugged" from "never known".
std::optional<PortEntry> FindRememberedPort(int number);

std::vector<PortEntry> ListPorts(const SystemRoots& roots);
std::optional<PortEntry> FindPort(int number, const SystemRoots& roots);
bool AddLink(int number, const std::string& path, const std::string& friendlyName, const SystemRoots& roots);
std::optional<PortEntry> FindRememberedPort(int number, const SystemRoots& roots);

}  // namespace portmap
