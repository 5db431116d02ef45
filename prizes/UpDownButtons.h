#pragma once
// An up-down control: a pair of small arrow buttons beside a line edit. A
// click steps the edit's number by one within 1..100 (StepCount); text
// typed into the edit is never clamped.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDownButtons : public QWidget {
  Q_OBJECT
public:
  TUpDownButtons(QLineEdit *AAssociate, QWidget *parent = nullptr);
  QLineEdit *Associate() const { return FAssociate; }
  QToolButton *btnUp;
  QToolButton *btnDown;

public Q_SLOTS:
  void StepUp();
  void StepDown();

private:
  QLineEdit *FAssociate;
};
