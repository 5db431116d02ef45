#include "StageLayout.h"

#include <QtGlobal>
#include <algorithm>

namespace Stage {

double StageScale(QSize Screen) {
  if (Screen.width() <= 0 || Screen.height() <= 0) return 1.0;
  return std::min(double(Screen.width()) / StageDesignWidth, double(Screen.height()) / StageDesignHeight);
}

namespace StageLayoutDetail {
TNamesLayout Fit(int Count, QSize Area, int PointSize, QSize Cell) {
  TNamesLayout l;
  l.PointSize = PointSize;
  l.Cell = QSize(qMax(1, Cell.width()), qMax(1, Cell.height()));
  const int maxRows = qMax(1, Area.height() / l.Cell.height());
  const int maxCols = qMax(1, Area.width() / l.Cell.width());
  if (Count <= 0) {
    l.Rows = 0;
    l.PerPage = 0;
    return l;
  }
  if (Count <= maxRows * maxCols) {
    // The fewest columns that hold every name, then the rows balanced over them.
    l.Columns = (Count + maxRows - 1) / maxRows;
    l.Rows = (Count + l.Columns - 1) / l.Columns;
    l.PerPage = Count;
    l.Pages = 1;
  } else {
    l.Columns = maxCols;
    l.Rows = maxRows;
    l.PerPage = maxCols * maxRows;
    l.Pages = (Count + l.PerPage - 1) / l.PerPage;
  }
  return l;
}
} // namespace StageLayoutDetail

QRect PlaceNamesBlock(QSize Block, const QRect &Area, int PreferredCentreY) {
  const int x = Area.left() + (Area.width() - Block.width()) / 2;
  int y = PreferredCentreY - Block.height() / 2;
  y = std::min(y, Area.top() + Area.height() - Block.height());
  y = std::max(y, Area.top());
  return QRect(QPoint(x, y), Block);
}

int StageMargin(int Value) { return std::clamp(Value, -StageMarginLimit, StageMarginLimit); }

int StageFontSize(int Value, int Default) { return Value >= 1 && Value <= MaxStageFontSize ? Value : Default; }

QPoint TitlePlace(int ScreenWidth, int LabelWidth, int DesignedTop, int Top, int Bottom, int Left, int Right,
                  double Scale) {
  const int shift = StageMargin(Left) - StageMargin(Right);
  const int top = DesignedTop + StageMargin(Top) - StageMargin(Bottom);
  const qint64 x = (qint64(ScreenWidth) - LabelWidth) / 2 + qRound64(shift * Scale);
  return QPoint(int(std::clamp<qint64>(x, -1000000, 1000000)), qRound(top * Scale));
}

TTitleMargins ClampTitleMargins(const TTitleMargins &Margins, int DesignedTop, int Height) {
  TTitleMargins m = Margins;
  m.Top = StageMargin(m.Top);
  m.Bottom = StageMargin(m.Bottom);
  // The title's move down, and how far it may go either way.
  const int lowest = -DesignedTop;
  const int highest = std::max(lowest, MaxTitleBottom - std::max(0, Height) - DesignedTop);
  const int move = m.Top - m.Bottom;
  if (move > highest) {
    // Too low: the top margin is cut (a negative bottom margin goes to 0 first).
    m.Top = m.Bottom + highest;
    if (m.Top < 0) {
      m.Top = 0;
      m.Bottom = -highest;
    }
  } else if (move < lowest) {
    // Above the top edge: the bottom margin is cut (a negative top margin goes to 0 first).
    m.Bottom = m.Top - lowest;
    if (m.Bottom < 0) {
      m.Bottom = 0;
      m.Top = lowest;
    }
  }
  // Only the margin that went too far changes.
  if (m.Top == StageMargin(Margins.Top)) m.Top = Margins.Top;
  if (m.Bottom == StageMargin(Margins.Bottom)) m.Bottom = Margins.Bottom;
  return m;
}

} // namespace Stage
