// Draws the icon at one of the smaller sizes the desktop looks for, from its largest picture, at
// build time: scale_icon <source.png> <size> <output.png>. The output holds pixels alone (no time
// or text), so that the same source gives the same bytes at every build.
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: scale_icon <source.png> <size> <output.png>\n");
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[3]);
  bool isNumber = false;
  const int size = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
  const QImage picture(source, "PNG");
  if (picture.isNull() || picture.width() != picture.height()) {
    std::fprintf(stderr, "scale_icon: %s is not a square PNG picture\n", argv[1]);
    return 1;
  }
  if (!isNumber || size < 1 || size > picture.width()) {
    std::fprintf(stderr, "scale_icon: %s is no size between 1 and %d\n", argv[2], picture.width());
    return 1;
  }
  // Scaled down by averaging the pixels each new one covers, as a drawing program would.
  QImage scaled = picture.convertToFormat(QImage::Format_ARGB32)
                      .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // No metadata of the source's (its texts, its resolution) reaches the output.
  QImage pixels(scaled.constBits(), size, size, scaled.bytesPerLine(), scaled.format());
  QImageWriter writer(output, "PNG");
  writer.setCompression(9);
  if (!writer.write(pixels)) {
    std::fprintf(stderr, "scale_icon: cannot write %s: %s\n", argv[3],
                 qPrintable(writer.errorString()));
    std::remove(argv[3]);
    return 1;
  }
  return 0;
}
