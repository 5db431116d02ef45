#pragma once
// Colour numbers (ColorHelper) as the colours the windows paint with.
#include <QColor>

#include "ColorHelper.h"

namespace Data {
// The colour to paint with. Fixed colours and other numbers by their low
// three bytes. Desktop-scheme colours by the nearest role of the
// application's palette (clWindow: base, clWindowText: text, clBtnFace:
// button, clHighlight: highlight, ...); an index outside the scheme gives
// black. clNone gives transparent; clDefault gives the palette's window text
// colour (the default text colour).
QColor ColorToQColor(qint64 Value);
} // namespace Data
