// scope acquire: one acquisition recorded by the board, waited for on a real
// 500 ms timer, collected and saved.

#include <chrono>
#include <cstdio>
#include <thread>

#include "CliCommands.h"
#include "common/Translate.h"
#include "scope/Acquisition.h"

namespace {

using TClock = std::chrono::steady_clock;

// Passed through _() at each use, so this text serves as the translation key.
constexpr const char* CommunicationError = "Si e' verificato un errore di comunicazione.";
// The board needs the recording time; beyond it and this much more it is not coming.
constexpr std::chrono::seconds CompletionGrace{30};

int Fail(const std::string& text) {
  std::fprintf(stderr, "qr5-cli: %s\n", text.c_str());
  return ExitFailed;
}

// A one-shot timer that the loop below polls: armed, and when it is due.
class TSteadyTimer : public TWaitTimer {
public:
  void Start() override {
    Armed = true;
    Due = TClock::now() + std::chrono::milliseconds(TAcquisition::TickMilliseconds);
  }
  void Stop() override { Armed = false; }

  bool Armed = false;
  TClock::time_point Due{};
};

// Maps the --trigger word to an item number: "lf" gives 1, "hf" gives 2, and "none" or any other
// word gives 0.
int TriggerItem(const std::string& trigger) {
  if (trigger == "lf") return 1;
  if (trigger == "hf") return 2;
  return 0;
}

}  // namespace

int RunScopeAcquire(TCliSession& session, const std::string& file, const TCliOptions& options) {
  TQr5Controller& controller = session.Controller();
  TSteadyTimer timer;
  TAcquisition acquisition(timer);
  // Starting at -10 makes the first report print: -10/10 is -1, while any percent from 0 to 9
  // divides to 0.
  int reported = -10;
  if (!options.Quiet)
    acquisition.OnProgress = [&reported](int done, int total) {
      // With no total the collection counts as complete; for example, 37 of 120 gives 30%, printed
      // only once in the 30s.
      const int percent = total > 0 ? done * 100 / total : 100;
      if (percent / 10 == reported / 10) return;
      reported = percent;
      std::fprintf(stderr, "%s: %d%%\n", _("raccolta"), percent);
    };
  const TScopeParams params = ScopeParamsFrom(options.Seconds, TriggerItem(options.Trigger), options.Level,
                                              options.Mark);
  if (!acquisition.Start(controller, params)) return Fail(WithLibraryReason(_(CommunicationError)));

  // With --seconds 2 the board gets 2 s plus the 30 s grace, 32 s in all, to report the end.
  const auto deadline = TClock::now() + std::chrono::milliseconds(static_cast<int>(options.Seconds * 1000)) +
                        CompletionGrace;
  TTickOutcome outcome = TTickOutcome::Waiting;
  while (timer.Armed) {
    if (TClock::now() > deadline) {
      // Stops the acquisition's wait before reporting, so no further tick is expected.
      acquisition.StopWaiting();
      return Fail(_("la scheda non ha mai segnalato la fine dell'acquisizione"));
    }
    std::this_thread::sleep_until(timer.Due);
    outcome = acquisition.Tick();
  }
  // Only the outcome of the last Tick counts; anything but Collected is reported as a
  // communication error.
  if (outcome != TTickOutcome::Collected) return Fail(WithLibraryReason(_(CommunicationError)));

  // The header, with the controller's data and the current time, is filled before either file is
  // written.
  acquisition.Record.FillHeader(FanHeaderFrom(controller, NowDateTime()));
  std::string error;
  if (!SaveFan(file, acquisition.Record, error)) return Fail(error);
  // The optional text copy is written only after the binary file was saved.
  if (!options.Csv.empty() && !SaveFanAsText(options.Csv, acquisition.Record, error)) return Fail(error);
  std::printf("samples: %u\n", static_cast<unsigned>(acquisition.Record.ValidCount()));
  return ExitOk;
}
