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
  setWindowTitle(Translated("Livelli"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto bar = [this](const char* name, const char* hint) {
    auto* slider = Named(new QSlider(Qt::Vertical, this), name);
    slider->setRange(0, LevelTop);
    // Position 0 at the top: a higher level (a lower position) puts the thumb higher.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(20);
    slider->setPageStep(10);
    slider->setSingleStep(2);
    slider->setMinimumHeight(200);
    slider->setToolTip(Translated(hint));
    connect(slider, &QSlider::valueChanged, this, &TLivelliFrm::TrkLineChange);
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
  layout->addWidget(new QLabel(Translated("LINE A"), this), 0, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel(Translated("LINE B"), this), 0, 1, Qt::AlignHCenter);
  layout->addWidget(TrkLine1A, 1, 0, Qt::AlignHCenter);
  layout->addWidget(TrkLine1B, 1, 1, Qt::AlignHCenter);
  layout->addWidget(Line1ALivST, 2, 0);
  layout->addWidget(Line1BLivST, 2, 1);
}

void TLivelliFrm::ShowLevels(TQr5Requests* controller) {
  Controller = controller;
  LoadLevels();
  show();
  raise();
}

void TLivelliFrm::LoadLevels() {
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

void TLivelliFrm::TrkLineChange() {
  if (!Controller || Updating) return;
  Updating = true;
  const int hf = LevelTop - TrkLine1A->value();
  const int lf = LevelTop - TrkLine1B->value();
  Controller->UpdateConfig([hf, lf](TDeviceConfig& config) {
    config.SetLevelHf(static_cast<std::uint8_t>(hf));
    config.SetLevelLf(static_cast<std::uint8_t>(lf));
  });
  Line1ALivST->setText(QString::number(hf));
  Line1BLivST->setText(QString::number(lf));
  Updating = false;
  if (ScheduleConfigSend) ScheduleConfigSend();
}

void TLivelliFrm::ConnectionEnded() {
  Controller = nullptr;
  close();
}

void TLivelliFrm::FormClose() { Controller = nullptr; }

void TLivelliFrm::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}
