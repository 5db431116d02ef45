#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

namespace Common {
// A font of the given family with fallbacks that hold Chinese glyphs, so
// Chinese text never shows as boxes whatever the locale or the family.
QFont MakeFont(const QString &Family, int PointSize, bool Bold = false);
// Sets the family of Font, keeping the CJK fallbacks behind it.
void SetFontFamily(QFont &Font, const QString &Family);
QStringList CjkFallbackFamilies();
} // namespace Common

// What the start-up check asks of the installed fonts. The program asks the
// font database (Common::InstalledFonts); tests answer with fonts of their own.
class TFontCatalog {
public:
  virtual ~TFontCatalog() = default;
  // The installed families, those that say they write Chinese first.
  virtual QStringList Families() const = 0;
  // Whether Family has a glyph for every character of Text.
  virtual bool Draws(const QString &Family, const QString &Text) const = 0;
};

namespace Common {
// The installed fonts, as the font database knows them (needs the application object).
const TFontCatalog &InstalledFonts();
// The Chinese of the stage, its menu and its boxes, one character of each kind.
QString ChineseSample();
// The first family of Catalog that draws every character of Text; an empty
// text when none does.
QString FamilyDrawing(const TFontCatalog &Catalog, const QString &Text);
// At start-up: when no installed font (or FontSeam's catalog) draws
// ChineseSample, says so in a box worded in English, which the fallback font
// draws, and answers false; true when Chinese can be drawn.
bool CheckChineseFont();
} // namespace Common

namespace FontSeam {
// The catalog CheckChineseFont asks instead of the installed fonts; nullptr: the installed fonts.
void SetCatalog(const TFontCatalog *Catalog);
} // namespace FontSeam
