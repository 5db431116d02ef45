#pragma once
// The prize editor: the modal dialog of the prize list window in which one
// prize is added ("增加") or changed ("修改"). The caption of the save
// button is the mode. Created once, after the prize list window, and reused
// for every opening.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFrmPrize;
class TUpDown;

class TFrmPrizeEdit : public QDialog {
  Q_OBJECT
public:
  // A modal dialog of PrizeList; registers itself there as its editor.
  explicit TFrmPrizeEdit(TFrmPrize *PrizeList);
  ~TFrmPrizeEdit() override;

  // Tests: ShowModal shows the dialog window-modal and returns at once
  // instead of running its own event loop.
  static inline bool GNonBlockingModal = false;

  // Shows the dialog modally (see NonBlockingModal).
  void ShowModal();
  // Fills the fields for modify mode from the prize Id as the database holds
  // it now. False (and the fields untouched) when there is no such prize.
  bool OpenPrize(const QString &Id);
  // Fills the fields for modify mode from the cell texts of one prize list
  // row (columns as TPrizeColumn). A save in modify mode writes only while
  // the stored prize still equals these texts.
  void ShowPrize(const QStringList &Cells);
  // Resets the fields to their defaults (the hidden id stays).
  void ClearInput();
  // The prize-picture folder: working directory, "奖品图片", separator.
  static QString PicFolder();

  // The save button's caption is the mode; the prize list sets it.
  QPushButton *btnSave;

private:
  QLabel *imgPrize;
  QLabel *lblExplain;
  QLabel *lblPrizeTimes;
  QLabel *lblTitle;
  QLineEdit *edtTitle;
  QLabel *lblAllNum;
  QLineEdit *edtAllNum;
  TUpDown *udAllNum;
  QLabel *lblPerNum;
  QLineEdit *edtPerNum;
  TUpDown *udPerNum;
  QLabel *lblHadNum;
  QLineEdit *edtHadNum;
  QLabel *lblPrizeTitle;
  QLineEdit *edtPrizeTitle;
  QLabel *lblPicName;
  QComboBox *cbbPicName;
  QLabel *lblID;
  QLabel *lblMsg;
  QPushButton *btnOpenPicFolder;
  QPushButton *btnRefreshPicList;
  QPushButton *btnBrowsePic;
  QPushButton *btnCancel;
  // Who may win the prize: everybody, only the checked groups (部门) or all
  // but them. The list holds the groups of the participants ("研发部（120
  // 人）") and, checked, a group stored for the prize that nobody has now.
  QGroupBox *grpGroups;
  QComboBox *cbbGroupMode; // 所有人 / 仅限 / 不含, as the stored GroupMode 0, 1, 2
  QListWidget *lstGroups;  // checkable; each item's Qt::UserRole is the group's name

public:
  // The groups checked in lstGroups, in list order.
  QStringList CheckedGroups() const;

public Q_SLOTS:
  // A picture chosen in the list (tests choose one without opening the list).
  void cbbPicNameChange();
  void done(int R) override;

private Q_SLOTS:
  void btnSaveClick();
  void btnCancelClick();
  void edtAllNumChange();
  void btnOpenPicFolderClick();
  void btnRefreshPicListClick();
  // "浏览…": a picture from anywhere is copied into the picture folder (a
  // different file of its name there keeps its own) and selected.
  void btnBrowsePicClick();
  void cbbGroupModeChange();

protected:
  void showEvent(QShowEvent *E) override;

private:
  void FormCreate();
  void ShowDrawPlan();
  bool CheckInput();
  void ShowPicture(const QString &FileName);
  // The message line after the operator changed a field: a check's or a
  // save's message no longer applies; the draw plan's does.
  void FieldEdited();
  // Modify mode: writes the fields over the prize, unless the stored prize
  // changed or went away since the editor was filled. The message line says
  // which; true when written.
  bool SaveChangedPrize();
  // Lists the groups present with their counts, the stored ones (Mode,
  // Groups) checked; a stored group nobody has now is listed too.
  void ListGroups(int Mode, const QStringList &Groups);
  // Sets the mode and the checks without reading the groups again.
  void CheckGroups(int Mode, const QStringList &Groups);
  bool CheckGroupInput();
  // Writes the mode and the checked groups to prize Id (inside the caller's
  // transaction); raises when the database refuses.
  void SaveGroups(const QString &Id);

  TFrmPrize *FPrizeList;
  // The prize's stored texts when the editor was filled for modify mode
  // (columns as TPrizeColumn); empty otherwise.
  QStringList FOpened;
  // The prize's stored groups when the editor was filled for modify mode
  // (mode, then the groups); empty otherwise.
  QStringList FOpenedGroups;
  bool FFilling = false;
  bool FPlaced = false;
};
