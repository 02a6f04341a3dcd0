// What assistive technology reads of the question and answer boxes: the box's own text, its line
// breaks as "\n" and its soft breaks as nothing, with offsets, lines, caret and selection counted
// in that text. The toolkit's own interface would read the editor's paragraphs instead: a line
// separator where short lines share a paragraph and an extra line break at every soft break.
#pragma once

#include <QAccessibleWidget>
#include <memory>

namespace labdesk {

class BoxEdit;

class BoxAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  explicit BoxAccessible(BoxEdit* edit);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

  // Soft breaks in the box when its text events were last told: a removal's soft breaks are no
  // text, and the removed text itself is gone when the event comes. Counted when the interface
  // is made, which may be for the first event, after its change.
  int softBreaksTold = 0;

 private:
  BoxEdit& edit() const;
  int positionOf(int offset) const;
  int offsetOf(int position) const;
  // The screen line (as the box wraps it) that holds `offset`, from `*start` up to `*end`; a line
  // that ends in a line break holds it.
  void lineAt(int offset, int* start, int* end) const;
};

// Gives the boxes their interface and has their text events told in the box's own text
// (readerTextEvent); idempotent. A program's factory for its other widgets goes beside it.
void installBoxAccessibility();

// The toolkit tells a screen reader of a box's edits, caret and selection in editor positions,
// with soft breaks as paragraph separators. This is the same event in the box's own text, as the
// box's interface reads it.
struct ReaderTextEvent {
  bool ofBoxText = false;                   // an event of a box's text, caret or selection
  std::unique_ptr<QAccessibleEvent> event;  // it in the box's text; null: nothing changed to tell
};
ReaderTextEvent readerTextEvent(const QAccessibleEvent& event);

}  // namespace labdesk
