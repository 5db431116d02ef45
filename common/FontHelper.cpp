#include "FontHelper.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>

#include "MessageHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The font database of the platform.
class TInstalledFonts : public TFontCatalog {
public:
  QStringList Families() const override {
    QStringList Out = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const auto System : {QFontDatabase::TraditionalChinese, QFontDatabase::Any})
      for (const QString &Family : QFontDatabase::families(System))
        if (!Out.contains(Family)) Out << Family;
    return Out;
  }
  bool Draws(const QString &Family, const QString &Text) const override {
    const QRawFont Raw = QRawFont::fromFont(QFont(Family));
    if (!Raw.isValid()) return false;
    for (const QChar c : Text)
      if (!Raw.supportsCharacter(c)) return false;
    return true;
  }
};

const TFontCatalog *GCatalog = nullptr; // FontSeam's catalog; nullptr: the installed fonts
} // namespace

QStringList Common::CjkFallbackFamilies() {
  return {QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Noto Sans CJK TC"),
          QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
          QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
          QStringLiteral("DejaVu Sans")};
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

const TFontCatalog &Common::InstalledFonts() {
  static const TInstalledFonts Fonts;
  return Fonts;
}

QString Common::ChineseSample() {
  // The stage's first line, the menu's steps, the boxes' captions and buttons.
  return u"抽奖软件请按空格键开始第一步：设置奖项名单显示中确定取消错误"_s;
}

QString Common::FamilyDrawing(const TFontCatalog &Catalog, const QString &Text) {
  for (const QString &Family : Catalog.Families())
    if (Catalog.Draws(Family, Text)) return Family;
  return QString();
}

bool Common::CheckChineseFont() {
  const TFontCatalog &Catalog = GCatalog ? *GCatalog : InstalledFonts();
  if (!FamilyDrawing(Catalog, ChineseSample()).isEmpty()) return true;
  // No Chinese here: the fallback font draws these words, and the package to install.
  Common::ShowEnglishWarning(
      u"Zorvane Lucky Draw: no Chinese font"_s,
      u"No installed font can draw Chinese, so the program's Chinese text would show as empty boxes.\n\n"
      "Install a Chinese font, for example as root:\n"
      "    apt install fonts-noto-cjk\n"
      "(or fonts-wqy-zenhei, fonts-wqy-microhei, fonts-arphic-uming), then start the program again."_s);
  return false;
}

void FontSeam::setCatalog(const TFontCatalog *Catalog) { GCatalog = Catalog; }
