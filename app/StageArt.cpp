/*
 * Paints the program's built-in pictures with QPainter, so no image files are needed: the stage
 * backdrop, the bottom strip, the menu icons, the prize pictures and the application icon. Two
 * local helpers draw a lantern and an eight-pointed star onto a caller's painter, and
 * DefaultBackground uses both. AppIconImage crops its tile from a DefaultBackground rendered at
 * twice its size. Sizes that are invalid or empty fall back to fixed defaults, and a fixed seed
 * makes every backdrop draw identically.
 */
#include "StageArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

namespace Stage {

namespace {
const QColor KGold(0xF6, 0xC8, 0x4C);
const QColor KDeepGold(0xC8, 0x8A, 0x12);

// Draws in a local frame hanging from Top: string 0–30, body 30–120, caps, then tassels down to
// 160, all scaled by Scale. The save/restore pair leaves the caller's transform, pen and brush as
// they were.
void DrawLantern(QPainter &P, QPointF Top, qreal Scale) {
  P.save();
  P.translate(Top);
  P.scale(Scale, Scale);
  P.setPen(QPen(KGold, 2));
  P.drawLine(QPointF(0, 0), QPointF(0, 30));
  QRadialGradient g(QPointF(0, 75), 55);
  g.setColorAt(0, QColor(0xFF, 0x5A, 0x3C));
  g.setColorAt(1, QColor(0xB0, 0x10, 0x10));
  P.setBrush(g);
  P.setPen(QPen(KDeepGold, 2));
  P.drawEllipse(QRectF(-45, 30, 90, 90));
  P.setPen(QPen(QColor(0xE0, 0x9A, 0x20, 160), 1.5));
  P.setBrush(Qt::NoBrush);
  P.drawEllipse(QRectF(-25, 30, 50, 90));
  P.drawLine(QPointF(0, 30), QPointF(0, 120));
  P.setPen(Qt::NoPen);
  P.setBrush(KGold);
  P.drawRoundedRect(QRectF(-22, 24, 44, 10), 3, 3);
  P.drawRoundedRect(QRectF(-22, 116, 44, 10), 3, 3);
  P.setPen(QPen(KGold, 2));
  // Seven tassels, with i running from -3 to 3, at x = -15 … 15 in steps of 5.
  for (int i = -3; i <= 3; ++i) P.drawLine(QPointF(i * 5, 126), QPointF(i * 5, 160));
  P.restore();
}

// Walks eight points 45° apart, alternating the full radius R with 0.28 R, so the even indexes are
// the four long tips. The pen is left off afterwards.
void DrawStar(QPainter &P, QPointF C, qreal R, const QColor &Col) {
  QPainterPath path;
  for (int i = 0; i < 8; ++i) {
    const qreal a = i * M_PI / 4;
    const qreal rr = (i % 2 == 0) ? R : R * 0.28;
    const QPointF pt(C.x() + rr * qCos(a), C.y() + rr * qSin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  P.setPen(Qt::NoPen);
  P.setBrush(Col);
  P.drawPath(path);
}
} // namespace

QPixmap DefaultBackground(const QSize &Size) {
  // Falls back to 856 × 427 when Size is invalid or empty, so the pixmap always has two positive
  // sides.
  const QSize s = Size.isValid() && !Size.isEmpty() ? Size : QSize(856, 427);
  QPixmap pm(s);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = s.width(), h = s.height();
  QRadialGradient bg(QPointF(w / 2, h * 0.42), qMax(w, h) * 0.75);
  bg.setColorAt(0.0, QColor(0xC8, 0x1E, 0x1E));
  bg.setColorAt(0.55, QColor(0x8A, 0x0B, 0x12));
  bg.setColorAt(1.0, QColor(0x3A, 0x02, 0x08));
  p.fillRect(pm.rect(), bg);

  // Rays of light from behind the titles.
  p.save();
  p.translate(w / 2, h * 0.18);
  for (int i = 0; i < 24; ++i) {
    QPainterPath ray;
    ray.moveTo(0, 0);
    // Draws 24 rays 15° apart, each a thin wedge of π/48. The length of 1.2 × the longer side
    // reaches past every corner from the origin at (w/2, 0.18 h), whose farthest corner lies under
    // 0.96 × the longer side away.
    const qreal a1 = i * 2 * M_PI / 24, a2 = a1 + M_PI / 48;
    const qreal len = qMax(w, h) * 1.2;
    ray.lineTo(len * qCos(a1), len * qSin(a1));
    ray.lineTo(len * qCos(a2), len * qSin(a2));
    ray.closeSubpath();
    p.fillPath(ray, QColor(0xFF, 0xD7, 0x70, 14));
  }
  p.restore();

  // Soft bokeh and sparkles, placed the same way every time.
  QRandomGenerator rng(20261212);
  // Decoration scales with the shorter side, and unit is 1 when that side is 462. For example, a
  // 1600 × 900 backdrop gives unit ≈ 1.95.
  const qreal unit = qMin(w, h) / 462.0;
  for (int i = 0; i < 60; ++i) {
    const QPointF c(rng.bounded(w), rng.bounded(h));
    const qreal r = (4 + rng.bounded(18.0)) * unit;
    QRadialGradient g(c, r);
    g.setColorAt(0, QColor(0xFF, 0xE0, 0x8A, 70));
    g.setColorAt(1, QColor(0xFF, 0xE0, 0x8A, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
  }
  for (int i = 0; i < 45; ++i) {
    const QPointF c(rng.bounded(w), rng.bounded(h));
    DrawStar(p, c, (2 + rng.bounded(5.0)) * unit, QColor(0xFF, 0xEE, 0xB0, 120 + rng.bounded(120)));
  }

  // Gold frame lines.
  p.setBrush(Qt::NoBrush);
  // The widths keep a floor of 2 and 1 pixels, so the frame still shows on small renders such as
  // AppIconImage's.
  p.setPen(QPen(QColor(0xF6, 0xC8, 0x4C, 150), qMax(2.0, 3 * unit)));
  p.drawRect(QRectF(10 * unit, 10 * unit, w - 20 * unit, h - 20 * unit));
  p.setPen(QPen(QColor(0xF6, 0xC8, 0x4C, 80), qMax(1.0, 1.2 * unit)));
  p.drawRect(QRectF(16 * unit, 16 * unit, w - 32 * unit, h - 32 * unit));

  // Lanterns in the upper corners.
  DrawLantern(p, QPointF(70 * unit, 0), 0.75 * unit);
  DrawLantern(p, QPointF(140 * unit, 0), 0.55 * unit);
  // The right pair mirrors the left pair: 70 and 140 units in from the right edge, at the same
  // scales.
  DrawLantern(p, QPointF(w - 70 * unit, 0), 0.75 * unit);
  DrawLantern(p, QPointF(w - 140 * unit, 0), 0.55 * unit);
  p.end();
  return pm;
}

QPixmap DefaultBottomStrip(const QSize &Size) {
  const QSize s = Size.isValid() && !Size.isEmpty() ? Size : QSize(856, 35);
  QPixmap pm(s);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, s.height());
  g.setColorAt(0, QColor(0x5A, 0x04, 0x0C));
  g.setColorAt(1, QColor(0x2A, 0x00, 0x05));
  p.fillRect(pm.rect(), g);
  QLinearGradient line(0, 0, s.width(), 0);
  line.setColorAt(0, QColor(0xC8, 0x8A, 0x12, 0));
  line.setColorAt(0.5, KGold);
  line.setColorAt(1, QColor(0xC8, 0x8A, 0x12, 0));
  p.fillRect(QRect(0, 0, s.width(), 2), line);
  // A row of small gold diamonds.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF6, 0xC8, 0x4C, 90));
  const int step = 28;
  const qreal cy = s.height() / 2.0 + 1;
  // Diamonds 8 px wide are placed every 28 px, starting at 14 and centred one pixel below
  // mid-height. An 856 px strip gets x = 14, 42, …, 854, which is 31 diamonds.
  for (int x = step / 2; x < s.width(); x += step) {
    QPolygonF d({QPointF(x, cy - 4), QPointF(x + 4, cy), QPointF(x, cy + 4), QPointF(x - 4, cy)});
    p.drawPolygon(d);
  }
  p.end();
  return pm;
}

QIcon MenuIcon(int Index) {
  QPixmap pm(28, 28);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colors[MenuIconCount] = {QColor(0xE0, 0xA8, 0x00), QColor(0x1E, 0x6F, 0xC8), QColor(0x2E, 0x7D, 0x32),
                                        QColor(0xD3, 0x2F, 0x2F), QColor(0xEF, 0x6C, 0x00), QColor(0x45, 0x5A, 0x64),
                                        QColor(0x6A, 0x1B, 0x9A), QColor(0x00, 0x83, 0x8F), QColor(0x8E, 0x24, 0x24)};
  // Index is clamped only for the colour. An index of -1 takes the first colour, but like any
  // index past 7 it draws the power symbol through the default case.
  const QColor c = colors[qBound(0, Index, MenuIconCount - 1)];
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(2, 2, 24, 24), 6, 6);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (Index) {
  case 0: // prizes: gift box
    p.drawRect(QRectF(7, 12, 14, 10));
    p.drawLine(QPointF(6, 12), QPointF(22, 12));
    p.drawLine(QPointF(14, 9), QPointF(14, 22));
    // Qt arcs are measured in sixteenths of a degree, so 270 * 16 draws a three-quarter loop for
    // each half of the bow.
    p.drawArc(QRectF(9, 6, 5, 5), 0, 270 * 16);
    p.drawArc(QRectF(14, 6, 5, 5), -90 * 16, 270 * 16);
    break;
  case 1: // participants: two heads
    p.drawEllipse(QRectF(8, 7, 6, 6));
    p.drawArc(QRectF(5, 14, 12, 10), 0, 180 * 16);
    p.drawEllipse(QRectF(15, 8, 5, 5));
    p.drawArc(QRectF(14, 14, 9, 8), 0, 180 * 16);
    break;
  case 2: { // start / export: play triangle
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(10, 7), QPointF(21, 14), QPointF(10, 21)}));
    break;
  }
  case 3: // results: list
    for (int i = 0; i < 3; ++i) {
      p.drawPoint(QPointF(8, 9 + i * 5));
      p.drawLine(QPointF(12, 9 + i * 5), QPointF(21, 9 + i * 5));
    }
    break;
  case 4: // restart: circular arrow
    p.drawArc(QRectF(7, 7, 14, 14), 80 * 16, 280 * 16);
    p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(16, 7), QPointF(13, 10)}));
    break;
  case 5: // full screen: corners
    p.drawPolyline(QPolygonF({QPointF(7, 11), QPointF(7, 7), QPointF(11, 7)}));
    p.drawPolyline(QPolygonF({QPointF(17, 7), QPointF(21, 7), QPointF(21, 11)}));
    p.drawPolyline(QPolygonF({QPointF(21, 17), QPointF(21, 21), QPointF(17, 21)}));
    p.drawPolyline(QPolygonF({QPointF(11, 21), QPointF(7, 21), QPointF(7, 17)}));
    break;
  case 6: // settings: sliders
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(7, 9 + i * 5), QPointF(21, 9 + i * 5));
    // The knobs are filled with the tile colour and outlined by the white pen, so each one seems
    // to sit on its track.
    p.setBrush(c);
    p.drawEllipse(QPointF(11, 9), 2, 2);
    p.drawEllipse(QPointF(18, 14), 2, 2);
    p.drawEllipse(QPointF(13, 19), 2, 2);
    break;
  case 7: // about: i
    p.drawLine(QPointF(14, 12), QPointF(14, 21));
    p.drawPoint(QPointF(14, 8));
    break;
  default: // exit: power symbol
    p.drawArc(QRectF(7, 8, 14, 14), 120 * 16, 300 * 16);
    p.drawLine(QPointF(14, 5), QPointF(14, 13));
    break;
  }
  p.end();
  return QIcon(pm);
}

QImage PrizePicture(const QString &Gift, const QColor &Color) {
  QImage img(460, 394, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, img.height());
  bg.setColorAt(0, QColor(0xFF, 0xF4, 0xD6));
  bg.setColorAt(1, QColor(0xF6, 0xC8, 0x4C));
  p.fillRect(img.rect(), bg);
  // A wrapped gift box with a bow.
  const QRectF box(130, 140, 200, 160);
  p.setPen(QPen(Color.darker(140), 3));
  p.setBrush(Color);
  p.drawRoundedRect(box, 10, 10);
  p.setBrush(Color.lighter(115));
  p.drawRoundedRect(QRectF(115, 110, 230, 45), 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xD7, 0x00));
  p.drawRect(QRectF(218, 110, 24, 190));
  QPainterPath bow;
  bow.moveTo(230, 110);
  // Each loop leaves from and returns to the knot at (230, 110). The brush is still the ribbon's
  // gold, so both loops are filled and outlined in deep gold.
  bow.cubicTo(170, 40, 150, 120, 230, 110);
  bow.moveTo(230, 110);
  bow.cubicTo(290, 40, 310, 120, 230, 110);
  p.setPen(QPen(QColor(0xC8, 0x8A, 0x12), 3));
  p.drawPath(bow);
  QFont f;
  // The families are tried in order; when neither is installed, Qt substitutes another font.
  f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
  f.setPixelSize(34);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x8A, 0x0B, 0x12));
  // The name is centred in the 70 px band below the box (y 310–380) and drawn on a single line.
  p.drawText(QRectF(0, 310, img.width(), 70), Qt::AlignCenter, Gift);
  return img;
}

QImage AppIconImage(int Size) {
  const int s = qMax(16, Size);
  QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // A rounded tile of the stage's backdrop ...
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  p.setClipPath(tile);
  // Renders the backdrop at 2s × 2s and copies the square starting at x = s/2, so the rays' centre
  // at (s, 0.36 s) falls inside the tile. For example, s = 64 takes (32, 0, 64, 64) from a 128 ×
  // 128 backdrop.
  p.drawPixmap(QRect(0, 0, s, s), DefaultBackground(QSize(s * 2, s * 2)), QRect(s / 2, 0, s, s));
  p.setClipping(false);
  // ... with the gift box of the prize pictures in front.
  const qreal u = s / 100.0;
  const QColor red(0xC6, 0x28, 0x28);
  p.setPen(QPen(KDeepGold, qMax<qreal>(1, 2 * u)));
  p.setBrush(red.lighter(125));
  p.drawRoundedRect(QRectF(24 * u, 46 * u, 52 * u, 40 * u), 4 * u, 4 * u);
  p.setBrush(red.lighter(145));
  p.drawRoundedRect(QRectF(19 * u, 36 * u, 62 * u, 14 * u), 3 * u, 3 * u);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xD7, 0x00));
  p.drawRect(QRectF(46 * u, 36 * u, 8 * u, 50 * u));
  QPainterPath bow;
  bow.moveTo(50 * u, 36 * u);
  bow.cubicTo(30 * u, 12 * u, 22 * u, 40 * u, 50 * u, 36 * u);
  bow.moveTo(50 * u, 36 * u);
  bow.cubicTo(70 * u, 12 * u, 78 * u, 40 * u, 50 * u, 36 * u);
  p.setPen(QPen(QColor(0xFF, 0xD7, 0x00), qMax<qreal>(1, 3 * u)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(bow);
  return img;
}

} // namespace Stage
