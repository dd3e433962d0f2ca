/*
 * Saves, loads and vets the configuration file. SaveConfigFile writes ConfigFileBytes (the
 * signature, then the record) in one atomic write. LoadConfigFile reads at most ConfigFileSize
 * bytes, checks the signature, parses the rest with ReadConfigRecord and runs ConfigRecordProblem.
 * Each failure becomes a translated heading with the reason on the next line.
 */
#include "transfer/ConfigFile.h"

#include <sstream>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "transfer/FileHead.h"

namespace {

std::string WithReason(const char* message, const std::string& reason) {
  return std::string(_(message)) + "\n" + reason;
}

// Limits of the console's controls for the fields it edits.
constexpr int TerminationLow = 33, TerminationHigh = 68;
constexpr int RingsLow = 1, RingsHigh = 8;
constexpr int SecurityLow = 1, SecurityHigh = 4;
constexpr std::uint32_t SecondsPerDay = 24 * 60 * 60;
constexpr std::size_t PasswordShortest = 3;
// Byte offsets and lengths of the phone number and password text fields inside the record;
// Terminated checks that each holds a zero byte.
constexpr std::size_t PhoneOffset = 2, PhoneField = 15, PasswordOffset = 43, PasswordField = 11;

std::string Field(const char* name) { return std::string("\"") + _(name) + "\""; }

// A rings value of 9 gives "Squilli": valore fuori dai limiti 9 (1..8). The limits shown are
// inclusive, as in the checks of ConfigRecordProblem.
std::string OutOfRange(const char* name, long long value, long long low, long long high) {
  return Field(name) + ": " + _("valore fuori dai limiti") + " " + std::to_string(value) + " (" +
         std::to_string(low) + ".." + std::to_string(high) + ")";
}

// True when any byte in [offset, offset + size) is zero, so the text ends inside its field; the
// range must lie inside the record.
bool Terminated(const TDeviceConfig& config, std::size_t offset, std::size_t size) {
  for (std::size_t i = offset; i < offset + size; ++i)
    if (config.Bytes[i] == 0) return true;
  return false;
}

}  // namespace

// Fields are checked in a fixed order and only the first problem is returned. The ARM timer values
// are seconds within a day, so 86400 or more is refused (valid 0..86399).
std::string ConfigRecordProblem(const TDeviceConfig& config) {
  if (config.DedevureLevel() < SecurityLow || config.DedevureLevel() > SecurityHigh)
    return OutOfRange(N_("Livello di sicurezza"), config.DedevureLevel(), SecurityLow, SecurityHigh);
  if (config.Termination() < TerminationLow || config.Termination() > TerminationHigh)
    return OutOfRange(N_("Terminazione"), config.Termination(), TerminationLow, TerminationHigh);
  if (config.Rings() < RingsLow || config.Rings() > RingsHigh)
    return OutOfRange(N_("Squilli"), config.Rings(), RingsLow, RingsHigh);
  if (config.ArmTimerStart() >= SecondsPerDay)
    return OutOfRange(N_("Inizio timer di ARM"), config.ArmTimerStart(), 0, SecondsPerDay - 1);
  if (config.ArmTimerEnd() >= SecondsPerDay)
    return OutOfRange(N_("Fine timer di ARM"), config.ArmTimerEnd(), 0, SecondsPerDay - 1);
  if (!Terminated(config, PhoneOffset, PhoneField))
    return Field(N_("Numero di telefono")) + ": " + _("testo senza terminatore");
  if (!Terminated(config, PasswordOffset, PasswordField))
    return Field(N_("Password della scheda")) + ": " + _("testo senza terminatore");
  // The length is reported against PasswordShortest..PasswordMax, followed by the translated word
  // for characters.
  if (config.Password().size() < PasswordShortest)
    return OutOfRange(N_("Password della scheda"), static_cast<long long>(config.Password().size()),
                      PasswordShortest, TDeviceConfig::PasswordMax) +
           " " + _("caratteri");
  return "";
}

// The signature goes into the first 4 bytes through devbytes::PutU32, then the record bytes as
// they are, for ConfigFileSize bytes in all.
std::string ConfigFileBytes(const TDeviceConfig& config) {
  std::string bytes(4, '\0');
  devbytes::PutU32(reinterpret_cast<std::uint8_t*>(bytes.data()), ConfigFileSignature);
  bytes.append(reinterpret_cast<const char*>(config.Bytes.data()), TDeviceConfig::Size);
  return bytes;
}

bool SaveConfigFile(const std::string& path, const TDeviceConfig& config, std::string& error) {
  std::string reason;
  // The record holds the board password in clear.
  if (WriteFileAtomically(path, ConfigFileBytes(config), reason, TFileAccess::Private)) return true;
  error = WithReason("Errore nella scrittura del file", reason);
  return false;
}

bool LoadConfigFile(const std::string& path, TDeviceConfig& config, std::string& error) {
  std::string bytes, reason;
  // A shorter file comes back short and is caught by the checks below; any trailing bytes are
  // never read.
  if (!ReadFileHead(path, ConfigFileSize, bytes, reason)) {
    error = WithReason("Errore nella lettura del file", reason);
    return false;
  }
  if (bytes.size() < 4 ||
      devbytes::GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data())) != ConfigFileSignature) {
    error = WithReason("Errore nella lettura del file", path + ": " + _("non è un file di configurazione"));
    return false;
  }
  // The record is parsed from the bytes after the signature; a failed parse is reported as a short
  // file, with the bytes read and the bytes expected.
  std::istringstream record(bytes.substr(4));
  TDeviceConfig loaded;
  if (!ReadConfigRecord(loaded, record)) {
    error = WithReason("Errore nella lettura del file",
                       path + ": " + _("file troppo corto") + " (" + std::to_string(bytes.size()) + " byte, " +
                           std::to_string(ConfigFileSize) + " " + _("attesi") + ")");
    return false;
  }
  // Never handed on towards the board: the user learns which field is wrong.
  const std::string problem = ConfigRecordProblem(loaded);
  if (!problem.empty()) {
    error = WithReason("Errore nella lettura del file", path + ": " + problem);
    return false;
  }
  // Assigned only after every check, so on any failure the caller's config keeps its contents.
  config = loaded;
  return true;
}
