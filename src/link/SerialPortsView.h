#pragma once
// The machine's serial ports seen as the registry tree the port list reads:
// "HARDWARE\DEVICEMAP\SERIALCOMM" holds one value per device (named by its
// path, data "COMn") and the Enum tree one device key per port with
// "Device Parameters"/PortName and FriendlyName. The COMn numbers are those
// the communication library uses, so both always mean the same device.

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
