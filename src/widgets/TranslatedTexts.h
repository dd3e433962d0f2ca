#pragma once
// Remembers which texts of a form are translatable (text, hint, window title,
// tab text, any string property) so that a change of language can set them
// all again. The Italian text is the message identifier.

#include <QPointer>
#include <QString>
#include <vector>

class QObject;
class QTabWidget;

// The object's name, for lookups and tests; returns the object.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// `_` of the text as a QString.
QString Translated(const char* msgid);

class TTranslatedTexts {
public:
  // Sets `property` of `object` to the translation of `msgid` now and on every Retranslate().
  template <typename T>
  T* Text(T* object, const char* property, const char* msgid) {
    Remember(object, property, msgid);
    return object;
  }
  // The hint: shown as tooltip and in the status bar.
  template <typename T>
  T* Hint(T* object, const char* msgid) {
    Remember(object, "toolTip", msgid);
    Remember(object, "statusTip", msgid);
    return object;
  }
  void Tab(QTabWidget* tabs, int index, const char* msgid);
  void Retranslate() const;

private:
  struct TEntry {
    QPointer<QObject> Target;
    const char* Property;  // nullptr for a tab text
    const char* MsgId;
    int TabIndex;
  };
  void Remember(QObject* object, const char* property, const char* msgid);
  static void Apply(const TEntry& entry);
  std::vector<TEntry> Entries;
};
