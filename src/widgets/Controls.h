#pragma once
// Small composite controls of the console: a named vertical level slider,
// a radio group with an item index and a picture that reports double clicks.

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

class QButtonGroup;
class QRadioButton;
class QSlider;

// Vertical slider with its name above and its value ("##0") below.
class TLevelSlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString SliderName READ SliderName WRITE SetSliderName)
public:
  TLevelSlider(int minimum, int maximum, QWidget* parent = nullptr);
  int Position() const;
  void SetPosition(int position);
  QString SliderName() const;
  void SetSliderName(const QString& name);
  QString ValueText() const;
  QSlider* Slider() const { return Bar; }

signals:
  // While the thumb is being dragged.
  void ValueChange(int position);
  // A completed change: thumb released, keys, page clicks, or set by code.
  void Change(int position);

private:
  void BarValueChanged(int position);
  QLabel* NameLb = nullptr;
  QSlider* Bar = nullptr;
  QLabel* ValueLb = nullptr;
};

// A titled group of exclusive radio items addressed by index (-1 = none).
class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  TRadioGroup(int count, QWidget* parent = nullptr);
  QRadioButton* Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);  // out of range selects nothing
  int Count() const;

signals:
  void Click();

private:
  QButtonGroup* Items = nullptr;
};

// A stretched picture that reports double clicks.
class TPictureBox : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;

signals:
  void DoubleClicked();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
