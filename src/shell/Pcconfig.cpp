#include "shell/Pcconfig.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "transfer/Cript.h"

namespace {

const QString ConfigGroup = QStringLiteral("SOFTWARE/NEVO/Config");
const QString LanguageGroup = QStringLiteral("SOFTWARE/NEVO/Config/Qr5-Corvex");
const QString CommPortValue = QStringLiteral("Comm Port");
const QString ProgramPathValue = QStringLiteral("Qr5-Corvex-Service");
const QString LanguageValue = QStringLiteral("Language");
const char* const UserValues[3] = {"Ut1", "Ut2", "Ut3"};
const char* const PasswordValues[3] = {"Ps1", "Ps2", "Ps3"};

std::string DefaultUserName(int user) {
  switch (user) {
    case 0: return Utf8ToAnsi(_("installatore"));
    case 1: return Utf8ToAnsi(_("service"));
    default: return "nevo";
  }
}

const char* const DefaultPasswords[3] = {"kwo", "52kr08tm", "tovak:83"};

QString ProgramPath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A file with a malformed line still yields the values it has; only one
// that cannot be opened at all is unreadable.
bool IsReadable(const QSettings& registry) { return registry.status() != QSettings::AccessError; }

// Why the settings file cannot be read or written (translated, UTF-8).
std::string FileProblem(const QString& fileName) {
  const QFileInfo info(fileName);
  if (info.isDir()) return _("è una cartella");
  if (!info.exists()) return _("impossibile creare il file");
  if (!info.isFile()) return _("non è un file normale");
  if (!info.isReadable() || !info.isWritable()) return _("accesso negato");
  return _("scrittura non riuscita");
}

std::runtime_error SaveError(const QString& fileName) {
  return std::runtime_error(std::string(_("Impossibile salvare le impostazioni del programma in ")) +
                            fileName.toStdString() + " (" + FileProblem(fileName) + ")");
}

bool SettingsFileOverridden() { return !qgetenv("QR5_SETTINGS_FILE").isEmpty(); }

// Group and others lose their access; what the owner has stays (a file the
// owner locked stays locked).
void TakeAwayOthers(const std::string& path, mode_t type) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type && (info.st_mode & 077) != 0)
    (void)::chmod(path.c_str(), info.st_mode & 07700);
}

// Every account's password is in the settings file, scrambled by a fixed
// table that anyone can undo: only its owner may read it. Run before each
// write; the settings are saved through a file that takes over the mode of
// the one it replaces.
void KeepSettingsPrivate(const QString& fileName) {
  const QFileInfo info(fileName);
  const std::string folder = QFile::encodeName(info.absolutePath()).toStdString();
  // The folders made here are their owner's alone; failures show in the write.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
    if (slash == std::string::npos) break;
  }
  // The program's own folder; a file named by the environment may sit in a
  // shared one, which is left alone.
  if (!SettingsFileOverridden()) TakeAwayOthers(folder, S_IFDIR);
  const std::string file = QFile::encodeName(info.absoluteFilePath()).toStdString();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0)
    ::close(fd);
  else
    TakeAwayOthers(file, S_IFREG);
}

void UseDefaultAccounts(TPcConfig& config) {
  for (int user = 0; user < 3; ++user) {
    config.UserNames[user] = DefaultUserName(user);
    config.Passwords[user] = DefaultPasswords[user];
  }
}

// A DWORD: the file keeps it as decimal text, so only a whole number in the
// 32-bit range counts.
bool ReadDword(const QVariant& value, std::int32_t& result) {
  if (!value.isValid()) return false;
  const int type = value.typeId();
  if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < INT32_MIN || number > UINT32_MAX) return false;
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
  }
  if (type != QMetaType::QString) return false;
  const QString text = value.toString();
  if (text.isEmpty() || text.trimmed() != text) return false;
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok, 10);
  if (!ok || number < INT32_MIN || number > UINT32_MAX) return false;
  result = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  return true;
}

}  // namespace

QString PcConfigFileName() {
  const QByteArray overridden = qgetenv("QR5_SETTINGS_FILE");
  if (!overridden.isEmpty()) return QString::fromLocal8Bit(overridden);
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/NEVO/Config.ini");
}

std::unique_ptr<QSettings> OpenPcSettings() {
  const QString fileName = PcConfigFileName();
  struct stat info {};
  if (::stat(QFile::encodeName(fileName).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return nullptr;
  return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

std::string ReadScrambledText(QSettings& registry, const QString& name, const std::string& defaultText) {
  const QVariant value = registry.value(name);
  if (value.typeId() != QMetaType::QByteArray) return defaultText;
  QByteArray bytes = value.toByteArray();
  if (bytes.size() != static_cast<qsizetype>(ScrambledValueSize)) return defaultText;
  auto* buffer = reinterpret_cast<std::uint8_t*>(bytes.data());
  UnscrambleBuffer(buffer, ScrambledValueSize);
  // At most what a write keeps: a value without terminator is cut like a long text.
  std::string text;
  for (std::size_t i = 0; i < UserTextMax && buffer[i] != 0; ++i) text.push_back(static_cast<char>(buffer[i]));
  return text;
}

void WriteScrambledText(QSettings& registry, const QString& name, const std::string& text) {
  std::uint8_t buffer[ScrambledValueSize] = {};
  const std::size_t length = std::min(text.size(), UserTextMax);
  for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(text[i]);
  buffer[length] = 0;
  // Filler after the terminator hides the text's length and changes on every save.
  if (length + 1 < ScrambledValueSize) RandomFill(buffer + length + 1, ScrambledValueSize - length - 1);
  ScrambleBuffer(buffer, ScrambledValueSize);
  registry.setValue(name, QByteArray(reinterpret_cast<const char*>(buffer), ScrambledValueSize));
}

std::string LoadPcConfig(TPcConfig& config) {
  SeedRandom(static_cast<unsigned>(std::time(nullptr)));
  const std::unique_ptr<QSettings> opened = OpenPcSettings();
  if (!opened || !IsReadable(*opened)) {
    // Empty accounts would let an empty logon in: the first start's apply.
    UseDefaultAccounts(config);
    const QString fileName = PcConfigFileName();
    return std::string(_("Impossibile leggere le impostazioni del programma da ")) + fileName.toStdString() + " (" +
           FileProblem(fileName) + "): " + _("si usano i valori predefiniti.");
  }
  QSettings& registry = *opened;
  registry.beginGroup(ConfigGroup);
  for (int user = 0; user < 3; ++user) {
    config.UserNames[user] = ReadScrambledText(registry, QString::fromLatin1(UserValues[user]), DefaultUserName(user));
    config.Passwords[user] = ReadScrambledText(registry, QString::fromLatin1(PasswordValues[user]), DefaultPasswords[user]);
  }
  std::int32_t port = 0;
  if (ReadDword(registry.value(CommPortValue), port)) config.CommPort = port;
  return "";
}

void SavePcConfig(const TPcConfig& config) {
  const QString fileName = PcConfigFileName();
  KeepSettingsPrivate(fileName);
  QVariantMap written;
  {
    const std::unique_ptr<QSettings> opened = OpenPcSettings();
    // Rewriting a file that could not be read would drop what it holds.
    if (!opened || !IsReadable(*opened) || !opened->isWritable()) throw SaveError(fileName);
    QSettings& registry = *opened;
    registry.beginGroup(ConfigGroup);
    registry.setValue(CommPortValue, config.CommPort);
    registry.setValue(ProgramPathValue, ProgramPath());
    for (int user = 0; user < 3; ++user) {
      WriteScrambledText(registry, QString::fromLatin1(UserValues[user]), config.UserNames[user]);
      WriteScrambledText(registry, QString::fromLatin1(PasswordValues[user]), config.Passwords[user]);
    }
    for (const QString& name : registry.childKeys()) written.insert(name, registry.value(name));
    registry.endGroup();
    registry.sync();
  }
  // The status keeps a read error (a malformed line) through the write, so
  // it cannot tell whether the write worked: the file read back can.
  QSettings check(fileName, QSettings::IniFormat);
  check.beginGroup(ConfigGroup);
  for (auto value = written.cbegin(); value != written.cend(); ++value)
    if (check.value(value.key()).toByteArray() != value.value().toByteArray()) throw SaveError(fileName);
}

std::string ReadLanguage() {
  const std::unique_ptr<QSettings> registry = OpenPcSettings();
  if (!registry) return "";
  if (IsReadable(*registry)) {
    const QVariant value = registry->value(LanguageGroup + QLatin1Char('/') + LanguageValue);
    if (!value.isValid()) return "";
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
  }
  WriteLanguage("");
  return "";
}

void WriteLanguage(const std::string& code) {
  KeepSettingsPrivate(PcConfigFileName());
  const std::unique_ptr<QSettings> registry = OpenPcSettings();
  if (!registry || !IsReadable(*registry) || !registry->isWritable()) return;
  registry->setValue(LanguageGroup + QLatin1Char('/') + LanguageValue, QString::fromStdString(code));
  registry->sync();
}

std::int32_t IdentifyUser(const TPcConfig& config, const std::string& userName, const std::string& password) {
  std::int32_t level = 0;
  for (int account = 0; account < 3; ++account) {
    // An account without a name is no account: an empty logon never matches.
    if (config.UserNames[account].empty()) continue;
    if (userName == config.UserNames[account] && password == config.Passwords[account]) {
      level = account + 1;
      break;
    }
  }
  if (userName == ServiceUserName && password == ServiceUserPassword) level = ServiceUserLevel;
  return level;
}
