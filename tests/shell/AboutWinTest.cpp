// The about box shows the program's strings and the board's versions, "-"
// without a board.

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QLocale>

#include "common/Translate.h"
#include "shell/AboutWin.h"

namespace {

struct TAboutTexts {
  const char* Firmware;
  const char* Application;
  const char* Compiler;
  QString Date;
};

void ExpectBoard(const TAboutFrm& form, const TAboutTexts& expected) {
  EXPECT_EQ(form.FirmwareLb->text().toStdString(), expected.Firmware);
  EXPECT_EQ(form.VerAppLb->text().toStdString(), expected.Application);
  EXPECT_EQ(form.VerCompLb->text().toStdString(), expected.Compiler);
  EXPECT_EQ(form.DataCompLb->text(), expected.Date);
}

// The interface language for one test, given back at its end, so that no
// test sees what an earlier one chose.
struct TLanguageForTest {
  explicit TLanguageForTest(const char* code) { UseLanguage(code); }
  ~TLanguageForTest() { UseLanguage(""); }
};

TEST(AboutBox, ShowsTheProgramAndTheBoard) {
  TLanguageForTest italian("it");
  TAboutFrm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(form.ProductName->text(), QStringLiteral("QR5-Corvex Service"));
  EXPECT_FALSE(form.Version->text().isEmpty());
  EXPECT_FALSE(form.Copyright->text().isEmpty());
  EXPECT_FALSE(form.CompanyName->text().isEmpty());
  // The application's own icon, set by the application object.
  EXPECT_FALSE(form.ProgramIcon->pixmap().isNull());

  // Download date 0 is the device epoch; application 5.1.3.0, compiler 1.0.0.2.
  const std::uint8_t versions[36] = {0, 0, 0, 0, 0, 3, 1, 5, 2, 0, 0, 1};
  form.FillVersions(0x01020304, versions);
  ExpectBoard(form, {"1.2.3.4", "5.1.3.0", "1.0.0.2",
                     QLocale().toString(QDate(1990, 1, 1), QLocale::ShortFormat)});

  // The start form's box: no board at hand.
  form.FillVersions(0, nullptr);
  ExpectBoard(form, {"-", "-", "-", QStringLiteral("-")});
}

}  // namespace
