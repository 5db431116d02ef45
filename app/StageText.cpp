/*
 * Lays out and paints the stage's central text in one of three ways: centred lines, columns filled
 * top to bottom, or credits blocks. Measure caches the layout (lines, line height, rows, size) for
 * the current text and font. Every reader (sizeHint, LineRect, paintEvent, SetLines) calls it
 * first, and SetColumns, SetCredits and a font change clear FValid to force a new layout. SetLines
 * compares the old layout with the new one so that only changed cells are repainted, and
 * paintEvent turns the repaint region back into the cells it covers. LineHeightOf sizes lines for
 * both layouts and keeps one height per font.
 */
#include "StageText.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

void TStageText::Measure() const {
  // The cache holds while text and font match what was measured and nothing cleared FValid; the
  // mutable members let const readers such as sizeHint lay out on demand.
  if (FValid && FMeasuredText == text() && FMeasuredFont == font()) return;
  FMeasuredText = text();
  FMeasuredFont = font();
  FValid = true;
  // While a credits width is set, the credits layout replaces the plain one entirely.
  if (FCreditsWidth > 0) {
    MeasureCredits();
    return;
  }
  FLines = FMeasuredText.split(QLatin1Char('\n'));
  const QFontMetrics fm(font());
  FLineHeight = LineHeightOf(font());
  // Twice the left margin, so the padding counts both sides of the text.
  const int pad = 2 * (contentsMargins().left() + margin());
  // Every name ends with a line break: no empty line is laid out after the last.
  if (FLines.size() > 1 && FLines.last().isEmpty()) FLines.removeLast();
  if (FColumns > 1) {
    // Rows round up: 10 names in 3 columns give (10 + 2) / 3 = 4 rows, and the last column holds
    // only 1 name.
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
  QFont f = font();
  // Headings are 1.3 times the names' point size and bold; MeasureCredits and paintEvent both use
  // this, so the measured boxes match what is drawn.
  f.setPointSizeF(f.pointSizeF() * 1.3);
  f.setBold(true);
  return f;
}

void TStageText::SetCredits(int Width) {
  if (Width == FCreditsWidth) return;
  // A negative width clamps to 0, which means plain lines again; clearing FValid and calling
  // updateGeometry make the next sizeHint report the new layout's size.
  FCreditsWidth = qMax(0, Width);
  FValid = false;
  updateGeometry();
  update();
}

void TStageText::MeasureCredits() const {
  FCredits.clear();
  FLines = FMeasuredText.split(QLatin1Char('\n'));
  const int nameHeight = LineHeightOf(font());
  const int headingHeight = LineHeightOf(HeadingFont());
  FLineHeight = nameHeight;
  const QFontMetrics fm(font());
  // y is the running height of everything placed so far, and it ends as the credits' total height.
  int y = 0;
  int block = 0;
  for (qsizetype i = 0; i < FLines.size();) {
    // One block: up to the next empty line.
    qsizetype end = i;
    while (end < FLines.size() && !FLines.at(end).isEmpty()) ++end;
    // block counts every block met, even an empty one made by two empty lines in a row, so only
    // the very first block is all headings; a later block of fewer than two lines is headings
    // only.
    const qsizetype headings = block == 0 ? end - i : qMin<qsizetype>(2, end - i);
    for (qsizetype h = i; h < i + headings; ++h) {
      FCredits.append({QRect(0, y, FCreditsWidth, headingHeight), true, FLines.at(h)});
      y += headingHeight;
    }
    const QStringList names = FLines.mid(i + headings, end - i - headings);
    if (!names.isEmpty()) {
      int widest = 0;
      for (const QString &n : names) widest = qMax(widest, fm.horizontalAdvance(n));
      const int cell = widest + nameHeight; // a gap of about one line height
      // With a width of 1000, a widest name of 150 and a line height of 30, cell is 180 and 1000 /
      // 180 gives 5 columns (at least 1, at most the number of names); 12 names then take 3 rows,
      // and left is (1000 - 900) / 2 = 50.
      const int columns = qBound(1, FCreditsWidth / qMax(1, cell), int(names.size()));
      const int rows = int((names.size() + columns - 1) / columns);
      const int left = (FCreditsWidth - columns * cell) / 2;
      // Filled row by row, as credits are read.
      for (int n = 0; n < names.size(); ++n)
        FCredits.append({QRect(qMax(0, left + (n % columns) * cell), y + (n / columns) * nameHeight,
                               qMin(cell, FCreditsWidth), nameHeight),
                         false, names.at(n)});
      y += rows * nameHeight;
    }
    y += nameHeight / 2; // a space between the prizes
    // end + 1 steps over the empty line that closed the block.
    i = end + 1;
    ++block;
  }
  // Here FRows counts laid-out items, not rows; LineRect returns empty in credits mode, so nothing
  // reads it as rows.
  FRows = int(FCredits.size());
  // The box is only the credits width wide; paintEvent centres it in the widget.
  FSize = QSize(FCreditsWidth, y);
}

int TStageText::LineHeightOf(const QFont &Font) {
  // The line height of the font together with its CJK fallback; a layout of
  // the sample costs more than the rest of a tick's arithmetic, so each font's
  // height is kept (the stage uses a few dozen sizes at most).
  static QHash<QString, int> Known;
  // The key joins the font's key with its family list, so fonts that differ only in their families
  // get separate entries.
  const QString key = Font.key() + QLatin1Char('|') + Font.families().join(QLatin1Char(','));
  if (const auto it = Known.constFind(key); it != Known.constEnd()) return *it;
  QTextLayout sample(QStringLiteral("汉Ág"), Font);
  sample.beginLayout();
  const QTextLine line = sample.createLine();
  sample.endLayout();
  // The taller of the font's line spacing and the laid-out sample, whose CJK and accented Latin
  // characters can bring in a taller fallback font.
  const int height = qMax(QFontMetrics(Font).lineSpacing(), qCeil(line.height()));
  // Past 1000 entries the whole cache is dropped, which bounds its memory; heights are then
  // measured again as they are asked for.
  if (Known.size() > 1000) Known.clear();
  Known.insert(key, height);
  return height;
}

QRect TStageText::LineRect(int Index) const {
  Measure();
  // Credits, a zero line height or an index outside the lines give an empty rect.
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
  // The old layout is kept before setText so that each line can be compared with the new text
  // afterwards.
  const QStringList old = FLines;
  const int oldRows = FRows;
  const QSize oldSize = FSize;
  // Only a visible, updating plain-text label takes the per-cell path; for credits or a hidden
  // label, QLabel's own repaint is left alone.
  const bool cells = FCreditsWidth == 0 && isVisible() && updatesEnabled();
  // The label would repaint its whole block for the new text: the cells that
  // changed are repainted below instead.
  if (cells) setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(Text);
  if (cells) setAttribute(Qt::WA_UpdatesDisabled, false);
  if (!cells) return;
  Measure();
  // A changed line count, row count or size moves cells, so the whole block is repainted; past
  // this point old and new have the same number of lines, which the index-by-index comparison
  // below relies on.
  if (FLines.size() != old.size() || FRows != oldRows || FSize != oldSize) {
    update();
    return;
  }
  int count = 0;
  for (int i = 0; i < FLines.size(); ++i)
    if (FLines.at(i) != old.at(i)) ++count;
  // When most names changed, the block is one rectangle to paint: its text
  // and background are drawn faster under one rectangle than under hundreds.
  if (MostChanged(count, int(FLines.size()))) {
    update();
    return;
  }
  QRegion changed;
  for (int i = 0; i < FLines.size(); ++i)
    if (FLines.at(i) != old.at(i)) changed += LineRect(i);
  // When no line changed, no repaint is requested.
  if (count > 0) update(changed);
}

void TStageText::SetColumns(int Columns, int CellWidth) {
  Columns = qMax(1, Columns);
  // Cell width matters only with more than one column, so going from one column to one column does
  // nothing, whatever the width.
  if (Columns == FColumns && (Columns == 1 || CellWidth == FCellWidth)) return;
  FColumns = Columns;
  FCellWidth = CellWidth;
  FValid = false;
  updateGeometry();
  update();
}

QSize TStageText::sizeHint() const {
  // The layout is measured on demand, so a change shows at the next size query.
  Measure();
  return FSize;
}

void TStageText::changeEvent(QEvent *Event) {
  // Clearing FValid makes the next Measure lay out again with the new font.
  if (Event->type() == QEvent::FontChange) FValid = false;
  QLabel::changeEvent(Event);
}

void TStageText::paintEvent(QPaintEvent *Event) {
  Measure();
  if (FCreditsWidth > 0) {
    QPainter p(this);
    const QRect clip = Event->rect();
    // The credits box is centred horizontally, and items outside the repaint rect are skipped.
    const int left = (width() - FCreditsWidth) / 2;
    const QFont heading = HeadingFont();
    for (const TCreditItem &item : FCredits) {
      const QRect cell = item.Box.translated(left, 0);
      if (!cell.intersects(clip)) continue;
      p.setFont(item.Heading ? heading : font());
      p.setPen(item.Heading ? QColor(0xFF, 0xD7, 0x40) : palette().color(QPalette::WindowText));
      p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, item.Text);
    }
    return;
  }
  if (FLines.isEmpty() || FLineHeight <= 0) return;
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  const QRect clip = Event->rect();
  if (FColumns > 1) {
    // Only the cells the region touches are drawn: a tick repaints the names
    // that changed, not the block.
    const int top = (height() - FLineHeight * FRows) / 2;
    const int left = (width() - FColumns * FCellWidth) / 2;
    const int count = int(FLines.size());
    QList<bool> touched(count, false);
    for (const QRect &r : Event->region()) {
      // Each rectangle of the region maps to the span of columns and rows it covers, clamped to
      // the block.
      const int c0 = qMax(0, (r.left() - left) / qMax(1, FCellWidth));
      const int c1 = qMin(FColumns - 1, (r.right() - left) / qMax(1, FCellWidth));
      const int r0 = qMax(0, (r.top() - top) / FLineHeight);
      const int r1 = qMin(FRows - 1, (r.bottom() - top) / FLineHeight);
      // Division truncates toward zero, so a rectangle lying wholly left of or above the block
      // would still map to column or row 0; such a rectangle is skipped.
      if (r.right() < left || r.bottom() < top) continue;
      for (int c = c0; c <= c1; ++c)
        for (int row = r0; row <= r1; ++row)
          if (c * FRows + row < count) touched[c * FRows + row] = true;
    }
    // The last column may be short: an index at or past count is never marked.
    for (int i = 0; i < count; ++i) {
      if (!touched.at(i)) continue;
      const QRect cell(left + (i / FRows) * FCellWidth, top + (i % FRows) * FLineHeight, FCellWidth, FLineHeight);
      if (cell.intersects(clip)) p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, FLines.at(i));
    }
    return;
  }
  const int totalHeight = FLineHeight * int(FLines.size());
  const int top = (height() - totalHeight) / 2;
  // Only the lines the clip crosses are drawn: with top 100, line height 40 and clip top 180,
  // drawing starts at line (180 - 100) / 40 = 2.
  const int first = qMax(0, (clip.top() - top) / FLineHeight);
  const int last = qMin(int(FLines.size()) - 1, (clip.bottom() - top) / FLineHeight);
  for (int i = first; i <= last; ++i)
    p.drawText(QRect(0, top + i * FLineHeight, width(), FLineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               FLines.at(i));
}
