#pragma once
// The service account's console on the board: memory dump, RAM test and a
// line terminal to the board's command interpreter, all into one memo.

#include <QDialog>
#include <QStringList>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TQr5Requests;

class TDebugFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr int MaxDumpLength = 128;

  explicit TDebugFrm(QWidget* parent = nullptr);

  // Takes the controller and shows the form modally.
  void ShowFor(TQr5Requests* controller);
  // The same without showing the form.
  void Prepare(TQr5Requests* controller) { Controller = controller; }
  // The connection has ended: the controller is never touched again.
  void ForgetController() { Controller = nullptr; }
  std::int32_t Address() const { return CurrentAddress; }

  QPlainTextEdit* Memo = nullptr;
  QLineEdit* TermInpLb = nullptr;
  QLineEdit* AddEb = nullptr;
  QSpinBox* LenSe = nullptr;
  QPushButton* DumpBtn = nullptr;
  QPushButton* TestBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

public slots:
  void AddEbChange();
  void DumpBtnClick();
  void TestBtnClick();
  void ClearBtnClick();
  // The Enter key in the terminal line: sends it; the text stays, selected, so
  // that Enter repeats it and typing replaces it.
  void TermInpLbEnter();
  // Up and Down in the terminal line: the lines sent before, newest first.
  void HistoryStep(int step);
  const QStringList& History() const { return Sent; }
  void RetranslateUi();

protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void AppendLine(const QString& line);

  TQr5Requests* Controller = nullptr;
  std::int32_t CurrentAddress = 0;
  QStringList Sent;
  qsizetype HistoryAt = 0;  // Sent.size(): the line being typed
  QString Draft;
  QLabel* AddLb = nullptr;
  QLabel* LenLb = nullptr;
};

// Created once at start-up (tests create it when they need it).
extern TDebugFrm* DebugFrm;
