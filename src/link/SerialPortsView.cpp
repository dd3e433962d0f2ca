/*
 * Builds an in-memory copy of the registry tree that the port list reads, taking the port entries
 * from the port map, and turns the port map's outcome on adding a device into a message for the
 * user. SerialPortsRegistry writes one SERIALCOMM value and one device key per entry: the bus
 * comes from the device path, the key name from the stable key, and the friendly name is the
 * device path decorated with the adapter's by-id name. ListMachineSerialPorts reads that registry
 * back through ListSerialPorts, so its COMn numbers are the ones the port map assigned.
 */
#include "link/SerialPortsView.h"

#include "common/Ansi.h"
#include "common/Translate.h"
#include "common/Ut.h"

namespace {

// rfind starting at position 0 can only match at the front, so this is a prefix test that never
// scans the rest of the text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The bus part of the device key, as Windows groups its device tree.
std::string BusOf(const portmap::PortEntry& port) {
  // Order matters: the built-in "/dev/ttyS" ports are SERIAL even when their stable key is not
  // empty; every path that matches neither test falls to LINK.
  if (StartsWith(port.Device, "/dev/ttyS")) return "SERIAL";
  if (StartsWith(port.StableKey, "@by-id") || StartsWith(port.Device, "/dev/ttyUSB") ||
      StartsWith(port.Device, "/dev/ttyACM"))
    return "USB";
  return "LINK";
}

// Key names cannot hold the path separator of the tree.
std::string KeyNameOf(const portmap::PortEntry& port) {
  // Backslashes become '_' because the device key below is joined with backslashes, and one inside
  // the name would add a tree level. When both the stable key and the device are empty, the name
  // becomes "COMn", so the key name is never empty.
  std::string name = port.StableKey.empty() ? port.Device : port.StableKey;
  for (char& c : name)
    if (c == '\\') c = '_';
  return name.empty() ? "COM" + std::to_string(port.Number) : name;
}

// The by-id name of an adapter (maker, model, serial number), "" for others.
std::string ByIdNameOf(const portmap::PortEntry& port) {
  // Both spellings are stripped; for a stable key "by-id/usb-Adapter-1" the result is
  // "usb-Adapter-1".
  for (const char* prefix : {"by-id/", "@by-id/"})
    if (StartsWith(port.StableKey, prefix)) return port.StableKey.substr(std::string(prefix).size());
  return "";
}

// A technician tells two adapters apart by their by-id names.
std::string FriendlyNameOf(const portmap::PortEntry& port) {
  // A friendly name "Adapter", device "/dev/ttyUSB0" and stable key "by-id/usb-A1" give "Adapter
  // (/dev/ttyUSB0) [usb-A1]"; with no friendly name the result is "/dev/ttyUSB0 [usb-A1]".
  std::string name = port.FriendlyName.empty() ? port.Device : port.FriendlyName + " (" + port.Device + ")";
  const std::string byId = ByIdNameOf(port);
  if (!byId.empty()) name += " [" + byId + "]";
  return name;
}

}  // namespace

TMemoryRegistry SerialPortsRegistry(const std::vector<portmap::PortEntry>& ports) {
  TMemoryRegistry registry;
  registry.AddKey(SerialCommKey);
  for (const portmap::PortEntry& port : ports) {
    // The same "COMn" text is the data under SERIALCOMM and the PortName of the device key, so
    // both views name the port alike.
    const std::string portName = "COM" + std::to_string(port.Number);
    registry.SetString(SerialCommKey, Utf8ToAnsi(port.Device), portName);
    // The key is EnumKey + bus + "\" + key name + "\", so the trailing separator lets "Device
    // Parameters" be appended as a subkey.
    const std::string deviceKey = std::string(EnumKey) + BusOf(port) + "\\" + Utf8ToAnsi(KeyNameOf(port)) + "\\";
    registry.SetString(deviceKey, "FriendlyName", Utf8ToAnsi(FriendlyNameOf(port)));
    registry.SetString(deviceKey + "Device Parameters", "PortName", portName);
  }
  return registry;
}

TMemoryRegistry MachineSerialPortsRegistry() { return SerialPortsRegistry(portmap::ListPorts()); }

std::string ListMachineSerialPorts() { return ListSerialPorts(MachineSerialPortsRegistry()); }

// A device the map already knew (Known) also returns "" with its number, but `added` is true only
// for Added, so callers can tell a new entry from an old one.
std::string AddSerialDevice(const std::string& path, const std::string& name, std::int32_t& number, bool& added) {
  const portmap::AddOutcome outcome = portmap::AddDevice(path, name);
  added = outcome.Result == portmap::AddResult::Added;
  const char* why = nullptr;
  switch (outcome.Result) {
    case portmap::AddResult::Added:
    case portmap::AddResult::Known: number = outcome.Number; return "";
    // N_ only marks the texts for translation; the single _(why) call at the end translates the
    // chosen one.
    case portmap::AddResult::Missing: why = N_("il dispositivo non esiste"); break;
    case portmap::AddResult::NotCharacterDevice:
      why = N_("non è un dispositivo seriale (serve un dispositivo a caratteri)");
      break;
    case portmap::AddResult::NoFreeNumber: why = N_("non c'è più un numero COM libero"); break;
    case portmap::AddResult::BadText: why = N_("il percorso o il nome contiene '|' o un a capo"); break;
    case portmap::AddResult::CannotWrite:
      // A failed write also names the map file, so the user learns which file could not be
      // written.
      return path + ": " + _("impossibile scrivere l'elenco delle porte") + " " + portmap::MapFilePath();
  }
  return path + ": " + _(why);
}

// For number 3 and path "/dev/ttyUSB0" the note reads "COM3 = /dev/ttyUSB0: …" and ends with the
// map file path in parentheses.
std::string SerialDeviceAddedNote(const std::string& path, std::int32_t number) {
  return "COM" + std::to_string(number) + " = " + path + ": " + _("porta aggiunta all'elenco delle porte") + " (" +
         portmap::MapFilePath() + ")";
}
