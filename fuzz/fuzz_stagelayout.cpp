// The stage's geometry from a Config.ini: any margins and font sizes, any
// screen and any number of names give places without overflow, fonts in
// range, and name layouts that fit their area (or go on pages).
#include "FuzzSupport.h"
#include "IniHelper.h"
#include "ProfileFile.h"
#include "StageLayout.h"

#include <QString>
#include <algorithm>

namespace {
// Looks up Key in the section "Main" and converts at most its first 2047 characters. Both a
// missing key and a text that does not convert give Default.
int Value(const TProfileDocument &Doc, const char *Key, int Default) {
  QString text;
  int v = Default;
  if (Doc.Lookup(QStringLiteral("Main"), QString::fromLatin1(Key), &text) && !Data::TryStrToInt(text.left(2047), &v))
    v = Default;
  return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  const TProfileDocument doc = TProfileDocument::FromBytes(bytes);
  // Both screen sides are clamped to 1..16384, so StageScale always gets a non-empty size. The
  // check below expects the scale never to exceed 16384/1080, about 15.17.
  const int screenW = std::clamp(Value(doc, "ScreenWidth", 1920), 1, 16384);
  const int screenH = std::clamp(Value(doc, "ScreenHeight", 1080), 1, 16384);
  const double scale = Stage::StageScale(QSize(screenW, screenH));
  FUZZ_CHECK(scale > 0 && scale <= 16384.0 / 1080);
  for (const char *title : {"MainTitle", "SubTitle"}) {
    const QString t = QString::fromLatin1(title);
    // The key is built from the title, for example "MainTitleFontSize", with 35 when the key is
    // absent.
    const int size = Stage::StageFontSize(Value(doc, (t + QStringLiteral("FontSize")).toLatin1().constData(), 35), 35);
    FUZZ_CHECK(size >= 1 && size <= Stage::MaxStageFontSize);
    // The label width is clamped, but the four margins go in as any int, negative ones included.
    // The check below bounds the place's y by (65 + 2 * StageMarginLimit) * scale, with one pixel
    // of slack.
    const QPoint p = Stage::TitlePlace(screenW, std::clamp(Value(doc, "LabelWidth", 300), 0, 100000), 65,
                                       Value(doc, (t + QStringLiteral("Top")).toLatin1().constData(), 0),
                                       Value(doc, (t + QStringLiteral("Bottom")).toLatin1().constData(), 0),
                                       Value(doc, (t + QStringLiteral("Left")).toLatin1().constData(), 0),
                                       Value(doc, (t + QStringLiteral("Right")).toLatin1().constData(), 0), scale);
    FUZZ_CHECK(qAbs(p.y()) <= (65 + 2 * Stage::StageMarginLimit) * scale + 1);
  }
  // Names: any count in any area.
  const int count = std::clamp(Value(doc, "Names", 10), 0, 1000000);
  // The cell lambda divides by maxPt, so it relies on StageFontSize giving at least 1, as the
  // check above does for the titles.
  const int maxPt = Stage::StageFontSize(Value(doc, "LuckyFontSize", 35), 35);
  const QSize area(std::clamp(Value(doc, "AreaWidth", 1400), 1, 20000),
                   std::clamp(Value(doc, "AreaHeight", 800), 1, 20000));
  const int widest = std::clamp(Value(doc, "Widest", 100), 0, 100000);
  // Cell size at point size Pt. For example, widest 100, maxPt 35 and Pt 20 give width 2000/35 + 1
  // = 58 and height 41. The +1 keeps cells at least 1x1 when widest is 0.
  const auto cell = [&](int Pt) { return QSize(widest * Pt / maxPt + 1, Pt * 2 + 1); };
  // The smallest point size is 20, or maxPt when that is lower, so the minimum never exceeds the
  // maximum.
  const Stage::TNamesLayout l = Stage::LayOutNames(count, area, maxPt, std::min(20, maxPt), cell);
  FUZZ_CHECK(l.PointSize >= 1 && l.PointSize <= maxPt);
  FUZZ_CHECK(l.Columns >= 1 && l.Pages >= 1);
  if (count > 0) {
    // The pages together hold every name. The product is taken in qint64 because count may reach
    // 1,000,000.
    FUZZ_CHECK(qint64(l.PerPage) * l.Pages >= count);
    FUZZ_CHECK(l.Rows >= 1 && qint64(l.Columns) * l.Rows >= qMin(count, l.PerPage));
    if (l.Pages > 1) FUZZ_CHECK(l.PerPage == l.Columns * l.Rows);
  }
  // The block is clipped to the area, which sits at y = 100, while CentreY may be any value. The
  // rectangle must stay within the area's rows.
  const QRect r = Stage::PlaceNamesBlock(
      QSize(std::min(area.width(), l.Columns * l.Cell.width()), std::min(area.height(), l.Rows * l.Cell.height())),
      QRect(QPoint(0, 100), area), Value(doc, "CentreY", 600));
  FUZZ_CHECK(r.top() >= 100 && r.bottom() <= 100 + area.height() - 1 + 1);
  return 0;
}
