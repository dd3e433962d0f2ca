#pragma once
// A read-only listing of many lines (an event file's is over a million): the
// text kept once in compact UTF-8 pieces, only the visible lines laid out and
// painted. Whole lines are selected (mouse, Shift, keyboard) and copied.

#include <QAbstractScrollArea>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

// The lines' text: a few large pieces and where each line starts, about the
// text's own size plus 5 bytes a line. A line's leading spaces are kept as
// their count: a listing's continuation lines are mostly indentation.
class TTextLines {
public:
  // One line, UTF-8. A line stays one line: breaks inside it become spaces;
  // no-break spaces are kept as plain spaces, as a plain-text copy gives them.
  void Append(std::string_view utf8);
  void Clear();

  std::size_t Count() const { return Starts.size(); }
  std::string Line(std::size_t line) const;
  // Line(line) added to `out`.
  void AppendLine(std::size_t line, std::string& out) const;
  // The most characters on one line.
  std::size_t MaxChars() const { return Widest; }
  // Every line followed by '\n'.
  std::string PlainText() const;

private:
  static constexpr std::size_t PieceBytes = std::size_t{1} << 20;
  std::vector<std::string> Pieces;         // no line is split between two
  std::vector<std::size_t> PieceFirstLine;  // the first line of each piece
  std::vector<std::uint32_t> Starts;        // each line's offset in its piece
  std::vector<std::uint8_t> Indents;        // each line's leading spaces
  std::size_t Widest = 0;
};

class TListingView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TListingView(QWidget* parent = nullptr);

  // Drops the text but keeps the cursor, selection and scrolling, so that a
  // retelling of the same lines (SetLines with `keepPlace`) never holds two.
  void ReleaseLines();
  // New lines: with `keepPlace` (the same lines retold, e.g. in another
  // language) the cursor, selection and scrolling stay, else they go to the top.
  void SetLines(TTextLines lines, bool keepPlace = false);
  const TTextLines& Lines() const { return Text; }
  std::size_t LineCount() const { return Text.Count(); }
  QString LineText(std::size_t line) const;
  // Every line followed by '\n', as a plain text box gives it.
  QString toPlainText() const;

  // The current line; moving it raises CursorLineChanged.
  std::size_t CursorLine() const { return Cursor; }
  // The cursor on `line`, nothing selected.
  void SetCursorLine(std::size_t line);
  // Lines [first, last] selected, the cursor on `last`.
  void SelectLines(std::size_t first, std::size_t last);
  void SelectAll();
  bool HasSelection() const { return Selecting && Text.Count() > 0; }
  // The selected lines joined by '\n'; "" when nothing is selected.
  QString SelectedText() const;
  // The selected lines to the clipboard.
  void Copy() const;
  // "Copia" and "Seleziona tutto", as a text box offers them; the caller owns it.
  QMenu* CreateContextMenu();

  // Scrolls the least that shows `line` whole.
  void EnsureLineVisible(std::size_t line);
  std::size_t FirstVisibleLine() const;
  // Lines that fit whole in the viewport (at least one).
  int VisibleLineCount() const;
  // Viewport rectangle of a line (may lie outside the viewport).
  QRect LineRect(std::size_t line) const;
  // The line under a viewport y, kept within the listing.
  std::size_t LineAtY(int y) const;

signals:
  void CursorLineChanged(std::size_t line);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  int LineHeight() const;
  int CharWidth() const;
  void UpdateScrollBars();
  // The cursor to `line`; with `extend` the selection runs from the anchor to it.
  void MoveCursor(std::size_t line, bool extend);
  std::size_t SelectionFirst() const { return std::min(Anchor, Cursor); }
  std::size_t SelectionLast() const { return std::max(Anchor, Cursor); }

  TTextLines Text;
  std::size_t Cursor = 0, Anchor = 0;
  bool Selecting = false;
  bool Dragging = false;
};
