#pragma once
// The number generator "自动生成号码": runs of zero-padded numbers with an
// optional prefix and suffix become participants; a modal dialog of the
// participant list window. A long run shows its progress in a box whose
// 取消 stops it and keeps nothing of it.
#include "DigitControls.h"

#include <QDialog>

#include "NameBatchHelper.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Names {
struct TNumberCounts;
}

class TFrmCreateNum : public QDialog {
  Q_OBJECT
public:
  // Parent: the participant list window, which shows each run's rows when
  // it hears namesWritten (TFrmName::CreateNumWindow connects it).
  explicit TFrmCreateNum(QWidget *Parent = nullptr);
  ~TFrmCreateNum() override;

private:
  QGroupBox *gbParams;
  QLineEdit *edtStartNum, *edtEndNum, *edtPrefix, *edtSuffix, *edtRemoveStr, *edtFixLong;
  QLineEdit *edtDept; // the 部门 of every number of the run (optional)
  TUpDown *udStartNum, *udEndNum, *udFixLong;
  QCheckBox *chkRemoveStr;
  QLabel *lblPreviewData, *lblSaveCount, *lblRepeatCount, *lblRemoveCount;
  QPushButton *btnOK, *btnCancel;

Q_SIGNALS:
  // A run was written, in one transaction: its rows as stored.
  void NamesWritten(const Names::TWrittenPeople &Written);

private Q_SLOTS:
  void UpdatePreview();
  void chkRemoveStrClick();
  void btnOKClick();
  void btnCancelClick();

private:
  void ShowCounts(const Names::TNumberCounts &Counts);

  bool FRunning = false; // a run is in progress
};
