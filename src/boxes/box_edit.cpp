// The boxes' editor: copying, pasting and editing next to soft breaks.
#include "boxes/box_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "boxes/box_paragraphs.h"
#include "boxes/box_scroll_bar.h"

namespace labdesk {
namespace {

// The first character past the Latin letters (U+0000 to U+024F).
constexpr char16_t kPastLatinLetters = 0x0250;

// Whether a key types its text as any printable key does, with no shortcut.
bool typesText(const QKeyEvent& event) {
  const QString text = event.text();
  return !text.isEmpty() &&
         !(event.modifiers() &
           ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier)) &&
         std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

BoxEdit::BoxEdit(QWidget* parent) : QPlainTextEdit(parent), scrollBar_(new BoxScrollBar(this)) {
  setVerticalScrollBar(scrollBar_);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int from, int removed, int added) {
            ++changes_;
            if (repaintingChanged_) widenBy(changedFrom_, changedTo_, from, removed, added);
            noteEdit(from, removed, added);
          });
}

void BoxEdit::noteEdit(int from, int removed, int added) {
  if (aligning_) return;
  // Text the program sets or appends goes in with undo off; the student's edits before it were
  // aligned when they were made.
  if (!document()->isUndoRedoEnabled()) {
    editedFrom_ = editedTo_ = -1;
    return;
  }
  widenBy(editedFrom_, editedTo_, from, removed, added);
  // Edits made other than by a key, an input method or a paste (the context menu's, a drag's)
  // are aligned before the box is painted.
  if (!alignQueued_) {
    alignQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          alignQueued_ = false;
          alignSoftBreaks();
        },
        Qt::QueuedConnection);
  }
}

void BoxEdit::alignSoftBreaks() {
  if (editedFrom_ < 0) return;
  const int from = editedFrom_;
  const int to = editedTo_;
  editedFrom_ = editedTo_ = -1;
  // Moving soft breaks changes no character: nothing is told to a screen reader, and the
  // document's cursors, the student's caret among them, stay at their characters.
  const SoftBreaksOnly breaks;
  aligning_ = true;
  repaintingChangedRowsOnly([&] { keepSoftBreaksAtWraps(*document(), from, to, endOfView()); });
  aligning_ = false;
  viewAlignedRevision_ = document()->revision();
  viewAlignedScroll_ = verticalScrollBar()->value();
}

int BoxEdit::endOfView() const {
  return cursorForPosition(QPoint(viewport()->width() - 1, viewport()->height() - 1)).position();
}

void BoxEdit::alignSoftBreaksOnView() {
  if (document()->revision() == viewAlignedRevision_ &&
      verticalScrollBar()->value() == viewAlignedScroll_ &&
      viewport()->width() == viewAlignedWidth_) {
    return;
  }
  viewAlignedRevision_ = document()->revision();
  viewAlignedScroll_ = verticalScrollBar()->value();
  viewAlignedWidth_ = viewport()->width();
  const QTextBlock first = firstVisibleBlock();
  if (!first.isValid()) return;
  const int end = endOfView();
  const QTextBlock last = document()->findBlock(end);
  const int off = firstSoftBreakOffRows(first, last.next().isValid() ? last.next() : last);
  // Moved after an undo, the breaks would take the steps to redo away; the next edit moves them.
  if (off < 0 || document()->availableRedoSteps() > 0) return;
  // With nothing to undo the moves are no step of their own.
  const bool undo = document()->isUndoRedoEnabled();
  const bool noStepToJoin = undo && document()->availableUndoSteps() == 0;
  const SoftBreaksOnly breaks;
  aligning_ = true;
  if (noStepToJoin) document()->setUndoRedoEnabled(false);
  repaintingChangedRowsOnly([&] { keepSoftBreaksAtWraps(*document(), off, off, end); });
  if (noStepToJoin) document()->setUndoRedoEnabled(true);
  aligning_ = false;
  viewAlignedRevision_ = document()->revision();
}

QMimeData* BoxEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextDocument& document = *this->document();
  const QTextBlock first = document.findBlock(start);
  bool spansSoftBreak = false;
  for (QTextBlock block = first.next(); block.isValid() && block.position() <= end;
       block = block.next()) {
    if (beginsAtSoftBreak(block)) {
      spansSoftBreak = true;
      break;
    }
  }
  if (!spansSoftBreak) return QPlainTextEdit::createMimeDataFromSelection();

  QString text;
  for (QTextBlock block = first; block.isValid() && block.position() <= end; block = block.next()) {
    if (block.position() > start && !beginsAtSoftBreak(block)) text += u'\n';
    const int from = std::max(start - block.position(), 0);
    const int to = std::min(end - block.position(), block.length() - 1);
    if (to > from) text += QStringView(block.text()).sliced(from, to - from);
  }
  // As the editor's own copy has it.
  text.replace(QChar::LineSeparator, u'\n');
  text.replace(QChar::Nbsp, u' ');
  auto* mimeData = new QMimeData;
  mimeData->setText(text);
  return mimeData;
}

void BoxEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // Pasted or dropped text goes into short paragraphs, as a text set in the box does: a long
  // report without a line break would otherwise be one paragraph laid out again on every key.
  const QString text = source->text();
  QTextCursor cursor = textCursor();
  const QTextBlock into = document()->findBlock(cursor.selectionStart());
  const int start = into.position();
  const int behind = document()->characterCount() - (into.position() + into.length());
  insertInParagraphs(cursor,
                     std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                         static_cast<std::size_t>(text.size())));
  // What went in was broken at its rows; only its two ends may meet rows that wrap otherwise now.
  editedFrom_ = editedTo_ = -1;
  {
    const SoftBreaksOnly breaks;
    aligning_ = true;
    keepSoftBreaksAtWraps(*document(), start, start, endOfView());
    const int end = std::max(document()->characterCount() - behind - 1, 0);
    keepSoftBreaksAtWraps(*document(), end, end, endOfView());
    aligning_ = false;
  }
  setTextCursor(cursor);
  ensureCursorVisible();
}

void BoxEdit::paintEvent(QPaintEvent* event) {
  alignSoftBreaks();
  alignSoftBreaksOnView();
  keepGlyphsOnView();
  QPlainTextEdit::paintEvent(event);
}

void BoxEdit::keepGlyphsOnView() {
  // The editor shapes a paragraph's text each time it paints it unless the paragraph's layout
  // keeps the glyphs, and a line added above the bottom of a full view repaints the whole view.
  // So the paragraphs on view keep their glyphs. One that left the view has its layout emptied,
  // which lets the glyphs go (clearing the lines alone would keep them), and is laid out afresh
  // when it is needed again: what is kept is the view's, whatever the box holds.
  const qreal bottom = viewport()->height();
  const QPointF offset = contentOffset();
  const QTextBlock first = firstVisibleBlock();
  QTextBlock last = first;
  // A paragraph begins where the one before it ends; each on view keeps its glyphs from before it
  // is laid out, if it is not, so that the glyphs shaped to lay it out are those painted (one
  // whose soft breaks moved is laid out afresh).
  const auto keepGlyphs = [](const QTextBlock& block) {
    if (QTextLayout* layout = block.layout(); layout != nullptr && !layout->cacheEnabled()) {
      layout->setCacheEnabled(true);
    }
  };
  if (first.isValid()) keepGlyphs(first);
  qreal top = first.isValid() ? blockBoundingGeometry(first).translated(offset).top() : 0;
  for (QTextBlock block = first; block.isValid() && top <= bottom; block = block.next()) {
    keepGlyphs(block);
    top = blockBoundingGeometry(block).translated(offset).bottom();
    last = block;
  }
  if (!first.isValid()) return;
  // The paragraphs kept at the last paint lie from keptFrom_'s paragraph to keptTo_'s, however the
  // text was edited since, as the document moves its cursors with each edit. Only the two ends are
  // followed: every edit moves every cursor of the document, so two keep that cost the same
  // however many paragraphs the view holds.
  if (!keptFrom_.isNull()) {
    const int firstOnView = first.blockNumber();
    const int lastOnView = last.blockNumber();
    const int lastKept = keptTo_.block().blockNumber();
    for (QTextBlock block = keptFrom_.block(); block.isValid() && block.blockNumber() <= lastKept;
         block = block.next()) {
      QTextLayout* layout = block.layout();
      if (layout == nullptr || !layout->cacheEnabled() ||
          (block.blockNumber() >= firstOnView && block.blockNumber() <= lastOnView)) {
        continue;
      }
      layout->setCacheEnabled(false);
      layout->beginLayout();
      layout->endLayout();
    }
  }
  keptFrom_ = QTextCursor(first);
  keptTo_ = QTextCursor(last);
}

void BoxEdit::repaintingChangedRowsOnly(const std::function<void()>& edit) {
  // The editor repaints everything it shows after an edit that changes a paragraph's height or
  // the number of paragraphs, though the rows above the edit stay as they were and, when the
  // paragraphs changed hold as many rows as before, so do those below. A key that pushes a word
  // to the next row does both, and moving the soft breaks after it does the second on every key
  // at the start of a long line. So the layout keeps quiet meanwhile and the rows the edit
  // changed are repainted here: from the first paragraph changed to the last, or to the bottom
  // of the view when the rows below moved.
  if (repaintingChanged_) {
    edit();
    return;
  }
  QAbstractTextDocumentLayout& layout = *document()->documentLayout();
  const int linesBefore = document()->lineCount();
  changedFrom_ = changedTo_ = -1;
  repaintingChanged_ = true;
  {
    const QSignalBlocker quiet(&layout);
    edit();
  }
  repaintingChanged_ = false;
  if (changedFrom_ < 0) return;
  const int last = std::clamp(changedTo_, 0, document()->characterCount() - 1);
  const QTextBlock first = document()->findBlock(std::min(changedFrom_, last));
  const QTextBlock lastChanged = document()->findBlock(last);
  const QPointF offset = contentOffset();
  const qreal bottom = viewport()->height();
  const qreal top = blockBoundingGeometry(first).translated(offset).top();
  qreal end = top;
  bool pastView = false;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (end > bottom) {
      pastView = true;
      break;
    }
    // Laid out for the paint that follows: it keeps the glyphs shaped for it.
    if (QTextLayout* rows = block.layout();
        rows != nullptr && rows->lineCount() == 0 && !rows->cacheEnabled()) {
      rows->setCacheEnabled(true);
    }
    end += blockBoundingRect(block).height();
    if (block == lastChanged) break;
  }
  const bool linesChanged = document()->lineCount() != linesBefore;
  if (linesChanged) emit layout.documentSizeChanged(layout.documentSize());
  if (first.blockNumber() < firstVisibleBlock().blockNumber() || top < 0) {
    viewport()->update();
    return;
  }
  const qreal to = pastView || linesChanged ? bottom : std::min(end, bottom);
  viewport()->update(
      QRectF(0, top, viewport()->width(), to - top).toAlignedRect().adjusted(0, -1, 0, 1));
}

void BoxEdit::keyPressEvent(QKeyEvent* event) {
  // A key that types repaints the rows it changed alone, soft breaks moved after it included.
  if (!isReadOnly() && !overwriteMode() && !textCursor().hasSelection() && typesText(*event)) {
    repaintingChangedRowsOnly([&] { typeKey(event); });
    ensureCursorVisible();
    return;
  }
  typeKey(event);
}

void BoxEdit::typeKey(QKeyEvent* event) {
  if (!isReadOnly() && editAtSoftBreak(*event)) {
    event->accept();
    alignSoftBreaks();
    return;
  }
  typeWithoutSoftBreakFormat();
  if (!(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier)) &&
      typeKeepingParagraphShort(event->text())) {
    event->accept();
    alignSoftBreaks();
    return;
  }
  // Undo and redo put the paragraphs back as they were, their breaks where the rows wrapped: laid
  // out again, they could not be undone any further.
  const bool undoing = event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
  const int changes = changes_;
  QPlainTextEdit::keyPressEvent(event);
  if (undoing) {
    editedFrom_ = editedTo_ = -1;
    return;
  }
  if (changes_ != changes) keepParagraphShort();
  alignSoftBreaks();
}

void BoxEdit::inputMethodEvent(QInputMethodEvent* event) {
  typeWithoutSoftBreakFormat();
  if (event->preeditString().isEmpty() && event->replacementLength() == 0 &&
      event->attributes().isEmpty() && typeKeepingParagraphShort(event->commitString())) {
    event->accept();
    alignSoftBreaks();
    return;
  }
  const int changes = changes_;
  QPlainTextEdit::inputMethodEvent(event);
  if (changes_ != changes) keepParagraphShort();
  alignSoftBreaks();
}

bool BoxEdit::typeKeepingParagraphShort(const QString& typed) {
  QTextCursor cursor = textCursor();
  if (isReadOnly() || overwriteMode() || cursor.hasSelection() || typed.isEmpty() ||
      !mayBreakWhereItWraps(cursor.block(), typed.size())) {
    return false;
  }
  for (const QChar character : typed) {
    if (!character.isPrint() || character == QChar::LineSeparator ||
        character == QChar::ParagraphSeparator) {
      return false;
    }
  }
  // Typed here rather than by the editor, the text and the soft breaks it brings are one undo
  // step: joined to text the editor typed, which is no step of its own, they would be undone
  // without it. Letters and digits typed inside a line move no wrap before them: the paragraph is
  // broken first, so that the key lays out and paints its line alone, not the whole paragraph.
  // Anything else, or a key where nothing was broken first, is typed first and the breaks go where
  // the text then wraps.
  const bool brokenFirst = movesNoWrapBefore(cursor, typed) && breakWhereItWraps(cursor, false);
  if (brokenFirst) {
    cursor.joinPreviousEditBlock();
  } else {
    cursor.beginEditBlock();
  }
  cursor.insertText(typed);
  cursor.endEditBlock();
  if (!brokenFirst) breakWhereItWraps(cursor, true);
  setTextCursor(cursor);
  ensureCursorVisible();
  return true;
}

bool BoxEdit::movesNoWrapBefore(const QTextCursor& cursor, const QString& typed) {
  const QTextLayout* layout = cursor.block().layout();
  if (layout == nullptr || layout->lineCount() == 0) return false;
  const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
  // At the start of a line, what is typed could join the line before.
  if (!line.isValid() || (line.lineNumber() > 0 && line.textStart() == cursor.positionInBlock())) {
    return false;
  }
  // Scripts of Latin letters break lines at blanks and punctuation alone.
  return std::all_of(typed.begin(), typed.end(), [](QChar c) {
    return c.unicode() < kPastLatinLetters && c.isLetterOrNumber();
  });
}

bool BoxEdit::breakWhereItWraps(QTextCursor& cursor, bool joinTyping) {
  // Breaks where the box wraps change nothing on screen, yet the editor would repaint all it shows
  // for the paragraphs they make (a frame's worth with a full box, every paragraph's length of
  // typing). So the layout keeps quiet and the new paragraphs are laid out here; what is typed
  // repaints its own paragraph.
  QAbstractTextDocumentLayout& layout = *document()->documentLayout();
  const int blocksBefore = document()->blockCount();
  const int first = cursor.block().blockNumber();  // the paragraph's first piece keeps it
  TypedParagraph done = TypedParagraph::leftAsItWas;
  {
    const SoftBreaksOnly breaks;
    const QSignalBlocker quiet(&layout);
    if (joinTyping) {
      cursor.joinPreviousEditBlock();
    } else {
      cursor.beginEditBlock();
    }
    done = keepTypedParagraphShort(cursor);
    cursor.endEditBlock();
    if (done == TypedParagraph::brokenWhereItWraps) {
      QTextBlock piece = document()->findBlockByNumber(first);
      for (int n = first; n <= first + document()->blockCount() - blocksBefore && piece.isValid();
           ++n, piece = piece.next()) {
        layout.blockBoundingRect(piece);
      }
    }
  }
  if (done == TypedParagraph::leftAsItWas) return false;
  emit layout.documentSizeChanged(layout.documentSize());
  // Laid out again where it need not wrap as before, the paragraph shows otherwise.
  if (done == TypedParagraph::laidOutAgain) viewport()->update();
  return true;
}

void BoxEdit::keepParagraphShort() {
  QTextCursor cursor = textCursor();
  if (isReadOnly() || cursor.hasSelection() || !isLongerThanAParagraph(cursor.block())) return;
  // Part of the edit: one undo takes back both.
  const SoftBreaksOnly breaks;
  cursor.joinPreviousEditBlock();
  insertInParagraphs(cursor, {});
  cursor.endEditBlock();
  setTextCursor(cursor);
}

bool BoxEdit::editAtSoftBreak(QKeyEvent& event) {
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier)) {
    if (!cursor.atBlockStart() || !beginsAtSoftBreak(block) || block.previous().length() <= 1) {
      return false;
    }
    // The character before the break goes, as it would before a wrap.
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    return true;
  }
  if (event.matches(QKeySequence::Delete)) {
    const QTextBlock next = block.next();
    if (!cursor.atBlockEnd() || !beginsAtSoftBreak(next) || next.length() <= 1) return false;
    const int position = cursor.position();
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.deleteChar();
    cursor.setPosition(position);
    setTextCursor(cursor);
    return true;
  }
  if (event.matches(QKeySequence::InsertParagraphSeparator)) {
    if (!cursor.atBlockStart() || !beginsAtSoftBreak(block)) return false;
    // The line now breaks where it was shown broken.
    cursor.setPosition(block.position() - 1);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());
    return true;
  }
  return false;
}

void BoxEdit::typeWithoutSoftBreakFormat() {
  // In a paragraph left empty after a soft break, what is typed would take the break's format,
  // and a line break typed there would be read as none.
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection() && isSoftBreakFormat(cursor.charFormat())) {
    setCurrentCharFormat(QTextCharFormat());
  }
}

}  // namespace labdesk
