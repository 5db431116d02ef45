#pragma once
// The participant list window "设置名单": the participants with the prize each
// has won; add, rename, delete, clear, search, winners-only view, number
// generator, import of text files, workbooks and CSV files (also dropped on
// the window) and workbook export.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "SqliteHelper.h"

namespace Names {
struct TLeftOut;
class TWrittenPeople;
} // namespace Names

class QProgressBar;
class QPushButton;
class QTreeView;
class TVirtualTreeAdapter;
class TFrmCreateNum;

// Grid columns of the participant list: the 工号 and the 部门 beside the
// name, always shown (typed entry may give them in any event).
enum TNameColumn { ncNo = 0, ncId = 1, ncEmpNo = 2, ncTitle = 3, ncDept = 4, ncPrize = 5, ncCount = 6 };

class TFrmName : public QWidget {
  Q_OBJECT
public:
  // A top-level window owned by the stage; shown modeless; closing hides it.
  explicit TFrmName(QWidget *Stage = nullptr);
  ~TFrmName() override;

  // Reads the participants (all, by id; or winners only, by prize id) with
  // the title of the prize each has won, and refills the grid.
  void LoadNames(bool WinnersOnly);
  // Shows the participants an import or a number run just wrote, as a read
  // of all participants would show them (by id, numbered, without rows added
  // on screen and never saved), without reading the table again when the
  // list is the table as last read and the batch is all that was written
  // since; otherwise reads the table.
  void ShowWritten(const Names::TWrittenPeople &Written);
  // The stage's winner export ("导出中奖名单"): every win, one row each, with
  // 工号, 姓名, 部门, prize, gift, round and time; the view stays as it is.
  void ExportWinners();
  // The stage recorded a round, a redraw or an absence, or cleared every
  // result: an open window reloads the view it shows; a hidden one reloads
  // when shown.
  void ResultsChanged();
  // Whether the view shows the winners only ("中奖名单").
  bool ShowsWinnersOnly() const { return FWinnersOnly; }
  // Imports the participants of FileName as "导入名单" does (a file dropped on
  // the window too): a workbook or CSV file through the preview, a text file
  // at once. A file of a kind the import does not read is refused with a
  // message that names the kinds it reads.
  void ImportFile(const QString &FileName);
  // Offers to save the entries an import left out, with why.
  void SaveLeftOut(const QString &FileName, const QList<Names::TLeftOut> &LeftOut);

  TVirtualTreeAdapter *Adapter() const { return FAdapter; }
  // The number generator opened by "生成号码" (made on first use when none
  // was created for this window).
  TFrmCreateNum *CreateNumWindow();

private:
  QTreeView *vst;
  QPushButton *btnRefresh, *btnLucky, *btnSearch, *btnAdd, *btnDelete, *btnClean, *btnAutoCreate, *btnImport,
      *btnExport;
  QProgressBar *pbWork; // shown while an import runs

private Q_SLOTS:
  void btnRefreshClick();
  void btnLuckyClick();
  void btnSearchClick();
  void btnAddClick();
  void btnDeleteClick();
  void btnCleanClick();
  void btnAutoCreateClick();
  void btnImportClick();
  void btnExportClick();

public Q_SLOTS:
  // The text accepted by the grid's in-place editor in cell (Row, Col)
  // (tests enter a cell's text without opening the editor).
  void vstNewText(int Row, int Col, const QString &Text);

protected:
  void showEvent(QShowEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

private:
  void FormCreate();
  void LayoutControls();
  void ShowWork(int Done, int Total);

  // The typed entry of a cell of a new row (no id yet): the 工号 and the
  // 部门 wait in their cells until the name is typed, then the person is
  // written with them.
  void EnterNewPerson(int Row, int Col, const QString &Text);
  void ChangePerson(const QString &Id, int Col, const QString &Text);

  TVirtualTreeAdapter *FAdapter = nullptr;
  QPointer<TFrmCreateNum> FCreateNum;
  bool FWinnersOnly = false;
  // Where the database stood when all participants were last read; none
  // while the winners are shown or before the first read.
  std::optional<TDbStamp> FListStamp;
};
