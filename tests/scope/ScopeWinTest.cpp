// The oscilloscope form against a fake controller: what a collection draws,
// what a failure leaves, and saving and loading through the dialog seam.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineSeries>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "scope/ScopeWin.h"
#include "support/FakeRequests.h"
#include "widgets/ScriptedDialogs.h"

namespace {

// SampleCountFor(2.0), for the recording time set in SetUp.
constexpr int TwoSecondSamples = 249;
// The trigger sample index typed into TrigSb; the point at that index gets the mark.
constexpr int Mark = 100;

class ScopeForm : public ::testing::Test {
protected:
  void SetUp() override {
    SetDialogs(&Boxes);
    // Samples whose LF and HF tell their index.
    Board.OnReadAcquisition = [](std::uint16_t first, std::uint8_t count, std::uint8_t* out) {
      for (int k = 0; k < count; ++k) {
        std::uint8_t* sample = out + 16 * k;
        std::fill_n(sample, 16, 0);
        const int index = first + k;
        sample[2] = static_cast<std::uint8_t>(index);
        sample[3] = static_cast<std::uint8_t>(index >> 8);
        sample[4] = static_cast<std::uint8_t>(-index);
        sample[5] = static_cast<std::uint8_t>((-index) >> 8);
      }
    };
    // Started and complete: the first tick sees the start, the next one the end.
    Board.Status.Bytes[35] = 0xC0;
    // Prepare comes before the recording time and trigger are set, so the values set below are the
    // ones the form uses.
    Form.Prepare(&Board);
    Form.RecTimeEb->setValue(2.0);
    Form.TrigSb->setValue(Mark);
  }
  void TearDown() override { SetDialogs(nullptr); }

  // Start, then the ticks the form's timer would give.
  void Acquire() {
    // Calls TimerTimer directly instead of waiting for the timer. Five ticks are more than the
    // start-then-end sequence needs, and the loop stops once the form disarms the timer.
    Form.StartAcqBtnClick();
    for (int tick = 0; tick < 5 && Form.Timer->isActive(); ++tick) Form.TimerTimer();
  }

  // Files go in the fixture's temporary directory, which is removed with it.
  std::string TempFile(const char* name) { return (Dir.path() + "/" + name).toStdString(); }

  // Board and Boxes are declared ahead of Form, so Form is destroyed first.
  TFakeRequests Board;
  TScriptedDialogs Boxes;
  TScopeFrm Form;
  QTemporaryDir Dir;
};

TEST_F(ScopeForm, ACollectionDrawsBothTracesAndTheMark) {
  // Between this click and the collection, the timer runs and Start is disabled.
  Form.StartAcqBtnClick();
  EXPECT_TRUE(Form.Timer->isActive());
  EXPECT_FALSE(Form.StartAcqBtn->isEnabled());
  Acquire();

  ASSERT_EQ(Form.SerieLf->count(), TwoSecondSamples);
  ASSERT_EQ(Form.SerieHf->count(), TwoSecondSamples);
  // x is time in seconds at 0.008 s per sample, so sample 10 sits at 0.08 with LF 10 and HF -10.
  EXPECT_EQ(Form.SerieLf->at(10), QPointF(0.08, 10));
  EXPECT_EQ(Form.SerieHf->at(10), QPointF(0.08, -10));
  EXPECT_EQ(Form.SerieLf->color(), QColor(0, 128, 0));
  EXPECT_EQ(Form.SerieHf->color(), QColor(255, 0, 0));
  ASSERT_EQ(Form.MarkSerie->count(), 1);
  // The mark is one point, labelled M, placed on the LF trace at sample 100.
  EXPECT_EQ(Form.MarkSerie->at(0), Form.SerieLf->at(Mark));
  EXPECT_EQ(Form.MarkSerie->pointLabelsFormat(), QStringLiteral("M"));
  EXPECT_TRUE(Form.MarkSerie->isVisible());
  // The bar ends at the full sample count, and the board's hold is released.
  EXPECT_EQ(Form.ProgressBar->value(), TwoSecondSamples);
  EXPECT_TRUE(Form.IsIdle());
  EXPECT_TRUE(Form.StartAcqBtn->isEnabled());
  EXPECT_TRUE(Board.Released());
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 0);
}

TEST_F(ScopeForm, TheBarFollowsTheRecordingTimeAndStopEndsTheWaitCleanly) {
  EXPECT_FALSE(Form.SaveBtn->isEnabled()) << "nothing to save yet";
  EXPECT_FALSE(Form.StopAcqBtn->isEnabled());
  auto now = TScopeFrm::Clock::now();
  // Now is replaced with a clock the test moves by hand, so progress depends only on the times set
  // below.
  Form.Now = [&] { return now; };
  Board.Status.Bytes[35] = 0x00;  // waiting for the trigger
  Form.StartAcqBtnClick();
  EXPECT_TRUE(Form.StopAcqBtn->isEnabled());
  EXPECT_FALSE(Form.SaveBtn->isEnabled());
  EXPECT_FALSE(Form.LoadBtn->isEnabled());
  Form.TimerTimer();
  EXPECT_EQ(Form.ProgressBar->value(), 0) << "no time counts before the board starts";
  Board.Status.Bytes[35] = 0x40;  // recording
  const struct {
    double after;  // seconds since the start was seen
    int value;
  } steps[] = {{0, 0}, {0.5, TwoSecondSamples / 4}, {1.0, TwoSecondSamples / 2}, {3.0, TwoSecondSamples}};
  const auto seen = now;
  for (const auto& step : steps) {
    // Progress is the elapsed share of the 2.0 s recording: 0.5 s gives 249 / 4 = 62 in integer
    // division, 1.0 s gives 124, and 3.0 s is held at 249.
    now = seen + std::chrono::duration_cast<TScopeFrm::Clock::duration>(std::chrono::duration<double>(step.after));
    Form.TimerTimer();
    EXPECT_EQ(Form.ProgressBar->value(), step.value) << step.after;
  }
  ASSERT_TRUE(Form.Timer->isActive());

  const auto calls = Board.Calls().size();
  // Stop ends the wait: the form goes idle, the timer stops, the bar returns to 0, Start is
  // enabled again, and no busy cursor is left behind.
  Form.StopAcqBtn->click();
  EXPECT_TRUE(Form.IsIdle());
  EXPECT_FALSE(Form.Timer->isActive());
  EXPECT_EQ(Form.ProgressBar->value(), 0);
  EXPECT_TRUE(Form.StartAcqBtn->isEnabled());
  EXPECT_FALSE(Form.StopAcqBtn->isEnabled());
  EXPECT_FALSE(Form.SaveBtn->isEnabled()) << "still nothing recorded";
  Form.TimerTimer();  // a tick already on its way
  EXPECT_EQ(Board.Calls().size(), calls) << "nothing more is asked of the board";
  EXPECT_EQ(Form.SerieLf->count(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // With both bits set, the next acquisition completes, and only then can it be saved.
  Board.Status.Bytes[35] = 0xC0;
  Acquire();
  EXPECT_TRUE(Form.SaveBtn->isEnabled());
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 0);
}

TEST_F(ScopeForm, ABlockFailingTwiceLeavesThePartialTraceAndTheMessage) {
  // Block 0 succeeds, and block 1 fails on its read and on its repeat, so the 8 samples already
  // read are drawn along with the error.
  Board.QueueResults("ReadAcquisition", {true, false, false});
  Acquire();
  EXPECT_EQ(Form.SerieLf->count(), 8);
  EXPECT_EQ(Boxes.LastText(TScriptedDialogs::Kind::Error),
            QStringLiteral("Si e' verificato un errore di comunicazione."));
  EXPECT_TRUE(Form.IsIdle());
  EXPECT_TRUE(Board.Released());
}

TEST_F(ScopeForm, ARefusedStartSaysSoAndStaysIdle) {
  // A refused start raises one error box and leaves the form idle.
  Board.QueueResults("StartAcquisition", {false});
  Form.StartAcqBtnClick();
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_TRUE(Form.IsIdle());
  EXPECT_TRUE(Form.StartAcqBtn->isEnabled());
}

TEST_F(ScopeForm, AnEndedConnectionStopsTheWaitAndIsNeverAskedAgain) {
  Form.StartAcqBtnClick();
  ASSERT_TRUE(Form.Timer->isActive());
  // The controller is forgotten while waiting. The next tick makes the form idle without a
  // request, and a new start raises one error box instead of reaching the board.
  Form.ForgetController();
  const auto calls = Board.Calls().size();
  Form.TimerTimer();
  EXPECT_TRUE(Form.IsIdle());
  EXPECT_EQ(Board.Calls().size(), calls);
  Form.StartAcqBtnClick();
  EXPECT_EQ(Board.Calls().size(), calls);
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 1);
}

TEST_F(ScopeForm, SavedAndLoadedBackWithoutTheMark) {
  Acquire();
  const std::string fan = TempFile("run.fan");
  Boxes.AnswerSave(true, QString::fromStdString(fan));
  Form.SaveBtnClick();
  // The .fan file is exactly TFan::Size bytes, whatever the sample count.
  ASSERT_EQ(std::filesystem::file_size(fan), TFan::Size);

  // Emptying the record and redrawing clears the traces, so the counts below can only come from
  // the loaded file.
  Form.Acquisition().Record.SetCount(0);
  Form.Draw();
  Boxes.AnswerOpen(true, {QString::fromStdString(fan)});
  Form.LoadBtnClick();
  EXPECT_EQ(Form.SerieLf->count(), TwoSecondSamples);
  EXPECT_EQ(Form.SerieHf->at(TwoSecondSamples - 1).y(), -(TwoSecondSamples - 1));
  // The loaded trace shows no mark.
  EXPECT_EQ(Form.MarkSerie->count(), 0);
  EXPECT_EQ(Boxes.Count(TScriptedDialogs::Kind::Error), 0);
}

TEST_F(ScopeForm, ATextNameGetsTheTable) {
  Acquire();
  // The extension is matched without regard to case. Both names get the comma-separated table:
  // time with three decimals, then LF, then HF.
  for (const char* name : {"run.txt", "run.CSV"}) {
    const std::string file = TempFile(name);
    Boxes.AnswerSave(true, QString::fromStdString(file));
    Form.SaveBtnClick();
    std::ifstream in(file);
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, "Tempo (s),LF,HF") << name;
    EXPECT_EQ(first, "0.000,0,0") << name;
  }
}

TEST_F(ScopeForm, AFailedLoadKeepsThePreviousTrace) {
  Acquire();
  const std::string shortFile = TempFile("short.fan");
  {
    std::ofstream out(shortFile, std::ios::binary);
    // One byte short of TFan::Size, which the load rejects as a bad format.
    const std::string bytes(TFan::Size - 1, '\x1a');
    out << bytes;
  }
  Boxes.AnswerOpen(true, {QString::fromStdString(shortFile)});
  Form.LoadBtnClick();
  EXPECT_EQ(Boxes.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Formato del file errato"));
  // After the rejected load, the acquired record, both traces and the mark all stay.
  EXPECT_EQ(Form.Acquisition().Record.Count(), static_cast<std::uint32_t>(TwoSecondSamples));
  EXPECT_EQ(Form.SerieLf->count(), TwoSecondSamples);
  EXPECT_EQ(Form.MarkSerie->count(), 1);
}

TEST_F(ScopeForm, ASaveThatCannotBeWrittenSaysWhy) {
  Acquire();
  // The folder does not exist, so the file cannot be created.
  const std::string file = TempFile("missing/run.fan");
  Boxes.AnswerSave(true, QString::fromStdString(file));
  Form.SaveBtnClick();
  EXPECT_EQ(Boxes.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Impossibile salvare l'acquisizione."));
  // The error's detail carries the system's reason, and no file is left behind.
  EXPECT_TRUE(Boxes.LastDetail(TScriptedDialogs::Kind::Error).contains(QStringLiteral("il file o la cartella non esiste")))
      << Boxes.LastDetail(TScriptedDialogs::Kind::Error).toStdString();
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The save dialog: a name typed without extension takes the chosen filter's.
TEST(SaveDialogSuffix, FollowsTheChosenFilter) {
  const QString fan = QStringLiteral("fan");
  // A pattern with a fixed extension gives that extension, the first one when several are listed.
  // "*" or a pattern with a wildcard in its extension falls back to the given default.
  const std::pair<const char*, const char*> cases[] = {{"File Acquisizioni NEVO (*.fan)", "fan"},
                                                       {"File di Testo (*.txt)", "txt"},
                                                       {"Tutti i file (*)", "fan"},
                                                       {"Tabelle (*.csv *.txt)", "csv"},
                                                       {"Strani (*.f?n)", "fan"}};
  for (const auto& [filter, suffix] : cases)
    EXPECT_EQ(SuffixForFilter(QString::fromUtf8(filter), fan).toStdString(), suffix) << filter;
}

}  // namespace
