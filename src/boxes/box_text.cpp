// The multi-line boxes' texts: the text set, appends that cost what they add, and edits read back
// from the paragraphs they touched.
#include "boxes/box_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "boxes/box_paragraphs.h"

namespace labdesk {
namespace {

// How much of a text is laid out and inserted at a time.
constexpr std::size_t kPieceCharacters = 1 << 16;

}  // namespace

BoxText::BoxText(QPlainTextEdit& edit) : QObject(&edit), edit_(edit) {
  connect(edit_.document(), &QTextDocument::contentsChange, this, &BoxText::noteChange);
  shown_ = fromEditorDocument(*edit_.document());
}

void BoxText::noteChange(int from, int removed, int added) {
  if (settingText_) {
    // Soft breaks put into the last paragraph by an append move what follows them.
    if (editedFrom_ >= 0 && from < editedTo_) editedTo_ += added - removed;
    return;
  }
  editedReadBack_ = false;
  emit edited();
  widenBy(editedFrom_, editedTo_, from, removed, added);
}

SharedText BoxText::text() const {
  if (editedFrom_ < 0) return shown_;
  if (!editedReadBack_) {
    edited_ = withEditsReadBack();
    editedReadBack_ = true;
  }
  return edited_;
}

SharedText BoxText::withEditsReadBack() const {
  const QTextDocument& document = *edit_.document();
  // The nearest paragraphs around the edits that were shown by appends and not edited since:
  // their text is that of `shown_` from their source offset on. Neither line break around such a
  // paragraph was touched, since one removed joins the paragraphs on either side of it as one that
  // may keep either paragraph's source offset.
  QTextBlock first = document.findBlock(editedFrom_).previous();
  while (first.isValid() && sourceOffset(first) < 0) first = first.previous();
  QTextBlock after = document.findBlock(editedTo_).next();
  while (after.isValid() && sourceOffset(after) < 0) after = after.next();

  const std::size_t prefix = first.isValid() ? static_cast<std::size_t>(sourceOffset(first)) : 0;
  if (!first.isValid()) first = document.begin();
  SharedText text = shown_.slice(0, prefix);
  if (!after.isValid()) {
    // Edited up to the end, as an answer typed on is: the text read back becomes the text shown,
    // its paragraphs record where they begin in it, and the next read costs the next edits alone.
    std::vector<std::size_t> starts;
    text += fromEditorBlocks(first, after, &starts);
    std::size_t index = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
      // Each paragraph read has its start; one not read, were there any, is not known.
      setSourceOffset(
          block, index < starts.size() ? static_cast<qsizetype>(prefix + starts[index++]) : -1);
    }
    shown_ = text;
    editedFrom_ = editedTo_ = -1;
    return text;
  }
  text += fromEditorBlocks(first, after);
  std::size_t tail = static_cast<std::size_t>(sourceOffset(after));
  if (!beginsAtSoftBreak(after)) {
    // The line break in front, exactly as it was set.
    const std::u16string breakBefore = shown_.slice(tail >= 2 ? tail - 2 : 0, tail).str();
    tail -= breakBefore.ends_with(u"\r\n") ? 2 : 1;
  }
  text += shown_.slice(tail, shown_.size());
  return text;
}

void BoxText::setText(const SharedText& text) {
  settingText_ = true;
  if (!showAgain(text)) {
    edit_.setPlainText(QString());
    shown_ = SharedText();
    editedFrom_ = editedTo_ = -1;
    appendToShown(text);
    layOutSampleParagraphs(text.size());
  }
  editedReadBack_ = false;
  edited_ = SharedText();
  showFromStart();
  settingText_ = false;
  shown_ = text;
}

bool BoxText::showAgain(const SharedText& text) {
  if (editedFrom_ >= 0) return false;
  const std::optional<std::size_t> inFront = text.runsIntoStartOf(shown_);
  if (!inFront || *inFront == text.size()) return false;
  const std::size_t kept = text.size() - *inFront;
  QTextDocument& document = *edit_.document();
  // The last paragraph that begins in what is kept, where known; it is laid out again up to the
  // end of what is kept.
  QTextBlock last = document.lastBlock();
  if (kept < shown_.size()) {
    while (last.isValid() &&
           (sourceOffset(last) < 0 || static_cast<std::size_t>(sourceOffset(last)) >= kept)) {
      last = last.previous();
    }
    if (!last.isValid()) return false;
  }

  const bool undoRedo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  if (kept < shown_.size()) {
    // Apart from the change at the start, so that the editor lays out only the two changes.
    const std::size_t lastOffset = static_cast<std::size_t>(sourceOffset(last));
    cursor.beginEditBlock();
    cursor.setPosition(last.position());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    showPieces(cursor, shown_.slice(lastOffset, kept), lastOffset,
               lastOffset > 0 && shown_.slice(lastOffset - 1, lastOffset).back() == u'\r');
    cursor.endEditBlock();
  }

  if (*inFront > 0) showInFront(text, *inFront);
  document.clearUndoRedoStacks();
  document.setUndoRedoEnabled(undoRedo);
  return true;
}

void BoxText::showInFront(const SharedText& text, std::size_t inFront) {
  // Laid out together with the first paragraph, up to the first line break or soft break whose
  // place is known; what follows moves by what went in front.
  QTextDocument& document = *edit_.document();
  QTextBlock next = document.begin().next();
  while (next.isValid() && sourceOffset(next) < 0) next = next.next();
  std::size_t firstParagraphEnd = text.size() - inFront;
  int firstParagraphPosition = document.characterCount() - 1;
  if (next.isValid()) {
    firstParagraphEnd = static_cast<std::size_t>(sourceOffset(next));
    firstParagraphPosition = next.position() - 1;
    if (!beginsAtSoftBreak(next)) {
      const std::u16string lineBreak =
          shown_.slice(firstParagraphEnd >= 2 ? firstParagraphEnd - 2 : 0, firstParagraphEnd).str();
      firstParagraphEnd -=
          std::min<std::size_t>(lineBreak.ends_with(u"\r\n") ? 2 : 1, firstParagraphEnd);
    }
  }
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  cursor.setPosition(firstParagraphPosition, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  moveSourceOffsets(document, static_cast<qsizetype>(inFront));
  showPieces(cursor, text.slice(0, inFront + firstParagraphEnd), 0, false);
  cursor.endEditBlock();
}

void BoxText::append(const SharedText& more) {
  settingText_ = true;
  appendToShown(more);
  layOutSampleParagraphs(more.size());
  showFromStart();
  settingText_ = false;
  // What the student edited is kept, and the text goes on after it.
  if (editedFrom_ >= 0 && editedReadBack_) edited_ += more;
  shown_ += more;
}

void BoxText::appendToShown(const SharedText& more) {
  QTextDocument& document = *edit_.document();
  // Text added below the view changes nothing on screen but the scroll bar, yet the editor would
  // repaint all it shows whenever its last paragraph grows by a line.
  QAbstractTextDocumentLayout* const layout = document.documentLayout();
  const bool belowView = lastParagraphBelowView();
  {
    const QSignalBlocker quiet(belowView ? layout : nullptr);
    const bool undoRedo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    // Moved within the edit, so that the editor does not lay the last paragraph out to place it.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    showPieces(cursor, more, shown_.size(), !shown_.empty() && shown_.back() == u'\r');
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoRedo);
  }
  if (belowView) emit layout->documentSizeChanged(layout->documentSize());
}

void BoxText::showPieces(QTextCursor& cursor, const SharedText& more, std::size_t offset,
                         bool afterCarriageReturn) {
  // In pieces, so that a text of many megabytes is never held twice more while it is shown; each
  // as its block keeps it, so that one kept a byte a character is not widened twice.
  SharedText::Reader reader(more);
  const auto show = [&](auto piece) {
    const std::size_t pieceEnd = offset + piece.size();
    // A CR LF split between two pieces: the CR has broken the line already.
    if (afterCarriageReturn && piece.front() == '\n') {
      piece.remove_prefix(1);
      ++offset;
    }
    afterCarriageReturn = !piece.empty() && piece.back() == '\r';
    if (!piece.empty()) appendPiece(cursor, piece, static_cast<qsizetype>(offset));
    offset = pieceEnd;
  };
  for (;;) {
    std::string_view narrow;
    std::u16string_view wide;
    reader.nextAsKept(kPieceCharacters, narrow, wide);
    if (!narrow.empty()) {
      show(narrow);
    } else if (!wide.empty()) {
      show(wide);
    } else {
      break;
    }
  }
}

void BoxText::layOutSampleParagraphs(std::size_t shown) {
  // The editor keeps note of the widest paragraph laid out, and when that one narrows (as one
  // typed in does, broken where it wraps) it walks every paragraph of the box, making a layout
  // for each, to find the next: milliseconds at a key in a box of megabytes. Laid out before the
  // paragraphs on view, a few spread over the box make the widest one of them, which is likely
  // far from where the student types. Below some ten thousand paragraphs the walk costs less
  // than the samples.
  constexpr std::size_t kSampledFrom = 1 << 20;
  constexpr int kSampledParagraphs = 16384;
  constexpr int kSamples = 16;
  QTextDocument& document = *edit_.document();
  const int paragraphs = document.blockCount();
  if (shown < kSampledFrom || paragraphs < kSampledParagraphs) return;
  for (int sample = 1; sample <= kSamples; ++sample) {
    const auto number =
        static_cast<int>(static_cast<long long>(paragraphs) * sample / (kSamples + 1));
    document.documentLayout()->blockBoundingRect(document.findBlockByNumber(number));
  }
}

bool BoxText::lastParagraphBelowView() const {
  if (!edit_.isVisible()) return false;
  const QTextBlock lowestShown =
      edit_.cursorForPosition(QPoint(0, edit_.viewport()->height())).block();
  return lowestShown != edit_.document()->lastBlock();
}

void BoxText::showFromStart() {
  // As a newly set text is shown: from its start, with nothing selected.
  edit_.setTextCursor(QTextCursor(edit_.document()));
  edit_.verticalScrollBar()->setValue(0);
}

}  // namespace labdesk
