// The main window's first paint, prepared behind a dialog.
#include "gui/first_paint_preparer.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>

#include "gui/main_window.h"

namespace labdesk {

FirstPaintPreparer::FirstPaintPreparer(QDialog& dialog, MainWindow& window)
    : QObject(&dialog), window_(&window) {
  dialog.installEventFilter(this);
}

// On the first paint the filter removes itself, so the preparation is queued only once; the
// zero-delay timer runs it after the paint, and skips it if the window is gone or already shown.
bool FirstPaintPreparer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    watched->removeEventFilter(this);
    QTimer::singleShot(0, window_, [window = window_] {
      if (window == nullptr || window->isVisible()) return;
      window->prepareFirstPaint();
    });
  }
  return false;
}

}  // namespace labdesk
