// Pictures of the console and of the full-screen charts while qr5-sim feeds
// them, for looking at the charts as a user does (run on a display, e.g. Xvfb):
//
//   console_shots FOLDER NAME [LANGUAGE]
//
// writes FOLDER/NAME-console.png and FOLDER/NAME-fullscreen.png; LANGUAGE
// ("en") as the program would take it, none for the built-in Italian.

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "ConsoleDriver.h"
#include "SimProcess.h"
#include "app/Forms.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "console/FullScreenWin.h"
#include "link/NciBinding.h"

using namespace consoledriver;

namespace {

bool Save(QWidget* window, const QString& file) {
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  if (!shot.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: console_shots FOLDER NAME [LANGUAGE]\n");
    return 2;
  }
  if (argc > 3) UseLanguage(argv[3]);
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString prefix = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]);
  if (Nci().Bind() != 0) {
    std::fprintf(stderr, "library: %s\n", Nci().LoadError().c_str());
    return 1;
  }
  qr5simtest::SimProcess sim({"--tcp", "0", "--intrusion-every", "0"});
  if (!sim.Start()) {
    std::fprintf(stderr, "qr5-sim: %s\n", sim.Error().c_str());
    return 1;
  }
  CreateForms();
  StartupSettings().BoardPassword = "480917";
  bool ok = true;
  const bool shown = RunConsoleOn(sim, [&] {
    MainFrm->Charts->ContinuoRb->setChecked(true);
    ProcessFor(6000);
    ok = Save(MainFrm, prefix + QStringLiteral("-console.png")) && ok;
    InFullScreen([&](TFullScreenFrm& screen) {
      ProcessFor(6000);
      sim.Command("intrusion");
      for (int i = 0; i < 100 && !screen.DetectLb->isVisible(); ++i) ProcessFor(50);
      ProcessFor(300);
      ok = Save(&screen, prefix + QStringLiteral("-fullscreen.png")) && ok;
    });
  });
  DestroyForms();
  Nci().Unbind();
  return ok && shown ? 0 : 1;
}
