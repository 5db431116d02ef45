#include "ColorPaint.h"

#include <QGuiApplication>
#include <QPalette>

#include <iterator>

namespace {

// Palette role standing in for each desktop-scheme index 0..30.
struct TSchemeRole {
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

const TSchemeRole KSchemeRoles[] = {
    {QPalette::Active, QPalette::Midlight},        // 0 scroll bar
    {QPalette::Active, QPalette::Dark},            // 1 desktop background
    {QPalette::Active, QPalette::Highlight},       // 2 active caption
    {QPalette::Inactive, QPalette::Mid},           // 3 inactive caption
    {QPalette::Active, QPalette::Window},          // 4 menu
    {QPalette::Active, QPalette::Base},            // 5 window
    {QPalette::Active, QPalette::Shadow},          // 6 window frame
    {QPalette::Active, QPalette::WindowText},      // 7 menu text
    {QPalette::Active, QPalette::Text},            // 8 window text
    {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {QPalette::Active, QPalette::Button},          // 10 active border
    {QPalette::Inactive, QPalette::Button},        // 11 inactive border
    {QPalette::Active, QPalette::Mid},             // 12 application work space
    {QPalette::Active, QPalette::Highlight},       // 13 highlight
    {QPalette::Active, QPalette::HighlightedText}, // 14 highlight text
    {QPalette::Active, QPalette::Button},          // 15 button face
    {QPalette::Active, QPalette::Dark},            // 16 button shadow
    {QPalette::Disabled, QPalette::Text},          // 17 grey text
    {QPalette::Active, QPalette::ButtonText},      // 18 button text
    {QPalette::Inactive, QPalette::WindowText},    // 19 inactive caption text
    {QPalette::Active, QPalette::Light},           // 20 button highlight
    {QPalette::Active, QPalette::Shadow},          // 21 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 22 3-D light
    {QPalette::Active, QPalette::ToolTipText},     // 23 tool tip text
    {QPalette::Active, QPalette::ToolTipBase},     // 24 tool tip background
    {QPalette::Active, QPalette::NoRole},          // 25 not in the scheme
    {QPalette::Active, QPalette::Link},            // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},       // 27 active caption gradient
    {QPalette::Inactive, QPalette::Midlight},      // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},       // 29 menu highlight
    {QPalette::Active, QPalette::Window},          // 30 menu bar
};

} // namespace

QColor Data::ColorToQColor(qint64 Value) {
  const qint64 v = Value & 0xFFFFFFFFll;
  if (v == clNone) return QColor(Qt::transparent);
  const QPalette palette = QGuiApplication::palette();
  if (v == clDefault) return palette.color(QPalette::Active, QPalette::WindowText);
  if ((v & clSystemColor) == clSystemColor) {
    const qint64 index = v & 0xFF;
    if (index >= static_cast<qint64>(std::size(KSchemeRoles))) return QColor(Qt::black);
    const TSchemeRole &role = KSchemeRoles[index];
    if (role.Role == QPalette::NoRole) return QColor(Qt::black);
    return palette.color(role.Group, role.Role);
  }
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}
