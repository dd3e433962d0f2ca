/*
 * Tests the loading and saving of the program's PC settings in an INI file whose path comes from
 * PcConfigFileName, with each test inside its own TScratchSettings scope. LoadPcConfig fills a
 * TPcConfig and falls back to defaults for any missing or malformed value; it returns a problem
 * text when the file cannot be read. SavePcConfig writes the port, the program path and six
 * scrambled 20-byte name and password values, and throws std::runtime_error when it cannot write.
 * WriteScrambledText and ReadScrambledText are also checked directly on a QSettings, together with
 * file and folder modes and the language value handled by ReadLanguage and WriteLanguage.
 */
#include <gtest/gtest.h>
#include <filesystem>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <stdexcept>
#include <sys/stat.h>
#include <string>

#include "ShellTestSupport.h"
#include "shell/Pcconfig.h"
#include "transfer/Cript.h"

namespace {

using shelltest::TScratchSettings;

// The group that holds every value, so a raw value planted under it lands where LoadPcConfig
// looks.
const QString Group = QStringLiteral("SOFTWARE/NEVO/Config");

// Stores a value as given, without scrambling, so that malformed or foreign data can be planted
// before a load.
void SetRawValue(const QString& name, const QVariant& value) {
  // A QSettings of its own that writes to disk when destroyed at the end of this function, so a
  // QSettings opened later sees the value.
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  registry.setValue(Group + "/" + name, value);
}

// Takes the bytes by value because UnscrambleBuffer works in place, and the caller's copy must
// stay scrambled.
QByteArray Unscrambled(QByteArray bytes) {
  UnscrambleBuffer(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
  return bytes;
}

TEST(ShellSettings, FirstStartGivesTheDefaults) {
  TScratchSettings scratch;
  TPcConfig config;
  LoadPcConfig(config);
  EXPECT_EQ(config.CommPort, 1);
  EXPECT_EQ(config.UserNames[0], "installatore");
  EXPECT_EQ(config.UserNames[1], "service");
  EXPECT_EQ(config.UserNames[2], "nevo");
  EXPECT_EQ(config.Passwords[0], "kwo");
  EXPECT_EQ(config.Passwords[1], "52kr08tm");
  EXPECT_EQ(config.Passwords[2], "tovak:83");
}

// Saving after a load must write all eight keys and then read back the same values.
TEST(ShellSettings, SaveWritesAllEightValuesWithTheirTypes) {
  TScratchSettings scratch;
  TPcConfig config;
  LoadPcConfig(config);
  config.CommPort = 7;
  SavePcConfig(config);

  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  registry.beginGroup(Group);
  // INI keeps the port as text, so it reads back as the string "7" and not as a number.
  EXPECT_EQ(registry.value("Comm Port").toString(), "7");
  EXPECT_EQ(registry.value("Qr5-Corvex-Service").toString(), QCoreApplication::applicationFilePath());
  // Each name and password is a QByteArray of exactly 20 bytes, whatever the length of its text.
  for (const char* name : {"Ut1", "Ps1", "Ut2", "Ps2", "Ut3", "Ps3"}) {
    const QVariant value = registry.value(name);
    EXPECT_EQ(value.typeId(), QMetaType::QByteArray) << name;
    EXPECT_EQ(value.toByteArray().size(), 20) << name;
  }
  // A fresh TPcConfig shows that the values come from the file and not from the object that was
  // saved.
  TPcConfig reloaded;
  LoadPcConfig(reloaded);
  EXPECT_EQ(reloaded.CommPort, 7);
  EXPECT_EQ(reloaded.UserNames, config.UserNames);
  EXPECT_EQ(reloaded.Passwords, config.Passwords);
}

// One table row: Written goes to WriteScrambledText, ReadBack is what must come back, and Name
// becomes the instance's suffix.
struct TTextCase {
  const char* Name;
  std::string Written;
  std::string ReadBack;
};

class ShellScrambledText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ShellScrambledText, RoundTrips) {
  TScratchSettings scratch;
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  WriteScrambledText(registry, "Ut1", GetParam().Written);
  EXPECT_EQ(ReadScrambledText(registry, "Ut1", "default"), GetParam().ReadBack);
  // Unscrambling the raw value shows its layout: 20 bytes, with a zero byte right after the text
  // that reads back.
  const QByteArray plain = Unscrambled(registry.value("Ut1").toByteArray());
  ASSERT_EQ(plain.size(), 20);
  // For "kwo" the zero is at index 3; in the 25-character case the text is cut to 19, so the zero
  // lands in the last byte, index 19.
  EXPECT_EQ(plain[static_cast<qsizetype>(GetParam().ReadBack.size())], 0);
}

// The rows cover an empty text, a short one, the longest that fits (19), a cut from 25 to 19, and
// bytes above 0x7F that must come back unchanged.
const TTextCase TextCases[] = {
    {"Empty", "", ""},
    {"Short", "kwo", "kwo"},
    {"NineteenWhole", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs"},
    {"TwentyFiveCut", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrs"},
    {"EightBit", "per\xF9\x80", "per\xF9\x80"},
};

// Names each instance after its row, for example Table/ShellScrambledText.RoundTrips/Short.
INSTANTIATE_TEST_SUITE_P(Table, ShellScrambledText, ::testing::ValuesIn(TextCases),
                         [](const ::testing::TestParamInfo<TTextCase>& info) { return info.param.Name; });

// Twenty 'A' bytes with no zero byte: the reader stops at 19, the same length a write keeps, so a
// read followed by a save keeps the text.
TEST(ShellSettings, AValueWithoutTerminatorReadsAsMuchAsAWriteKeeps) {
  TScratchSettings scratch;
  QByteArray full(20, 'A');
  ScrambleBuffer(reinterpret_cast<std::uint8_t*>(full.data()), 20);
  SetRawValue("Ut1", full);
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  registry.beginGroup(Group);
  const std::string read = ReadScrambledText(registry, "Ut1", "default");
  EXPECT_EQ(read, std::string(19, 'A'));
  WriteScrambledText(registry, "Ut1", read);
  EXPECT_EQ(ReadScrambledText(registry, "Ut1", "default"), read) << "what is read survives a save";
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits; a failed stat
// is recorded as a failure and returns 0 from the zeroed struct.
mode_t ModeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// Every account's password is in the file, behind a scrambling anyone can undo.
TEST(ShellSettings, TheSettingsAreTheirOwnersOnly) {
  // Under umask 022 a default create gives 0644 files and 0755 folders, so any 0600 or 0700 result
  // shows that the save sets the modes itself; the old mask is restored at the end.
  const mode_t mask = ::umask(022);
  TScratchSettings scratch;
  const QString folder = QFileInfo(PcConfigFileName()).absolutePath();
  const QString nested = folder + QStringLiteral("/new/NEVO/Config.ini");
  // Points the settings at a path whose two folders do not exist yet, so the save has to create
  // them.
  qputenv("QR5_SETTINGS_FILE", nested.toLocal8Bit());
  TPcConfig config;
  LoadPcConfig(config);
  SavePcConfig(config);
  EXPECT_EQ(ModeOf(nested), 0600u);
  EXPECT_EQ(ModeOf(folder + QStringLiteral("/new/NEVO")), 0700u) << "a folder made for it";
  EXPECT_EQ(ModeOf(folder + QStringLiteral("/new")), 0700u);

  // An older file open to everybody is closed before anything is written to it.
  const QString old = folder + QStringLiteral("/old.ini");
  // Creates an empty file; the temporary QFile closes when the statement ends.
  QFile(old).open(QIODevice::WriteOnly);
  ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0644), 0);
  qputenv("QR5_SETTINGS_FILE", old.toLocal8Bit());
  // A language write alone must already tighten the mode.
  WriteLanguage("en");
  EXPECT_EQ(ModeOf(old), 0600u);
  SavePcConfig(config);
  EXPECT_EQ(ModeOf(old), 0600u);
  ::umask(mask);
}

// The bytes after the terminator change from one write to the next, while the text still reads
// back the same.
TEST(ShellSettings, EachSaveHasFreshFiller) {
  TScratchSettings scratch;
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  WriteScrambledText(registry, "Ps1", "kwo");
  const QByteArray first = registry.value("Ps1").toByteArray();
  WriteScrambledText(registry, "Ps1", "kwo");
  const QByteArray second = registry.value("Ps1").toByteArray();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.left(4), second.left(4));  // "kwo" and its terminator scramble alike
  EXPECT_EQ(ReadScrambledText(registry, "Ps1", ""), "kwo");
}

// Ut1 is saved properly, while the planted values have the wrong size (19 and 21 bytes), the wrong
// type, or a port that is not a number; each of them must fall back to its own default.
TEST(ShellSettings, ValuesOfAnotherSizeOrTypeReadAsTheirDefault) {
  TScratchSettings scratch;
  TPcConfig written;
  written.UserNames = {"a", "b", "c"};
  written.Passwords = {"x", "y", "z"};
  written.CommPort = 4;
  SavePcConfig(written);
  SetRawValue("Ut2", QByteArray(19, 'A'));
  SetRawValue("Ps2", QByteArray(21, 'A'));
  SetRawValue("Ut3", QStringLiteral("plain text"));
  SetRawValue("Comm Port", QStringLiteral("COM4"));

  TPcConfig config;
  // Set to the default before loading, so 1 is expected whether the bad port leaves the field
  // alone or resets it.
  config.CommPort = 1;
  LoadPcConfig(config);
  EXPECT_EQ(config.UserNames[0], "a");
  EXPECT_EQ(config.UserNames[1], "service");
  EXPECT_EQ(config.Passwords[1], "52kr08tm");
  EXPECT_EQ(config.UserNames[2], "nevo");
  EXPECT_EQ(config.CommPort, 1);
}

// Something that is no file where the file should be can be neither read nor
// written, and never blocks the start (a FIFO would block the read).
TEST(ShellSettings, UnreadableFileGivesTheDefaultsSaysWhyAndCannotBeSaved) {
  // Each case makes something other than a regular file at the settings path, gives the Italian
  // phrase the problem text must contain, and checks afterwards that the object is as it was made.
  const struct {
    const char* name;
    bool (*make)(const QString& path);
    const char* says;
    bool (*untouched)(const QString& path);
  } cases[] = {
      {"folder", [](const QString& path) { return QDir().mkpath(path); }, "è una cartella",
       [](const QString& path) { return QDir(path).isEmpty(); }},
      {"FIFO", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
       "non è un file normale",
       [](const QString& path) { return std::filesystem::is_fifo(QFile::encodeName(path).toStdString()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScratchSettings scratch;
    // The parent folder is created first, so that the folder or FIFO can be made at the file's own
    // path.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(PcConfigFileName()).absolutePath()));
    ASSERT_TRUE(c.make(PcConfigFileName()));

    TPcConfig config;
    // The problem text must name both the file and the reason, while the defaults still fill the
    // config.
    const std::string problem = LoadPcConfig(config);
    EXPECT_NE(problem.find(PcConfigFileName().toStdString()), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_EQ(config.UserNames[0], "installatore");
    EXPECT_EQ(config.Passwords[2], "tovak:83");
    EXPECT_EQ(config.CommPort, 1);
    EXPECT_EQ(ReadLanguage(), "");
    // The save must throw, and the language write that follows must leave the object as it was:
    // the folder still empty, the FIFO still a FIFO.
    EXPECT_THROW(SavePcConfig(config), std::runtime_error);
    WriteLanguage("en");
    EXPECT_TRUE(c.untouched(PcConfigFileName()));
  }
}

// A file with no valid entry reads as a first start and is rewritten whole,
// without a false report: its parse error is no write failure.
TEST(ShellSettings, FileWithoutAValidEntryIsReadAsDefaultsAndRewritten) {
  TScratchSettings scratch;
  {
    QFile file(PcConfigFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "x" has no key and no value, so QSettings finds no entry in the file.
    file.write("x\n");
  }
  TPcConfig config;
  // An empty string means no problem is reported.
  EXPECT_EQ(LoadPcConfig(config), "");
  EXPECT_EQ(config.UserNames[1], "service");
  config.CommPort = 4;
  EXPECT_NO_THROW(SavePcConfig(config));
  TPcConfig reloaded;
  EXPECT_EQ(LoadPcConfig(reloaded), "");
  EXPECT_EQ(reloaded.CommPort, 4);
  EXPECT_EQ(reloaded.Passwords, config.Passwords);
}

TEST(ShellSettings, AFailedWriteIsReportedWithTheFile) {
  TScratchSettings scratch;
  TPcConfig config;
  LoadPcConfig(config);
  // The file's folder is a plain file: nothing can be created below it.
  const QString blocker = QFileInfo(PcConfigFileName()).absolutePath() + QStringLiteral("/blocked");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Config.ini is placed under a plain file, so its folder can never be created.
  qputenv("QR5_SETTINGS_FILE", (blocker + QStringLiteral("/Config.ini")).toLocal8Bit());
  try {
    SavePcConfig(config);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    // Only the prefix up to blocker is matched, so the check passes whether the message ends with
    // the folder or with the full file path below it.
    EXPECT_NE(std::string(error.what()).find("Impossibile salvare le impostazioni del programma in " +
                                             blocker.toStdString()),
              std::string::npos)
        << error.what();
  }
}

// The language lives under Qr5-Corvex/Language inside the same group, apart from the account
// values.
TEST(ShellSettings, LanguageIsKeptInItsOwnSubkey) {
  TScratchSettings scratch;
  EXPECT_EQ(ReadLanguage(), "");
  WriteLanguage("en_GB");
  EXPECT_EQ(ReadLanguage(), "en_GB");
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  EXPECT_EQ(registry.value(Group + "/Qr5-Corvex/Language").toString(), "en_GB");
}

TEST(ShellSettings, UnreadableLanguageIsRewrittenEmpty) {
  TScratchSettings scratch;
  // A byte array where text is expected.
  SetRawValue("Qr5-Corvex/Language", QByteArray("\x01\x02", 2));
  EXPECT_EQ(ReadLanguage(), "");
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  const QVariant value = registry.value(Group + "/Qr5-Corvex/Language");
  // Reading it replaces it with an empty QString, not just a default in memory.
  EXPECT_EQ(value.typeId(), QMetaType::QString);
  EXPECT_EQ(value.toString(), "");
}

}  // namespace

// A value as an earlier version stored it (written out by hand): the account
// name must still read after any change to the scrambling code.
TEST(ShellSettings, StoredValueOfAnEarlierVersionReads) {
  TScratchSettings scratch;
  const unsigned char stored[20] = {0x39, 0x8F, 0xE3, 0xCA, 0x7D, 0xE3, 0x0A, 0xBF, 0xC3, 0xF9,
                                    0x99, 0x52, 0x2A, 0xC8, 0x9B, 0xDC, 0x59, 0xFE, 0x21, 0xDE};
  // Only Ut2 is planted, so the first account name must still come from the defaults.
  SetRawValue("Ut2", QByteArray(reinterpret_cast<const char*>(stored), sizeof stored));
  TPcConfig config;
  LoadPcConfig(config);
  EXPECT_EQ(config.UserNames[1], "tecnico");
  EXPECT_EQ(config.UserNames[0], "installatore");
}
