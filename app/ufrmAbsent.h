#pragma once
// The window "补抽未到场人员": the operator ticks the winners who are not in
// the hall. It only asks; MarkAbsent (Absences.h) records them.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "Absences.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TFrmAbsent : public QDialog {
  Q_OBJECT
public:
  // LastRound: the titles of the last round's winners, listed first; Winners:
  // every current winner (LoadWinners), the others listed by prize below.
  TFrmAbsent(const QStringList &LastRound, const QList<TWinner> &Winners, QWidget *Parent = nullptr);

  // Asks which winners are absent. The last round's winners (LastRound,
  // titles) are listed first, with check boxes; every other winner (from
  // Winners) is reachable too, grouped by prize level; a filter field helps
  // find a name among many. OK ("确定") is enabled only when at least one is
  // checked; it asks no further question. Returns the checked titles; empty
  // when cancelled.
  static QStringList AskAbsent(QWidget *Parent, const QStringList &LastRound, const QList<TWinner> &Winners);

  // The titles ticked (shown or filtered out), in the list's order.
  QStringList CheckedTitles() const;

private:
  QLabel *lblHint, *lblSummary;
  QLineEdit *edtFilter;
  QListWidget *lstWinners;
  QPushButton *btnOK, *btnCancel;

  void edtFilterTextChanged(const QString &Text);
  void lstWinnersItemPressed(QListWidgetItem *Item);
  void lstWinnersItemClicked(QListWidgetItem *Item);
  void UpdateSummary();

  QListWidgetItem *FPressed = nullptr;
  int FPressedState = 0; // the check state of FPressed when it was pressed
};
