// Prepares the hidden main window's first paint while a start-up dialog is on screen.
#pragma once

#include <QObject>
#include <QPointer>

class QDialog;

namespace labdesk {

class MainWindow;

// Once `dialog` has first been painted, has the hidden `window` render itself once, off screen:
// its fonts, styles and sizes are then ready for the moment it is shown. The student is reading
// the dialog meanwhile, so the window appears that much sooner after the last answer. Owned by
// the dialog.
class FirstPaintPreparer : public QObject {
 public:
  FirstPaintPreparer(QDialog& dialog, MainWindow& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<MainWindow> window_;
};

}  // namespace labdesk
