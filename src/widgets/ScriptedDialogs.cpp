/*
 * Records every dialog call in Shown, in order, and answers each kind from its own first-in,
 * first-out queue. A call made while its queue is empty returns false and leaves the caller's
 * value untouched. The parent widget is ignored.
 */
#include "widgets/ScriptedDialogs.h"

int TScriptedDialogs::Count(Kind kind) const {
  int count = 0;
  for (const TShown& shown : Shown)
    if (shown.What == kind) ++count;
  return count;
}

QString TScriptedDialogs::LastText(Kind kind) const {
  // Scans from the newest entry; returns an empty QString when no entry of that kind exists.
  for (auto it = Shown.rbegin(); it != Shown.rend(); ++it)
    if (it->What == kind) return it->Text;
  return {};
}

QString TScriptedDialogs::LastDetail(Kind kind) const {
  for (auto it = Shown.rbegin(); it != Shown.rend(); ++it)
    if (it->What == kind) return it->Detail;
  return {};
}

void TScriptedDialogs::Error(QWidget*, const QString& text, const QString& detail) {
  // An error's Caption stays empty; its reason goes to Detail.
  Shown.push_back({Kind::Error, text, QString(), detail});
}

void TScriptedDialogs::Information(QWidget*, const QString& text) { Shown.push_back({Kind::Information, text}); }

bool TScriptedDialogs::Question(QWidget*, const QString& text) {
  Shown.push_back({Kind::Question, text});
  if (Questions.empty()) return false;
  const bool yes = Questions.front();
  Questions.pop_front();
  return yes;
}

bool TScriptedDialogs::InputBox(QWidget*, const QString& caption, const QString& prompt, QString& value) {
  Shown.push_back({Kind::InputBox, prompt, caption});
  if (Inputs.empty()) return false;
  const auto [ok, typed] = Inputs.front();
  Inputs.pop_front();
  // On a cancel the caller's value is left as it was.
  if (ok) value = typed;
  return ok;
}

bool TScriptedDialogs::OpenFiles(QWidget*, const TFileDialogOptions& options, QStringList& files) {
  // For file dialogs, Text holds the caption and Caption holds the filter.
  Shown.push_back({Kind::OpenFiles, options.Caption, options.Filter});
  if (Opens.empty()) return false;
  const auto [ok, chosen] = Opens.front();
  Opens.pop_front();
  if (ok) files = chosen;
  return ok;
}

bool TScriptedDialogs::SaveFile(QWidget*, const TFileDialogOptions& options, QString& file) {
  Shown.push_back({Kind::SaveFile, options.Caption, options.Filter});
  if (Saves.empty()) return false;
  const auto [ok, chosen] = Saves.front();
  Saves.pop_front();
  if (ok) file = chosen;
  return ok;
}
