// The accessible interfaces of the student's window's own widgets, beside the boxes'.
#include "gui/accessible_interfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "boxes/box_accessible.h"
#include "gui/caption_button.h"
#include "gui/main_window.h"
#include "gui/picture_box_widget.h"

namespace labdesk {
namespace {

QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("labdesk::CaptionButton")) {
    if (auto* button = qobject_cast<CaptionButton*>(object)) {
      return new CaptionButtonAccessible(button);
    }
  }
  if (className == QLatin1String("labdesk::PictureBoxWidget")) {
    if (auto* box = qobject_cast<PictureBoxWidget*>(object)) return new PictureBoxAccessible(box);
  }
  // A window of its own to the desktop, which names a plain widget's role "filler".
  if (className == QLatin1String("labdesk::MainWindow")) {
    if (auto* window = qobject_cast<MainWindow*>(object)) {
      return new QAccessibleWidget(window, QAccessible::Window);
    }
  }
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  static const bool installed = [] {
    installBoxAccessibility();
    QAccessible::installFactory(windowFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace labdesk
