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
  const QDir Folder(QString::fromLocal8Bit(argv[1]));
  const QString Name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int Size = std::atoi(argv[i]);
    if (Size < 16 || Size > 1024) {
      std::fprintf(stderr, "size out of range: %s\n", argv[i]);
      return 2;
    }
    const QString Sub = QStringLiteral("%1x%1/apps").arg(Size);
    const QString File = Folder.filePath(Sub + QLatin1Char('/') + Name + QStringLiteral(".png"));
    if (!Folder.mkpath(Sub) || !Stage::AppIconImage(Size).save(File, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
      return 1;
    }
  }
  return 0;
}
