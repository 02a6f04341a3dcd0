// The boxes' accessible interface, counted in the box's own text.
#include "boxes/box_accessible.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QMap>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <optional>

#include "boxes/box_edit.h"
#include "boxes/box_paragraphs.h"

namespace labdesk {
namespace {

// Turns the UTF-16 reader text that the paragraph helpers return into the QString that the
// accessibility interface works in.
QString qStringOf(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// The character, word or sentence of `text` that holds `offset`, from `*start` up to `*end`;
// -1 for both past the end.
void itemAt(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type, int* start,
            int* end) {
  *start = *end = -1;
  // An offset at or past the end of the piece has no item, so both stay -1; callers check `*start
  // < 0`.
  if (offset < 0 || offset >= text.size()) return;
  QTextBoundaryFinder finder(type, text);
  finder.setPosition(offset);
  // An offset already on a boundary starts its own item; otherwise the finder steps back to the
  // previous boundary. For example, with Word in "ab cd", offset 4 is not a boundary, so the item
  // runs from 3 to the next boundary, 5, which is "cd".
  const qsizetype first = finder.isAtBoundary() ? offset : finder.toPreviousBoundary();
  // The position is set again because toPreviousBoundary moved the finder.
  finder.setPosition(offset);
  // When there is no next boundary this gives -1, and the end of the text is used instead.
  const qsizetype last = finder.toNextBoundary();
  *start = static_cast<int>(std::max<qsizetype>(first, 0));
  *end = static_cast<int>(last < 0 ? text.size() : last);
}

// The editor positions of the paragraphs around the one that holds `position`.
std::pair<int, int> neighbourhood(const QTextDocument& document, int position) {
  // One paragraph on each side lets a word or sentence that runs across a soft break be found
  // whole. At the first or last paragraph, the block itself takes the place of the missing
  // neighbour.
  const QTextBlock block = document.findBlock(position);
  const QTextBlock before = block.previous().isValid() ? block.previous() : block;
  const QTextBlock after = block.next().isValid() ? block.next() : block;
  // The end is the position of the last paragraph's closing separator: its length counts that
  // separator, so one less is subtracted.
  return {before.position(), after.position() + after.length() - 1};
}

// A line of the box's text, between its line breaks: from editor position `from` up to `to`, the
// position of its line break or the end of the text.
struct HardLine {
  // The editor position just after the line break in front, or the start of the paragraph.
  int from = 0;
  int to = 0;
  // True when a break follows `to`; the line's reader range then counts one more for it.
  bool endsInBreak = false;
  // Taken from the first character with a strong direction; left to right when there is none.
  Qt::LayoutDirection direction = Qt::LeftToRight;
  // Read from the paragraph that holds the asked-for position.
  Qt::Alignment alignment = Qt::AlignLeft;
};

// The direction of the first character in `text` that has a strong one, as the editor takes a
// paragraph's; none: unknown.
std::optional<Qt::LayoutDirection> firstStrongDirection(const QString& text) {
  // toUcs4 joins surrogate pairs, so a character outside the BMP is judged as a single code point.
  for (const char32_t character : QStringView(text).toUcs4()) {
    // Only L, R and AL count as strong here; digits, spaces and other weak or neutral characters
    // are passed over.
    switch (QChar::direction(character)) {
      case QChar::DirL:
        return Qt::LeftToRight;
      case QChar::DirR:
      case QChar::DirAL:
        return Qt::RightToLeft;
      default:
        break;
    }
  }
  // A line of only neutral characters gives none, and hardLineAt then uses left to right.
  return std::nullopt;
}

HardLine hardLineAt(const QTextDocument& document, int position) {
  const QTextBlock at = document.findBlock(position);
  HardLine line;
  line.alignment = at.blockFormat().alignment();
  // Back to the line break in front: a line separator inside a paragraph, or a paragraph's start
  // that is no soft break.
  QTextBlock first = at;
  // The position within the paragraph, where the backward search starts.
  int within = position - at.position();
  for (;;) {
    // Searching from `within - 1` finds the nearest separator strictly before the position. A
    // caret just after a separator therefore belongs to the line that follows it.
    const int separator =
        within > 0 ? static_cast<int>(first.text().lastIndexOf(QChar::LineSeparator, within - 1))
                   : -1;
    if (separator >= 0) {
      line.from = first.position() + separator + 1;
      break;
    }
    // A paragraph that begins at a soft break continues the line before it. The walk then moves
    // into the previous paragraph and searches all of its text, which is its length less the
    // separator.
    if (!beginsAtSoftBreak(first)) {
      line.from = first.position();
      break;
    }
    first = first.previous();
    within = first.length() - 1;
  }
  // On to the line break after it, reading the direction on the way.
  std::optional<Qt::LayoutDirection> direction;
  QTextBlock block = first;
  // The line's start is taken relative to the paragraph where the forward walk begins.
  int from = line.from - first.position();
  for (;;) {
    const QString text = block.text();
    const int separator = static_cast<int>(text.indexOf(QChar::LineSeparator, from));
    const int end = separator >= 0 ? separator : static_cast<int>(text.size());
    // The direction comes from the first stretch that has a strong character; once one is found,
    // later stretches are not read for it.
    if (!direction) direction = firstStrongDirection(text.sliced(from, end - from));
    if (separator >= 0) {
      line.to = block.position() + separator;
      line.endsInBreak = true;
      break;
    }
    const QTextBlock next = block.next();
    // When there is no next paragraph, `next` is invalid. endsInBreak is then false, because the
    // text ends there.
    if (!beginsAtSoftBreak(next)) {
      line.to = block.position() + block.length() - 1;
      line.endsInBreak = next.isValid();
      break;
    }
    block = next;
    from = 0;
  }
  line.direction = direction.value_or(Qt::LeftToRight);
  return line;
}

// Alpha is left out; only red, green and blue are written.
QString rgbOf(const QColor& color) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// The attributes of `line`'s text in the toolkit's own "name:value;" form, in its order of names,
// from the face and size the box draws with and the colours it paints.
QString textAttributes(const BoxEdit& edit, const HardLine& line) {
  // QFontInfo reports the font that was actually matched, not the one requested, so readers hear
  // what is drawn.
  const QFontInfo font(edit.font());
  QMap<QByteArray, QString> attributes;
  QString family = font.family();
  if (!family.isEmpty()) {
    // Each special character gets a backslash so it cannot split the form; a family "A;B" is
    // written as "A\;B".
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'}) {
      family.replace(special, QString(u'\\') + special);
    }
    attributes["font-family"] = u'"' + family + u'"';
  }
  // A size of zero or less is left out rather than reported.
  if (font.pointSize() > 0) attributes["font-size"] = QStringLiteral("%1pt").arg(font.pointSize());
  // Every weight above Normal reads as bold, so Medium does too.
  attributes["font-weight"] =
      font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal");
  attributes["font-style"] = font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                             : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                                   : QStringLiteral("normal");
  if (font.underline()) {
    attributes["text-underline-style"] = QStringLiteral("solid");
    attributes["text-underline-type"] = QStringLiteral("single");
  }
  // Left-to-right lines carry no writing-mode at all.
  if (line.direction == Qt::RightToLeft) attributes["writing-mode"] = QStringLiteral("rl");
  attributes["text-position"] = QStringLiteral("baseline");
  const QPalette& palette = edit.palette();
  attributes["color"] = rgbOf(palette.color(QPalette::Text));
  // The background comes from the viewport's role, since the viewport is what the box paints
  // behind the text.
  attributes["background-color"] = rgbOf(palette.color(edit.viewport()->backgroundRole()));
  // Only the horizontal bits are kept, so vertical alignment does not spoil the match below.
  const Qt::Alignment horizontal =
      line.alignment & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  const std::pair<Qt::AlignmentFlag, const char*> alignments[] = {{Qt::AlignLeft, "left"},
                                                                  {Qt::AlignRight, "right"},
                                                                  {Qt::AlignHCenter, "center"},
                                                                  {Qt::AlignJustify, "justify"}};
  for (const auto& [flag, name] : alignments) {
    // text-align is set only when the alignment equals one of these four flags exactly; any other
    // combination leaves it out.
    if (horizontal == flag) attributes["text-align"] = QString::fromLatin1(name);
  }
  QString text;
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
    text += QString::fromLatin1(it.key()) + u':' + it.value() + u';';
  }
  return text;
}

// The first paragraph is skipped: a soft break sits between paragraphs and is counted at the
// paragraph that follows it.
int softBreaksIn(const QTextDocument& document) {
  int count = 0;
  for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block)) ++count;
  }
  return count;
}

// The factory serves only BoxEdit. For any other class it returns nullptr so that other factories,
// or the toolkit's default, answer.
QAccessibleInterface* boxFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("labdesk::BoxEdit")) {
    if (auto* edit = qobject_cast<BoxEdit*>(object)) return new BoxAccessible(edit);
  }
  return nullptr;
}

}  // namespace

// The count starts at the text as it stands, so the first change event is compared against the box
// as it was when created.
BoxAccessible::BoxAccessible(BoxEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
  softBreaksTold = softBreaksIn(*edit->document());
}

// The widget is the BoxEdit given to the constructor, so the cast brings back its type.
BoxEdit& BoxAccessible::edit() const {
  return *static_cast<BoxEdit*>(widget());
}

// Readers count in reader offsets, where a soft break is no text, while the editor counts in
// positions. These two helpers convert between the two through the paragraph helpers.
int BoxAccessible::positionOf(int offset) const {
  return positionOfReaderOffset(*edit().document(), offset);
}

int BoxAccessible::offsetOf(int position) const {
  return readerOffsetOf(*edit().document(), position);
}

void* BoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The text interface is always offered; the editable one only while the box can be edited, so a
  // reader cannot change a read-only box.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface && !edit().isReadOnly()) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State BoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.selectableText = true;
  state.editable = !edit().isReadOnly();
  state.readOnly = edit().isReadOnly();
  return state;
}

QString BoxAccessible::text(QAccessible::Text type) const {
  // The value is the whole reader text, so soft breaks do not appear in it.
  if (type == QAccessible::Value) return text(0, characterCount());
  return QAccessibleWidget::text(type);
}

void BoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  const QTextCursor cursor = edit().textCursor();
  // The editor holds one selection at most. Any other index, or no selection, leaves both offsets
  // at 0.
  if (selectionIndex != 0 || !cursor.hasSelection()) return;
  *startOffset = offsetOf(cursor.selectionStart());
  *endOffset = offsetOf(cursor.selectionEnd());
}

int BoxAccessible::selectionCount() const {
  return edit().textCursor().hasSelection() ? 1 : 0;
}

void BoxAccessible::addSelection(int startOffset, int endOffset) {
  // Since there is only one selection, adding one replaces the current selection.
  setSelection(0, startOffset, endOffset);
}

void BoxAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  QTextCursor cursor = edit().textCursor();
  cursor.clearSelection();
  edit().setTextCursor(cursor);
}

void BoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  // A fresh cursor drops the old anchor. The start becomes the anchor and the end becomes the
  // caret, so a reversed range selects backwards.
  QTextCursor cursor(edit().document());
  cursor.setPosition(positionOf(startOffset));
  cursor.setPosition(positionOf(endOffset), QTextCursor::KeepAnchor);
  edit().setTextCursor(cursor);
}

int BoxAccessible::cursorPosition() const {
  return offsetOf(edit().textCursor().position());
}

void BoxAccessible::setCursorPosition(int position) {
  QTextCursor cursor = edit().textCursor();
  // Setting the position without KeepAnchor also clears any selection.
  cursor.setPosition(positionOf(position));
  edit().setTextCursor(cursor);
}

QString BoxAccessible::text(int startOffset, int endOffset) const {
  return qStringOf(readerText(*edit().document(), positionOf(startOffset), positionOf(endOffset)));
}

int BoxAccessible::characterCount() const {
  return readerLength(*edit().document());
}

void BoxAccessible::lineAt(int offset, int* start, int* end) const {
  const QTextDocument& document = *edit().document();
  const int position = positionOf(offset);
  const QTextBlock block = document.findBlock(position);
  // Lays the paragraph out when the editor has not yet.
  document.documentLayout()->blockBoundingRect(block);
  const QTextLayout* layout = block.layout();
  int first = block.position();
  // By default the line runs over the whole paragraph, up to its separator.
  int last = block.position() + block.length() - 1;
  if (layout != nullptr && layout->lineCount() > 0) {
    QTextLine line = layout->lineForTextPosition(position - block.position());
    // When no laid-out line holds the position, the paragraph's last line is used.
    if (!line.isValid()) line = layout->lineAt(layout->lineCount() - 1);
    first = block.position() + line.textStart();
    // Only lines before the last one end at their own length; the last line keeps the paragraph's
    // end.
    if (line.lineNumber() < layout->lineCount() - 1) {
      last = first + line.textLength();
    }
  }
  *start = offsetOf(first);
  // The line break at the paragraph's end belongs to its last line; a soft break is no text.
  *end = offsetOf(last);
  // For example, with a paragraph "ab" at position 0 that is followed by a hard break, `last` is 2
  // and the end becomes offset 3, which takes in the break.
  if (last == block.position() + block.length() - 1 && block.next().isValid() &&
      !beginsAtSoftBreak(block.next())) {
    *end += 1;
  }
}

QString BoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                    int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = -1;
  const int length = characterCount();
  // An offset equal to the length is accepted; it is where the caret sits at the end of the text.
  if (offset < 0 || offset > length) return {};
  if (boundaryType == QAccessible::LineBoundary) {
    lineAt(offset, startOffset, endOffset);
    return text(*startOffset, *endOffset);
  }
  if (boundaryType == QAccessible::CharBoundary || boundaryType == QAccessible::WordBoundary ||
      boundaryType == QAccessible::SentenceBoundary) {
    // The search is run over the neighbouring paragraphs only, in reader text, rather than over
    // the whole box.
    const auto [from, to] = neighbourhood(*edit().document(), positionOf(offset));
    const int pieceStart = offsetOf(from);
    const QString piece = qStringOf(readerText(*edit().document(), from, to));
    const QTextBoundaryFinder::BoundaryType type =
        boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                    : QTextBoundaryFinder::Sentence;
    // The offset is made relative to the piece before the search.
    itemAt(piece, offset - pieceStart, type, startOffset, endOffset);
    if (*startOffset < 0) return {};
    // The item is cut from the piece, and its offsets are then moved back into the whole text;
    // with a piece start of 10, an item at 3..5 becomes 13..15.
    const QString item = piece.mid(*startOffset, *endOffset - *startOffset);
    *startOffset += pieceStart;
    *endOffset += pieceStart;
    return item;
  }
  // Other boundary types are left to the toolkit's base implementation.
  return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
}

QString BoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = -1;
  if (boundaryType == QAccessible::NoBoundary) return {};
  int start = -1;
  int end = -1;
  textAtOffset(offset, boundaryType, &start, &end);
  // A start at 0 or less means the item is the first one or that none was found, so nothing lies
  // before it.
  if (start <= 0) return {};
  // Asking one offset before the start finds the item that ends there; for a word at 3..5, the
  // item at offset 2 is returned.
  return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString BoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = -1;
  if (boundaryType == QAccessible::NoBoundary) return {};
  int start = -1;
  int end = -1;
  textAtOffset(offset, boundaryType, &start, &end);
  // When the item reaches the end of the text, nothing follows it.
  if (end < 0 || end >= characterCount()) return {};
  // The next item begins where this one ends.
  return textAtOffset(end, boundaryType, startOffset, endOffset);
}

QRect BoxAccessible::characterRect(int offset) const {
  QTextCursor cursor(edit().document());
  cursor.setPosition(positionOf(offset));
  // cursorRect is only a thin caret, so its width is set to the character's advance, at least 1.
  QRect rect = edit().cursorRect(cursor);
  const QString character = text(offset, offset + 1);
  rect.setWidth(std::max(1, edit().fontMetrics().horizontalAdvance(character)));
  // The rectangle is in viewport coordinates, so it is moved to screen coordinates.
  return QRect(edit().viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int BoxAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = edit().viewport()->mapFromGlobal(point);
  // A point outside the visible text area gives -1.
  if (!edit().viewport()->rect().contains(local)) return -1;
  return offsetOf(edit().cursorForPosition(local).position());
}

void BoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The caret goes to the substring's end and then its start, so that both come into view.
  setCursorPosition(endIndex);
  edit().ensureCursorVisible();
  setCursorPosition(startIndex);
  edit().ensureCursorVisible();
}

QString BoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = -1;
  const int length = characterCount();
  // A reader asks with -2 for the caret and -1 for the end of the text.
  if (offset == -2) offset = cursorPosition();
  if (offset == -1) offset = length;
  if (offset < 0 || offset > length) return {};
  // One font and one pair of colours for the whole box; only a line's direction differs.
  const HardLine line = hardLineAt(*edit().document(), positionOf(offset));
  *startOffset = offsetOf(line.from);
  *endOffset = offsetOf(line.to) + (line.endsInBreak ? 1 : 0);
  return textAttributes(edit(), line);
}

void BoxAccessible::deleteText(int startOffset, int endOffset) {
  replaceText(startOffset, endOffset, QString());
}

void BoxAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void BoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  QTextCursor cursor(edit().document());
  // A separate cursor leaves the user's caret where it is, and insertText replaces the range it
  // selects.
  cursor.setPosition(positionOf(startOffset));
  cursor.setPosition(positionOf(endOffset), QTextCursor::KeepAnchor);
  cursor.insertText(text);
}

namespace {

// The soft breaks among the separators from editor position `from` up to `to`.
int softBreaksBetween(const QTextDocument& document, int from, int to) {
  int count = 0;
  // The count starts after the paragraph that holds `from`, and takes paragraphs that begin after
  // `from` and no later than `to`.
  for (QTextBlock block = document.findBlock(from).next();
       block.isValid() && block.position() <= to; block = block.next()) {
    if (block.position() > from && beginsAtSoftBreak(block)) ++count;
  }
  return count;
}

int sizeOf(const QString& text) {
  return static_cast<int>(text.size());
}

// An edit as the toolkit tells it: at editor position `from`, `removed` positions taken out and
// `added` put in.
struct EditorChange {
  int from = 0;
  int removed = 0;
  int added = 0;
};

std::unique_ptr<QAccessibleEvent> textChangeInReaderText(BoxEdit& edit, BoxAccessible& box,
                                                         const EditorChange& change) {
  const QTextDocument& document = *edit.document();
  const auto [from, removedPositions, added] = change;
  // The soft breaks that went are those the box no longer has and did not get back here.
  const int softBreaksNow = softBreaksIn(document);
  const int softBreaksAdded = added > 0 ? softBreaksBetween(document, from, from + added) : 0;
  // For example, with 3 told before, 2 now and 1 in the added text, 3 - 2 + 1 = 2 went. The result
  // is clamped to the removed positions, because soft breaks cannot go outside what was removed.
  const int softBreaksRemoved =
      std::clamp(box.softBreaksTold - softBreaksNow + softBreaksAdded, 0, removedPositions);
  // The count is stored before any early return, so the next change starts from the right figure
  // even when nothing is told now.
  box.softBreaksTold = softBreaksNow;
  if (SoftBreaksOnly::active()) return nullptr;

  // The change is told at its reader offset, not its editor position.
  const int offset = readerOffsetOf(document, from);
  const QString text = qStringOf(readerText(document, from, from + added));
  const QString gone(removedPositions - softBreaksRemoved, u' ');  // the toolkit's stand-in too
  // A change made only of soft breaks leaves both empty, and readers hear nothing.
  if (gone.isEmpty() && text.isEmpty()) return nullptr;
  // The event kind is chosen from what is left: an insert, a removal, or an update for both.
  if (gone.isEmpty()) return std::make_unique<QAccessibleTextInsertEvent>(&edit, offset, text);
  if (text.isEmpty()) return std::make_unique<QAccessibleTextRemoveEvent>(&edit, offset, gone);
  return std::make_unique<QAccessibleTextUpdateEvent>(&edit, offset, gone, text);
}

// A position of -1 (no selection, no caret) stays -1.
int offsetUnlessNone(const QTextDocument& document, int position) {
  return position < 0 ? position : readerOffsetOf(document, position);
}

// The update handler that was installed before this one; events are passed on to it.
QAccessible::UpdateHandler handlerBelow = nullptr;

void tellInReaderText(QAccessibleEvent* event) {
  ReaderTextEvent told = readerTextEvent(*event);
  // Events from boxes go on in reader offsets, and a box change that comes to nothing is dropped.
  // Every other event goes on unchanged.
  QAccessibleEvent* const telling = told.ofBoxText ? told.event.get() : event;
  if (telling == nullptr) return;
  if (handlerBelow != nullptr) {
    handlerBelow(telling);
    return;
  }
  // Nothing below: the desktop's own bridge, which the toolkit calls when no handler is set.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(telling);
  // It is put back at once, so later events come here again.
  QAccessible::installUpdateHandler(tellInReaderText);
}

}  // namespace

ReaderTextEvent readerTextEvent(const QAccessibleEvent& event) {
  auto* edit = qobject_cast<BoxEdit*>(event.object());
  // Events from other objects give an empty result, so the caller passes them on as they are.
  if (edit == nullptr) return {};
  // The box's interface may not be a BoxAccessible, so this is checked before use.
  auto* box = dynamic_cast<BoxAccessible*>(QAccessible::queryAccessibleInterface(edit));
  if (box == nullptr) return {};
  const QTextDocument& document = *edit->document();
  switch (event.type()) {
    case QAccessible::TextInserted: {
      const auto& inserted = static_cast<const QAccessibleTextInsertEvent&>(event);
      return {true,
              textChangeInReaderText(
                  *edit, *box, {inserted.changePosition(), 0, sizeOf(inserted.textInserted())})};
    }
    case QAccessible::TextRemoved: {
      const auto& removed = static_cast<const QAccessibleTextRemoveEvent&>(event);
      return {true, textChangeInReaderText(
                        *edit, *box, {removed.changePosition(), sizeOf(removed.textRemoved()), 0})};
    }
    case QAccessible::TextUpdated: {
      const auto& updated = static_cast<const QAccessibleTextUpdateEvent&>(event);
      return {true, textChangeInReaderText(*edit, *box,
                                           {updated.changePosition(), sizeOf(updated.textRemoved()),
                                            sizeOf(updated.textInserted())})};
    }
    case QAccessible::TextCaretMoved: {
      const auto& moved = static_cast<const QAccessibleTextCursorEvent&>(event);
      return {true, std::make_unique<QAccessibleTextCursorEvent>(
                        edit, offsetUnlessNone(document, moved.cursorPosition()))};
    }
    case QAccessible::TextSelectionChanged: {
      const auto& selected = static_cast<const QAccessibleTextSelectionEvent&>(event);
      auto told = std::make_unique<QAccessibleTextSelectionEvent>(
          edit, offsetUnlessNone(document, selected.selectionStart()),
          offsetUnlessNone(document, selected.selectionEnd()));
      // The constructor takes only the selection's ends, so the caret is mapped and set
      // separately.
      told->setCursorPosition(offsetUnlessNone(document, selected.cursorPosition()));
      return {true, std::move(told)};
    }
    // Other event types are not box text, and the caller tells them unchanged.
    default:
      return {};
  }
}

void installBoxAccessibility() {
  // The static makes installation happen once per process, however many boxes call this. A second
  // install would make tellInReaderText its own handlerBelow.
  static const bool installed = [] {
    QAccessible::installFactory(boxFactory);
    handlerBelow = QAccessible::installUpdateHandler(tellInReaderText);
    return true;
  }();
  (void)installed;
}

}  // namespace labdesk
