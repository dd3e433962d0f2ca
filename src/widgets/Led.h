#pragma once
// A two-colour lamp with its caption beside it, as on the board's front panel.

#include <QColor>
#include <QString>
#include <QWidget>

class TALed : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
  static QColor Red() { return QColor(255, 0, 0); }
  static QColor Lime() { return QColor(0, 255, 0); }
  static QColor Silver() { return QColor(192, 192, 192); }

  TALed(const QColor& litColor, const QColor& unlitColor, QWidget* parent = nullptr);

  bool Lit() const { return LitState; }
  void SetLit(bool lit);
  // A stale lamp shows grey, whatever its state: what it last showed may no
  // longer be true (the link is not polling).
  bool Stale() const { return StaleState; }
  void SetStale(bool stale);
  static QColor StaleGrey() { return QColor(128, 128, 128); }
  QColor CurrentColor() const { return StaleState ? StaleGrey() : (LitState ? LitColor : UnlitColor); }
  QString Caption() const { return CaptionText; }
  void SetCaption(const QString& caption);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString CaptionText;
  QColor LitColor;
  QColor UnlitColor;
  bool LitState = false;
  bool StaleState = false;
};
