#pragma once
// The stage's geometry as plain arithmetic: the whole stage is designed at
// 1920 x 1080 and scaled uniformly to the screen it is on, and the names of a
// round are laid out in columns (and, for very large rounds, pages) to fit the
// area between the titles and the status line.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace Stage {

constexpr int StageDesignWidth = 1920;
constexpr int StageDesignHeight = 1080;

// The stage's uniform scale on a screen: the larger factor that fits the
// 1920 x 1080 design both ways (1 on a 1920 x 1080 screen, 2 on 3840 x 2160,
// 1 on a 3840 x 1080 wall).
double StageScale(QSize Screen);

// The smallest point size the names shrink to on the 1920 x 1080 design: still
// legible from the back of a hall.
constexpr int MinNameFontSize = 20;

// How the names of one round are laid out.
struct TNamesLayout {
  int PointSize = 0; // font size of the names (already scaled)
  int Columns = 1;
  int Rows = 0;    // rows of one page
  int PerPage = 0; // names on one page (Columns x Rows at most)
  int Pages = 1;
  QSize Cell; // one name's box in pixels
};

// Lays out Count names inside Area. CellAt(pt) gives the box one name needs at
// a point size (its widest name and its line height). The largest size from
// MaxPointSize down to MinPointSize at which every name fits wins, with the
// fewest columns; when none fits, MinPointSize is used and the names go on
// pages. Columns are filled top to bottom, and balanced so that no column is
// much longer than the others.
template <typename TCellAt>
TNamesLayout LayOutNames(int Count, QSize Area, int MaxPointSize, int MinPointSize, TCellAt CellAt);

// Where the block of names goes: centred across the area with its middle at
// PreferredCentreY (the designed place of the central text), moved only as far
// as needed to stay inside the area.
QRect PlaceNamesBlock(QSize Block, const QRect &Area, int PreferredCentreY);

// Margins and font sizes from the settings file, made safe before any
// arithmetic: a margin is kept within +/- StageMarginLimit design pixels, and
// a font size outside 1..MaxStageFontSize points gives the default.
constexpr int StageMarginLimit = 5000;
constexpr int MaxStageFontSize = 300;
int StageMargin(int Value);
int StageFontSize(int Value, int Default);
// Where a title goes on a stage of scale Scale: centred on the screen's width,
// at DesignedTop, moved by its four margins (design pixels).
QPoint TitlePlace(int ScreenWidth, int LabelWidth, int DesignedTop, int Top, int Bottom, int Left, int Right,
                  double Scale);

// The titles' designed tops on the 1920 x 1080 design.
constexpr int MainTitleDesignedTop = 65;
constexpr int SubTitleDesignedTop = 123;
// The lowest a title's lower edge may come on the design: the names area
// below the titles keeps at least the stage's lower half, where a round of
// ten names fits one column at the smallest size (MinNameFontSize).
constexpr int MaxTitleBottom = StageDesignHeight / 2;
// A title's margins as the settings file holds them (design pixels).
struct TTitleMargins {
  int Top = 0;
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
  bool operator==(const TTitleMargins &) const = default;
};
// The margins limited so that the names always keep their area: a title at
// DesignedTop, Height design pixels high, moved down by Top - Bottom, stays
// on the stage (its top not above the top edge) and ends at MaxTitleBottom
// at the lowest. A margin that moves it further is cut to the limit (Top
// when it goes too low, Bottom when it leaves the top edge); a title too tall
// for the limit sits at the top edge. Left and Right are kept as they are.
TTitleMargins ClampTitleMargins(const TTitleMargins &Margins, int DesignedTop, int Height);

// ------------------------------------------------------------------ template

namespace StageLayoutDetail {
TNamesLayout Fit(int Count, QSize Area, int PointSize, QSize Cell);
}

template <typename TCellAt>
TNamesLayout LayOutNames(int Count, QSize Area, int MaxPointSize, int MinPointSize, TCellAt CellAt) {
  if (MinPointSize > MaxPointSize) MinPointSize = MaxPointSize;
  if (MinPointSize < 1) MinPointSize = 1;
  for (int pt = MaxPointSize; pt >= MinPointSize; --pt) {
    const TNamesLayout l = StageLayoutDetail::Fit(Count, Area, pt, CellAt(pt));
    if (l.Pages <= 1 || pt == MinPointSize) return l;
  }
  return StageLayoutDetail::Fit(Count, Area, MinPointSize, CellAt(MinPointSize));
}

} // namespace Stage
