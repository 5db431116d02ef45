#include "FontHelper.h"

#include <QStringList>

QStringList Common::CjkFallbackFamilies() {
  return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"), QStringLiteral("WenQuanYi Zen Hei"),
          QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Sans")};
}

void Common::SetFontFamily(QFont &Font, const QString &family) {
  QStringList families;
  // "Tekton Pro" is rarely installed; a rounded sans stands in for it.
  if (family.compare(QLatin1String("Tekton Pro"), Qt::CaseInsensitive) == 0)
    families << family << QStringLiteral("DejaVu Sans");
  else
    families << family;
  // Windows' SimSun ("宋体") and Tahoma map to installed look-alikes first.
  if (family == QStringLiteral("宋体")) families << QStringLiteral("Noto Serif CJK SC");
  if (family.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0) families << QStringLiteral("DejaVu Sans");
  families << Common::CjkFallbackFamilies();
  Font.setFamilies(families);
}

QFont Common::MakeFont(const QString &family, int pointSize, bool bold) {
  QFont f;
  Common::SetFontFamily(f, family);
  if (pointSize > 0) f.setPointSize(pointSize);
  f.setBold(bold);
  return f;
}
