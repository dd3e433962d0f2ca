// "Cambio password": the checks in the order the user is told, and one run
// of the real dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "ConsoleTestSupport.h"
#include "widgets/GetPasswordWin.h"

namespace {

// Each row is checked against a stored password of "480917" with a maximum of 10 and a minimum of
// 3 characters, and an empty Error means the entry is accepted. The row "wrong"/"ab"/"xy" has all
// three faults yet yields only tooShort. The row "wrong"/"abcd"/"xy" yields wrong, not mismatch.
// Together they pin the order: length first, then the current password, then the verification.
TEST(PasswordEntry, ReportsTheFirstFaultOnlyInItsOrder) {
  const QString tooLong = QStringLiteral("Si e' inserita una password troppo lunga\rsono ammessi max. 10 caratteri");
  const QString tooShort = QStringLiteral("Si e' inserita una password troppo corta\rsono ammessi min. 3 caratteri");
  const QString wrong = QStringLiteral("Si e' sbagliato a inserire la password");
  const QString mismatch = QStringLiteral("Si e' sbagliato a inserire la password nella verifica.");
  struct TCase {
    const char* Current;
    const char* New;
    const char* Verify;
    QString Error;
  };
  // Both bounds are inclusive: 3 and 10 characters pass, while 2 and 11 fail.
  const TCase cases[] = {
      {"480917", "abc", "abc", {}},
      {"480917", "abcdefghij", "abcdefghij", {}},
      {"480917", "ab", "ab", tooShort},
      {"480917", "abcdefghijk", "abcdefghijk", tooLong},
      {"wrong", "ab", "xy", tooShort},  // length before current password before verification
      {"wrong", "abcd", "xy", wrong},
      {"480917", "abcd", "ABCD", mismatch},  // exact, case-sensitive
      {"480917", "abcd", "abcde", mismatch},
      {"480917", "èèè", "èèè", {}},  // characters, not bytes
  };
  // All cases run in one test, so the streamed entries name the failing row.
  for (const TCase& c : cases)
    EXPECT_EQ(PasswordEntryError("480917", QString::fromUtf8(c.Current), QString::fromUtf8(c.New),
                                 QString::fromUtf8(c.Verify), 10, 3),
              c.Error)
        << c.Current << " / " << c.New << " / " << c.Verify;
}

// Fills the dialog when it shows; `accept` false presses Cancel.
void AnswerDialog(const char* current, const char* fresh, const char* verify, bool accept) {
  // A zero-delay timer fires only once the event loop turns, which here is inside the modal loop
  // that ChangePassword starts, so it must be queued before that call.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<TGetPasswordFrm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // The test below opens the same dialog object three times, so each showing must clear what the
    // previous one left.
    EXPECT_TRUE(dialog->PasswordEB->text().isEmpty() && dialog->NewPasswordEB->text().isEmpty() &&
                dialog->VerificaEB->text().isEmpty())
        << "the dialog starts empty";
    EXPECT_EQ(dialog->PasswordEB->echoMode(), QLineEdit::Password);
    dialog->PasswordEB->setText(QString::fromUtf8(current));
    dialog->NewPasswordEB->setText(QString::fromUtf8(fresh));
    dialog->VerificaEB->setText(QString::fromUtf8(verify));
    accept ? dialog->accept() : dialog->reject();
  });
}

TEST(GetPasswordFrm, ReplacesThePasswordOnlyOnAGoodEntry) {
  TScriptedDialogs dialogs;
  SetDialogs(&dialogs);
  TGetPasswordFrm dialog;
  std::string password = "480917";

  AnswerDialog("480917", "nuova", "nuova", false);
  EXPECT_FALSE(dialog.ChangePassword(password, 10, 3));
  EXPECT_EQ(dialogs.Shown.size(), 0u) << "cancel says nothing";

  // Two characters are under the minimum of 3: an error is shown and the password stays as it was.
  AnswerDialog("480917", "no", "no", true);
  EXPECT_FALSE(dialog.ChangePassword(password, 10, 3));
  EXPECT_EQ(dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(password, "480917");

  // Six characters, with é stored as the single byte 0xE9 rather than as UTF-8.
  AnswerDialog("480917", "perché", "perché", true);
  EXPECT_TRUE(dialog.ChangePassword(password, 10, 3));
  EXPECT_EQ(password, "perch\xE9") << "kept in the 8-bit code page";
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cambio password"));
  SetDialogs(nullptr);
}

}  // namespace
