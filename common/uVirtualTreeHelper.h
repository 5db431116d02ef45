#pragma once
// The grid adapter behind every list window: a flat multi-column list over a
// QTreeView, rows of 51 text cells addressed by row and column number.
//
// Filling, the same in every window:
//   Clear(); BeginUpdate(); AddRows(n);
//   for each record r: SetCell(r, col, text) for each column;
//   EndUpdate();
#include <QHeaderView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

#include "GridModel.h"

class QTreeView;

// The grid's header: reports clicks on a column together with the mouse
// button, and keeps the sort arrow where the adapter put it.
class TGridHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit TGridHeader(QWidget *Parent = nullptr);
  // 0 keeps the style's height.
  void SetFixedHeaderHeight(int Height) {
    FHeight = Height;
    updateGeometry();
  }
  QSize sizeHint() const override;

Q_SIGNALS:
  // A click (press and release on the same column, no drag) on column Col.
  void HeaderClick(int Col, Qt::MouseButton Button);

protected:
  void mousePressEvent(QMouseEvent *E) override;
  void mouseReleaseEvent(QMouseEvent *E) override;

private:
  int FHeight = 0;
  int FClicked = -1;
  int FOtherPressed = -1;
  Qt::MouseButton FOtherButton = Qt::NoButton;
};

// Paints the cells with grid lines and no focus frame, 22-pixel rows, and
// shows a cell's whole text as a tooltip when it does not fit.
class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TGridDelegate(QObject *Parent = nullptr);
  void SetRowHeight(int Height) { FRowHeight = Height; }
  void SetGridLines(bool On) { FGridLines = On; }
  void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
  QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
  bool helpEvent(QHelpEvent *Event, QAbstractItemView *View, const QStyleOptionViewItem &Option,
                 const QModelIndex &Index) override;
  // The cell's text when it is cut off in a cell of option.rect, else empty.
  QString CutOffText(const QStyleOptionViewItem &Option, const QModelIndex &Index) const;

private:
  int FRowHeight = 0;
  bool FGridLines = false;
};

class TVirtualTreeAdapter : public QObject {
  Q_OBJECT
public:
  // Takes over Tree (not owned): sets its model, header and delegate; with
  // CommonLook applies the common look of the list windows.
  explicit TVirtualTreeAdapter(QTreeView *Tree, bool CommonLook = true, QObject *Parent = nullptr);
  ~TVirtualTreeAdapter() override;

  QTreeView *Tree() const { return FTree; }
  TGridModel *Model() const { return FModel; }
  TGridHeader *Header() const { return FHeader; }

  // When true (the default) a left click on a column header sorts the rows.
  bool SortOnHeaderClick = true;

  // ---- Columns -------------------------------------------------------
  // Adds a column showing cell ColumnCount(); returns its number. A hidden
  // column still holds its cells. At most 51 columns: one more raises an error.
  int AddColumn(const QString &Caption, int Width, bool Visible = true);
  // Removes every column (cells are kept).
  void ClearColumns();
  int ColumnCount() const;
  void SetColumnVisible(int Col, bool Visible);
  bool ColumnVisible(int Col) const;
  int ColumnWidth(int Col) const;

  // ---- Rows and cells --------------------------------------------------
  int RowCount() const;
  // Removes every row; focus and selection are reset; columns, their widths
  // and the sort arrow stay.
  void Clear();
  // Bracket a bulk change: no repaint in between, one at the end. They nest.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const;
  // Appends Count empty rows.
  void AddRows(int Count);
  // Writes a cell; ignored for a column outside 0..50 or a missing row.
  void SetCell(int Row, int Col, const QString &Value);
  // Replaces every row with Rows, built beforehand (the fast way to fill a
  // large grid: focus and selection are reset as by Clear).
  void SetRows(TGridRows &&Rows);
  // Appends the rows of Rows.
  void AppendRows(TGridRows &&Rows);
  // Row i becomes the row that was Order[i]; rows Order leaves out are
  // removed. Focus and selection are reset.
  void ReorderRows(const std::vector<int> &Order);
  // Writes a whole row: cell 0, 1, ... from Cells, the others empty. Much
  // faster than one SetCell per cell when filling a large grid.
  void SetRowCells(int Row, std::initializer_list<QStringView> Cells);
  // The text of a cell; empty for a cell never written or out of range.
  QString GetCell(int Row, int Col) const;

  // ---- Focus and selection ---------------------------------------------
  // Focuses (and scrolls to) the last row and selects it; nothing when empty.
  void SelectLastRow();
  // Focuses (and scrolls to) row Row and sets its selected state. Other rows
  // keep theirs. A row number that matches no row (such as -1) changes nothing.
  void SelectRow(int Row, bool Selected = true);
  // Clears the selection and the focus.
  void ClearSelection();
  // The focused row, -1 when no row has the focus.
  int FocusedRow() const;
  bool HasFocusedRow() const { return FocusedRow() >= 0; }
  int FocusedColumn() const;
  bool IsRowSelected(int Row) const;
  // Selected rows in display order.
  QList<int> SelectedRows() const;

  // ---- Finding -----------------------------------------------------------
  // The last row (display order) whose cell Col matches Text: equal, or with
  // Partial containing it; only A-Z/a-z are taken as equal. An empty text
  // never matches in partial mode. -1 when none, for Col > 50 and when empty.
  int FindRow(int Col, const QString &Text, bool Partial) const;
  // FindRow, then SelectRow on the row found (adding it to the selection).
  int FindAndSelectRow(int Col, const QString &Text, bool Partial);

  // ---- Sorting -------------------------------------------------------------
  // The header click rule: with SortOnHeaderClick, the left button and a
  // column hit (Col >= 0), Col becomes the sort column, the direction flips
  // (it starts ascending, so the first click sorts descending, and it is not
  // reset when the column changes) and the rows are sorted stably.
  void HeaderClick(int Col, Qt::MouseButton Button);
  // Sorts the rows by Col in Order and shows the arrow there.
  void SortByColumn(int Col, Qt::SortOrder Order);
  // -1 before the first sort.
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

  // ---- In-place editing ----------------------------------------------------
  // Which cells the editor may open on; by default every cell. The window
  // stores accepted texts itself (see NewText): the grid never does.
  void SetCanEdit(std::function<bool(int Row, int Col)> CanEdit);
  // Only column Col may be edited; -1: none.
  void SetEditableColumn(int Col);
  bool CanEdit(int Row, int Col) const;
  // When on, a click on an editable cell opens the editor at once (instead
  // of the view's delayed click on a selected cell).
  void SetEditOnClick(bool On);
  // Focuses the cell and opens the editor on it when it may be edited;
  // false when the cell may not be edited.
  bool EditCell(int Row, int Col);

Q_SIGNALS:
  // The in-place editor of cell (Row, Col) was accepted with a changed text.
  // Sent once the editor has closed, so a handler may reload the grid.
  void NewText(int Row, int Col, const QString &Text);

private:
  void ApplyCommonLook();
  void EditCommitted(const QModelIndex &Index, const QString &Text);
  void FlushEdit();
  void ShowSortArrow();

  QTreeView *FTree;
  TGridModel *FModel;
  TGridHeader *FHeader;
  TGridDelegate *FDelegate;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  bool FEditOnClick = false;
  bool FHasPendingEdit = false;
  QPersistentModelIndex FPendingIndex;
  QString FPendingText;
};
