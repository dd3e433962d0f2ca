/*
 * A modal memo for editing a list of lines. EditLines joins the lines with newlines into the text
 * box and runs the dialog. On OK it splits the text back into lines.
 */
#include "widgets/GetStringListWin.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Translate.h"

// The global instance, null until something creates it.
TGetStringListFrm* GetStringListFrm = nullptr;

TGetStringListFrm::TGetStringListFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GetStringListFrm"));
  TestoMb = new QPlainTextEdit(this);
  TestoMb->setObjectName(QStringLiteral("TestoMb"));
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  // With neither button default or auto-default, no button takes Enter from the memo.
  OkBtn->setDefault(false);
  OkBtn->setAutoDefault(false);  // Enter belongs to the memo
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAutoDefault(false);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TestoMb, 1);
  layout->addLayout(buttons);
  resize(460, 300);
  // Button texts are set here and again each time RetranslateUi runs as a slot.
  RetranslateUi();
}

void TGetStringListFrm::RetranslateUi() {
  OkBtn->setText(QString::fromUtf8(_("OK")));
  CancelBtn->setText(QString::fromUtf8(_("Cancel")));
}

bool TGetStringListFrm::EditLines(QStringList& lines) {
  TestoMb->setPlainText(lines.join(QLatin1Char('\n')));
  TestoMb->setFocus();
  if (exec() != QDialog::Accepted) return false;
  const QString text = TestoMb->toPlainText();
  // An empty memo gives an empty list, not one empty line. A trailing newline adds a last empty
  // entry: "a\n" gives "a" and "".
  lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  return true;
}
