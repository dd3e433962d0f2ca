#pragma once
// What the board reports on every poll: the input and output lamps, its clock
// and the number of logged events; and the PC link lamp.

#include <QObject>
#include <QString>

#include "common/DateTime.h"
#include "link/Qr5Requests.h"

class QGroupBox;
class QLabel;
class QWidget;
class TALed;
class TTranslatedTexts;

// "dd-mm-yyyy hh:nn" of a platform date-time; "--" when it cannot be decoded.
QString ClockToText(TDateTime clock);

class TStatusPanel : public QObject {
  Q_OBJECT
public:
  TStatusPanel(TTranslatedTexts& texts, QWidget* owner);

  // The clock and event count, as laid out on the history tab.
  QWidget* HistoryBox = nullptr;
  QLabel* DataOraSt = nullptr;
  QLabel* NumeroEventiLb = nullptr;
  TALed* LinkLed = nullptr;
  QGroupBox* IngressiGr = nullptr;
  TALed* AtmLed = nullptr;
  TALed* InpResetLed = nullptr;
  TALed* TamperLed = nullptr;
  TALed* ArmLed = nullptr;
  TALed* ManomCavoLed = nullptr;
  QGroupBox* UsciteGr = nullptr;
  TALed* ManomLed = nullptr;
  TALed* AllarmeLed = nullptr;
  TALed* Oc1Led = nullptr;
  TALed* Oc2Led = nullptr;
  TALed* Oc3Led = nullptr;

  void ShowSnapshot(const TControllerSnapshot& snapshot);
  // The link lamp; the input and output lamps turn grey while the link does
  // not poll, and show their state again when it does.
  void ShowLink(bool linkOk, bool polling);
  // Nothing of a previous board may show before this one answers.
  void Clear();

private:
  void CreateHistoryBox(TTranslatedTexts& texts, QWidget* owner);
  void CreateLedGroups(TTranslatedTexts& texts, QWidget* owner);
};
