/*
 * Maps colour names to 32-bit colour numbers and back through a single table, whose order is also
 * the order ColorNames returns. TryStringToColor tries the names first, ignoring letter case, then
 * falls back to TryStrToInt and keeps the number's 32-bit pattern. StringToColor throws when both
 * fail. ColorToString looks at the low 32 bits only and returns the first table name with that
 * value, otherwise "$" and eight hexadecimal digits.
 */
#include "ColorHelper.h"

#include "AppError.h"
#include "IniHelper.h"

namespace {

struct TColorName {
  const char *Name;
  qint64 Value;
};

// Sys(5) is 0xFF000005, clWindow; index 25 has no entry, so ColorToString(0xFF000019) gives
// "$FF000019".
constexpr qint64 Sys(int Index) { return clSystemColor + Index; }

// Names and values, in the order of ColorNames().
const TColorName KColorTable[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", Sys(0)},
    {"clBackground", Sys(1)},
    {"clActiveCaption", Sys(2)},
    {"clInactiveCaption", Sys(3)},
    {"clMenu", Sys(4)},
    {"clWindow", Sys(5)},
    {"clWindowFrame", Sys(6)},
    {"clMenuText", Sys(7)},
    {"clWindowText", Sys(8)},
    {"clCaptionText", Sys(9)},
    {"clActiveBorder", Sys(10)},
    {"clInactiveBorder", Sys(11)},
    {"clAppWorkSpace", Sys(12)},
    {"clHighlight", Sys(13)},
    {"clHighlightText", Sys(14)},
    {"clBtnFace", Sys(15)},
    {"clBtnShadow", Sys(16)},
    {"clGrayText", Sys(17)},
    {"clBtnText", Sys(18)},
    {"clInactiveCaptionText", Sys(19)},
    {"clBtnHighlight", Sys(20)},
    {"cl3DDkShadow", Sys(21)},
    {"cl3DLight", Sys(22)},
    {"clInfoText", Sys(23)},
    {"clInfoBk", Sys(24)},
    {"clHotLight", Sys(26)},
    {"clGradientActiveCaption", Sys(27)},
    {"clGradientInactiveCaption", Sys(28)},
    {"clMenuHighlight", Sys(29)},
    {"clMenuBar", Sys(30)},
};

qint64 Low32(qint64 Value) { return Value & 0xFFFFFFFFll; }

} // namespace

bool Data::TryStringToColor(const QString &Text, qint64 *Value) {
  for (const TColorName &entry : KColorTable) {
    if (Text.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
      // A null Value still gets the answer: the text is only checked.
      if (Value) *Value = entry.Value;
      return true;
    }
  }
  int number = 0;
  if (!Data::TryStrToInt(Text, &number)) return false;
  // Going through quint32 keeps the bit pattern: -16777211 becomes 0xFF000005, clWindow, and never
  // a negative qint64.
  if (Value) *Value = static_cast<qint64>(static_cast<quint32>(number));
  return true;
}

qint64 Data::StringToColor(const QString &Text) {
  qint64 value = 0;
  if (!Data::TryStringToColor(Text, &value))
    throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return value;
}

QString Data::ColorToString(qint64 Value) {
  const qint64 v = Low32(Value);
  for (const TColorName &entry : KColorTable)
    if (entry.Value == v) return QLatin1String(entry.Name);
  // For example, 0xABCDEF becomes "$00ABCDEF": padded to eight digits, then upper-cased.
  return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList Data::ColorNames() {
  QStringList names;
  for (const TColorName &entry : KColorTable) names << QLatin1String(entry.Name);
  return names;
}

QStringList Data::StandardColorNames() {
  QStringList names = Data::ColorNames();
  // Removal by name keeps the table order of the remaining 50 names.
  names.removeAll(QStringLiteral("clNone"));
  names.removeAll(QStringLiteral("clDefault"));
  return names;
}
