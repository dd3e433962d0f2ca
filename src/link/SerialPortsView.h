#pragma once
// The machine's serial ports seen as the registry tree the port list reads:
// "HARDWARE\DEVICEMAP\SERIALCOMM" holds one value per device (named by its
// path, data "COMn") and the Enum tree one device key per port with
// "Device Parameters"/PortName and FriendlyName. The COMn numbers are those
// the communication library uses, so both always mean the same device.

#include <cstdint>
#include <string>
#include <vector>

#include "nci/PortMap.h"
#include "common/RegistryView.h"

// Windows-1252 texts, ports in the order given.
TMemoryRegistry SerialPortsRegistry(const std::vector<portmap::PortEntry>& ports);
// The ports present now.
TMemoryRegistry MachineSerialPortsRegistry();
// One line per port, "COMn = friendly name (device)\r\n".
std::string ListMachineSerialPorts();

// Takes the serial device at `path` into the port map, named `name` (see
// portmap::AddDevice): the program's "Aggiungi…" and qr5-cli's device paths.
// "" with `number` (and `added` when the map got a new entry), or why not, in
// the user's language ("path: reason").
std::string AddSerialDevice(const std::string& path, const std::string& name, std::int32_t& number, bool& added);
// What qr5-cli says after AddSerialDevice added a device: its number and
// where it is kept.
std::string SerialDeviceAddedNote(const std::string& path, std::int32_t number);
