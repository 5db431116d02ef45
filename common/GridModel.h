#pragma once
// The row store behind every list grid: rows of up to 51 text cells, kept in
// display order, and the comparison rules the grids sort by.
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "AsciiCase.h"

#include <functional>
#include <utility>
#include <initializer_list>
#include <vector>

// Number of text cells of one row (cells 0 to 50).
inline constexpr int GridCellCount = 51;

// Rows of up to 51 text cells, kept in large blocks of memory. A row is one
// record in those blocks (the number of its stored cells up to the last one
// that is not empty, where each ends, then the texts back to back) found
// through a 32-bit address, so a row of a few short texts costs a few dozen
// bytes and no allocation of its own, and reordering rows moves addresses
// only. A changed row gets a new record; the blocks are packed again once
// the records no longer used outweigh the others.
class TGridRows {
public:
  TGridRows() = default;
  TGridRows(const TGridRows &) = delete;
  TGridRows &operator=(const TGridRows &) = delete;
  TGridRows(TGridRows &&Other) noexcept { Swap(Other); }
  TGridRows &operator=(TGridRows &&Other) noexcept {
    Swap(Other);
    return *this;
  }
  ~TGridRows();
  void Swap(TGridRows &Other) noexcept;

  int Count() const { return static_cast<int>(FRows.size()); }
  // The text of a cell; empty for a cell never written, a column outside
  // 0..50 or a missing row. The view stays valid until the rows change.
  QStringView Cell(int Row, int Col) const;

  // Room for Count rows more without growing the row table.
  void Reserve(int Count);
  // Appends Count rows without cells.
  void AddEmpty(int Count);
  // Appends one row: Cells[c] becomes cell c (at most 51; the rest are empty).
  void Append(std::initializer_list<QStringView> Cells);
  void Append(const QStringView *Cells, int Count);
  // Moves the rows of Other (left empty) behind these, without copying texts.
  void Append(TGridRows &&Other);
  // Stores Value in cell Col of row Row (which may be a text of this very
  // row); a missing row or a column outside 0..50 is ignored.
  void SetCell(int Row, int Col, QStringView Value);
  // Replaces every cell of row Row, as Append does.
  void SetCells(int Row, std::initializer_list<QStringView> Cells);
  // Row i becomes the row that was Order[i]; a row Order does not name is
  // removed. Each row may be named once.
  void Reorder(const std::vector<int> &Order);
  void Clear();

  // Memory units (UTF-16 code units) held in blocks, and those of records no
  // row uses any more (for tests and figures).
  qint64 HeldUnits() const { return static_cast<qint64>(FBlocks.size()) * KBlockUnits; }
  qint64 DeadUnits() const { return FDead; }

private:
  static constexpr int KBlockBits = 18;
  static constexpr qint64 KBlockUnits = qint64(1) << KBlockBits;
  static constexpr quint32 KNoRecord = 0xFFFFFFFFu; // a row without cells

  const char16_t *Record(quint32 Address) const {
    return FBlocks[Address >> KBlockBits] + (Address & (KBlockUnits - 1));
  }
  static qint64 RecordUnits(const char16_t *Record);
  // Writes a record of Count cells and returns its address.
  quint32 Write(const QStringView *Cells, int Count);
  void Retire(quint32 Address);
  void PackWhenWasteful();

  std::vector<quint32> FRows;      // the address of each row's record, or KNoRecord
  std::vector<char16_t *> FBlocks; // by address >> KBlockBits; a large record's block spans several entries
  std::vector<char16_t *> FOwned;  // the allocations, each freed once
  qint64 FNext = 0;                // the address of the next free unit
  qint64 FEnd = 0;                 // the end of the block being filled
  qint64 FDead = 0;                // units of records no row uses
  qint64 FLive = 0;                // units of records rows use
};

namespace Common {
// A text counts as a number when it is not empty, holds only the digits 0-9
// and at most one point, and neither begins nor ends with the point.
bool IsNumberText(QStringView Text);
// The grids' comparison of two cells: two numbers compare by their difference
// rounded to the nearest integer (halves to even), so numbers at most one half
// apart are equal; anything else compares as text (CompareTextAsciiNoCase).
int CompareCellTexts(QStringView A, QStringView B);
// Containment with only the letters A-Z/a-z taken as equal (AsciiCase.h);
// an empty Needle is never found.
bool ContainsTextAsciiNoCase(QStringView Haystack, QStringView Needle);
} // namespace Common

// The table model the grid views show. Rows are kept in display order, so a
// row number is always the position on screen (sorting moves the records).
class TGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGridModel(QObject *Parent = nullptr);

  // Columns shown by the view; cells beyond them are still stored. A column
  // beyond the 51 cells of a row raises an error.
  int AddColumn(const QString &Caption);
  void ClearColumns();
  int ColumnCount() const { return FCaptions.size(); }
  QString ColumnCaption(int Col) const { return FCaptions.value(Col); }

  int RowCount() const { return FRows.Count(); }
  void Clear();
  void AddRows(int Count);
  // Out-of-range rows or columns are ignored / read as empty text.
  void SetCell(int Row, int Col, const QString &Value);
  // Writes a whole row at once (cells 0, 1, ...; the others empty): the fast
  // way to fill a large grid.
  void SetRowCells(int Row, std::initializer_list<QStringView> Cells);
  QString GetCell(int Row, int Col) const;
  QStringView CellView(int Row, int Col) const;

  // Bulk change: between the outermost pair the views hear nothing; the
  // outermost EndUpdate resets them once.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // Replaces every row with Rows (one reset of the views).
  void SetRows(TGridRows &&Rows);
  // Appends Rows behind the rows there are.
  void AppendRows(TGridRows &&Rows);
  // Row i becomes the row that was Order[i]; the rows Order leaves out
  // are removed (one reset of the views).
  void ReorderRows(const std::vector<int> &Order);
  const TGridRows &Rows() const { return FRows; }

  // Stable sort of the rows by cell Col; focus and selection stay with their rows.
  void SortRows(int Col, Qt::SortOrder Order);
  // The last row (display order) whose cell Col equals (or, partial, contains)
  // Text with only A-Z lowered; -1 when none or Col > 50.
  int FindRow(int Col, const QString &Text, bool Partial) const;

  // Which cells the view's in-place editor may open on (null: every cell).
  void SetCanEdit(std::function<bool(int, int)> CanEdit) { FCanEdit = std::move(CanEdit); }
  bool CanEdit(int Row, int Col) const;
  // Called when the in-place editor commits a text that differs from the
  // stored one. The model never stores an edit itself.
  void SetOnEdit(std::function<void(const QModelIndex &, const QString &)> OnEdit) { FOnEdit = std::move(OnEdit); }

  int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;

private:
  TGridRows FRows;
  QStringList FCaptions;
  int FUpdateCount = 0;
  std::function<bool(int, int)> FCanEdit;
  std::function<void(const QModelIndex &, const QString &)> FOnEdit;
};
