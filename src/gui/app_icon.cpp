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
  // Every size the package carries, so that each place draws the one drawn for it.
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString png = icons + QStringLiteral("/%1x%1/apps/labdesk.png").arg(size);
    if (QFileInfo::exists(png)) installed.addFile(png, QSize(size, size));
  }
  // The drawing scales to any size, where the toolkit can read it.
  const QString svg = icons + "/scalable/apps/labdesk.svg";
  if (QFileInfo::exists(svg) && QImageReader::supportedImageFormats().contains("svg")) {
    installed.addFile(svg);
  }
  return QIcon::fromTheme(QStringLiteral("labdesk"), installed);
}

}  // namespace labdesk
