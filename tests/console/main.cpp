// Console tests run with a real application object on the offscreen platform
// and the link dialogs that RunConsole relies on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>

#include "app/Forms.h"
#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir scratch;
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", scratch.path().toLocal8Bit());
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  TInputPasswordFrm inputPassword;
  TReqSuInfoFrm reqSuInfo;
  InputPasswordFrm = &inputPassword;
  ReqSuInfoFrm = &reqSuInfo;
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  InputPasswordFrm = nullptr;
  ReqSuInfoFrm = nullptr;
  return result;
}
