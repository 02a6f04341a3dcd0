// A command button whose caption wraps at word boundaries, as the window's narrow buttons need.
#pragma once

#include <QPushButton>

namespace labdesk {

class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter presses the button that has the focus, as Space does.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace labdesk
