#pragma once
// The prize list window "设置奖项": every prize in draw order, the buttons
// to add, change, delete, clear and reorder prizes, and the two draw options
// kept in Config.ini (draw order and no-repeat).
//
// Created once at start-up with the stage as parent (a top-level window that
// stays above the stage); closing it only hides it.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeView;
class TVirtualTreeAdapter;
class TFrmPrizeEdit;

class TFrmPrize : public QWidget {
  Q_OBJECT
public:
  explicit TFrmPrize(QWidget *Stage);
  ~TFrmPrize() override;

  // The grid adapter; the prize editor refills the list through it.
  TVirtualTreeAdapter *Adapter() const { return FAdapter; }
  // The prize editor that "增加" and "修改" open. TFrmPrizeEdit registers
  // itself here when it is created; without one it is made on first use.
  void SetPrizeEdit(TFrmPrizeEdit *Editor) { FPrizeEdit = Editor; }
  TFrmPrizeEdit *PrizeEdit();

private:
  QLabel *lblPrizeSort;
  QComboBox *cbbPrizeSort;
  QCheckBox *chkNotAllowRepeat;
  QLabel *lblPrizeList;
  QTreeView *vst;
  QLabel *lblMsg;
  QPushButton *btnRefresh;
  QPushButton *btnAdd;
  QPushButton *btnEdit;
  QPushButton *btnDelete;
  QPushButton *btnClear;
  QPushButton *btnMoveUp;
  QPushButton *btnMoveDown;
  QTimer *tmrAutoHide;

public Q_SLOTS:
  // Shows the window (modeless), brings it to the front and activates it.
  void ShowWindow();
  // Refills the list from the database, keeping the focused prize focused;
  // an error is reported, never raised. Runs whenever the window is shown
  // and whenever the stage has recorded or reset results.
  void ReloadPrizes();
  // The auto-hide timer's tick (tests run it at once instead of waiting).
  void tmrAutoHideTimer();

private Q_SLOTS:
  void cbbPrizeSortChange();
  void chkNotAllowRepeatClick();
  void btnRefreshClick();
  void btnAddClick();
  void btnEditClick();
  void vstDblClick();
  void btnDeleteClick();
  void btnClearClick();
  void btnMoveUpClick();
  void btnMoveDownClick();

protected:
  void keyPressEvent(QKeyEvent *E) override;
  void showEvent(QShowEvent *E) override;
  bool eventFilter(QObject *Watched, QEvent *E) override;

private:
  void FormCreate();
  void BuildColumns();
  void LoadDrawOptions();
  void ShowMessage(const QString &Text);
  // Moves the focused prize one place up (Direction -1) or down (+1) in the
  // stored order, reloads the list and focuses the moved row.
  void MoveFocusedPrize(int Direction);

  TVirtualTreeAdapter *FAdapter = nullptr;
  TFrmPrizeEdit *FPrizeEdit = nullptr;
  bool FPlaced = false;
};
