/*
 * Debug dialog that sends requests through the TQr5Requests controller set by Prepare and writes
 * every result into the read-only memo. The address field is parsed continuously into
 * CurrentAddress, which the dump and RAM test reuse. The terminal line keeps a history of sent
 * lines, browsed with Up and Down through an event filter. Every request first checks Controller,
 * so after ForgetController each action either shows the communication error or does nothing.
 */
#include "scope/DebugWin.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "link/Qr5Requests.h"
#include "scope/DebugFormat.h"
#include "scope/ScopeWin.h"
#include "widgets/Dialogs.h"

TDebugFrm* DebugFrm = nullptr;

namespace {

// Looks up the translation of text and converts it from UTF-8.
QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// Board text is converted from ANSI to UTF-8 before it becomes a QString.
QString FromAnsi(const std::string& text) { return QString::fromUtf8(AnsiToUtf8(text).c_str()); }

}  // namespace

TDebugFrm::TDebugFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DebugFrm"));
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A fixed-pitch font keeps the dump's hex columns aligned.
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  fixed.setPixelSize(13);
  Memo->setFont(fixed);

  TermInpLb = new QLineEdit(this);
  TermInpLb->setObjectName(QStringLiteral("TermInpLb"));
  TermInpLb->setFont(fixed);

  AddLb = new QLabel(this);
  AddEb = new QLineEdit(QStringLiteral("0"), this);
  AddEb->setObjectName(QStringLiteral("AddEb"));
  LenLb = new QLabel(this);
  LenSe = new QSpinBox(this);
  LenSe->setObjectName(QStringLiteral("LenSe"));
  // The upper bound equals the size of the dump buffer in DumpBtnClick, so a dump can never
  // overrun it.
  LenSe->setRange(0, MaxDumpLength);
  LenSe->setValue(64);
  DumpBtn = new QPushButton(this);
  DumpBtn->setObjectName(QStringLiteral("DumpBtn"));
  TestBtn = new QPushButton(this);
  TestBtn->setObjectName(QStringLiteral("TestBtn"));
  ClearBtn = new QPushButton(this);
  ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  // Enter belongs to the terminal line, never to a default button.
  for (QPushButton* button : {DumpBtn, TestBtn, ClearBtn, CloseBtn}) button->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddLb);
  buttons->addWidget(AddEb);
  buttons->addWidget(LenLb);
  buttons->addWidget(LenSe);
  buttons->addWidget(DumpBtn);
  buttons->addWidget(TestBtn);
  buttons->addWidget(ClearBtn);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo, 1);
  layout->addWidget(TermInpLb);
  layout->addLayout(buttons);
  RetranslateUi();
  resize(640, 480);

  // Every edit re-parses the address; text that does not parse keeps the last valid address.
  connect(AddEb, &QLineEdit::textChanged, this, &TDebugFrm::AddEbChange);
  connect(DumpBtn, &QPushButton::clicked, this, &TDebugFrm::DumpBtnClick);
  connect(TestBtn, &QPushButton::clicked, this, &TDebugFrm::TestBtnClick);
  connect(ClearBtn, &QPushButton::clicked, this, &TDebugFrm::ClearBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TDebugFrm::close);
  connect(TermInpLb, &QLineEdit::returnPressed, this, &TDebugFrm::TermInpLbEnter);
  // The filter lets Up and Down browse the history instead of reaching the line edit.
  TermInpLb->installEventFilter(this);
}

void TDebugFrm::RetranslateUi() {
  setWindowTitle(Tr("Debug"));
  AddLb->setText(Tr("ADD:"));
  LenLb->setText(Tr("LEN:"));
  DumpBtn->setText(Tr("&Dump"));
  TestBtn->setText(Tr("Test"));
  ClearBtn->setText(Tr("Clear"));
  CloseBtn->setText(Tr("&Chiudi"));
}

void TDebugFrm::changeEvent(QEvent* event) {
  // Re-applies every translated caption when the application language changes.
  if (event->type() == QEvent::LanguageChange) RetranslateUi();
  QDialog::changeEvent(event);
}

void TDebugFrm::ShowFor(TQr5Requests* controller) {
  Prepare(controller);
  exec();
}

void TDebugFrm::AppendLine(const QString& line) { Memo->appendPlainText(line); }

void TDebugFrm::AddEbChange() { CurrentAddress = AddressOrPrevious(AddEb->text().toStdString(), CurrentAddress); }

void TDebugFrm::DumpBtnClick() {
  const int count = LenSe->value();
  // Re-reads the address field so the request uses what it shows now.
  AddEbChange();
  std::uint8_t buffer[MaxDumpLength] = {};
  // count is at most 128, so the uint8 cast keeps its value. A count of 0 appends no lines.
  if (!Controller || !Controller->DumpMemory(CurrentAddress, static_cast<std::uint8_t>(count), buffer)) {
    ShowError(Tr(ScopeCommunicationError));
    return;
  }
  for (const std::string& line : DumpLines(CurrentAddress, buffer, static_cast<std::size_t>(count)))
    AppendLine(QString::fromLatin1(line.c_str()));
}

void TDebugFrm::TestBtnClick() {
  // The length spin box counts KiB: 64 gives 65536 bytes.
  const std::int32_t size = RamTestSize(LenSe->value());
  AddEbChange();
  std::int32_t result = 0;
  if (!Controller || !Controller->TestMemory(CurrentAddress, size, result)) {
    ShowError(Tr(ScopeCommunicationError));
    return;
  }
  AppendLine(QString::fromLatin1(RamTestLine(CurrentAddress, size, result).c_str()));
}

void TDebugFrm::ClearBtnClick() { Memo->clear(); }

void TDebugFrm::TermInpLbEnter() {
  const QString line = TermInpLb->text();
  // Empty lines are not stored, and neither is a repeat of the newest entry, so pressing Enter
  // again adds nothing to the history.
  if (!line.isEmpty() && (Sent.isEmpty() || Sent.last() != line)) Sent.append(line);
  // Moving to the end of the history means the next Up shows the newest line.
  HistoryAt = Sent.size();
  Draft.clear();
  TermInpLb->selectAll();
  if (!Controller) return;
  // The zero-filled buffer receives the board's reply.
  char reply[201] = {};
  // A line without a valid reply is ignored, as the board may simply not answer it.
  if (!Controller->SendTerminalLine(Utf8ToAnsi(line.toStdString()), reply)) return;
  for (const std::string& answer : TerminalReplyLines(reply)) AppendLine(FromAnsi(answer));
}

// HistoryAt runs from 0 to Sent.size(), where the end stands for the draft being typed. With Sent
// = {a, b} and HistoryAt 2, Up shows b and then a, and a further Up is clamped and changes
// nothing. Leaving the end saves the typed text in Draft, and coming back restores it.
void TDebugFrm::HistoryStep(int step) {
  const qsizetype next = std::clamp<qsizetype>(HistoryAt + step, 0, Sent.size());
  if (next == HistoryAt) return;
  if (HistoryAt == Sent.size()) Draft = TermInpLb->text();
  HistoryAt = next;
  TermInpLb->setText(HistoryAt == Sent.size() ? Draft : Sent[HistoryAt]);
}

bool TDebugFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TermInpLb && event->type() == QEvent::KeyPress) {
    // Up and Down are consumed so the line edit never handles them; all other keys and watched
    // objects pass to QDialog.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      HistoryStep(key == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
