#pragma once
// Small controls of the settings window: the margin field with its digit
// filter, the up-down beside it, and the colour box.
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

class QToolButton;

// A line edit that takes only the digits 0 to 9 from the keyboard, the
// clipboard (Ctrl+V, Shift+Insert, the context menu, the middle button) and
// input methods; every other typed character is discarded, and pasted text
// keeps only its digits. Text set by the program is taken as it is.
class TDigitEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TDigitEdit(QWidget *parent = nullptr);
  // Inserts the digits of the clipboard's text at the cursor.
  void PasteDigits(QClipboard::Mode Mode = QClipboard::Clipboard);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
};

// An up-down (spin-button pair) that steps the number in its associated
// edit between Min and Max. Typed text is never clamped; a step starts from
// the edit's number (or the last position when the text is no number) and
// stays inside Min..Max. The Up and Down keys in the edit step too.
class TUpDown : public QWidget {
  Q_OBJECT
public:
  TUpDown(QLineEdit *Associate, int Min, int Max, QWidget *parent = nullptr);
  QLineEdit *Associate() const { return FAssociate; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void StepBy(int Delta);
  QToolButton *btnUp = nullptr;
  QToolButton *btnDown = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QLineEdit *FAssociate;
  int FMin, FMax, FPosition;
};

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
