// The download dialog against a fake board, the event view on a fixture, and
// the e-mail's link and arguments with a launcher that starts nothing.

#include <gtest/gtest.h>

#include <atomic>

#include <QStandardPaths>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <functional>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EventsTestSupport.h"
#include "common/Translate.h"
#include "events/EventFile.h"
#include "events/EventExport.h"
#include "events/EventMail.h"
#include "events/EventTimelineView.h"
#include "events/UpLoadEventWin.h"
#include "events/VisEventiWin.h"
#include "support/FakeRequests.h"
#include "widgets/ListingView.h"
#include "widgets/ScriptedDialogs.h"

namespace {

using Kind = TScriptedDialogs::Kind;

// Installs Scripted as the dialog hook for as long as this object lives and removes it on
// destruction. Each test or case therefore starts with its own scripted answers and leaves no hook
// behind.
class TDialogsInstalled {
public:
  TDialogsInstalled() { SetDialogs(&Scripted); }
  ~TDialogsInstalled() { SetDialogs(nullptr); }
  TScriptedDialogs Scripted;
};

// A board with `count` events that answers every block in full.
struct TFakeBoard {
  // The event count is stored in status bytes 1-2. Each ReadEvents request is answered with n
  // records of 14 bytes, and their times 500000 + first + i keep every event distinct.
  explicit TFakeBoard(std::uint16_t count) {
    devbytes::PutU16(&Link.Status.Bytes[1], count);
    Link.OnReadEvents = [this](std::uint16_t first, std::uint8_t n, TQr5Msg& reply) {
      reply.SetCommand('E');
      reply.SetLength(static_cast<std::uint8_t>(n * 14));
      for (int i = 0; i < n; ++i) {
        const TEventRecord e = MakeEvent(500000u + first + i, 0, 0x02, 0x01);
        std::copy(e.Bytes.begin(), e.Bytes.end(), reply.Payload() + i * 14);
      }
      // A held board answers no further block until the test lets it go.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Only blocks after the first one wait, so the first block always arrives. The wait ends
      // when Held drops or after 10 seconds, so a case that never releases the board cannot hang.
      while (first > 0 && Held && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  TFakeRequests Link;
  // Atomic because the test and the abort timer set it while the reply handler reads it in its
  // wait loop.
  std::atomic<bool> Held{false};
};

TEST(UpLoadEventFrm, OutcomesAreShownInTheirBoxes) {
  // Clear is the answer to the clear-the-log question, and InFiles is the event count that the
  // outcome text reports.
  struct TCase {
    const char* What;
    std::uint16_t Events;
    std::function<void(TFakeBoard&, TUpLoadEventFrm&)> Arrange;
    Kind Box;
    QString Text;
    bool FileWritten;
    bool Clear = true;
    int InFiles = 20;
  };
  // Fields are given in order What, Events, Arrange, Box, Text, FileWritten, then optionally Clear
  // and InFiles. In "a block fails" the first ReadEvents succeeds and the next four queued results
  // fail.
  const TCase cases[] = {
      {"no events", 0, {}, Kind::Information, "NON ci sono eventi nel controller.", false},
      {"success", 20, {}, Kind::Information, "Eventi scaricati con successo", true},
      {"a copy", 20, {}, Kind::Information, "Eventi scaricati con successo", true, false},
      {"three logged meanwhile", 20,
       [](TFakeBoard& b, TUpLoadEventFrm&) {
         // The second fresh count, just before the clear, finds three more.
         b.Link.OnReadFreshStatus = [&b, reads = 0]() mutable {
           // The counter lives inside the mutable lambda, so only the second fresh status read
           // raises the count to 23. The file then holds 23 events, the case's InFiles.
           if (++reads == 2) devbytes::PutU16(&b.Link.Status.Bytes[1], 23);
         };
       },
       Kind::Information, "Eventi scaricati con successo", true, true, 23},
      {"a block fails", 20,
       [](TFakeBoard& b, TUpLoadEventFrm&) { b.Link.QueueResults("ReadEvents", {true, false, false, false, false}); },
       Kind::Error, "Si è verificato un errore di comunicazione. [3]", false},
      {"abort", 1500,
       [](TFakeBoard& b, TUpLoadEventFrm& form) {
         // The abort comes while the second block is awaited, however slow the machine.
         b.Held = true;
         // The abort is clicked before Held is cleared, so the held block returns only after the
         // abort has been recorded.
         QTimer::singleShot(50, &form, [&form, &b] {
           form.AbortBtn->click();
           b.Held = false;
         });
       },
       Kind::Error, "Prelevamento interrotto dall'utente. [4]", false},
  };
  for (const TCase& c : cases) {
    // Declared inside the loop, so each case gets fresh dialogs, board, form and directory,
    // destroyed at the end of the iteration.
    TDialogsInstalled dialogs;
    dialogs.Scripted.AnswerInput(true, "cancello nord");
    dialogs.Scripted.AnswerQuestion(c.Clear);
    TFakeBoard board(c.Events);
    TUpLoadEventFrm form;
    // LibraryReady and Now are replaced, so the run needs no external library and names its .dat
    // file from a fixed moment.
    form.LibraryReady = [] { return true; };
    form.Now = [] { return 41705.654282407404; };  // 07-03-2014 15.42
    if (c.Arrange) c.Arrange(board, form);
    TScratchDir dir;
    // Every check below reads the finished run, and RunningTask must already be null by then.
    form.DownloadEvents(QString::fromStdString(dir / "site.fgk"), board.Link);

    // The note and the clear question are each asked once in every case, including the failures
    // and the empty board.
    EXPECT_EQ(dialogs.Scripted.Count(Kind::InputBox), 1) << c.What;
    EXPECT_EQ(dialogs.Scripted.Count(Kind::Question), 1) << c.What << ": clear the board's log?";
    // The outcome box's text split into lines; the first line is the headline the case expects.
    const QStringList shown = dialogs.Scripted.LastText(c.Box).split('\n');
    EXPECT_EQ(shown.first(), c.Text) << c.What;
    // Exactly three boxes, so no extra warning or error slips in on any path.
    EXPECT_EQ(dialogs.Scripted.Shown.size(), 3u) << c.What << ": the note box, the question and one outcome";
    EXPECT_EQ(std::filesystem::exists(dir / "site.fgk"), c.FileWritten) << c.What;
    // The board's log is cleared only when a file was written and the user agreed.
    EXPECT_EQ(board.Link.CountOf("ClearEvents"), c.FileWritten && c.Clear ? 1 : 0) << c.What;
    if (c.FileWritten) {
      // The count and the files written follow the text.
      const QStringList expected{c.Text,
                                 "Eventi: " + QString::number(c.InFiles),
                                 QString::fromStdString(dir / "site.fgk"),
                                 QString::fromStdString(dir / "site-extio.fgk"),
                                 QString::fromStdString(dir / "07-03-2014 15.42.dat")};
      // The headline is followed by the event count, the main file, its -extio companion and a
      // .dat file named from Now.
      EXPECT_EQ(shown.mid(0, 5), expected) << c.What;
      // A sixth line appears only when the log was kept.
      EXPECT_EQ(shown.size(), c.Clear ? 5 : 6) << c.What << ": a copy says the events stay on the board";
    }
    // Failed and aborted runs must also release the link and leave no task running.
    EXPECT_TRUE(board.Link.Released()) << c.What;
    EXPECT_EQ(form.RunningTask(), nullptr) << c.What;
  }
}

// A note the file cannot hold as typed is said, and asked again: the file
// gets what the user settled on, never a '?' in place of a letter.
TEST(UpLoadEventFrm, ANoteWithALetterTheFileCannotHoldIsAskedAgain) {
  TDialogsInstalled dialogs;
  // Ł has no byte in the file's code page, so the form names the letter and asks again; the second
  // answer's è does have one.
  dialogs.Scripted.AnswerInput(true, QStringLiteral("cancello Łódź"));
  dialogs.Scripted.AnswerInput(true, QStringLiteral("cancello Lodz è"));
  dialogs.Scripted.AnswerQuestion(true);
  TFakeBoard board(20);
  TUpLoadEventFrm form;
  form.LibraryReady = [] { return true; };
  form.Now = [] { return 41705.654282407404; };
  TScratchDir dir;
  form.DownloadEvents(QString::fromStdString(dir / "site.fgk"), board.Link);

  EXPECT_EQ(dialogs.Scripted.Count(Kind::InputBox), 2);
  ASSERT_EQ(dialogs.Scripted.Count(Kind::Error), 1);
  EXPECT_TRUE(dialogs.Scripted.LastText(Kind::Error).contains(QStringLiteral("\"Ł\"")))
      << dialogs.Scripted.LastText(Kind::Error).toStdString();
  TEventFileData data;
  ASSERT_EQ(LoadEventFile(dir / "site.fgk", data), TEventFileLoad::Loaded);
  // è is stored as the single byte 0xE8.
  EXPECT_EQ(data.Header.Note, "cancello Lodz \xE8") << "in the file's code page";
}

TEST(UpLoadEventFrm, ALinkThatDoesNotPollIsRefusedAtOnce) {
  TDialogsInstalled dialogs;
  TFakeBoard board(20);
  // With polling off, the form refuses before any prompt and makes no link call.
  board.Link.Polling = false;
  TUpLoadEventFrm form;
  form.LibraryReady = [] { return true; };
  TScratchDir dir;
  form.DownloadEvents(QString::fromStdString(dir / "site.fgk"), board.Link);
  EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), 1);
  EXPECT_EQ(dialogs.Scripted.Shown.size(), 1u) << "no note is asked for";
  EXPECT_TRUE(board.Link.Calls().empty());
}

TEST(UpLoadEventFrm, WithoutTheLibraryNothingHappens) {
  TDialogsInstalled dialogs;
  TFakeBoard board(20);
  TUpLoadEventFrm form;
  // With LibraryReady false, DownloadEvents returns without any dialog or link call.
  form.LibraryReady = [] { return false; };
  TScratchDir dir;
  form.DownloadEvents(QString::fromStdString(dir / "site.fgk"), board.Link);
  EXPECT_TRUE(dialogs.Scripted.Shown.empty());
  EXPECT_TRUE(board.Link.Calls().empty());
}

TEST(VisEventiFrm, ShowsTheListingSavesItAndRefusesABadFile) {
  TDialogsInstalled dialogs;
  TScratchDir dir;
  const TDeviceIdentity identity{0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12, 0x01};
  const TEventRecord events[] = {MakeEvent(768000000, 0, 0x02, 0x00), MakeEvent(768000060, 0, 0x02, 0x01)};
  std::string error;
  ASSERT_TRUE(SaveEventFileImages(dir / "site.fgk", BuildEventFileImages("nord", identity, 41705.5, events, {}),
                                  error))
      << error;
  // A good signature followed by three zero bytes, too short to load.
  std::ofstream(dir / "bad.fgk", std::ios::binary) << Le32(EventFileSignature) << std::string(3, '\0');

  TVisEventiFrm form;
  ASSERT_TRUE(form.LoadEventListing(QString::fromStdString(dir / "site.fgk")));
  const QStringList lines = form.LogTextMB->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], "NEVO Dedevure");
  EXPECT_EQ(lines[3], "nord");
  EXPECT_EQ(lines[4], "S/N Qr5-Corvex: 123.489.ABC.DEF");
  EXPECT_TRUE(lines[6].endsWith(" | ARM")) << lines[6].toStdString();
  EXPECT_TRUE(dialogs.Scripted.Shown.empty());

  dialogs.Scripted.AnswerSave(true, QString::fromStdString(dir / "site.txt"));
  // The save answer is scripted before the click, and the written text must match the listing
  // exactly.
  form.SalvaTestBtn->click();
  EXPECT_EQ(QString::fromStdString(ReadBytes(dir / "site.txt")), form.LogTextMB->toPlainText());

  // An invalid file shows the bare heading. A missing file returns false silently, so the error
  // count stays at one.
  EXPECT_FALSE(form.LoadEventListing(QString::fromStdString(dir / "bad.fgk")));
  EXPECT_EQ(dialogs.Scripted.LastText(Kind::Error), "File NON corretto!");
  EXPECT_FALSE(form.LoadEventListing(QString::fromStdString(dir / "missing.fgk")));
  EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), 1) << "a file that cannot be opened shows nothing";
}

void SendMouse(QWidget* widget, QEvent::Type type, double x, Qt::MouseButtons buttons) {
  // Events land a third of the way down the widget at the given x. The button is Left except on
  // moves, which carry none, while buttons gives the held state.
  const QPointF at(x, widget->height() / 3.0);
  QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// A press and then a release at the same x, with nothing held after the release.
void Click(QWidget* widget, double x) {
  SendMouse(widget, QEvent::MouseButtonPress, x, Qt::LeftButton);
  SendMouse(widget, QEvent::MouseButtonRelease, x, Qt::NoButton);
}

struct TTimelineFixture {
  // The form is sized and shown before loading, so the views have real geometry for the pixel
  // checks.
  TTimelineFixture() {
    const TDeviceIdentity identity{0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12, 0x01};
    // ARM; Tamper Box and Allarme; MEMORIA alone (no listing line); then ARM off.
    const TEventRecord events[] = {MakeEvent(768000000, 0, 0x02, 0x00), MakeEvent(768000060, 0, 0x03, 0x01),
                                   MakeEvent(768000120, 0, 0x03, 0x21), MakeEvent(768000180, 0, 0x01, 0x21)};
    std::string error;
    EXPECT_TRUE(SaveEventFileImages(File, BuildEventFileImages("nord", identity, 41705.5, events, {}), error)) << error;
    Form.resize(900, 700);
    Form.show();
    EXPECT_TRUE(Form.LoadEventListing(QString::fromStdString(File)));
  }
  double X(long event) const {
    // Maps an event's time to the timeline's x pixel under the current zoom and pan.
    return Form.TimelineTV->XForTime(Form.TimelineTV->Timeline()->EventTime(static_cast<std::size_t>(event)));
  }
  QString Selected() const { return Form.LogTextMB->SelectedText(); }
  // Dir is declared before File, which is built from it, and Form after both; members are built in
  // this order, before the constructor body runs.
  TScratchDir Dir;
  std::string File = Dir / "site.fgk";
  TVisEventiFrm Form;
};

TEST(VisEventiFrm, TheTimelineAndTheListingPointAtTheSameEvent) {
  TDialogsInstalled dialogs;
  TTimelineFixture f;
  TEventTimelineView* timeline = f.Form.TimelineTV;
  // The 11 main traces match the kind-0 channels, and the companion adds 32, making 43.
  ASSERT_EQ(timeline->Timeline()->MainTraceCount(), 11u);
  EXPECT_EQ(timeline->Timeline()->Traces().size(), 43u) << "the companion's 32 lines";
  EXPECT_TRUE(f.Form.EioCb->isEnabled());
  EXPECT_FALSE(timeline->ShowExtended()) << "EIO traces only on demand";

  // A click picks the nearest event and selects its lines in the listing.
  Click(timeline, f.X(1) + 3);
  EXPECT_EQ(timeline->CursorEvent(), 1);
  EXPECT_TRUE(f.Selected().contains("Tamper Box") && f.Selected().contains("Allarme")) << f.Selected().toStdString();
  EXPECT_FALSE(f.Selected().contains("ARM")) << "only event 1's lines";

  // An event without lines puts the listing's cursor where they would be, selecting nothing.
  Click(timeline, f.X(2));
  EXPECT_EQ(timeline->CursorEvent(), 2);
  EXPECT_TRUE(f.Selected().isEmpty());
  // The cursor lands on the next listed line, event 3's ARM restore.
  EXPECT_TRUE(f.Form.LogTextMB->LineText(f.Form.LogTextMB->CursorLine()).endsWith("| Ripristino ARM"));

  // Moving in the listing moves the cursor; the header lines leave it alone.
  f.Form.LogTextMB->SetCursorLine(8);  // Allarme, the second line of event 1
  EXPECT_EQ(timeline->CursorEvent(), 1);
  f.Form.LogTextMB->SetCursorLine(2);
  EXPECT_EQ(timeline->CursorEvent(), 1);

  // The arrow keys step through the events in time, and the listing follows.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(timeline, &right);
  EXPECT_EQ(timeline->CursorEvent(), 2);
  QCoreApplication::sendEvent(timeline, &right);
  EXPECT_EQ(timeline->CursorEvent(), 3);
  EXPECT_TRUE(f.Selected().endsWith("Ripristino ARM")) << f.Selected().toStdString();
  QCoreApplication::sendEvent(timeline, &right);
  EXPECT_EQ(timeline->CursorEvent(), 3) << "the last event stays the last";
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(timeline, &left);
  QCoreApplication::sendEvent(timeline, &left);
  EXPECT_EQ(timeline->CursorEvent(), 1);

  // The hover names the nearest event with its lines.
  const QStringList hover = timeline->HoverLines(f.X(3) - 2);
  // Two pixels left of event 3 still names event 3; the second line is its only listing line.
  ASSERT_EQ(hover.size(), 2);
  EXPECT_EQ(hover[1], "Ripristino ARM");

  // The wheel zooms around the pointer; a drag pans without picking anything.
  const double span = timeline->ViewTo() - timeline->ViewFrom();
  const double anchorX = f.X(2);
  const QPointF at(anchorX, 20);
  // An angle delta of 240 is two upward notches of 120. The span must shrink below 70% of what it
  // was, while event 2 under the pointer moves less than a pixel.
  QWheelEvent wheel(at, timeline->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(timeline, &wheel);
  EXPECT_LT(timeline->ViewTo() - timeline->ViewFrom(), span * 0.7);
  EXPECT_NEAR(f.X(2), anchorX, 1.0) << "the time under the pointer stays under it";
  const double before = f.X(2);
  // Press at 300, move to 340 and release: the view pans by the 40 px moved, and the cursor stays
  // on event 1.
  SendMouse(timeline, QEvent::MouseButtonPress, 300, Qt::LeftButton);
  SendMouse(timeline, QEvent::MouseMove, 340, Qt::LeftButton);
  SendMouse(timeline, QEvent::MouseButtonRelease, 340, Qt::NoButton);
  EXPECT_NEAR(f.X(2), before + 40, 1.0);
  EXPECT_EQ(timeline->CursorEvent(), 1) << "a drag is no click";

  // Fit brings every event inside the widget: event 0 right of 0 and event 3 left of the width.
  f.Form.AdattaBtn->click();
  EXPECT_GT(f.X(0), 0);
  EXPECT_LT(f.X(3), timeline->width());
  f.Form.EioCb->setChecked(true);
  EXPECT_TRUE(timeline->ShowExtended());
}

void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(widget, &event);
}

// A mouse event on the listing's viewport at the middle of `line`'s row, or at `y`.
void SendListingMouse(TListingView* listing, QEvent::Type type, int y, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // x is fixed 40 px into the viewport, and the event is sent to the viewport rather than the
  // listing itself.
  const QPointF at(40, y);
  QMouseEvent event(type, at, listing->viewport()->mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
  QCoreApplication::sendEvent(listing->viewport(), &event);
}

void ClickLine(TListingView* listing, std::size_t line, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Clicks at the vertical centre of the line's rect, with the modifiers on both press and
  // release.
  const int y = listing->LineRect(line).center().y();
  SendListingMouse(listing, QEvent::MouseButtonPress, y, Qt::LeftButton, modifiers);
  SendListingMouse(listing, QEvent::MouseButtonRelease, y, Qt::NoButton, modifiers);
}

QString JoinedLines(const TListingView* listing, std::size_t first, std::size_t last) {
  QStringList lines;
  // Both ends inclusive, joined by single LFs with none after the last, the form in which the
  // selection text is compared.
  for (std::size_t line = first; line <= last; ++line) lines << listing->LineText(line);
  return lines.join('\n');
}

TEST(VisEventiFrm, LinesPickedInTheListingAreCopiedAndMoveTheTimeline) {
  TDialogsInstalled dialogs;
  TTimelineFixture f;
  TListingView* listing = f.Form.LogTextMB;
  TEventTimelineView* timeline = f.Form.TimelineTV;
  // Six header lines and four event lines: ARM at 6 (event 0), Tamper Box and Allarme at 7 and 8
  // (event 1), Ripristino ARM at 9 (event 3). Event 2 has none.
  ASSERT_EQ(listing->LineCount(), 10u);
  EXPECT_FALSE(listing->HasSelection()) << "a new file selects nothing";

  // A click picks a line and its event; Shift+click and Shift+arrows stretch the pick.
  ClickLine(listing, 7);
  EXPECT_EQ(f.Selected(), listing->LineText(7));
  EXPECT_EQ(timeline->CursorEvent(), 1);
  // Shift+click stretches the pick from 7 to 9, and the timeline follows the clicked line to event
  // 3.
  ClickLine(listing, 9, Qt::ShiftModifier);
  EXPECT_EQ(f.Selected(), JoinedLines(listing, 7, 9));
  EXPECT_EQ(timeline->CursorEvent(), 3);
  SendKey(listing, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(f.Selected(), JoinedLines(listing, 7, 8));
  EXPECT_EQ(timeline->CursorEvent(), 1);

  // Ctrl+C puts the picked lines on the clipboard as they read.
  QApplication::clipboard()->clear();
  // Copies exactly the picked lines, as JoinedLines gives them.
  SendKey(listing, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), JoinedLines(listing, 7, 8));

  // A drag picks from where it started to where it is; an arrow alone picks one line.
  SendListingMouse(listing, QEvent::MouseButtonPress, listing->LineRect(9).center().y(), Qt::LeftButton);
  SendListingMouse(listing, QEvent::MouseMove, listing->LineRect(6).center().y(), Qt::LeftButton);
  SendListingMouse(listing, QEvent::MouseButtonRelease, listing->LineRect(6).center().y(), Qt::NoButton);
  EXPECT_EQ(f.Selected(), JoinedLines(listing, 6, 9));
  EXPECT_EQ(timeline->CursorEvent(), 0);
  // A Down without Shift moves from 6 to 7 and picks that line alone.
  SendKey(listing, Qt::Key_Down);
  EXPECT_EQ(f.Selected(), listing->LineText(7));

  // Ctrl+A and Ctrl+C: the whole listing, as Save Text writes it but for the last line end.
  SendKey(listing, Qt::Key_A, Qt::ControlModifier);
  SendKey(listing, Qt::Key_C, Qt::ControlModifier);
  // The copied text lacks the final line end that toPlainText has.
  EXPECT_EQ(QApplication::clipboard()->text() + '\n', listing->toPlainText());
  // The same from the right button's menu.
  ClickLine(listing, 6);
  QApplication::clipboard()->clear();
  // The unique_ptr owns the menu. Action 0 copies the picked line and action 1 selects all.
  const std::unique_ptr<QMenu> menu(listing->CreateContextMenu());
  ASSERT_EQ(menu->actions().size(), 2);
  menu->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), listing->LineText(6));
  menu->actions()[1]->trigger();
  EXPECT_EQ(f.Selected(), JoinedLines(listing, 0, 9));

  // The listing is told again in the new language, the pick where it was.
  f.Form.SelectListingEvent(1);
  UseLanguage("en");
  f.Form.RetranslateUi();
  const QString header = listing->LineText(2), restored = listing->LineText(9);
  // Both lines are read in English and Italian is restored before any check, so the rest of the
  // suite runs in Italian.
  UseLanguage("");
  f.Form.RetranslateUi();
  EXPECT_TRUE(header.startsWith("Downloaded on ")) << header.toStdString();
  EXPECT_TRUE(restored.endsWith("| Restore ARM")) << restored.toStdString();
  EXPECT_EQ(f.Selected(), JoinedLines(listing, 7, 8));
  EXPECT_TRUE(listing->LineText(9).endsWith("| Ripristino ARM"));
}

// The biggest file a board writes (65 535 events, 8 lines each): whatever
// brings the end into view shows the last line whole and painted, no further.
TEST(VisEventiFrm, ABigListingScrollsToItsLastLine) {
  TDialogsInstalled dialogs;
  TScratchDir dir;
  std::vector<TEventRecord> events;
  // Alternating 0xFF and 0x00 flips all eight bits at every event, so each event lists eight
  // lines.
  for (std::uint32_t i = 0; i < MaxFileEvents; ++i)
    events.push_back(MakeEvent(768000000 + i, 0, i % 2 == 0 ? 0xFF : 0x00, 0x00));
  std::string error;
  ASSERT_TRUE(SaveEventFileImages(dir / "big.fgk", BuildEventFileImages("nord", {}, 41705.5, events, {}), error))
      << error;
  TVisEventiFrm form;
  form.resize(900, 700);
  form.show();
  ASSERT_TRUE(form.LoadEventListing(QString::fromStdString(dir / "big.fgk")));
  TListingView* listing = form.LogTextMB;
  // Six header lines plus eight per event.
  ASSERT_EQ(listing->LineCount(), 6u + 8u * MaxFileEvents);
  const std::size_t last = listing->LineCount() - 1;
  const long lastEvent = MaxFileEvents - 1;

  // CursorOnLast is false for the scroll bar and the wheel, which move the view but not the
  // cursor.
  const struct {
    const char* What;
    std::function<void()> Act;
    bool CursorOnLast;
  } cases[] = {
      {"End", [&] { SendKey(listing, Qt::Key_End); }, true},
      {"Ctrl+End from the middle",
       [&] {
         listing->SetCursorLine(last / 2);
         SendKey(listing, Qt::Key_End, Qt::ControlModifier);
       },
       true},
      {"the timeline stepped to its last event",
       [&] {
         // One Right from the second-to-last event lands on the last one, and the listing must
         // scroll to follow.
         form.TimelineTV->SetCursorEvent(lastEvent - 1);
         SendKey(form.TimelineTV, Qt::Key_Right);
       },
       true},
      {"Down past the end",
       [&] {
         listing->SetCursorLine(last - 1);
         // Two Downs from last - 1: the second tries to go past the end and must stay on the last
         // line.
         SendKey(listing, Qt::Key_Down);
         SendKey(listing, Qt::Key_Down);
       },
       true},
      {"Page Down past the end",
       [&] {
         listing->SetCursorLine(last - 3);
         // Page Down from three lines above the end overshoots and must stop on the last line.
         SendKey(listing, Qt::Key_PageDown);
       },
       true},
      {"a drag below the bottom",
       [&] {
         listing->SetCursorLine(last - 1);
         SendListingMouse(listing, QEvent::MouseButtonPress, listing->LineRect(last - 1).center().y(),
                          Qt::LeftButton);
         // The pointer moves below the viewport's bottom, and the pick must stop at the last line.
         SendListingMouse(listing, QEvent::MouseMove, listing->viewport()->height() + 10, Qt::LeftButton);
         SendListingMouse(listing, QEvent::MouseMove, listing->viewport()->height() + 10, Qt::LeftButton);
         SendListingMouse(listing, QEvent::MouseButtonRelease, listing->viewport()->height() + 10, Qt::NoButton);
       },
       true},
      {"the scroll bar to its end",
       [&] { listing->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }, false},
      {"the wheel past the end",
       [&] {
         // Starting one short of the bottom, a wheel delta of -360, three notches down,
         // overshoots; the view must stop at the end.
         listing->verticalScrollBar()->setValue(listing->verticalScrollBar()->maximum() - 1);
         const QPointF at(40, 40);
         QWheelEvent wheel(at, listing->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(listing->viewport(), &wheel);
       },
       false},
  };
  for (const auto& c : cases) {
    listing->SetCursorLine(0);
    form.TimelineTV->SetCursorEvent(0);
    ASSERT_EQ(listing->FirstVisibleLine(), 0u) << c.What;
    c.Act();
    // The first visible line plus the visible count must land one past the last line, which puts
    // the last line at the bottom.
    EXPECT_EQ(listing->FirstVisibleLine() + static_cast<std::size_t>(listing->VisibleLineCount()), last + 1)
        << c.What << ": the last line at the bottom";
    const QRect row = listing->LineRect(last);
    // The whole row lies inside the viewport, and its centre maps back to the last line.
    EXPECT_TRUE(listing->viewport()->rect().contains(row)) << c.What;
    EXPECT_EQ(listing->LineAtY(row.center().y()), last) << c.What;
    if (c.CursorOnLast) {
      EXPECT_EQ(listing->CursorLine(), last) << c.What;
      EXPECT_EQ(form.TimelineTV->CursorEvent(), lastEvent) << c.What << ": the timeline follows";
    }
    // Painted: the row holds the background and the glyphs.
    const QImage shot = listing->viewport()->grab().toImage();
    const QRect seen = row.intersected(shot.rect()).intersected(QRect(0, 0, 300, shot.height()));
    QSet<QRgb> colours;
    for (int y = seen.top(); y <= seen.bottom(); ++y)
      for (int x = seen.left(); x <= seen.right(); ++x) colours.insert(shot.pixel(x, y));
    EXPECT_GE(colours.size(), 2) << c.What << ": the last line is drawn";
  }
}

TEST(VisEventiFrm, ExportWritesTheFormatOfTheChosenExtension) {
  TDialogsInstalled dialogs;
  TTimelineFixture f;
  TEventHistory history;
  // The history loaded from the fixture file is the reference each export is built from.
  ASSERT_EQ(LoadEventHistory(f.File, history), TEventFileLoad::Loaded);
  const std::pair<const char*, TExportFormat> exports[] = {{"site.vcd", TExportFormat::Vcd},
                                                           {"site.json", TExportFormat::Json}};
  // The format follows the extension the save dialog returns, and the written file must equal
  // BuildEventExport's output byte for byte.
  for (const auto& [name, format] : exports) {
    dialogs.Scripted.AnswerSave(true, QString::fromStdString(f.Dir / name));
    f.Form.EsportaBtn->click();
    std::string expected, error;
    ASSERT_TRUE(BuildEventExport(history, format, expected, error)) << error;
    EXPECT_EQ(ReadBytes(f.Dir / name), expected) << name;
  }
  EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), 0);
  dialogs.Scripted.AnswerSave(true, QString::fromStdString(f.Dir / "site.txt"));
  f.Form.EsportaBtn->click();
  // Any extension other than .csv, .json or .vcd is refused with a message, and no file is
  // created.
  EXPECT_EQ(dialogs.Scripted.LastText(Kind::Error), "Scegliere un file .csv, .json o .vcd");
  EXPECT_FALSE(std::filesystem::exists(f.Dir / "site.txt"));
}

TEST(EventMail, EveryPartOfTheLinkIsPercentEncoded) {
  // Every reserved character is escaped, including the slashes in attachment paths. Body lines end
  // in %0D%0A (CR LF), and each file gets its own Attach parameter.
  const QUrl link = MailtoLink("assistenza@nevo.it", "CORVEX QR5 (AUTO)", {"a & b? c=d", "50% #1"},
                               {"/tmp/imp nord.fgk", "/tmp/b&c.fgk"});
  EXPECT_EQ(link.toEncoded().toStdString(),
            "mailto:assistenza@nevo.it?subject=CORVEX%20QR5%20%28AUTO%29"
            "&body=a%20%26%20b%3F%20c%3Dd%0D%0A50%25%20%231%0D%0A"
            "&Attach=%2Ftmp%2Fimp%20nord.fgk&Attach=%2Ftmp%2Fb%26c.fgk");
  EXPECT_EQ(link.scheme(), "mailto");
}

struct TRecordingLauncher {
  // A launcher that does not start always reports status -1, whatever status was given.
  TRecordingLauncher(QString program, bool starts = true, int status = 0)
      : Program(std::move(program)), Starts(starts), Status(starts ? status : -1) {}
  QString Program;  // "" : xdg-email is missing
  bool Starts;
  int Status;  // xdg-email's exit status
  QList<QUrl> OpenedAll;
  QString Started;
  QStringList Arguments;
  QUrl Opened;
  // The lambdas capture this, so the recorder must outlive the launcher it returns. FindProgram
  // finds only xdg-email, at Program, and Run and OpenLink record what they receive.
  TMailLauncher Launcher() {
    TMailLauncher launcher;
    launcher.FindProgram = [this](const QString& name) { return name == "xdg-email" ? Program : QString(); };
    launcher.Run = [this](const QString& program, const QStringList& arguments) {
      Started = program;
      Arguments = arguments;
      return Status;
    };
    launcher.OpenLink = [this](const QUrl& link) {
      Opened = link;
      OpenedAll << link;
      return Starts;
    };
    return launcher;
  }
};

TEST(EventMail, XdgEmailGetsSubjectBodyOneAttachPerFileThenTheAddress) {
  TRecordingLauncher recorder{"/usr/bin/xdg-email"};
  ASSERT_TRUE(SimpleSendEmail("CORVEX QR5 (AUTO)", {"riga 1", "a&b"}, "x@y.it", {"/tmp/a.fgk", "/tmp/b.fgk"},
                              recorder.Launcher()));
  EXPECT_EQ(recorder.Started, "/usr/bin/xdg-email");
  // LF only: the mail program makes its own line ends.
  const QStringList expected{"--subject", "CORVEX QR5 (AUTO)", "--body",   "riga 1\na&b\n", "--attach",
                             "/tmp/a.fgk", "--attach",         "/tmp/b.fgk", "x@y.it"};
  // The arguments are the subject, the body, one --attach pair per file, and the address last.
  EXPECT_EQ(recorder.Arguments, expected);
  // Once xdg-email is found, no link is opened.
  EXPECT_TRUE(recorder.Opened.isEmpty());

  // With xdg-email missing, nothing is run and the link from MailtoLink is opened instead.
  TRecordingLauncher without{""};
  ASSERT_TRUE(SimpleSendEmail("s", {"b"}, "x@y.it", {"/tmp/a.fgk"}, without.Launcher()));
  EXPECT_TRUE(without.Started.isEmpty());
  EXPECT_EQ(without.Opened, MailtoLink("x@y.it", "s", {"b"}, {"/tmp/a.fgk"}));
}

TEST(EventMail, AMailProgramThatCannotStartIsReportedAndCancellingSendsNothing) {
  TDialogsInstalled dialogs;
  TRecordingLauncher recorder{"/usr/bin/xdg-email", false};
  const TMailLauncher launcher = recorder.Launcher();
  // SetMailLauncher installs a process-wide launcher, which is removed at the end so later tests
  // are not affected.
  SetMailLauncher(&launcher);
  const auto typeBody = [](QStringList& lines) {
    lines = QStringList{"ciao"};
    return true;
  };

  SendEventMail(nullptr, "x@y.it", typeBody);  // file dialog cancelled
  dialogs.Scripted.AnswerOpen(true, {"/tmp/a.fgk"});
  SendEventMail(nullptr, "x@y.it", [](QStringList&) { return false; });  // body cancelled
  // Neither cancellation runs a program or shows an error.
  EXPECT_TRUE(recorder.Started.isEmpty());
  EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), 0);

  dialogs.Scripted.AnswerOpen(true, {"/tmp/a.fgk"});
  SendEventMail(nullptr, "x@y.it", typeBody);
  // Argument 3 is the body, after --subject, its value and --body.
  EXPECT_EQ(recorder.Arguments.value(3), "ciao\n");
  // A program that cannot start gives status -1 and the error box. The file dialog's title is
  // checked as well.
  EXPECT_EQ(dialogs.Scripted.LastText(Kind::Error), "e-mail NON inviata a causa di un errore");
  EXPECT_EQ(dialogs.Scripted.LastText(Kind::OpenFiles), "Files da inviare in NEVO");
  SetMailLauncher(nullptr);
}

// xdg-email that runs but fails (no mail program configured: status 3) is
// said, with why, and the folder of the files opens.
TEST(EventMail, AFailingXdgEmailIsReportedAndTheFolderOpens) {
  // Status 0 is success. Statuses 3 and 4, and -1 for a program that never started, are reported
  // with a detail and open the attachment's folder, /tmp/nord.
  const struct {
    int status;
    bool reported;
  } cases[] = {{0, false}, {3, true}, {4, true}, {-1, true}};
  for (const auto& c : cases) {
    TDialogsInstalled dialogs;
    TRecordingLauncher recorder{"/usr/bin/xdg-email", true, c.status};
    const TMailLauncher launcher = recorder.Launcher();
    SetMailLauncher(&launcher);
    dialogs.Scripted.AnswerOpen(true, {"/tmp/nord/a.fgk"});
    SendEventMail(nullptr, "x@y.it", [](QStringList& lines) {
      lines = QStringList{"ciao"};
      return true;
    });
    // The launcher is removed before any check, so it never stays installed for later cases.
    SetMailLauncher(nullptr);
    EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), c.reported ? 1 : 0) << c.status;
    if (!c.reported) continue;
    EXPECT_FALSE(dialogs.Scripted.LastDetail(Kind::Error).isEmpty()) << c.status;
    // Only the folder is opened, never a mail link.
    EXPECT_EQ(recorder.OpenedAll, QList<QUrl>{QUrl::fromLocalFile("/tmp/nord")}) << c.status;
  }
}

// The real xdg-email on a machine with no mail program: it fails (here the
// only "browser" it may use, false, refuses), and the user is told so. Only
// opening the folder is recorded, so no desktop program starts.
TEST(EventMail, TheRealXdgEmailWithoutAMailProgramIsReported) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) GTEST_SKIP() << "no xdg-email";
  const testsupport::TScratchDir home("qr5-mail-home");
  // The environment is saved for restoring afterwards. HOME then points at a scratch directory and
  // BROWSER at false, with no desktop or display set.
  const QByteArray savedHome = qgetenv("HOME"), savedBrowser = qgetenv("BROWSER");
  const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP"), savedDisplay = qgetenv("DISPLAY");
  qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
  qputenv("BROWSER", "false");
  qunsetenv("XDG_CURRENT_DESKTOP");
  qunsetenv("DISPLAY");

  TDialogsInstalled dialogs;
  // The real launcher with only OpenLink replaced, so xdg-email really runs but opening the folder
  // is only recorded.
  TMailLauncher launcher = MailLauncher();
  QList<QUrl> opened;
  launcher.OpenLink = [&opened](const QUrl& link) {
    opened << link;
    return true;
  };
  SetMailLauncher(&launcher);
  const std::string attachment = home / "a.fgk";
  // A real attachment file inside the scratch home.
  std::ofstream(attachment) << "x";
  dialogs.Scripted.AnswerOpen(true, {QString::fromStdString(attachment)});
  SendEventMail(nullptr, "x@y.it", [](QStringList& lines) {
    lines = QStringList{"ciao"};
    return true;
  });
  SetMailLauncher(nullptr);
  qputenv("HOME", savedHome);
  // BROWSER is unset again if it was unset before. The desktop and display are put back only if
  // they had values.
  savedBrowser.isNull() ? qunsetenv("BROWSER") : qputenv("BROWSER", savedBrowser);
  if (!savedDesktop.isNull()) qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
  if (!savedDisplay.isNull()) qputenv("DISPLAY", savedDisplay);

  EXPECT_EQ(dialogs.Scripted.Count(Kind::Error), 1);
  EXPECT_FALSE(dialogs.Scripted.LastDetail(Kind::Error).isEmpty()) << "says why";
  // Exactly one URL is opened: the attachment's folder.
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(home.Path().string().c_str())}) << "the files' folder opens";
}

TEST(EventMail, TheRecipientIsTheSettingOrTheDefault) {
  // An empty setting falls back to DefaultMailRecipient, and a set one is trimmed of surrounding
  // spaces.
  EXPECT_EQ(MailRecipient(""), DefaultMailRecipient);
  EXPECT_EQ(MailRecipient(" tecnico@example.org "), "tecnico@example.org");
}

}  // namespace
