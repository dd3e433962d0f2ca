/*
 * Builds the board-status widgets on the owner form and refreshes them from each poll. The
 * constructor makes the history box (clock and event count) and the lamp groups, then ShowSnapshot
 * sets every lamp and both labels from one controller snapshot. ShowLink sets the PC link lamp and
 * greys the other lamps while polling stops. Clear empties everything before a new board answers.
 */
#include "console/StatusPanel.h"

#include "common/Translate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "widgets/Led.h"
#include "widgets/TranslatedTexts.h"

// Returns "--" when the date cannot be decoded, so a broken clock never shows a made-up date.
QString ClockToText(TDateTime clock) {
  TDateParts parts;
  if (!DecodeDateTime(clock, parts)) return QStringLiteral("--");
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", parts.Day, parts.Month, parts.Year, parts.Hour,
                parts.Minute);
  return QString::fromLatin1(text);
}

// The panel is a QObject child of the owner, so it is deleted with the form; the widgets it makes
// are children of the owner too.
TStatusPanel::TStatusPanel(TTranslatedTexts& texts, QWidget* owner) : QObject(owner) {
  setObjectName(QStringLiteral("StatusPanel"));
  CreateHistoryBox(texts, owner);
  CreateLedGroups(texts, owner);
}

void TStatusPanel::CreateHistoryBox(TTranslatedTexts& texts, QWidget* owner) {
  HistoryBox = Named(new QWidget(owner), "HistoryBox");
  auto* layout = new QVBoxLayout(HistoryBox);
  layout->setContentsMargins(0, 0, 0, 0);
  // Each value label is sunken, centred, bold and two points larger than the default font, and at
  // least 28 pixels high.
  auto value = [&](const char* name) {
    auto* label = Named(new QLabel(HistoryBox), name);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(28);
    QFont big = label->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    label->setFont(big);
    return label;
  };
  // Captions go through Texts along with the property they fill, so the caption text is applied
  // and kept for RetranslateUi.
  layout->addWidget(texts.Text(new QLabel(HistoryBox), "text", "Data/Ora"));
  DataOraSt = value("DataOraSt");
  layout->addWidget(DataOraSt);
  layout->addSpacing(8);
  layout->addWidget(texts.Text(new QLabel(HistoryBox), "text", "N° Eventi nello storico"));
  NumeroEventiLb = value("NumeroEventiLb");
  layout->addWidget(NumeroEventiLb);
  layout->addStretch(1);
}

void TStatusPanel::CreateLedGroups(TTranslatedTexts& texts, QWidget* owner) {
  // The first colour is the lit one and the second the unlit one, as in the led lambda below: this
  // lamp is red when lit and lime when not, and ShowLink lights it only when the link is down.
  LinkLed = texts.Text(Named(new TALed(TALed::Red(), TALed::Lime(), owner), "LinkLed"), "Caption", "PC Link");
  auto group = [&](const char* name, const char* title) {
    auto* box = texts.Text(Named(new QGroupBox(owner), name), "title", title);
    // The layout is made with the box as its parent, so box->layout() in the led lambda finds this
    // layout and each lamp is added below the one before.
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(4);
    return box;
  };
  auto led = [&](QGroupBox* box, const char* name, const char* caption, const QColor& lit) {
    auto* lamp = texts.Text(Named(new TALed(lit, TALed::Silver(), box), name), "Caption", caption);
    box->layout()->addWidget(lamp);
    return lamp;
  };
  IngressiGr = group("IngressiGr", N_(" Ingressi "));
  AtmLed = led(IngressiGr, "AtmLed", N_("ATM"), TALed::Lime());
  InpResetLed = led(IngressiGr, "InpResetLed", N_("RESET"), TALed::Red());
  TamperLed = led(IngressiGr, "TamperLed", N_("TAMPER"), TALed::Red());
  ArmLed = led(IngressiGr, "ArmLed", N_("ARM"), TALed::Lime());
  ManomCavoLed = led(IngressiGr, "ManomCavoLed", N_("TAMPER CAVO"), TALed::Red());
  UsciteGr = group("UsciteGr", N_(" Uscite "));
  ManomLed = led(UsciteGr, "ManomLed", N_("MANOMISSIONE"), TALed::Red());
  AllarmeLed = led(UsciteGr, "AllarmeLed", N_("ALLARME"), TALed::Red());
  Oc1Led = led(UsciteGr, "Oc1Led", N_("PREALLARME"), TALed::Red());
  Oc2Led = led(UsciteGr, "Oc2Led", N_("LOW BAT"), TALed::Red());
  Oc3Led = led(UsciteGr, "Oc3Led", N_("MEMORIA"), TALed::Lime());
}

void TStatusPanel::ShowSnapshot(const TControllerSnapshot& snapshot) {
  const TDeviceStatus& status = snapshot.Status;
  ManomLed->SetLit(status.Manomissione());
  AllarmeLed->SetLit(status.Alarm());
  Oc1Led->SetLit(status.Prealarm());
  Oc2Led->SetLit(status.LowBattery());
  Oc3Led->SetLit(status.Memory());
  AtmLed->SetLit(status.Atm());
  InpResetLed->SetLit(status.InputReset());
  TamperLed->SetLit(status.Tamper());
  ArmLed->SetLit(status.Arm());
  ManomCavoLed->SetLit(status.CableTamper());
  const QString clock = ClockToText(snapshot.Clock);
  // Text is set only when it differs, which avoids repainting the labels on every poll when
  // nothing changed.
  if (DataOraSt->text() != clock) DataOraSt->setText(clock);
  const QString count = QString::number(status.EventCount());
  if (NumeroEventiLb->text() != count) NumeroEventiLb->setText(count);
}

void TStatusPanel::ShowLink(bool linkOk, bool polling) {
  // Lit means the link failed: linkOk false gives a red lamp, true gives a lime one.
  LinkLed->SetLit(!linkOk);
  for (TALed* lamp : {AtmLed, InpResetLed, TamperLed, ArmLed, ManomCavoLed, ManomLed, AllarmeLed, Oc1Led, Oc2Led, Oc3Led})
    lamp->SetStale(!polling);
}

void TStatusPanel::Clear() {
  // Unlike ShowLink, this list includes the link lamp: a new connection starts with every lamp
  // unlit and none greyed.
  for (TALed* lamp : {LinkLed, AtmLed, InpResetLed, TamperLed, ArmLed, ManomCavoLed, ManomLed, AllarmeLed, Oc1Led,
                      Oc2Led, Oc3Led})
  {
    lamp->SetLit(false);
    lamp->SetStale(false);
  }
  DataOraSt->clear();
  NumeroEventiLb->clear();
}
