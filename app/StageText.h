#pragma once
#include <QLabel>
#include <QList>
#include <QRect>
#include <QStringList>

// The stage's big central text: many centred lines (a roll of hundreds of
// names, or the closing credits). It lays out and paints only the lines that
// are on screen, so a tick or a scroll step costs the same for 5 or 5,000 lines.
class TStageText : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Lays the lines out in Columns columns of CellWidth pixels, filled top to
  // bottom (a trailing empty line is not a name). 1 column: centred lines.
  void SetColumns(int Columns, int CellWidth);
  // The closing credits in Width pixels (0: plain lines again). The text is
  // blocks parted by empty lines; the first block is all headings, every other
  // one starts with two heading lines (the prize and its gift) followed by
  // names. Headings stand out, larger and golden; names fill as many columns as
  // the width holds.
  void SetCredits(int Width);
  // Shows Text. When the block keeps its layout (font, columns, number of
  // lines, size) and only some lines changed, only their cells are
  // repainted: a tick of a roll costs what its changed names cost.
  void SetLines(const QString &Text);
  // Where line Index is drawn, in the widget (plain lines or columns; empty
  // for the credits or a line that is not there).
  QRect LineRect(int Index) const;
  // Whether Changed of Count lines is enough to repaint the whole block.
  static bool MostChanged(int Changed, int Count) { return Changed * 2 > Count; }
  // The height of one line of stage text in a font, its CJK fallback included
  // (kept per font: a roll asks for it at every tick).
  static int LineHeightOf(const QFont &Font);

protected:
  void paintEvent(QPaintEvent *Event) override;
  void changeEvent(QEvent *Event) override;

private:
  void Measure() const;
  mutable QString FMeasuredText;
  mutable QFont FMeasuredFont;
  mutable bool FValid = false;
  mutable QStringList FLines;
  mutable int FLineHeight = 0;
  mutable QSize FSize;
  mutable int FRows = 0;
  int FColumns = 1;
  int FCellWidth = 0;
  int FCreditsWidth = 0;
  // The credits as laid out: each item a line of text in its box.
  struct TCreditItem {
    QRect Box;
    bool Heading = false;
    QString Text;
  };
  mutable QList<TCreditItem> FCredits;
  void MeasureCredits() const;
  QFont HeadingFont() const;
};
