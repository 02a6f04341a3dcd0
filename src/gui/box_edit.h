// The multi-line boxes' editor.
#pragma once

#include <QPlainTextEdit>

namespace labdesk {

class BoxScrollBar;

// A multi-line box that keeps soft breaks out of the student's way: copying and dragging leave
// them out, and Backspace, Delete and Enter next to one act as they would at a wrap.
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

 private:
  bool editAtSoftBreak(QKeyEvent& event);
  void typeWithoutSoftBreakFormat();

  BoxScrollBar* scrollBar_;
};

}  // namespace labdesk
