#include "transfer/ConfigFile.h"

#include <sstream>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "transfer/FileHead.h"

namespace {

std::string WithReason(const char* message, const std::string& reason) {
  return std::string(_(message)) + "\n" + reason;
}

}  // namespace

std::string ConfigFileBytes(const TDeviceConfig& config) {
  std::string bytes(4, '\0');
  devbytes::PutU32(reinterpret_cast<std::uint8_t*>(bytes.data()), ConfigFileSignature);
  bytes.append(reinterpret_cast<const char*>(config.Bytes.data()), TDeviceConfig::Size);
  return bytes;
}

bool SaveConfigFile(const std::string& path, const TDeviceConfig& config, std::string& error) {
  std::string reason;
  if (WriteFileAtomically(path, ConfigFileBytes(config), reason)) return true;
  error = WithReason("Errore nella scrittura del file", reason);
  return false;
}

bool LoadConfigFile(const std::string& path, TDeviceConfig& config, std::string& error) {
  std::string bytes, reason;
  if (!ReadFileHead(path, ConfigFileSize, bytes, reason)) {
    error = WithReason("Errore nella lettura del file", reason);
    return false;
  }
  if (bytes.size() < 4 ||
      devbytes::GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data())) != ConfigFileSignature) {
    error = WithReason("Errore nella lettura del file", path + ": " + _("non è un file di configurazione"));
    return false;
  }
  std::istringstream record(bytes.substr(4));
  if (!ReadConfigRecord(config, record)) {
    error = WithReason("Errore nella lettura del file",
                       path + ": " + _("file troppo corto") + " (" + std::to_string(bytes.size()) + " byte, " +
                           std::to_string(ConfigFileSize) + " " + _("attesi") + ")");
    return false;
  }
  return true;
}
