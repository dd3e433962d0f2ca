/*
 * Keeps a listing's lines once in TTextLines and shows them in a scroll area that paints only the
 * rows in view. TTextLines packs cleaned UTF-8 lines into large pieces. Beside them it keeps each
 * line's start offset and its stripped leading-space count. TListingView takes the vertical scroll
 * value as the first visible line and keeps a cursor, an anchor and a Selecting flag. Keys, mouse
 * and selection calls go through MoveCursor, which clamps, scrolls, repaints and emits
 * CursorLineChanged. UpdateScrollBars must run again after the text, the viewport size or the font
 * changes.
 */
#include "widgets/ListingView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <memory>

#include "common/Translate.h"

namespace {

// The margin a plain text box leaves around its text.
constexpr int Margin = 4;

// UTF-8 lead bytes that may start a line break or a no-break space.
bool MayNeedCare(std::string_view utf8) {
  // Only lines holding CR, LF or one of these lead bytes pay for PlainLine's copy; a false hit
  // just copies the same bytes.
  for (const char c : utf8)
    if (c == '\n' || c == '\r' || c == '\xC2' || c == '\xE2' || c == '\xEF') return true;
  return false;
}

// Breaks (CR, LF, U+2028, U+2029, U+FDD0, U+FDD1) and U+00A0 become spaces.
std::string PlainLine(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Walks bytes: other characters are copied byte by byte below, unchanged, and a CRLF pair
  // becomes two spaces.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const std::string_view rest = utf8.substr(i);
    if (rest[0] == '\n' || rest[0] == '\r') {
      out += ' ';
    } else if (rest.starts_with("\xC2\xA0")) {
      out += ' ';
      // With the loop's ++i this passes both bytes of the sequence; the three-byte case below adds
      // 2 in the same way.
      i += 1;
    } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9") ||
               rest.starts_with("\xEF\xB7\x90") || rest.starts_with("\xEF\xB7\x91")) {
      out += ' ';
      i += 2;
    } else {
      out += rest[0];
    }
  }
  return out;
}

// Counts bytes that are not continuation bytes (10xxxxxx), that is code points: "é", stored as C3
// A9, counts 1.
std::size_t CharCount(std::string_view utf8) {
  std::size_t chars = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars;
}

}  // namespace

// Cleaning comes first so that widths and offsets describe the stored text; `cleaned` outlives
// every use of the view into it.
void TTextLines::Append(std::string_view utf8) {
  std::string cleaned;
  if (MayNeedCare(utf8)) {
    cleaned = PlainLine(utf8);
    utf8 = cleaned;
  }
  // Measured before the indent is stripped, since leading spaces take room when drawn.
  Widest = std::max(Widest, CharCount(utf8));
  std::size_t indent = 0;
  while (indent < utf8.size() && indent < 255 && utf8[indent] == ' ') ++indent;
  // The count is capped at 255 to fit uint8_t: of 300 leading spaces, 45 stay in the text.
  utf8.remove_prefix(indent);
  Indents.push_back(static_cast<std::uint8_t>(indent));
  // Pieces of a fixed size, never grown: no copy of the whole text ever exists
  // while it is being built.
  if (Pieces.empty() || Pieces.back().size() + utf8.size() > Pieces.back().capacity()) {
    // A new piece starts whenever the line would exceed the current capacity, so a piece never
    // reallocates; a line longer than PieceBytes gets a piece of its own size.
    Pieces.emplace_back();
    Pieces.back().reserve(std::max(PieceBytes, utf8.size()));
    PieceFirstLine.push_back(Starts.size());
  }
  Starts.push_back(static_cast<std::uint32_t>(Pieces.back().size()));
  Pieces.back() += utf8;
}

void TTextLines::Clear() { *this = TTextLines{}; }

std::string TTextLines::Line(std::size_t line) const {
  std::string text;
  AppendLine(line, text);
  return text;
}

void TTextLines::AppendLine(std::size_t line, std::string& out) const {
  if (line >= Starts.size()) return;
  const auto after = std::upper_bound(PieceFirstLine.begin(), PieceFirstLine.end(), line);
  const auto piece = static_cast<std::size_t>(after - PieceFirstLine.begin()) - 1;
  const std::size_t nextPieceLine = piece + 1 < PieceFirstLine.size() ? PieceFirstLine[piece + 1] : Starts.size();
  const std::string& text = Pieces[piece];
  // The last line of a piece runs to the piece's end, not to the next line's start, which is an
  // offset in another piece.
  const std::size_t end = line + 1 < nextPieceLine ? Starts[line + 1] : text.size();
  out.append(Indents[line], ' ');
  out.append(text, Starts[line], end - Starts[line]);
}

std::string TTextLines::PlainText() const {
  // One '\n' per line plus all piece bytes and all indents is the exact result length, so one
  // allocation suffices.
  std::size_t size = Starts.size();
  for (const std::string& piece : Pieces) size += piece.size();
  for (const std::uint8_t indent : Indents) size += indent;
  std::string text;
  text.reserve(size);
  for (std::size_t line = 0; line < Starts.size(); ++line) {
    AppendLine(line, text);
    text += '\n';
  }
  return text;
}

TListingView::TListingView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

void TListingView::ReleaseLines() {
  // The scroll bars keep their range, so that the place outlives the text.
  Text.Clear();
  viewport()->update();
}

void TListingView::SetLines(TTextLines lines, bool keepPlace) {
  // Read before UpdateScrollBars can clamp them to the new ranges; setValue below clamps them to
  // those ranges.
  const int first = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  Text = std::move(lines);
  const std::size_t last = Text.Count() > 0 ? Text.Count() - 1 : 0;
  if (!keepPlace) {
    Cursor = Anchor = 0;
    Selecting = false;
  }
  Cursor = std::min(Cursor, last);
  Anchor = std::min(Anchor, last);
  UpdateScrollBars();
  verticalScrollBar()->setValue(keepPlace ? first : 0);
  horizontalScrollBar()->setValue(keepPlace ? left : 0);
  viewport()->update();
  emit CursorLineChanged(Cursor);
}

QString TListingView::LineText(std::size_t line) const {
  return QString::fromStdString(Text.Line(line));
}

QString TListingView::toPlainText() const { return QString::fromStdString(Text.PlainText()); }

void TListingView::SetCursorLine(std::size_t line) {
  Selecting = false;
  MoveCursor(line, false);
  // MoveCursor sets Selecting, so it is cleared again afterwards; the anchor already sits on the
  // clamped line.
  Selecting = false;
  viewport()->update();
}

void TListingView::SelectLines(std::size_t first, std::size_t last) {
  if (Text.Count() == 0) return;
  // `first` may exceed `last`; the selection runs between them either way.
  Anchor = std::min(first, Text.Count() - 1);
  MoveCursor(last, true);
}

void TListingView::SelectAll() {
  if (Text.Count() == 0) return;
  Anchor = 0;
  Selecting = true;
  const std::size_t last = Text.Count() - 1;
  // The view stays where it is, as a text box's does.
  if (Cursor != last) {
    Cursor = last;
    emit CursorLineChanged(Cursor);
  }
  viewport()->update();
}

QString TListingView::SelectedText() const {
  if (!HasSelection()) return {};
  std::string text;
  // From the lower to the higher of anchor and cursor, inclusive; unlike PlainText, there is no
  // trailing '\n'.
  for (std::size_t line = SelectionFirst(); line <= SelectionLast(); ++line) {
    if (line > SelectionFirst()) text += '\n';
    Text.AppendLine(line, text);
  }
  return QString::fromStdString(text);
}

void TListingView::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

QMenu* TListingView::CreateContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copy = menu->addAction(QString::fromUtf8(_("&Copia")), this, &TListingView::Copy);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  QAction* all = menu->addAction(QString::fromUtf8(_("Seleziona &tutto")), this, &TListingView::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(Text.Count() > 0);
  return menu;
}

void TListingView::contextMenuEvent(QContextMenuEvent* event) {
  // Deleting the menu after exec also removes it from the view's children, so it is not deleted
  // twice.
  const std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

int TListingView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int TListingView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }

int TListingView::VisibleLineCount() const {
  // A 408-pixel viewport with 16-pixel lines gives (408 - 8) / 16 = 25; a partial row is not
  // counted.
  return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight());
}

std::size_t TListingView::FirstVisibleLine() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

QRect TListingView::LineRect(std::size_t line) const {
  const long long row = static_cast<long long>(line) - static_cast<long long>(FirstVisibleLine());
  return QRect(0, Margin + static_cast<int>(row) * LineHeight(), viewport()->width(), LineHeight());
}

std::size_t TListingView::LineAtY(int y) const {
  if (Text.Count() == 0) return 0;
  // Above the viewport is the line before the first; its top margin the first.
  const long long row = y < 0 ? -1 : y < Margin ? 0 : (y - Margin) / LineHeight();
  const long long line = static_cast<long long>(FirstVisibleLine()) + row;
  return static_cast<std::size_t>(std::clamp<long long>(line, 0, static_cast<long long>(Text.Count()) - 1));
}

void TListingView::UpdateScrollBars() {
  const int visible = VisibleLineCount();
  const long long lines = static_cast<long long>(Text.Count());
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(visible);
  // The maximum lets the last line reach the bottom: 100 lines with 25 visible give a range of
  // 0..75.
  vertical->setRange(0, static_cast<int>(std::max<long long>(0, lines - visible)));
  const long long width = 2LL * Margin + static_cast<long long>(Text.MaxChars()) * CharWidth();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(CharWidth() * 2);
  horizontal->setPageStep(viewport()->width());
  // Computed in long long and clamped to 2^30 so that it fits the scroll bar's int.
  horizontal->setRange(0, static_cast<int>(std::clamp<long long>(width - viewport()->width(), 0, 1 << 30)));
}

void TListingView::EnsureLineVisible(std::size_t line) {
  const std::size_t first = FirstVisibleLine();
  const auto visible = static_cast<std::size_t>(VisibleLineCount());
  if (line < first)
    verticalScrollBar()->setValue(static_cast<int>(line));
  else if (line >= first + visible)
    verticalScrollBar()->setValue(static_cast<int>(line - visible + 1));
}

void TListingView::MoveCursor(std::size_t line, bool extend) {
  if (Text.Count() == 0) return;
  line = std::min(line, Text.Count() - 1);
  // Without `extend` the selection shrinks to the cursor's line; Selecting stays true after any
  // move.
  if (!extend) Anchor = line;
  Selecting = true;
  EnsureLineVisible(line);
  viewport()->update();
  // The repaint above runs even for the same line, as the anchor may have changed; the signal
  // needs a real move.
  if (line == Cursor) return;
  Cursor = line;
  emit CursorLineChanged(Cursor);
}

void TListingView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
  if (Text.Count() == 0) return;
  painter.setFont(font());
  const int ascent = fontMetrics().ascent();
  const int x = Margin - horizontalScrollBar()->value();
  const std::size_t first = FirstVisibleLine();
  // One row beyond VisibleLineCount covers the partial row at the bottom.
  const std::size_t end = std::min(Text.Count(), first + static_cast<std::size_t>(VisibleLineCount()) + 1);
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  for (std::size_t line = first; line < end; ++line) {
    const QRect row = LineRect(line);
    const bool selected = HasSelection() && line >= SelectionFirst() && line <= SelectionLast();
    if (selected) painter.fillRect(row, colours.color(group, QPalette::Highlight));
    painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(x, row.top() + ascent, LineText(line));
    if (line == Cursor && hasFocus()) {
      // The keyboard's place, also where nothing is selected.
      painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
      painter.drawRect(row.adjusted(0, 0, -1, -1));
    }
  }
}

void TListingView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TListingView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Line height and character width both come from the font.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    UpdateScrollBars();
    viewport()->update();
  }
}

void TListingView::keyPressEvent(QKeyEvent* event) {
  // Tested before the empty-text check, so these keys are taken, doing nothing, on an empty
  // listing.
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  if (Text.Count() == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const auto page = static_cast<std::size_t>(VisibleLineCount());
  const std::size_t last = Text.Count() - 1;
  switch (event->key()) {
    case Qt::Key_Up: MoveCursor(Cursor > 0 ? Cursor - 1 : 0, extend); break;
    case Qt::Key_Down: MoveCursor(Cursor + 1, extend); break;
    case Qt::Key_PageUp:
      verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(page));
      MoveCursor(Cursor > page ? Cursor - page : 0, extend);
      break;
    case Qt::Key_PageDown:
      verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(page));
      MoveCursor(std::min(Cursor + page, last), extend);
      break;
    case Qt::Key_Home: MoveCursor(0, extend); break;
    case Qt::Key_End: MoveCursor(last, extend); break;
    // The sideways keys only scroll; the cursor stays where it is.
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TListingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Text.Count() == 0) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  Dragging = true;
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  // Shift-click extends the selection from the existing anchor; a plain click selects the clicked
  // line alone.
  MoveCursor(LineAtY(event->position().toPoint().y()), extend);
}

void TListingView::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging || (event->buttons() & Qt::LeftButton) == 0 || Text.Count() == 0) return;
  // Past an edge the line beyond it is taken and shown: the listing scrolls a line each move.
  MoveCursor(LineAtY(event->position().toPoint().y()), true);
}

void TListingView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Dragging = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TListingView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Repainted because the highlight's colour group and the cursor frame both depend on focus.
  viewport()->update();
}

void TListingView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
