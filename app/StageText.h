#pragma once
#include <QLabel>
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
  // The height of one line of stage text in a font, its CJK fallback included.
  static int LineHeightOf(const QFont &Font);

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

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
};
