#include "StageText.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

void TStageText::Measure() const {
  if (FValid && FMeasuredText == text() && FMeasuredFont == font()) return;
  FMeasuredText = text();
  FMeasuredFont = font();
  FValid = true;
  if (FCreditsWidth > 0) {
    MeasureCredits();
    return;
  }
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

QFont TStageText::HeadingFont() const {
  QFont F = font();
  F.setPointSizeF(F.pointSizeF() * 1.3);
  F.setBold(true);
  return F;
}

void TStageText::SetCredits(int Width) {
  if (Width == FCreditsWidth) return;
  FCreditsWidth = qMax(0, Width);
  FValid = false;
  updateGeometry();
  update();
}

void TStageText::MeasureCredits() const {
  FCredits.clear();
  FLines = FMeasuredText.split(QLatin1Char('\n'));
  const int NameHeight = LineHeightOf(font());
  const int HeadingHeight = LineHeightOf(HeadingFont());
  FLineHeight = NameHeight;
  const QFontMetrics Fm(font());
  int y = 0;
  int Block = 0;
  for (qsizetype i = 0; i < FLines.size();) {
    // One block: up to the next empty line.
    qsizetype End = i;
    while (End < FLines.size() && !FLines.at(End).isEmpty()) ++End;
    const qsizetype Headings = Block == 0 ? End - i : qMin<qsizetype>(2, End - i);
    for (qsizetype h = i; h < i + Headings; ++h) {
      FCredits.append({QRect(0, y, FCreditsWidth, HeadingHeight), true, FLines.at(h)});
      y += HeadingHeight;
    }
    const QStringList Names = FLines.mid(i + Headings, End - i - Headings);
    if (!Names.isEmpty()) {
      int Widest = 0;
      for (const QString &N : Names) Widest = qMax(Widest, Fm.horizontalAdvance(N));
      const int Cell = Widest + NameHeight; // a gap of about one line height
      const int Columns = qBound(1, FCreditsWidth / qMax(1, Cell), int(Names.size()));
      const int Rows = int((Names.size() + Columns - 1) / Columns);
      const int Left = (FCreditsWidth - Columns * Cell) / 2;
      // Filled row by row, as credits are read.
      for (int n = 0; n < Names.size(); ++n)
        FCredits.append({QRect(qMax(0, Left + (n % Columns) * Cell), y + (n / Columns) * NameHeight,
                               qMin(Cell, FCreditsWidth), NameHeight),
                         false, Names.at(n)});
      y += Rows * NameHeight;
    }
    y += NameHeight / 2; // a space between the prizes
    i = End + 1;
    ++Block;
  }
  FRows = int(FCredits.size());
  FSize = QSize(FCreditsWidth, y);
}

int TStageText::LineHeightOf(const QFont &Font) {
  // The line height of the font together with its CJK fallback; a layout of
  // the sample costs more than the rest of a tick's arithmetic, so each font's
  // height is kept (the stage uses a few dozen sizes at most).
  static QHash<QString, int> Known;
  const QString Key = Font.key() + QLatin1Char('|') + Font.families().join(QLatin1Char(','));
  if (const auto It = Known.constFind(Key); It != Known.constEnd()) return *It;
  QTextLayout sample(QStringLiteral("汉Ág"), Font);
  sample.beginLayout();
  const QTextLine line = sample.createLine();
  sample.endLayout();
  const int Height = qMax(QFontMetrics(Font).lineSpacing(), qCeil(line.height()));
  if (Known.size() > 1000) Known.clear();
  Known.insert(Key, Height);
  return Height;
}

QRect TStageText::LineRect(int Index) const {
  Measure();
  if (FCreditsWidth > 0 || FLineHeight <= 0 || Index < 0 || Index >= FLines.size()) return {};
  if (FColumns > 1) {
    const int top = (height() - FLineHeight * FRows) / 2;
    const int left = (width() - FColumns * FCellWidth) / 2;
    return QRect(left + (Index / FRows) * FCellWidth, top + (Index % FRows) * FLineHeight, FCellWidth, FLineHeight);
  }
  const int top = (height() - FLineHeight * int(FLines.size())) / 2;
  return QRect(0, top + Index * FLineHeight, width(), FLineHeight);
}

void TStageText::SetLines(const QString &Text) {
  if (Text == text()) return;
  Measure();
  const QStringList Old = FLines;
  const int OldRows = FRows;
  const QSize OldSize = FSize;
  const bool Cells = FCreditsWidth == 0 && isVisible() && updatesEnabled();
  // The label would repaint its whole block for the new text: the cells that
  // changed are repainted below instead.
  if (Cells) setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(Text);
  if (Cells) setAttribute(Qt::WA_UpdatesDisabled, false);
  if (!Cells) return;
  Measure();
  if (FLines.size() != Old.size() || FRows != OldRows || FSize != OldSize) {
    update();
    return;
  }
  int Count = 0;
  for (int i = 0; i < FLines.size(); ++i)
    if (FLines.at(i) != Old.at(i)) ++Count;
  // When most names changed, the block is one rectangle to paint: its text
  // and background are drawn faster under one rectangle than under hundreds.
  if (MostChanged(Count, int(FLines.size()))) {
    update();
    return;
  }
  QRegion Changed;
  for (int i = 0; i < FLines.size(); ++i)
    if (FLines.at(i) != Old.at(i)) Changed += LineRect(i);
  if (Count > 0) update(Changed);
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
  if (FCreditsWidth > 0) {
    QPainter p(this);
    const QRect clip = event->rect();
    const int left = (width() - FCreditsWidth) / 2;
    const QFont Heading = HeadingFont();
    for (const TCreditItem &Item : FCredits) {
      const QRect Cell = Item.Box.translated(left, 0);
      if (!Cell.intersects(clip)) continue;
      p.setFont(Item.Heading ? Heading : font());
      p.setPen(Item.Heading ? QColor(0xFF, 0xD7, 0x40) : palette().color(QPalette::WindowText));
      p.drawText(Cell, Qt::AlignHCenter | Qt::AlignVCenter, Item.Text);
    }
    return;
  }
  if (FLines.isEmpty() || FLineHeight <= 0) return;
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  const QRect clip = event->rect();
  if (FColumns > 1) {
    // Only the cells the region touches are drawn: a tick repaints the names
    // that changed, not the block.
    const int top = (height() - FLineHeight * FRows) / 2;
    const int left = (width() - FColumns * FCellWidth) / 2;
    const int Count = int(FLines.size());
    QList<bool> Touched(Count, false);
    for (const QRect &r : event->region()) {
      const int c0 = qMax(0, (r.left() - left) / qMax(1, FCellWidth));
      const int c1 = qMin(FColumns - 1, (r.right() - left) / qMax(1, FCellWidth));
      const int r0 = qMax(0, (r.top() - top) / FLineHeight);
      const int r1 = qMin(FRows - 1, (r.bottom() - top) / FLineHeight);
      if (r.right() < left || r.bottom() < top) continue;
      for (int c = c0; c <= c1; ++c)
        for (int row = r0; row <= r1; ++row)
          if (c * FRows + row < Count) Touched[c * FRows + row] = true;
    }
    for (int i = 0; i < Count; ++i) {
      if (!Touched.at(i)) continue;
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
