#include "StageText.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

void TStageText::Measure() const {
  if (FValid && FMeasuredText == text() && FMeasuredFont == font()) return;
  FMeasuredText = text();
  FMeasuredFont = font();
  FValid = true;
  FLines = FMeasuredText.split(QLatin1Char('\n'));
  const QFontMetrics fm(font());
  FLineHeight = LineHeightOf(font());
  const int pad = 2 * (contentsMargins().left() + margin());
  // Every name ends with a line break: no empty line is laid out after the last.
  if (FLines.size() > 1 && FLines.last().isEmpty()) FLines.removeLast();
  if (FColumns > 1) {
    FRows = (int(FLines.size()) + FColumns - 1) / FColumns;
    FSize = QSize(FColumns * FCellWidth + pad, FLineHeight * FRows + pad);
    return;
  }
  FRows = int(FLines.size());
  int w = 0;
  for (const QString &l : FLines) w = qMax(w, fm.horizontalAdvance(l));
  FSize = QSize(w + pad + 2, FLineHeight * int(FLines.size()) + pad);
}

int TStageText::LineHeightOf(const QFont &Font) {
  // The line height of the font together with its CJK fallback.
  QTextLayout sample(QStringLiteral("汉Ág"), Font);
  sample.beginLayout();
  const QTextLine line = sample.createLine();
  sample.endLayout();
  return qMax(QFontMetrics(Font).lineSpacing(), qCeil(line.height()));
}

void TStageText::SetColumns(int Columns, int CellWidth) {
  Columns = qMax(1, Columns);
  if (Columns == FColumns && (Columns == 1 || CellWidth == FCellWidth)) return;
  FColumns = Columns;
  FCellWidth = CellWidth;
  FValid = false;
  updateGeometry();
  update();
}

QSize TStageText::sizeHint() const {
  Measure();
  return FSize;
}

void TStageText::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange) FValid = false;
  QLabel::changeEvent(event);
}

void TStageText::paintEvent(QPaintEvent *event) {
  Measure();
  if (FLines.isEmpty() || FLineHeight <= 0) return;
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  const QRect clip = event->rect();
  if (FColumns > 1) {
    const int top = (height() - FLineHeight * FRows) / 2;
    const int left = (width() - FColumns * FCellWidth) / 2;
    for (int i = 0; i < FLines.size(); ++i) {
      const QRect cell(left + (i / FRows) * FCellWidth, top + (i % FRows) * FLineHeight, FCellWidth, FLineHeight);
      if (cell.intersects(clip)) p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, FLines.at(i));
    }
    return;
  }
  const int totalHeight = FLineHeight * int(FLines.size());
  const int top = (height() - totalHeight) / 2;
  const int first = qMax(0, (clip.top() - top) / FLineHeight);
  const int last = qMin(int(FLines.size()) - 1, (clip.bottom() - top) / FLineHeight);
  for (int i = first; i <= last; ++i)
    p.drawText(QRect(0, top + i * FLineHeight, width(), FLineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               FLines.at(i));
}
