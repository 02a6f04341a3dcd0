// A command button whose caption wraps at word boundaries, as the window's narrow buttons need.
#pragma once

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPushButton>

namespace labdesk {

class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

  // The keys that press the button from anywhere in the window. The window's own shortcut presses
  // it (so that the keys leave the focus where it is); the button only tells them to a screen
  // reader, as a button with a shortcut of its own would.
  const QKeySequence& keys() const { return keys_; }
  void setKeys(const QKeySequence& keys) { keys_ = keys; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter presses the button that has the focus, as Space does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QKeySequence keys_;
};

// What a screen reader reads of a caption button: what it reads of any push button, with the
// window's keys for it as the keys of its press.
class CaptionButtonAccessible : public QAccessibleWidget {
 public:
  explicit CaptionButtonAccessible(CaptionButton* button);

  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

 private:
  CaptionButton& button() const;
};

}  // namespace labdesk
