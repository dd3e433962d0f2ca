#pragma once
// The one seam every modal box and file/input dialog goes through, so that
// tests can answer them, cancel them and read the text shown.

#include <QString>
#include <QStringList>

class QFontMetrics;
class QWidget;

struct TFileDialogOptions {
  QString Caption;
  QString Filter;            // "File Grafico Kelta|*.fgk|Tutti i files|*.*" style
  QString DefaultExtension;  // without the dot
  QString InitialDir;
  QString FileName;
  bool MultiSelect = false;
};

class IDialogs {
public:
  virtual ~IDialogs() = default;
  // Exclamation beep, then a modal error box with one OK button. `detail`,
  // when not empty, says why, below the main text.
  virtual void Error(QWidget* parent, const QString& text, const QString& detail) = 0;
  void Error(QWidget* parent, const QString& text) { Error(parent, text, QString()); }
  virtual void Information(QWidget* parent, const QString& text) = 0;
  // Yes/No confirmation; true for Yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;
  // false when cancelled; `value` holds the default on entry.
  virtual bool InputBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value) = 0;
  virtual bool OpenFiles(QWidget* parent, const TFileDialogOptions& options, QStringList& files) = 0;
  virtual bool SaveFile(QWidget* parent, const TFileDialogOptions& options, QString& file) = 0;
};

// The dialogs in use: Qt's real boxes unless a test installed its own.
IDialogs& Dialogs();
// Installs `dialogs` (not owned); nullptr goes back to the real boxes.
void SetDialogs(IDialogs* dialogs);

// The least width of a message box whose title is `title`, so that a window
// manager's title bar shows it whole (the title font is often larger).
int BoxWidthForTitle(const QFontMetrics& metrics, const QString& title);

// Converts a "Text|*.ext|Text|*.*" filter into Qt's "Text (*.ext);;Text (*)".
QString QtFileFilter(const QString& filter);

// The extension of a Qt filter entry's first pattern ("File di Testo (*.txt)"
// gives "txt"); `defaultExtension` for "*" and other wildcards.
QString SuffixForFilter(const QString& filter, const QString& defaultExtension);

// False, after an error box naming the first one, when a file is not a
// regular file: an open dialog lets a FIFO or a device be chosen, whose
// reading would block. The real open dialog calls it on what was chosen.
bool AllRegularFiles(const QStringList& files);

// The error box of every form. `text` is already translated; `detail` is the
// reason, when one is known.
void ShowError(const QString& text, const QString& detail = QString());
