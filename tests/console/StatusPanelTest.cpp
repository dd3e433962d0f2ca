// The status panel: lamps, clock and event count from one snapshot.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>

#include "ConsoleTestSupport.h"
#include "console/StatusPanel.h"
#include "widgets/Led.h"
#include "widgets/TranslatedTexts.h"

namespace {

class StatusPanelTest : public ::testing::Test {
protected:
  // Owner and Texts are declared before Panel, so both already exist when Panel is built from
  // them.
  StatusPanelTest() : Panel(Texts, &Owner) {}
  // Gathers the object names of every lit lamp under Owner, searching recursively, and sorts them
  // so a case can list its lamps in any order.
  QStringList LitLamps() const {
    QStringList lit;
    for (TALed* led : Owner.findChildren<TALed*>())
      if (led->Lit()) lit << led->objectName();
    lit.sort();
    return lit;
  }
  QWidget Owner;
  TTranslatedTexts Texts;
  TStatusPanel Panel;
};

TEST_F(StatusPanelTest, LampsStartUnlitInTheirColoursAndGroups) {
  const QColor red(255, 0, 0), lime(0, 255, 0), silver(192, 192, 192);
  struct TLamp {
    TALed* Led;
    const char* Caption;
    QGroupBox* Group;
    QColor Lit, Unlit;
  };
  // A null group skips the parent check, which the link lamp gets because it sits in neither
  // group.
  const TLamp lamps[] = {{Panel.LinkLed, "PC Link", nullptr, red, lime},
                         {Panel.ManomLed, "MANOMISSIONE", Panel.UsciteGr, red, silver},
                         {Panel.AllarmeLed, "ALLARME", Panel.UsciteGr, red, silver},
                         {Panel.Oc1Led, "PREALLARME", Panel.UsciteGr, red, silver},
                         {Panel.Oc2Led, "LOW BAT", Panel.UsciteGr, red, silver},
                         {Panel.Oc3Led, "MEMORIA", Panel.UsciteGr, lime, silver},
                         {Panel.AtmLed, "ATM", Panel.IngressiGr, lime, silver},
                         {Panel.InpResetLed, "RESET", Panel.IngressiGr, red, silver},
                         {Panel.TamperLed, "TAMPER", Panel.IngressiGr, red, silver},
                         {Panel.ArmLed, "ARM", Panel.IngressiGr, lime, silver},
                         {Panel.ManomCavoLed, "TAMPER CAVO", Panel.IngressiGr, red, silver}};
  for (const TLamp& lamp : lamps) {
    const std::string name = lamp.Led->objectName().toStdString();
    EXPECT_EQ(lamp.Led->Caption(), QString::fromLatin1(lamp.Caption)) << name;
    EXPECT_FALSE(lamp.Led->Lit()) << name;
    EXPECT_EQ(lamp.Led->CurrentColor(), lamp.Unlit) << name;
    if (lamp.Group) {
      EXPECT_EQ(lamp.Led->parentWidget(), lamp.Group) << name;
    }
    // Each lamp is lit after its unlit checks so the same entry also checks its lit colour; lamps
    // stay lit since nothing later in this test reads them.
    lamp.Led->SetLit(true);
    EXPECT_EQ(lamp.Led->CurrentColor(), lamp.Lit) << name;
  }
  EXPECT_EQ(Panel.IngressiGr->title(), QStringLiteral(" Ingressi "));
  EXPECT_EQ(Panel.UsciteGr->title(), QStringLiteral(" Uscite "));
}

TEST_F(StatusPanelTest, OneSnapshotSetsLampsClockAndEventCount) {
  struct TCase {
    std::uint8_t Inputs, Outputs, Flags35;
    QStringList Lit;
  };
  // Inputs, outputs and flags go into bytes 3, 5 and 35. With outputs 0x00 only LOW BAT lights,
  // while 0x10 lights nothing.
  const TCase cases[] = {
      {0x00, 0x10, 0x00, {}},
      {0x00, 0x00, 0x00, {"Oc2Led"}},  // battery bit clear: LOW BAT
      {0x0F, 0x3B, 0x00, {"AllarmeLed", "ArmLed", "AtmLed", "InpResetLed", "ManomLed", "Oc1Led", "Oc3Led", "TamperLed"}},
      {0x04, 0x11, 0x08, {"AllarmeLed", "AtmLed", "ManomCavoLed"}},
  };
  for (const TCase& c : cases) {
    TControllerSnapshot snapshot;
    snapshot.Status.Bytes[3] = c.Inputs;
    snapshot.Status.Bytes[5] = c.Outputs;
    snapshot.Status.Bytes[35] = c.Flags35;
    // Bytes 1 and 2 form the event count low byte first, 0x1234, which is 4660 and is shown for
    // every case.
    snapshot.Status.Bytes[1] = 0x34;
    snapshot.Status.Bytes[2] = 0x12;
    // The clock shows day, month, year, hours and minutes, so the 59 seconds are dropped rather
    // than rounded up to 09:08.
    ASSERT_TRUE(EncodeDateTime({2014, 3, 5, 9, 7, 59, 0}, snapshot.Clock));
    Panel.ShowSnapshot(snapshot);
    QStringList expected = c.Lit;
    expected.sort();
    EXPECT_EQ(LitLamps(), expected) << int(c.Inputs) << "/" << int(c.Outputs);
    EXPECT_EQ(Panel.DataOraSt->text(), QStringLiteral("05-03-2014 09:07"));
    EXPECT_EQ(Panel.NumeroEventiLb->text(), QStringLiteral("4660"));
  }
  // A false first argument lights the link lamp; Clear must then unlight it along with the status
  // lamps and blank the clock.
  Panel.ShowLink(false, true);
  EXPECT_TRUE(Panel.LinkLed->Lit());
  Panel.Clear();
  EXPECT_EQ(LitLamps(), QStringList());
  EXPECT_TRUE(Panel.DataOraSt->text().isEmpty());
}

TEST_F(StatusPanelTest, LampsTurnGreyWhileTheLinkDoesNotPollAndComeBackWithTheirState) {
  TControllerSnapshot snapshot;
  snapshot.Status.Bytes[5] = 0x11;  // ALLARME, battery fine
  Panel.ShowSnapshot(snapshot);
  // The false second argument means the link is not polling, which turns the other lamps grey
  // while leaving their lit state alone.
  Panel.ShowLink(false, false);
  EXPECT_TRUE(Panel.LinkLed->Lit());
  EXPECT_FALSE(Panel.LinkLed->Stale()) << "the link lamp tells the outage itself";
  for (TALed* lamp : {Panel.AllarmeLed, Panel.AtmLed, Panel.Oc3Led})
    EXPECT_EQ(lamp->CurrentColor(), TALed::StaleGrey()) << lamp->objectName().toStdString();
  EXPECT_TRUE(Panel.AllarmeLed->Lit()) << "the last state is kept for when the link is back";
  // With polling back, each lamp shows its kept state again: red for the lit ALLARME, silver for
  // the unlit ATM.
  Panel.ShowLink(true, true);
  EXPECT_EQ(Panel.AllarmeLed->CurrentColor(), TALed::Red());
  EXPECT_EQ(Panel.AtmLed->CurrentColor(), TALed::Silver());
}

TEST(ClockText, IsDayMonthYearHoursMinutes) {
  // Covers the earliest date here, midnight at the start of 1990, checking that every field keeps
  // its leading zero.
  TDateTime t = 0;
  ASSERT_TRUE(EncodeDateTime({1990, 1, 1, 0, 0, 0, 0}, t));
  EXPECT_EQ(ClockToText(t), QStringLiteral("01-01-1990 00:00"));
}

}  // namespace
