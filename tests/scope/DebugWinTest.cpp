// The debug form against a fake controller: the lines each command appends.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <cstring>

#include "scope/DebugWin.h"
#include "support/FakeRequests.h"
#include "widgets/ScriptedDialogs.h"

namespace {

// Memory that holds its own address's low byte; a scripted RAM test result
// and terminal reply.
class TDebugBoard : public TFakeRequests {
public:
  // Handed back as the RAM test result once the base call succeeds.
  std::int32_t RamResult = 0;
  std::string Reply;
  std::string LastLine;
  std::int32_t LastAddress = 0;

  // Fills each byte with the low byte of its own address, so a dump shows where it came from.
  // LastAddress is set before the base call, so even a failed dump records the address asked for,
  // and a failed base call leaves the destination unfilled.
  bool DumpMemory(std::int32_t address, std::uint8_t count, std::uint8_t* destination) override {
    LastAddress = address;
    if (!TFakeRequests::DumpMemory(address, count, destination)) return false;
    for (int i = 0; i < count; ++i) destination[i] = static_cast<std::uint8_t>(address + i);
    return true;
  }
  bool TestMemory(std::int32_t address, std::int32_t length, std::int32_t& result) override {
    if (!TFakeRequests::TestMemory(address, length, result)) return false;
    result = RamResult;
    return true;
  }
  // Copies at most 200 characters of Reply into the 201-byte reply.
  bool SendTerminalLine(const std::string& text, char (&reply)[201]) override {
    LastLine = text;
    if (!TFakeRequests::SendTerminalLine(text, reply)) return false;
    std::strncpy(reply, Reply.c_str(), 200);
    return true;
  }
};

class DebugForm : public ::testing::Test {
protected:
  // The scripted dialogs are installed before Prepare, so any box the form raises is captured
  // instead of shown.
  void SetUp() override {
    SetDialogs(&Boxes);
    Form.Prepare(&Board);
  }
  void TearDown() override { SetDialogs(nullptr); }

  std::string MemoText() const { return Form.Memo->toPlainText().toStdString(); }

  // Board and Boxes are declared before Form, so Form is destroyed first and never outlives the
  // board it was given.
  TDebugBoard Board;
  TScriptedDialogs Boxes;
  TDebugFrm Form;
};

TEST_F(DebugForm, DumpLinesFromTheTypedAddress) {
  Form.AddEb->setText(QStringLiteral("$1000"));
  Form.LenSe->setValue(10);
  // 10 bytes from $1000 give one full line of eight bytes and one line of two.
  Form.DumpBtnClick();
  EXPECT_EQ(MemoText(), "00001000 00 01 02 03 04 05 06 07 \n00001008 08 09 ");
  // Not a number: the previous address stays.
  Form.AddEb->setText(QStringLiteral("12x"));
  Form.LenSe->setValue(0);
  // "12x" is not a number, so the dump runs at 0x1000 again; with length 0 it appends nothing.
  Form.DumpBtnClick();
  EXPECT_EQ(Board.LastAddress, 0x1000);
  EXPECT_EQ(MemoText(), "00001000 00 01 02 03 04 05 06 07 \n00001008 08 09 ");
}

TEST_F(DebugForm, RamTestOutcomes) {
  Form.AddEb->setText(QStringLiteral("0x20000"));
  // Length 64 becomes a 65536-byte test. The three results 0, -1 and an address give the OK, alloc
  // and fail lines.
  Form.LenSe->setValue(64);
  Form.TestBtnClick();
  Board.RamResult = -1;
  Form.TestBtnClick();
  Board.RamResult = 0x20100;
  Form.TestBtnClick();
  EXPECT_EQ(MemoText(),
            "Test RAM at 0x00020000 bytes: 65536 OK\n"
            "Test RAM FAIL in alloc\n"
            "Test RAM at 0x00020000 fail at 0x00020100");
}

TEST_F(DebugForm, AFailedRequestSaysSoAndLeavesTheMemo) {
  Board.QueueResults("DumpMemory", {false});
  Board.QueueResults("TestMemory", {false});
  // Each failed request raises one communication-error box and adds nothing to the memo.
  Form.DumpBtnClick();
  Form.TestBtnClick();
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 2);
  EXPECT_EQ(Boxes.LastText(TScriptedDialogs::Kind::Error),
            QStringLiteral("Si e' verificato un errore di comunicazione."));
  EXPECT_EQ(MemoText(), "");
}

TEST_F(DebugForm, EnterSendsTheLineAndKeepsIt) {
  Form.show();
  Board.Reply = "login=yes\nevents=0";
  Form.TermInpLb->setText(QStringLiteral("status"));
  // Return sends the line, the reply's lines fill the memo, and the input keeps the sent text.
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);
  EXPECT_EQ(Board.LastLine, "status");
  EXPECT_EQ(MemoText(), "login=yes\nevents=0");
  EXPECT_EQ(Form.TermInpLb->text(), QStringLiteral("status"));
  // Enter belongs to the terminal: the form stays open.
  EXPECT_TRUE(Form.isVisible());
  // A failed line shows nothing.
  Board.QueueResults("SendTerminalLine", {false});
  // Unlike a failed dump or test, a failed terminal line raises no error box.
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);
  EXPECT_EQ(MemoText(), "login=yes\nevents=0");
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 0);
  Form.hide();
}

TEST_F(DebugForm, TypingAfterEnterReplacesTheLineAndUpDownWalkTheHistory) {
  Form.show();
  Board.Reply = "ok";
  QTest::keyClicks(Form.TermInpLb, QStringLiteral("status"));
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);
  QTest::keyClicks(Form.TermInpLb, QStringLiteral("log"));
  EXPECT_EQ(Form.TermInpLb->text(), QStringLiteral("log")) << "the sent line was selected: typing replaced it";
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);  // a repeat is one entry
  EXPECT_EQ(Board.LastLine, "log");
  // The history holds each distinct sent line once, oldest first.
  EXPECT_EQ(Form.History(), QStringList({QStringLiteral("status"), QStringLiteral("log")}));

  QTest::keyClicks(Form.TermInpLb, QStringLiteral("ver"));  // typed, not sent
  const struct {
    Qt::Key key;
    const char* shows;
  } walk[] = {{Qt::Key_Up, "log"},     {Qt::Key_Up, "status"}, {Qt::Key_Up, "status"},
              {Qt::Key_Down, "log"},   {Qt::Key_Down, "ver"},  {Qt::Key_Down, "ver"}};
  // Up stops at the oldest entry. Down past the newest brings back the unsent "ver" and stays
  // there.
  for (const auto& step : walk) {
    QTest::keyClick(Form.TermInpLb, step.key);
    EXPECT_EQ(Form.TermInpLb->text(), QString::fromLatin1(step.shows));
  }
  QTest::keyClick(Form.TermInpLb, Qt::Key_Up);
  QTest::keyClick(Form.TermInpLb, Qt::Key_Up);
  QTest::keyClick(Form.TermInpLb, Qt::Key_Return);
  EXPECT_EQ(Board.LastLine, "status") << "a line from the history is sent again";
  Form.hide();
}

TEST_F(DebugForm, AnEndedConnectionIsNeverAsked) {
  // ForgetController alone must keep both the dump and the terminal from reaching the board.
  Form.ForgetController();
  const auto calls = Board.Calls().size();
  Form.DumpBtnClick();
  Form.TermInpLbEnter();
  EXPECT_EQ(Board.Calls().size(), calls);
}

}  // namespace
