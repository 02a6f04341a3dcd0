// The multi-line boxes' editor.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>

namespace labdesk {

class BoxScrollBar;

// A multi-line box that keeps soft breaks out of the student's way: copying and dragging leave
// them out, and Backspace, Delete and Enter next to one act as they would at a wrap. What is
// typed or pasted is kept in short paragraphs as well, and after every edit the soft breaks it
// touched move to where the rows wrap, so that every row ends where a box without them ends it.
class BoxEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit BoxEdit(QWidget* parent = nullptr);

  BoxScrollBar& scrollBar() const { return *scrollBar_; }

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a key does, the soft breaks it moves included.
  void typeKey(QKeyEvent* event);
  bool editAtSoftBreak(QKeyEvent& event);
  // Types `typed` at the cursor and breaks the paragraph where the box wraps it, when the text is
  // plain and the paragraph would grow long; false, having done nothing, otherwise.
  bool typeKeepingParagraphShort(const QString& typed);
  // Whether `typed`, typed at the cursor, leaves every line before it as it wraps now.
  static bool movesNoWrapBefore(const QTextCursor& cursor, const QString& typed);
  // Breaks the cursor's paragraph where the box wraps it (keepTypedParagraphShort): joined to the
  // edit that typed, or as the first part of the edit that is to type. False when nothing changed.
  bool breakWhereItWraps(QTextCursor& cursor, bool joinTyping);
  // After an edit the editor made, lays a paragraph grown too long out again.
  void keepParagraphShort();
  void typeWithoutSoftBreakFormat();
  // Notes an edit the student made, for alignSoftBreaks.
  void noteEdit(int from, int removed, int added);
  // Moves the soft breaks of the lines edited since the last call to where those lines wrap now,
  // as far as the view shows.
  void alignSoftBreaks();
  // Moves the soft breaks on view that are not where their lines wrap: those of a long text the
  // program showed, and those past an edit that the view had not reached.
  void alignSoftBreaksOnView();
  // The editor position at the end of the view.
  int endOfView() const;

  // The paragraphs on view keep their glyphs (see the definition).
  void keepGlyphsOnView();
  // Runs `edit` and repaints only the rows it changed (see the definition).
  void repaintingChangedRowsOnly(const std::function<void()>& edit);

  BoxScrollBar* scrollBar_;
  // At the first and the last of the paragraphs that keep their glyphs; null while none does.
  QTextCursor keptFrom_;
  QTextCursor keptTo_;
  // Counts the document's changes, so that only an edit lays its paragraph out again: moving
  // through the text leaves it as it is.
  int changes_ = 0;
  // Where the student has edited since the soft breaks were last aligned, positions as the
  // document is now; none while editedFrom_ < 0.
  int editedFrom_ = -1;
  int editedTo_ = -1;
  bool aligning_ = false;
  bool alignQueued_ = false;
  // While repaintingChangedRowsOnly runs its edit: where the document changed, positions as it is
  // now; none while changedFrom_ < 0.
  bool repaintingChanged_ = false;
  int changedFrom_ = -1;
  int changedTo_ = -1;
  // The document's revision, the scroll bar's value and the view's width when the breaks on view
  // were last aligned.
  int viewAlignedRevision_ = -1;
  int viewAlignedScroll_ = -1;
  int viewAlignedWidth_ = -1;
};

}  // namespace labdesk
