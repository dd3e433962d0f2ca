/*
 * Shows the HF and LF levels of the controller's record on two inverted sliders and writes a moved
 * slider's level back into that record. A slider position is LevelTop minus the level, so level
 * 255 is position 0 and level 0 is position 255. The Updating flag keeps the slider changes made
 * by LoadLevels from being written back. The window acts on a controller only between ShowLevels
 * and its close or ConnectionEnded.
 */
#include "console/LivelliWin.h"

#include "common/Translate.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "link/Qr5Requests.h"
#include "widgets/TranslatedTexts.h"

namespace {

constexpr int LevelTop = 255;

}  // namespace

TLivelliFrm::TLivelliFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LivelliFrm"));
  Texts.Text(this, "windowTitle", "Livelli");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto bar = [this](const char* name, const char* hint) {
    auto* slider = Named(new QSlider(Qt::Vertical, this), name);
    slider->setRange(0, LevelTop);
    // Position 0 at the top: a higher level (a lower position) puts the thumb higher.
    slider->setInvertedAppearance(true);
    // Keys and wheel follow the inverted look, so pressing up raises the level.
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(20);
    slider->setPageStep(10);
    slider->setSingleStep(2);
    slider->setMinimumHeight(200);
    Texts.Text(slider, "toolTip", hint);
    // Every value change, including those made by setValue, reaches TrkLineChange; the Updating
    // flag decides which are written.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { TrkLineChange(slider); });
    return slider;
  };
  auto value = [this](const char* name) {
    auto* label = Named(new QLabel(QStringLiteral("00"), this), name);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    return label;
  };
  TrkLine1A = bar("TrkLine1A", N_("Livello di sensibilità della linea A"));
  TrkLine1B = bar("TrkLine1B", N_("Livello di sensibilità della linea B"));
  Line1ALivST = value("Line1ALivST");
  Line1BLivST = value("Line1BLivST");
  auto* layout = new QGridLayout(this);
  layout->addWidget(Texts.Text(new QLabel(this), "text", "LINE A"), 0, 0, Qt::AlignHCenter);
  layout->addWidget(Texts.Text(new QLabel(this), "text", "LINE B"), 0, 1, Qt::AlignHCenter);
  layout->addWidget(TrkLine1A, 1, 0, Qt::AlignHCenter);
  layout->addWidget(TrkLine1B, 1, 1, Qt::AlignHCenter);
  layout->addWidget(Line1ALivST, 2, 0);
  layout->addWidget(Line1BLivST, 2, 1);
}

void TLivelliFrm::ShowLevels(TQr5Requests* controller, QWidget* over) {
  Controller = controller;
  LoadLevels();
  if (over) KeepOver(over);
  show();
  raise();
  activateWindow();
}

void TLivelliFrm::KeepOver(QWidget* over) {
  if (!over || parentWidget() == over) return;
  const bool shown = isVisible();
  const QPoint at = pos();
  // A tool window stays above its parent and, with a modal parent, takes input.
  setParent(over, windowFlags());
  if (!shown) return;
  move(at);
  show();
}

void TLivelliFrm::LoadLevels() {
  // Updating stays set while the sliders are set, so their valueChanged writes nothing back.
  // Without a controller the sliders keep what they show.
  Updating = true;
  if (Controller) {
    const TDeviceConfig config = Controller->GetConfig();
    TrkLine1A->setValue(LevelTop - config.LevelHf());
    Line1ALivST->setText(QString::number(config.LevelHf()));
    TrkLine1B->setValue(LevelTop - config.LevelLf());
    Line1BLivST->setText(QString::number(config.LevelLf()));
  }
  Updating = false;
}

void TLivelliFrm::TrkLineChange(QSlider* moved) {
  if (!Controller || Updating) return;
  Updating = true;
  const bool hfMoved = moved == TrkLine1A;
  // Example: slider position 55 gives level 200; positions 0 to 255 keep the level within a byte.
  const auto level = static_cast<std::uint8_t>(LevelTop - moved->value());
  // The other level may have been changed on the main form since this window
  // showed it: the record keeps that one.
  Controller->UpdateConfig([hfMoved, level](TDeviceConfig& config) {
    if (hfMoved)
      config.SetLevelHf(level);
    else
      config.SetLevelLf(level);
  });
  (hfMoved ? Line1ALivST : Line1BLivST)->setText(QString::number(level));
  Updating = false;
  if (LevelsChanged) LevelsChanged();
}

void TLivelliFrm::ConnectionEnded() {
  // The controller is dropped before the close, so nothing run by the close reaches the ended
  // connection.
  Controller = nullptr;
  close();
}

// A closed window forgets the controller: slider changes write nothing until ShowLevels gives one
// again.
void TLivelliFrm::FormClose() { Controller = nullptr; }

void TLivelliFrm::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}
