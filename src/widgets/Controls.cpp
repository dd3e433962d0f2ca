/*
 * Three small controls built from Qt widgets. TLevelSlider stacks a bold name, a vertical QSlider
 * and a value label. Each slider change updates the label and emits ValueChange while the thumb is
 * held, or Change otherwise; releasing the thumb emits Change with the final value. TRadioGroup
 * puts `count` radio buttons in an exclusive QButtonGroup whose ids are their indices, so the
 * checked id is the item index. TPictureBox adds a signal for left double clicks.
 */
#include "widgets/Controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

TLevelSlider::TLevelSlider(int minimum, int maximum, QWidget* parent) : QWidget(parent) {
  NameLb = new QLabel(this);
  NameLb->setAlignment(Qt::AlignHCenter);
  QFont bold = NameLb->font();
  bold.setBold(true);
  NameLb->setFont(bold);

  Bar = new QSlider(Qt::Vertical, this);
  Bar->setRange(minimum, maximum);
  Bar->setTickPosition(QSlider::TicksBothSides);
  Bar->setTickInterval(20);
  Bar->setPageStep(10);
  Bar->setSingleStep(2);

  ValueLb = new QLabel(QString::number(minimum), this);
  ValueLb->setAlignment(Qt::AlignHCenter);
  ValueLb->setFrameShape(QFrame::StyledPanel);
  ValueLb->setFrameShadow(QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(NameLb);
  layout->addWidget(Bar, 1, Qt::AlignHCenter);
  layout->addWidget(ValueLb);

  connect(Bar, &QSlider::valueChanged, this, &TLevelSlider::BarValueChanged);
  // A drag emits only ValueChange while it moves, so the release sends the single Change for the
  // whole drag.
  connect(Bar, &QSlider::sliderReleased, this, [this] { emit Change(Bar->value()); });
}

int TLevelSlider::Position() const { return Bar->value(); }

void TLevelSlider::SetPosition(int position) { Bar->setValue(position); }

QString TLevelSlider::SliderName() const { return NameLb->text(); }

void TLevelSlider::SetSliderName(const QString& name) { NameLb->setText(name); }

QString TLevelSlider::ValueText() const { return ValueLb->text(); }

void TLevelSlider::BarValueChanged(int position) {
  ValueLb->setText(QString::number(position));
  // Changes from keys, page clicks or SetPosition arrive with the thumb up, so they emit Change at
  // once.
  if (Bar->isSliderDown())
    emit ValueChange(position);
  else
    emit Change(position);
}

TRadioGroup::TRadioGroup(int count, QWidget* parent) : QGroupBox(parent) {
  Items = new QButtonGroup(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(0);
  for (int i = 0; i < count; ++i) {
    auto* item = new QRadioButton(this);
    Items->addButton(item, i);
    layout->addWidget(item);
  }
  // The group reports clicks only; checking an item through SetItemIndex emits no Click.
  connect(Items, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

QRadioButton* TRadioGroup::Item(int index) const { return qobject_cast<QRadioButton*>(Items->button(index)); }

// -1 when no item is checked.
int TRadioGroup::ItemIndex() const { return Items->checkedId(); }

int TRadioGroup::Count() const { return static_cast<int>(Items->buttons().size()); }

void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < Count()) {
    Items->button(index)->setChecked(true);
    return;
  }
  // An exclusive group refuses to uncheck its last checked item.
  Items->setExclusive(false);
  // With exclusivity off, each item can be unchecked; turning it back on afterwards keeps later
  // clicks exclusive.
  for (QAbstractButton* item : Items->buttons()) item->setChecked(false);
  Items->setExclusive(true);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
  // The event still goes on to QLabel's own handling.
  QLabel::mouseDoubleClickEvent(event);
}
