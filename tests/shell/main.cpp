// Shell tests run with a real application object on the offscreen platform;
// settings and port map go to a scratch directory, never the user's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/ServiceApplication.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: what its own worker threads do with
// memory it allocated is not ours to judge.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir scratch;
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", scratch.path().toLocal8Bit());
  qputenv("QR5_SETTINGS_FILE", (scratch.path() + "/Config.ini").toLocal8Bit());
  qputenv("QR5_PORTMAP", (scratch.path() + "/serial-ports").toLocal8Bit());
  TServiceApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
