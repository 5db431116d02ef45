#pragma once
// Colour text: a colour name such as "clWhite" or a number whose low three
// bytes are blue, green and red from high to low (0x00BBGGRR).
//
// Values are 32-bit colour numbers held in a qint64 in the range
// 0..0xFFFFFFFF: the 20 fixed colours are 0x00BBGGRR, clNone is 0x1FFFFFFF,
// clDefault is 0x20000000, and the 30 colours of the desktop scheme are
// 0xFF000000 plus the scheme's colour index.
#include <QtGlobal>
#include <QString>
#include <QStringList>

constexpr qint64 clNone = 0x1FFFFFFF;
constexpr qint64 clDefault = 0x20000000;
constexpr qint64 clSystemColor = 0xFF000000;

namespace Data {
// Text to colour: a name of the table (letter case ignored) or an integer as
// TryStrToInt reads it (decimal with optional sign, or "$"/"0x" hexadecimal).
// Negative numbers are taken as their 32-bit pattern, so "-16777211" is
// clWindow. False when Text is neither.
bool TryStringToColor(const QString &Text, qint64 *Value);
// As TryStringToColor; throws EAppError "'Text' is not a valid integer value"
// when Text is neither a name nor a number.
qint64 StringToColor(const QString &Text);
// Colour to text: the name when the value has one, otherwise "$" and eight
// upper-case hexadecimal digits ("$00123456"). Only the low 32 bits count.
QString ColorToString(qint64 Value);
// All 52 names: the 20 fixed colours, clNone, clDefault, then the 30
// desktop-scheme colours by index.
QStringList ColorNames();
// The 50 names offered in a colour list: the 20 fixed colours, then the 30
// desktop-scheme colours (no clNone, no clDefault).
QStringList StandardColorNames();
} // namespace Data
