/*
 * Runs the qr5-cli commands that need a connected board, each through the session's
 * TQr5Controller: status, clock sync, configuration save and load, and application and firmware
 * uploads. Each command returns ExitOk, or prints a "qr5-cli:" line on standard error through Fail
 * and returns ExitFailed. A refused controller request always reports the same translated
 * communication message, with the library's reason added by WithLibraryReason. The device clock
 * only appears through the controller's polling, so status and clock sync sleep in short bounded
 * loops until it changes. Uploads hand their TTransferTask to FollowTask, which follows progress
 * until an outcome is reached.
 */
#include "CliCommands.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/Ansi.h"
#include "common/Json.h"
#include "common/Translate.h"
#include "common/Ut.h"
#include "transfer/ApplicationDownload.h"
#include "transfer/ConfigFile.h"
#include "transfer/FirmwareUpload.h"
#include "CliProgress.h"

namespace {

// Used in two ways: passed through _ as the failure message, and in RunAppUpload as the translated
// text that a task's first status line is compared against.
constexpr const char* CommunicationError = "Si è verificato un errore di comunicazione.";

int Fail(const std::string& text) {
  std::fprintf(stderr, "qr5-cli: %s\n", text.c_str());
  return ExitFailed;
}

// Used for every refused controller request, so each such failure carries the library's reason
// after the shared message.
int FailRequest() { return Fail(WithLibraryReason(_(CommunicationError))); }

std::string OnOff(bool on) { return on ? "on" : "off"; }

// The clock is read a few polls after the link comes up.
TDateTime WaitForClock(TQr5Controller& controller) {
  // At most 60 polls of 50 ms, about 3 seconds. A zero clock means none has been read yet, so zero
  // comes back if none arrives in time.
  for (int i = 0; i < 60 && controller.GetDeviceClock() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return controller.GetDeviceClock();
}

// Zero stands for "never read" and prints as "-".
std::string ClockText(TDateTime clock) { return clock == 0 ? std::string("-") : DateTimeToText(clock); }

}  // namespace

int RunStatus(TCliSession& session, bool json) {
  TQr5Controller& controller = session.Controller();
  // The raw reply is 36 bytes. std::copy writes all of them into versions.Bytes, so that array
  // must hold at least 36 entries.
  std::uint8_t versionBytes[36] = {};
  if (!controller.ReadVersions(versionBytes)) return FailRequest();
  TVersionBlock versions;
  std::copy(std::begin(versionBytes), std::end(versionBytes), versions.Bytes.begin());
  const TDateTime clock = WaitForClock(controller);
  // Status and levels are both taken from this one snapshot copy, so they come from the same
  // reading.
  const TControllerSnapshot snapshot = controller.Snapshot();
  const TDeviceStatus& status = snapshot.Status;
  if (json) {
    // Builds one JSON member, e.g. flag("ATM", true) gives the quoted name, ": " and true.
    auto flag = [](const char* name, bool on) { return JsonQuoted(name) + ": " + (on ? "true" : "false"); };
    std::string text = "{\n";
    text += "  \"identity\": " + JsonQuoted(IdentityToText(status.Identity())) + ",\n";
    text += "  \"firmware\": " + JsonQuoted(VersionToText(controller.GetFirmwareVersion())) + ",\n";
    text += "  \"application\": " + JsonQuoted(VersionToText(versions.ApplicationVersion())) + ",\n";
    text += "  \"compiler\": " + JsonQuoted(VersionToText(versions.CompilerVersion())) + ",\n";
    text += "  \"download_date\": " +
            JsonQuoted(DateTimeToText(SecondsToDateTime(versions.DownloadDate()))) + ",\n";
    // A clock that was never read becomes JSON null rather than a string. The text form prints "-"
    // instead.
    text += "  \"clock\": " + (clock == 0 ? std::string("null") : JsonQuoted(DateTimeToText(clock))) + ",\n";
    text += "  \"events\": " + std::to_string(status.EventCount()) + ",\n";
    text += "  \"inputs\": {" + flag("ATM", status.Atm()) + ", " + flag("RESET", status.InputReset()) + ", " +
            flag("TAMPER", status.Tamper()) + ", " + flag("ARM", status.Arm()) + ", " +
            flag("CABLE-TAMPER", status.CableTamper()) + "},\n";
    text += "  \"outputs\": {" + flag("ALARM", status.Alarm()) + ", " + flag("TAMPER", status.Manomissione()) + ", " +
            flag("PREALARM", status.Prealarm()) + ", " + flag("LOW-BATTERY", status.LowBattery()) + ", " +
            flag("MEMORY", status.Memory()) + "},\n";
    // This is the last member, so it has no trailing comma, and the object closes here.
    text += "  \"levels\": {\"LF\": " + std::to_string(snapshot.Levels.Lf) +
            ", \"HF\": " + std::to_string(snapshot.Levels.Hf) + "}\n}\n";
    std::fputs(text.c_str(), stdout);
    return ExitOk;
  }
  std::printf("identity: %s\n", IdentityToText(status.Identity()).c_str());
  std::printf("firmware: %s\n", VersionToText(controller.GetFirmwareVersion()).c_str());
  std::printf("application: %s\n", VersionToText(versions.ApplicationVersion()).c_str());
  std::printf("compiler: %s\n", VersionToText(versions.CompilerVersion()).c_str());
  std::printf("download date: %s\n", DateTimeToText(SecondsToDateTime(versions.DownloadDate())).c_str());
  std::printf("clock: %s\n", ClockText(clock).c_str());
  std::printf("events: %u\n", static_cast<unsigned>(status.EventCount()));
  std::printf("inputs: ATM=%s RESET=%s TAMPER=%s ARM=%s CABLE-TAMPER=%s\n", OnOff(status.Atm()).c_str(),
              OnOff(status.InputReset()).c_str(), OnOff(status.Tamper()).c_str(), OnOff(status.Arm()).c_str(),
              OnOff(status.CableTamper()).c_str());
  std::printf("outputs: ALARM=%s TAMPER=%s PREALARM=%s LOW-BATTERY=%s MEMORY=%s\n", OnOff(status.Alarm()).c_str(),
              OnOff(status.Manomissione()).c_str(), OnOff(status.Prealarm()).c_str(),
              OnOff(status.LowBattery()).c_str(), OnOff(status.Memory()).c_str());
  std::printf("levels: LF=%u HF=%u\n", static_cast<unsigned>(snapshot.Levels.Lf),
              static_cast<unsigned>(snapshot.Levels.Hf));
  return ExitOk;
}

int RunClockSync(TCliSession& session) {
  TQr5Controller& controller = session.Controller();
  // Captured before the sync, so that any change afterwards can be taken as the read-back value.
  const TDateTime before = controller.GetDeviceClock();
  if (!controller.SyncClock()) return FailRequest();
  // The very next poll reads the clock back.
  for (int i = 0; i < 100 && controller.GetDeviceClock() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // If the clock has not changed after 100 polls of 20 ms, about 2 seconds, the old value is
  // printed and the command still succeeds.
  std::printf("clock: %s\n", ClockText(controller.GetDeviceClock()).c_str());
  return ExitOk;
}

int RunConfigSave(TCliSession& session, const std::string& file) {
  std::string error;
  // The file receives whatever configuration the controller currently holds. On failure,
  // SaveConfigFile's text in error is printed.
  if (!SaveConfigFile(file, session.Controller().GetConfig(), error)) return Fail(error);
  return ExitOk;
}

int RunConfigLoad(TCliSession& session, const std::string& file) {
  // The file is loaded into a copy of the current configuration, and the controller only gets it
  // after the load succeeds.
  TDeviceConfig config = session.Controller().GetConfig();
  std::string error;
  if (!LoadConfigFile(file, config, error)) return Fail(error);
  // SetConfig changes the controller's copy. WriteConfig then sends it, and StoreConfig is tried
  // only if WriteConfig succeeded.
  session.Controller().SetConfig(config);
  // A refused record must never be reported as stored.
  if (!session.Controller().WriteConfig() || !session.Controller().StoreConfig()) return FailRequest();
  return ExitOk;
}

int RunAppUpload(TCliSession& session, const std::string& file, bool quiet) {
  std::string error;
  // A null task means the upload could not start, and error says why.
  std::unique_ptr<TTransferTask> task = StartApplicationDownload(session.Controller(), file, error);
  if (!task) return Fail(error);
  if (FollowTask(*task, _("applicazione"), quiet) == OutcomeDone) return ExitOk;
  // The library's reason belongs to a communication error, on its first line.
  std::string text = task->StatusText();
  // Example: status "communication error\nretry" has firstEnd 19, so the first line gets the
  // library reason and "\nretry" follows unchanged. With a single line, firstEnd is npos, so the
  // compare covers the whole text and nothing is appended.
  const std::size_t firstEnd = text.find('\n');
  if (text.compare(0, firstEnd, _(CommunicationError)) == 0)
    text = WithLibraryReason(text.substr(0, firstEnd)) + (firstEnd == std::string::npos ? "" : text.substr(firstEnd));
  return Fail(text);
}

int RunFirmwareUpload(TCliSession& session, const std::string& file, std::int32_t userLevel, bool quiet,
                      std::int32_t restartWaitMs) {
  std::string error;
  TQr5Controller& controller = session.Controller();
  // WaitMs bounds how long the task waits for the restarted board to answer.
  TFirmwareRestart restart;
  restart.WaitMs = restartWaitMs;
  std::unique_ptr<TTransferTask> task = StartFirmwareUpload(controller, file, userLevel, error, restart);
  if (!task) return Fail(error);
  // The task itself waits until the restarted board answers again.
  const std::int32_t outcome = FollowTask(*task, "firmware", quiet, FirmwareStageText);
  // Here the task's status text is reported as is, without the library reason.
  if (outcome != OutcomeDone) return Fail(task->StatusText());
  // Done, yet the board reports the firmware it had: said, not failed.
  if (!task->StatusText().empty()) std::fprintf(stderr, "qr5-cli: %s\n", task->StatusText().c_str());
  // Printed after the task has ended, even when a status note was written just above.
  std::printf("firmware: %s\n", VersionToText(controller.GetFirmwareVersion()).c_str());
  return ExitOk;
}
