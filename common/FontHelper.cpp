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
    QStringList out = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const auto system : {QFontDatabase::TraditionalChinese, QFontDatabase::Any})
      for (const QString &family : QFontDatabase::families(system))
        if (!out.contains(family)) out << family;
    return out;
  }
  bool Draws(const QString &Family, const QString &Text) const override {
    const QRawFont raw = QRawFont::fromFont(QFont(Family));
    if (!raw.isValid()) return false;
    for (const QChar c : Text)
      if (!raw.supportsCharacter(c)) return false;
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

void Common::SetFontFamily(QFont &Font, const QString &Family) {
  QStringList families;
  // "Tekton Pro" is rarely installed; a rounded sans stands in for it.
  if (Family.compare(QLatin1String("Tekton Pro"), Qt::CaseInsensitive) == 0)
    families << Family << QStringLiteral("DejaVu Sans");
  else
    families << Family;
  // Windows' SimSun ("宋体") and Tahoma map to installed look-alikes first.
  if (Family == QStringLiteral("宋体")) families << QStringLiteral("Noto Serif CJK SC");
  if (Family.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0) families << QStringLiteral("DejaVu Sans");
  families << Common::CjkFallbackFamilies();
  Font.setFamilies(families);
}

QFont Common::MakeFont(const QString &Family, int PointSize, bool Bold) {
  QFont f;
  Common::SetFontFamily(f, Family);
  if (PointSize > 0) f.setPointSize(PointSize);
  f.setBold(Bold);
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
  for (const QString &family : Catalog.Families())
    if (Catalog.Draws(family, Text)) return family;
  return QString();
}

bool Common::CheckChineseFont() {
  const TFontCatalog &catalog = GCatalog ? *GCatalog : InstalledFonts();
  if (!FamilyDrawing(catalog, ChineseSample()).isEmpty()) return true;
  // No Chinese here: the fallback font draws these words, and the package to install.
  Common::ShowEnglishWarning(
      u"Zorvane Lucky Draw: no Chinese font"_s,
      u"No installed font can draw Chinese, so the program's Chinese text would show as empty boxes.\n\n"
      "Install a Chinese font, for example as root:\n"
      "    apt install fonts-noto-cjk\n"
      "(or fonts-wqy-zenhei, fonts-wqy-microhei, fonts-arphic-uming), then start the program again."_s);
  return false;
}

void FontSeam::SetCatalog(const TFontCatalog *Catalog) { GCatalog = Catalog; }
