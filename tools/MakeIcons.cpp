// Draws the program's icon (the stage art of StageArt) as PNG files at the
// given sizes: FOLDER/<N>x<N>/apps/NAME.png, the layout of the hicolor theme.
#include "StageArt.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  // Only pictures are drawn: no window is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: ZorvaneIcons FOLDER NAME SIZE...\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "size out of range: %s\n", argv[i]);
      return 2;
    }
    const QString sub = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = folder.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!folder.mkpath(sub) || !Stage::AppIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
