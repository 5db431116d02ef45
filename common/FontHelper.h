#pragma once
#include <QFont>
#include <QString>

namespace Common {
// A font of the given family with fallbacks that hold Chinese glyphs, so
// Chinese text never shows as boxes whatever the locale or the family.
QFont MakeFont(const QString &family, int pointSize, bool bold = false);
// Sets the family of Font, keeping the CJK fallbacks behind it.
void SetFontFamily(QFont &Font, const QString &family);
QStringList CjkFallbackFamilies();
} // namespace Common
