/*
 * Records each translatable text with its target and applies it at once; Retranslate applies every
 * record again, setting a named property or, for a tab record, the tab's text.
 */
#include "widgets/TranslatedTexts.h"

#include <QTabWidget>

#include "common/Translate.h"

QString Translated(const char* msgid) { return QString::fromUtf8(_(msgid)); }

void TTranslatedTexts::Remember(QObject* object, const char* property, const char* msgid) {
  Entries.push_back({object, property, msgid, -1});
  Apply(Entries.back());
}

void TTranslatedTexts::Tab(QTabWidget* tabs, int index, const char* msgid) {
  Entries.push_back({tabs, nullptr, msgid, index});
  Apply(Entries.back());
}

void TTranslatedTexts::Retranslate() const {
  for (const TEntry& entry : Entries) Apply(entry);
}

void TTranslatedTexts::Apply(const TEntry& entry) {
  // QPointer is null once the target is destroyed, so that entry is skipped but kept.
  if (!entry.Target) return;
  if (entry.Property) {
    entry.Target->setProperty(entry.Property, Translated(entry.MsgId));
    return;
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(entry.Target.data()))
    tabs->setTabText(entry.TabIndex, Translated(entry.MsgId));
}
