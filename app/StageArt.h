#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace Stage {

// The built-in pictures of the stage, drawn by the program itself.
QPixmap DefaultBackground(const QSize &Size);  // festive red-and-gold backdrop
QPixmap DefaultBottomStrip(const QSize &Size); // decorative strip along the bottom edge
// The 28 x 28 pop-up menu icons: 0 prizes, 1 participants, 2 start/export,
// 3 results, 4 restart, 5 full screen, 6 settings, 7 about, 8 exit.
constexpr int MenuIconCount = 9;
QIcon MenuIcon(int Index);
// A prize picture (460 x 394): a wrapped gift box in colour with the gift's name below it.
QImage PrizePicture(const QString &Gift, const QColor &Color);
// The program's icon, size x size: the gift box on the stage's red and gold.
QImage AppIconImage(int Size);

} // namespace Stage
