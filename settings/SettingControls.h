#pragma once
// Small controls of the settings window: the colour box. The margin fields
// and their up-downs are the shared digit controls.
#include "DigitControls.h"

#include <QComboBox>

// A drop-down list of the named colours, each shown by what a person calls
// it ("红色", "系统：窗口背景") with a swatch; the colour text it stands for,
// as Config.ini holds it ("clRed"), is the entry's data. A stored colour
// without one of these names (a number, clNone, clDefault) is shown as an
// extra entry ("自定义 #123456"). The last entry, "其他颜色…", opens the
// colour dialog (Common::AskColor): the colour chosen there is selected, as
// the named entry of that value or as the extra entry with its number;
// cancelled, the selection stays. clBlack is selected until a colour is set.
class TColorBox : public QComboBox {
  Q_OBJECT
public:
  explicit TColorBox(QWidget *Parent = nullptr);
  // Selects the colour of Text (a name, any letter case, or a number).
  // Throws EAppError when Text is neither.
  void SetColorText(const QString &Text);
  // The selected colour's text, as it is written to Config.ini.
  QString ColorText() const { return currentData().toString(); }
  // The number of named colours offered (the extra entry not counted).
  int NamedCount() const { return FNamedCount; }
  // The entry "其他颜色…" (the last).
  int OtherColorIndex() const { return count() - 1; }

Q_SIGNALS:
  // The selected colour changed: another entry, or the extra entry's colour.
  // Picking "其他颜色…" alone is no change.
  void ColorChanged();

private:
  bool HasExtra() const { return count() == FNamedCount + 2; }
  void IndexChanged(int Index);
  void ChooseOtherColor();

  int FNamedCount = 0;
  int FLast = 0; // the colour selected before "其他颜色…" was picked
};
