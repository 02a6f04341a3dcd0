// The multi-line boxes' texts: the cache of the text last set, and appends that cost what they
// add.
#include "gui/box_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "gui/box_paragraphs.h"

namespace labdesk {
namespace {

// How much of a text is laid out and inserted at a time.
constexpr std::size_t kPieceCharacters = 1 << 16;

}  // namespace

BoxText::BoxText(QPlainTextEdit& edit) : QObject(&edit), edit_(edit) {
  connect(&edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (settingText_) return;
    editedByUser_ = true;
    emit edited();
  });
  lastSet_ = fromEditorDocument(*edit_.document());
}

SharedText BoxText::text() const {
  if (editedByUser_) {
    // Kept, so that the next text made by appending to it is shown by an append too.
    lastSet_ = fromEditorDocument(*edit_.document());
    editedByUser_ = false;
  }
  return lastSet_;
}

void BoxText::setText(const SharedText& text) {
  settingText_ = true;
  edit_.setPlainText(QString());
  lastSet_ = SharedText();
  appendToShown(text);
  showFromStart();
  settingText_ = false;
  lastSet_ = text;
  editedByUser_ = false;
}

void BoxText::append(const SharedText& more) {
  // What the student typed is kept, and the text goes on after it.
  const SharedText shown = text();
  settingText_ = true;
  appendToShown(more);
  showFromStart();
  settingText_ = false;
  lastSet_ = shown;
  lastSet_ += more;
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
    cursor.beginEditBlock();
    // In pieces, so that a text of many megabytes is never held twice more while it is shown.
    bool afterCarriageReturn = !lastSet_.empty() && lastSet_.back() == u'\r';
    SharedText::Reader reader(more);
    for (std::u16string_view piece; !(piece = reader.next(kPieceCharacters)).empty();) {
      // A CR LF split between two pieces: the CR has broken the line already.
      if (afterCarriageReturn && piece.front() == u'\n') piece.remove_prefix(1);
      afterCarriageReturn = !piece.empty() && piece.back() == u'\r';
      if (!piece.empty()) appendPiece(cursor, piece);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoRedo);
  }
  if (belowView) emit layout->documentSizeChanged(layout->documentSize());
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
