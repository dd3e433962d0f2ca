#pragma once
// Test double for the dialog seam: answers from a script, records every text.

#include <QString>
#include <QStringList>
#include <deque>
#include <utility>

#include "widgets/Dialogs.h"

class TScriptedDialogs : public IDialogs {
public:
  enum class Kind { Error, Information, Question, InputBox, OpenFiles, SaveFile };
  struct TShown {
    Kind What;
    QString Text;  // message, or prompt for input boxes, or caption for file dialogs
    QString Caption = {};  // caption of input boxes; filter of file dialogs
    QString Detail = {};   // the reason under an error box's text
  };

  // Answers are taken in order; with none queued a question says No and the
  // other dialogs are cancelled.
  void AnswerQuestion(bool yes) { Questions.push_back(yes); }
  void AnswerInput(bool ok, const QString& value) { Inputs.emplace_back(ok, value); }
  void AnswerOpen(bool ok, const QStringList& files) { Opens.emplace_back(ok, files); }
  void AnswerSave(bool ok, const QString& file) { Saves.emplace_back(ok, file); }

  std::deque<TShown> Shown;
  int Count(Kind kind) const;
  QString LastText(Kind kind) const;
  QString LastDetail(Kind kind) const;

  using IDialogs::Error;
  void Error(QWidget*, const QString& text, const QString& detail) override;
  void Information(QWidget*, const QString& text) override;
  bool Question(QWidget*, const QString& text) override;
  bool InputBox(QWidget*, const QString& caption, const QString& prompt, QString& value) override;
  bool OpenFiles(QWidget*, const TFileDialogOptions& options, QStringList& files) override;
  bool SaveFile(QWidget*, const TFileDialogOptions& options, QString& file) override;

private:
  std::deque<bool> Questions;
  std::deque<std::pair<bool, QString>> Inputs;
  std::deque<std::pair<bool, QStringList>> Opens;
  std::deque<std::pair<bool, QString>> Saves;
};
