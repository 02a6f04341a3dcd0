// The text of a multi-line box as the window class sees it: line breaks as CR LF, and exactly the
// text set and appended, save what the user has edited since, which is read back from the editor.
#pragma once

#include <QObject>

#include "text/shared_text.h"

class QPlainTextEdit;
class QTextCursor;

namespace labdesk {

class BoxText : public QObject {
  Q_OBJECT

 public:
  explicit BoxText(QPlainTextEdit& edit);

  // Costs what the user has edited since it was last asked for, not what the box holds.
  SharedText text() const;
  // Replaces the box's text. Costs what changed where the new text is text put in front of what
  // the box shows from its start and the user has not edited the box.
  void setText(const SharedText& text);
  // Puts `more` after the box's text. Costs what it adds, however much the box holds, and
  // whatever the user has edited.
  void append(const SharedText& more);

 signals:
  // The user changed the text: typed, deleted, pasted, undid.
  void edited();

 private:
  void noteChange(int from, int removed, int added);
  // Puts `more` after the text shown, which is `shown_` where the user has not edited it.
  void appendToShown(const SharedText& more);
  // Shows `text` where it is text put in front of a part of `shown_` from its start: what is
  // shown after that part goes, the new text goes in front, and the rest stays laid out. False,
  // having changed nothing, where it is not or the user has edited the box.
  bool showAgain(const SharedText& text);
  // Lays out a few paragraphs spread over a box that was just shown `shown` more characters.
  void layOutSampleParagraphs(std::size_t shown);
  // Shows `text` where its characters from `inFront` on are those shown, `shown_` unedited.
  void showInFront(const SharedText& text, std::size_t inFront);
  // Lays `more` out at the end of the cursor's paragraph, `offset` being where it begins in the
  // box's text, `afterCarriageReturn` whether the character before it there is a CR.
  static void showPieces(QTextCursor& cursor, const SharedText& more, std::size_t offset,
                         bool afterCarriageReturn);
  // `shown_` with what lies between the edits' first and last position read from the editor.
  SharedText withEditsReadBack() const;
  void showFromStart();
  bool lastParagraphBelowView() const;

  QPlainTextEdit& edit_;
  // The text set and appended since, which the paragraphs' source offsets refer to; an edit read
  // back up to the end becomes part of it.
  mutable SharedText shown_;
  // Where the user has edited the editor's document since `shown_`: from `editedFrom_` up to
  // `editedTo_`, positions in the document as it is now; none while `editedFrom_` < 0.
  mutable int editedFrom_ = -1;
  mutable int editedTo_ = -1;
  // The text with the edits read back, kept until the next edit.
  mutable SharedText edited_;
  mutable bool editedReadBack_ = false;
  bool settingText_ = false;
};

}  // namespace labdesk
