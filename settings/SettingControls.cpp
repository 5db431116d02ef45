#include "SettingControls.h"

#include "ColorPaint.h"
#include "MessageHelper.h"
#include "SettingHelper.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>

// ------------------------------------------------------------------ TColorBox

namespace {
QIcon Swatch(const QColor &Color) {
  QPixmap pm(16, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Color);
  p.drawRect(0, 0, 15, 11);
  return QIcon(pm);
}
} // namespace

TColorBox::TColorBox(QWidget *Parent) : QComboBox(Parent) {
  setIconSize(QSize(16, 12));
  int widest = 0;
  for (const QString &name : Data::StandardColorNames()) {
    const QString caption = Settings::ColorCaption(name);
    addItem(Swatch(Data::ColorToQColor(Data::StringToColor(name))), caption, name);
    widest = qMax(widest, fontMetrics().horizontalAdvance(caption));
  }
  FNamedCount = count();
  addItem(QStringLiteral("其他颜色…"));
  setMaxVisibleItems(20);
  // The drop-down is wide enough for the longest name.
  view()->setMinimumWidth(widest + 48);
  // Like the classic colour box, black is selected until a colour is set.
  setCurrentIndex(0);
  connect(this, &QComboBox::currentIndexChanged, this, &TColorBox::IndexChanged);
}

void TColorBox::IndexChanged(int Index) {
  if (Index != OtherColorIndex() || Index < 0) {
    FLast = Index;
    Q_EMIT ColorChanged();
    return;
  }
  // "其他颜色…" is no colour: the selection goes back at once, and the dialog
  // opens afterwards.
  {
    const QSignalBlocker block(this);
    setCurrentIndex(FLast);
  }
  QTimer::singleShot(0, this, &TColorBox::ChooseOtherColor);
}

void TColorBox::ChooseOtherColor() {
  const QColor chosen =
      Common::AskColor(this, QStringLiteral("选择颜色"), Data::ColorToQColor(Data::StringToColor(ColorText())));
  if (!chosen.isValid()) return;
  const QString before = ColorText();
  const int index = currentIndex();
  // The colour text's number is 0x00BBGGRR.
  SetColorText(
      Data::ColorToString(qint64(chosen.red()) | (qint64(chosen.green()) << 8) | (qint64(chosen.blue()) << 16)));
  // The extra entry changed in place is a change too.
  if (currentIndex() == index && ColorText() != before) Q_EMIT ColorChanged();
}

void TColorBox::SetColorText(const QString &Text) {
  const qint64 value = Data::StringToColor(Text);
  const QString name = Data::ColorToString(value);
  for (int i = 0; i < FNamedCount; ++i) {
    if (itemData(i).toString() == name) {
      setCurrentIndex(i);
      if (HasExtra()) removeItem(FNamedCount);
      return;
    }
  }
  // A colour without a listed name keeps its own text as an extra entry.
  const QIcon swatch = Swatch(Data::ColorToQColor(value));
  if (HasExtra()) {
    setItemText(FNamedCount, Settings::ColorCaption(name));
    setItemIcon(FNamedCount, swatch);
    setItemData(FNamedCount, name);
  } else {
    insertItem(FNamedCount, swatch, Settings::ColorCaption(name), name);
  }
  setCurrentIndex(FNamedCount);
}
