#pragma once
// The number generator "自动生成号码": runs of zero-padded numbers with an
// optional prefix and suffix become participants; a modal dialog of the
// participant list window. A long run shows its progress in a box whose
// 取消 stops it and keeps nothing of it.
#include "DigitControls.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrmName;
namespace Names {
struct TNumberCounts;
}

class TFrmCreateNum : public QDialog {
  Q_OBJECT
public:
  // Owner: the participant list window whose list is reloaded after a run;
  // the window registers itself there as its number generator.
  explicit TFrmCreateNum(TFrmName *Owner = nullptr);
  ~TFrmCreateNum() override;

  QGroupBox *gbParams;
  QLineEdit *edtStartNum, *edtEndNum, *edtPrefix, *edtSuffix, *edtRemoveStr, *edtFixLong;
  QLineEdit *edtDept; // the 部门 of every number of the run (optional)
  TUpDown *udStartNum, *udEndNum, *udFixLong;
  QCheckBox *chkRemoveStr;
  QLabel *lblPreviewData, *lblSaveCount, *lblRepeatCount, *lblRemoveCount;
  QPushButton *btnOK, *btnCancel;

public Q_SLOTS:
  void UpdatePreview();
  void chkRemoveStrClick();
  void btnOKClick();
  void btnCancelClick();

private:
  void ShowCounts(const Names::TNumberCounts &Counts);

  QPointer<TFrmName> FOwner;
  bool FRunning = false; // a run is in progress
};
