#include "SettingControls.h"

#include "ColorPaint.h"
#include "SettingHelper.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

// ------------------------------------------------------------------ TColorBox

namespace {
QIcon Swatch(const QColor &color) {
  QPixmap pm(16, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(color);
  p.drawRect(0, 0, 15, 11);
  return QIcon(pm);
}
} // namespace

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent) {
  setIconSize(QSize(16, 12));
  for (const QString &name : Data::StandardColorNames())
    addItem(Swatch(Data::ColorToQColor(Data::StringToColor(name))), name);
  FNamedCount = count();
  setMaxVisibleItems(20);
  // The drop-down is wide enough for the longest name.
  view()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("clGradientInactiveCaption")) + 48);
  // Like the classic colour box, black is selected until a colour is set.
  setCurrentIndex(0);
}

void TColorBox::SetColorText(const QString &Text) {
  const qint64 value = Data::StringToColor(Text);
  const QString name = Data::ColorToString(value);
  for (int i = 0; i < FNamedCount; ++i) {
    if (itemText(i) == name) {
      setCurrentIndex(i);
      if (count() > FNamedCount) removeItem(FNamedCount);
      return;
    }
  }
  // A colour without a listed name keeps its own text as an extra entry.
  if (count() > FNamedCount) {
    setItemText(FNamedCount, name);
    setItemIcon(FNamedCount, Swatch(Data::ColorToQColor(value)));
  } else {
    addItem(Swatch(Data::ColorToQColor(value)), name);
  }
  setCurrentIndex(FNamedCount);
}
