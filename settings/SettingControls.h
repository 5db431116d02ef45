#pragma once
// Small controls of the settings window: the colour box. The margin fields
// and their up-downs are the shared digit controls.
#include "DigitControls.h"

#include <QComboBox>

// A drop-down list of the named colours, each shown by its name as written
// in Config.ini with a swatch. A stored colour without one of these names
// (a number, clNone, clDefault) is shown as an extra entry with its text.
// clBlack is selected until a colour is set.
class TColorBox : public QComboBox {
  Q_OBJECT
public:
  explicit TColorBox(QWidget *parent = nullptr);
  // Selects the colour of Text (a name, any letter case, or a number).
  // Throws EAppError when Text is neither.
  void SetColorText(const QString &Text);
  // The selected colour's text, as it is written to Config.ini.
  QString ColorText() const { return currentText(); }
  // The number of named colours offered (the extra entry not counted).
  int NamedCount() const { return FNamedCount; }

private:
  int FNamedCount = 0;
};
