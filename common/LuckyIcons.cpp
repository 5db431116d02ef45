/*
 * Paints the setup windows' button icons in code rather than loading image files. DrawIcon draws
 * one numbered shape onto a transparent 20 by 20 logical pixmap at a given device pixel ratio.
 * ButtonIcon puts a 1x and a 2x drawing of the same shape into one QIcon, so Qt can pick the
 * sharper one on high-density screens, and ButtonIcons collects every icon in index order. All
 * coordinates are logical pixels, so every shape scales with the ratio.
 */
#include "LuckyIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
// The logical edge of every icon; each coordinate below assumes a box from 0 to 20.
constexpr int KIconSize = 20;

// The pixmap has KIconSize times Dpr physical pixels (Dpr 2.0 gives 40 by 40). setDevicePixelRatio
// lets the painter keep working in 20-unit logical coordinates, and an index with no case leaves
// the pixmap transparent.
QPixmap DrawIcon(int Index, qreal Dpr) {
  QPixmap pm(QSize(KIconSize, KIconSize) * Dpr);
  pm.setDevicePixelRatio(Dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor red(0xD3, 0x2F, 0x2F), green(0x2E, 0x7D, 0x32), blue(0x1E, 0x6F, 0xC8), gold(0xE0, 0xA8, 0x00),
      grey(0x55, 0x5B, 0x66);
  // Strokes with round caps and joins and clears the brush, so the next shape is outlined only; a
  // case that wants a fill sets its brush after calling this.
  auto pen = [&](const QColor &C, qreal W = 2.2) {
    QPen pn(C, W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pn);
    p.setBrush(Qt::NoBrush);
  };
  switch (Index) {
  case 0: { // refresh: circular arrow
    pen(blue);
    // Angles are in sixteenths of a degree: the arc starts at 60 degrees and sweeps 280, leaving
    // an 80-degree gap on the upper right where the arrowhead goes.
    p.drawArc(QRectF(3.5, 3.5, 13, 13), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(13.5, 1.5);
    head.lineTo(17.5, 5.5);
    head.lineTo(12, 7.5);
    head.closeSubpath();
    // The brush is set after pen(), so the head is filled and also outlined in blue.
    p.setBrush(blue);
    p.drawPath(head);
    break;
  }
  case 1: // add: plus in a green disc
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    // Called after the disc, so the white lines are drawn over it with no brush.
    pen(Qt::white, 2.6);
    p.drawLine(QPointF(10, 5.5), QPointF(10, 14.5));
    p.drawLine(QPointF(5.5, 10), QPointF(14.5, 10));
    break;
  case 2: // delete / cancel: cross in a red disc
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    pen(Qt::white, 2.6);
    p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    break;
  case 3: { // edit: pencil
    // The pencil is drawn upright around the origin; moving the origin to the centre and rotating
    // it makes it lie diagonally. The transform only lasts as long as this painter.
    p.translate(10, 10);
    p.rotate(45);
    p.setPen(QPen(grey, 1));
    p.setBrush(gold);
    p.drawRect(QRectF(-2.5, -8, 5, 11));
    p.setBrush(QColor(0xF4, 0xC7, 0x9B));
    QPainterPath tip;
    tip.moveTo(-2.5, 3);
    tip.lineTo(2.5, 3);
    tip.lineTo(0, 7.5);
    tip.closeSubpath();
    p.drawPath(tip);
    p.setBrush(red);
    // Drawn last so the band covers the top end of the body.
    p.drawRect(QRectF(-2.5, -9.5, 5, 2));
    break;
  }
  case 4: { // clear: broom
    // The handle is stroked first, so the bristles drawn after it cover its lower end.
    pen(QColor(0x8D, 0x5A, 0x2B), 2);
    p.drawLine(QPointF(15.5, 2), QPointF(9, 10));
    p.setPen(QPen(grey, 1));
    p.setBrush(gold);
    QPainterPath b;
    b.moveTo(6, 8.5);
    b.lineTo(11.5, 12.5);
    b.lineTo(8, 18.5);
    b.lineTo(2, 14.5);
    b.closeSubpath();
    p.drawPath(b);
    break;
  }
  case 5: { // generate numbers: "123" tile
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(1, 3, 18, 14), 3, 3);
    p.setPen(Qt::white);
    // The size is in logical pixels, so the digits scale with Dpr just like the shapes.
    QFont f;
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(1, 3, 18, 14), Qt::AlignCenter, QStringLiteral("123"));
    break;
  }
  case 6:   // import: arrow into a tray
  case 7: { // export: arrow out of a tray
    pen(grey, 2);
    p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(3, 17), QPointF(17, 17), QPointF(17, 12)}));
    // Both share the tray; index 6 draws a green arrow pointing down into it, and index 7 a blue
    // arrow pointing up out of it.
    pen(Index == 6 ? green : blue, 2.4);
    if (Index == 6) {
      p.drawLine(QPointF(10, 2), QPointF(10, 13));
      p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(10, 13), QPointF(14, 9)}));
    } else {
      p.drawLine(QPointF(10, 13), QPointF(10, 2));
      p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(10, 2), QPointF(14, 6)}));
    }
    break;
  }
  case 8: // search: magnifier
    pen(grey, 2.4);
    p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
    pen(grey, 3);
    p.drawLine(QPointF(11.5, 11.5), QPointF(17, 17));
    break;
  case 9:    // move up
  case 10: { // move down
    p.setPen(Qt::NoPen);
    // The down arrow is the up arrow mirrored across y = 10 (y becomes 20 - y, so 2 becomes 18 and
    // 11 becomes 9).
    p.setBrush(Index == 9 ? green : blue);
    QPainterPath a;
    if (Index == 9) {
      a.moveTo(10, 2);
      a.lineTo(18, 11);
      a.lineTo(13, 11);
      a.lineTo(13, 18);
      a.lineTo(7, 18);
      a.lineTo(7, 11);
      a.lineTo(2, 11);
    } else {
      a.moveTo(10, 18);
      a.lineTo(18, 9);
      a.lineTo(13, 9);
      a.lineTo(13, 2);
      a.lineTo(7, 2);
      a.lineTo(7, 9);
      a.lineTo(2, 9);
    }
    a.closeSubpath();
    p.drawPath(a);
    break;
  }
  case 11: // save: floppy disk
    p.setPen(QPen(QColor(0x17, 0x4A, 0x8C), 1));
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(2, 2, 16, 16), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2.5, 10, 6));
    p.setBrush(QColor(0xDD, 0xE6, 0xF2));
    p.drawRect(QRectF(5, 11.5, 10, 6));
    break;
  case 12: { // winners: trophy
    p.setPen(QPen(QColor(0x9A, 0x6B, 0x00), 1));
    p.setBrush(gold);
    QPainterPath cup;
    cup.moveTo(5, 2);
    cup.lineTo(15, 2);
    cup.cubicTo(15, 9, 12, 11, 10, 11);
    cup.cubicTo(8, 11, 5, 9, 5, 2);
    p.drawPath(cup);
    p.drawRect(QRectF(9, 11, 2, 4));
    p.drawRoundedRect(QRectF(5.5, 15, 9, 3), 1, 1);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(1.5, 3, 5, 5), 90 * 16, 180 * 16);
    p.drawArc(QRectF(13.5, 3, 5, 5), -90 * 16, 180 * 16);
    break;
  }
  default: break;
  }
  return pm;
}
} // namespace

QIcon Common::ButtonIcon(int Index) {
  QIcon icon;
  // Any index outside 0 to ButtonIconCount - 1 gives a null icon.
  if (Index < 0 || Index >= ButtonIconCount) return icon;
  icon.addPixmap(DrawIcon(Index, 1.0));
  icon.addPixmap(DrawIcon(Index, 2.0));
  return icon;
}

QList<QIcon> Common::ButtonIcons() {
  QList<QIcon> list;
  // Entry i is icon i, so callers can index the list with the numbers listed in LuckyIcons.h.
  for (int i = 0; i < ButtonIconCount; ++i) list << Common::ButtonIcon(i);
  return list;
}
