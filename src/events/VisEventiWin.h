#pragma once
// "Visualizzazione eventi": an event file as a readable listing, which can be
// saved as text. Needs no board.

#include <QDialog>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "events/EventDecoder.h"
#include "events/EventExport.h"

class QCheckBox;
class QPushButton;
class QSplitter;
class QWidget;
class TEventTimeline;
class TEventTimelineView;
class TListingView;

class TVisEventiFrm : public QDialog {
  Q_OBJECT
public:
  explicit TVisEventiFrm(QWidget* parent = nullptr);

  // Loads, decodes and shows one event file modally.
  void ShowEventFile(const QString& fileName);
  // The listing of `fileName` into LogTextMB and its history into the
  // timeline; false when the file cannot be opened (no message) or is not an
  // event file ("File NON corretto!").
  bool LoadEventListing(const QString& fileName);

  // The lines of `event` selected in the listing (the timeline's click).
  void SelectListingEvent(long event);

  QSplitter* Splitter = nullptr;
  TListingView* LogTextMB = nullptr;
  QWidget* TimelinePanel = nullptr;
  TEventTimelineView* TimelineTV = nullptr;
  QPushButton* AdattaBtn = nullptr;
  QCheckBox* EioCb = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* CloseBtn = nullptr;
  QPushButton* SalvaTestBtn = nullptr;
  QPushButton* EsportaBtn = nullptr;

public slots:
  // Also tells the listing again: its header, restorations and dates follow the language.
  void RetranslateUi();
  void SalvaTestBtnClick();
  // "Esporta…": CSV, JSON or VCD by the extension the chosen filter gives.
  void EsportaBtnClick();

private:
  void LogTextMBCursorChanged();
  // The loaded history's listing into LogTextMB and Listing.
  void ShowListing(bool keepPlace);

  QString FileName;
  TEventHistory History;
  TEventListing Listing;
  std::shared_ptr<TEventTimeline> Timeline;
  bool Updating = false;
};

// The open dialog of the "Visualizza Eventi" entry points, then the view.
void ChooseAndShowEventFile(QWidget* parent);

// Created once at start-up (tests create it when they need it).
extern TVisEventiFrm* VisEventiFrm;
