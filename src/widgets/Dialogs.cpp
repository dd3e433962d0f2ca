/*
 * Gives the program its message boxes and file dialogs behind IDialogs. Dialogs() returns the
 * IDialogs set by SetDialogs, or the Qt-based TQtDialogs when none is set, so every caller goes
 * through one entry point and a replacement can answer instead of a real window. Each Qt box logs
 * what it shows, finds a parent through DefaultParent and widens itself to fit its title. Helpers
 * turn a "description|patterns|..." filter into Qt's filter form, pick a save suffix from the
 * chosen filter and refuse opened files that are not regular files.
 */
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "widgets/Logging.h"

namespace {

// Order: the given parent, then the active modal widget, then the active window; it can still
// return null.
QWidget* DefaultParent(QWidget* parent) {
  if (parent) return parent;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

QString BoxTitle() {
  const QString title = QApplication::applicationDisplayName();
  // The display name when it is set, the application name otherwise.
  return title.isEmpty() ? QApplication::applicationName() : title;
}

// A message box sizes itself to its text only, and a window manager then cuts
// a longer title ("Serv…orvex"): a spacer under the contents keeps the
// title, the title bar's buttons and the icon in view.
void FitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int width = BoxWidthForTitle(box.fontMetrics(), box.windowTitle());
  // Added as a new zero-height row across all columns, so it only widens the box.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton, const QString& detail = QString()) {
  QMessageBox box(icon, BoxTitle(), text, buttons, DefaultParent(parent));
  box.setDefaultButton(defaultButton);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  FitTitle(box);
  // Returns the button pressed, as a StandardButton value.
  return box.exec();
}

class TQtDialogs : public IDialogs {
public:
  void Error(QWidget* parent, const QString& text, const QString& detail) override {
    qCInfo(lcWidgets).noquote() << "error box:" << text << (detail.isEmpty() ? QString() : "- " + detail);
    // Beeps before the box opens.
    QApplication::beep();
    ShowBox(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, detail);
  }

  void Information(QWidget* parent, const QString& text) override {
    qCInfo(lcWidgets).noquote() << "information box:" << text;
    ShowBox(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
  }

  bool Question(QWidget* parent, const QString& text) override {
    qCInfo(lcWidgets).noquote() << "question box:" << text;
    // Yes is the default, so Enter agrees.
    return ShowBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
  }

  bool InputBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override {
    qCInfo(lcWidgets).noquote() << "input box:" << caption << prompt;
    bool ok = false;
    const QString typed = QInputDialog::getText(DefaultParent(parent), caption, prompt, QLineEdit::Normal, value, &ok);
    // On cancel, `value` keeps what it held.
    if (ok) value = typed;
    return ok;
  }

  bool OpenFiles(QWidget* parent, const TFileDialogOptions& options, QStringList& files) override {
    qCInfo(lcWidgets).noquote() << "open dialog:" << options.Caption;
    QFileDialog dialog(DefaultParent(parent), options.Caption, options.InitialDir, QtFileFilter(options.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(options.DefaultExtension);
    if (!options.FileName.isEmpty()) dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // A pick that is not a regular file has already been reported; `files` stays as it was.
    if (!AllRegularFiles(dialog.selectedFiles())) return false;
    files = dialog.selectedFiles();
    return true;
  }

  bool SaveFile(QWidget* parent, const TFileDialogOptions& options, QString& file) override {
    qCInfo(lcWidgets).noquote() << "save dialog:" << options.Caption;
    QFileDialog dialog(DefaultParent(parent), options.Caption, options.InitialDir, QtFileFilter(options.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(options.DefaultExtension);
    // A name typed without extension takes the chosen filter's, as "File di Testo (*.txt)" asks.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &options](const QString& filter) {
      dialog.setDefaultSuffix(SuffixForFilter(filter, options.DefaultExtension));
    });
    if (!options.FileName.isEmpty()) dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // Only the first selected name is returned.
    file = dialog.selectedFiles().first();
    return true;
  }
};

TQtDialogs RealDialogs;
// Null means the real dialogs are used.
IDialogs* Installed = nullptr;

}  // namespace

IDialogs& Dialogs() { return Installed ? *Installed : RealDialogs; }

// The pointer is stored, not owned; passing null goes back to the real dialogs.
void SetDialogs(IDialogs* dialogs) { Installed = dialogs; }

int BoxWidthForTitle(const QFontMetrics& metrics, const QString& title) {
  // Room for the title bar's icon and its three buttons.
  constexpr int TitleBarExtras = 160;
  // A title 200 px wide gives 200·5/4 + 160 = 410 px.
  return metrics.horizontalAdvance(title) * 5 / 4 + TitleBarExtras;
}

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  // Entries come in description/pattern pairs; a trailing description with no patterns is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      // Qt matches every file with "*", so "*.*" is rewritten: "Nevo firmware|*.frw|Al files|*.*"
      // becomes "Nevo firmware (*.frw);;Al files (*)".
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    // A description that already names its patterns in parentheses gets the
    // patterns that really apply instead, not a second pair.
    QString description = parts[i].trimmed();
    if (description.endsWith(QLatin1Char(')'))) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      // Only when "(" is not the first character, so a description made entirely of parentheses is
      // kept whole.
      if (open > 0) description = description.left(open).trimmed();
    }
    entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

QString SuffixForFilter(const QString& filter, const QString& defaultExtension) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  // Takes the first pattern inside the last parentheses: "File di Testo (*.txt *.log)" gives
  // "txt". With no "(", the first word of the whole filter is used.
  const QString first = filter.mid(open + 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(')'));
  const QString extension = first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString();
  const bool plain = !extension.isEmpty() && !extension.contains(QLatin1Char('*')) && !extension.contains(QLatin1Char('?'));
  // Patterns that are not a plain "*.ext", such as "*" or "*.t?t", fall back to the default
  // extension.
  return plain ? extension : defaultExtension;
}

// The real error box beeps first, so the beep comes once, right before the box.
bool AllRegularFiles(const QStringList& files) {
  for (const QString& file : files) {
    std::string reason;
    // Stops at the first file that fails, showing the reason given for it as the detail.
    if (CheckRegularFile(QFile::encodeName(file).toStdString(), reason)) continue;
    ShowError(QString::fromUtf8(_("Errore nella lettura del file")), QString::fromStdString(reason));
    return false;
  }
  return true;
}

// With a null parent, the box takes its parent from DefaultParent.
void ShowError(const QString& text, const QString& detail) { Dialogs().Error(nullptr, text, detail); }
