// The labdesk icon, from the theme or from the installed files.
#include "gui/app_icon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QString>

namespace labdesk {

QIcon labdeskIcon() {
  const QString icons = QCoreApplication::applicationDirPath() + "/../share/icons/hicolor";
  QIcon installed;
  const QString png = icons + "/256x256/apps/labdesk.png";
  if (QFileInfo::exists(png)) installed.addFile(png);
  // The drawing scales to any size, where the toolkit can read it.
  const QString svg = icons + "/scalable/apps/labdesk.svg";
  if (QFileInfo::exists(svg) && QImageReader::supportedImageFormats().contains("svg")) {
    installed.addFile(svg);
  }
  return QIcon::fromTheme(QStringLiteral("labdesk"), installed);
}

}  // namespace labdesk
