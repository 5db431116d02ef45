#pragma once
// The digit-only count and margin fields and the up-down buttons beside
// them, shared by the prize editor, the number generator and the settings
// window.
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

#include "NumberText.h"

class QToolButton;

namespace Common {
// True for Backspace and the digits 0 to 9: the characters a digit field
// lets through when typed.
bool DigitFilterAccepts(QChar C);
// The digits 0 to 9 of Text, in their order; every other character dropped.
QString DigitsOnly(const QString &Text);
} // namespace Common

// Keeps only the digits 0-9 of whatever reaches its line edit, typed,
// pasted (keys, context menu, middle button), dropped or committed by an
// input method: every other character is dropped, and the cursor stays
// after the digits that were before it.
class TDigitValidator : public QValidator {
  Q_OBJECT
public:
  using QValidator::QValidator;
  State validate(QString &Input, int &Pos) const override;
  void fixup(QString &Input) const override;
};

// A digit field: a line edit with a TDigitValidator of its own. A typed
// character that is not a digit (keys or an input method's commit) is
// discarded before it reaches the text, so it changes nothing; Backspace,
// the editing keys and the shortcuts keep working.
class TDigitEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TDigitEdit(QWidget *Parent = nullptr);
  explicit TDigitEdit(const QString &Text, QWidget *Parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent *Event) override;
  void inputMethodEvent(QInputMethodEvent *Event) override;
};

// An up-down (a pair of small arrow buttons) that steps the number in its
// associated edit by one within Min..Max; the Up and Down keys in the edit
// step too. Typed text is never clamped. A field without a number steps from
// the last position (Min at first); with SetKeepsBeyondRange(true) it counts
// as Min - 1 and a typed number beyond the range is not pulled back by a
// step in its own direction (see StepNumberText).
class TUpDown : public QWidget {
  Q_OBJECT
public:
  TUpDown(QLineEdit *Associate, int Min, int Max, QWidget *Parent = nullptr);
  QLineEdit *Associate() const { return FAssociate; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  bool KeepsBeyondRange() const { return FKeepBeyond; }
  void SetKeepsBeyondRange(bool Keep) { FKeepBeyond = Keep; }
  // For windows laid out by coordinates: moves the up-down right beside its
  // edit (same parent), as tall as the edit.
  void PlaceBesideAssociate();
  QToolButton *btnUp = nullptr;
  QToolButton *btnDown = nullptr;

public Q_SLOTS:
  void StepBy(int Delta);
  void StepUp() { StepBy(1); }
  void StepDown() { StepBy(-1); }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QLineEdit *FAssociate;
  int FMin, FMax;
  qint64 FPosition;
  bool FKeepBeyond = false;
};
