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
  TGridRows(TGridRows &&AOther) noexcept { Swap(AOther); }
  TGridRows &operator=(TGridRows &&AOther) noexcept {
    Swap(AOther);
    return *this;
  }
  ~TGridRows();
  void Swap(TGridRows &AOther) noexcept;

  int Count() const { return static_cast<int>(FRows.size()); }
  // The text of a cell; empty for a cell never written, a column outside
  // 0..50 or a missing row. The view stays valid until the rows change.
  QStringView Cell(int ARow, int ACol) const;

  // Room for ACount rows more without growing the row table.
  void Reserve(int ACount);
  // Appends ACount rows without cells.
  void AddEmpty(int ACount);
  // Appends one row: ACells[c] becomes cell c (at most 51; the rest are empty).
  void Append(std::initializer_list<QStringView> ACells);
  void Append(const QStringView *ACells, int ACount);
  // Moves the rows of AOther (left empty) behind these, without copying texts.
  void Append(TGridRows &&AOther);
  // Stores AValue in cell ACol of row ARow (which may be a text of this very
  // row); a missing row or a column outside 0..50 is ignored.
  void SetCell(int ARow, int ACol, QStringView AValue);
  // Replaces every cell of row ARow, as Append does.
  void SetCells(int ARow, std::initializer_list<QStringView> ACells);
  // Row i becomes the row that was AOrder[i]; a row AOrder does not name is
  // removed. Each row may be named once.
  void Reorder(const std::vector<int> &AOrder);
  void Clear();

  // Memory units (UTF-16 code units) held in blocks, and those of records no
  // row uses any more (for tests and figures).
  qint64 HeldUnits() const { return static_cast<qint64>(FBlocks.size()) * KBlockUnits; }
  qint64 DeadUnits() const { return FDead; }

private:
  static constexpr int KBlockBits = 18;
  static constexpr qint64 KBlockUnits = qint64(1) << KBlockBits;
  static constexpr quint32 KNoRecord = 0xFFFFFFFFu; // a row without cells

  const char16_t *Record(quint32 AAddress) const {
    return FBlocks[AAddress >> KBlockBits] + (AAddress & (KBlockUnits - 1));
  }
  static qint64 RecordUnits(const char16_t *ARecord);
  // Writes a record of ACount cells and returns its address.
  quint32 Write(const QStringView *ACells, int ACount);
  void Retire(quint32 AAddress);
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
bool IsNumberText(QStringView AText);
// The grids' comparison of two cells: two numbers compare by their difference
// rounded to the nearest integer (halves to even), so numbers at most one half
// apart are equal; anything else compares as text (CompareTextAsciiNoCase).
int CompareCellTexts(QStringView A, QStringView B);
// Containment with only the letters A-Z/a-z taken as equal (AsciiCase.h);
// an empty ANeedle is never found.
bool ContainsTextAsciiNoCase(QStringView AHaystack, QStringView ANeedle);
} // namespace Common

// The table model the grid views show. Rows are kept in display order, so a
// row number is always the position on screen (sorting moves the records).
class TGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGridModel(QObject *Parent = nullptr);

  // Columns shown by the view; cells beyond them are still stored. A column
  // beyond the 51 cells of a row raises an error.
  int AddColumn(const QString &ACaption);
  void ClearColumns();
  int ColumnCount() const { return FCaptions.size(); }
  QString ColumnCaption(int ACol) const { return FCaptions.value(ACol); }

  int RowCount() const { return FRows.Count(); }
  void Clear();
  void AddRows(int ACount);
  // Out-of-range rows or columns are ignored / read as empty text.
  void SetCell(int ARow, int ACol, const QString &AValue);
  // Writes a whole row at once (cells 0, 1, ...; the others empty): the fast
  // way to fill a large grid.
  void SetRowCells(int ARow, std::initializer_list<QStringView> ACells);
  QString GetCell(int ARow, int ACol) const;
  QStringView CellView(int ARow, int ACol) const;

  // Bulk change: between the outermost pair the views hear nothing; the
  // outermost EndUpdate resets them once.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // Replaces every row with ARows (one reset of the views).
  void SetRows(TGridRows &&ARows);
  // Appends ARows behind the rows there are.
  void AppendRows(TGridRows &&ARows);
  // Row i becomes the row that was AOrder[i]; the rows AOrder leaves out
  // are removed (one reset of the views).
  void ReorderRows(const std::vector<int> &AOrder);
  const TGridRows &Rows() const { return FRows; }

  // Stable sort of the rows by cell ACol; focus and selection stay with their rows.
  void SortRows(int ACol, Qt::SortOrder AOrder);
  // The last row (display order) whose cell ACol equals (or, partial, contains)
  // AText with only A-Z lowered; -1 when none or ACol > 50.
  int FindRow(int ACol, const QString &AText, bool APartial) const;

  // Which cells the view's in-place editor may open on (null: every cell).
  void SetCanEdit(std::function<bool(int, int)> ACanEdit) { FCanEdit = std::move(ACanEdit); }
  bool CanEdit(int ARow, int ACol) const;
  // Called when the in-place editor commits a text that differs from the
  // stored one. The model never stores an edit itself.
  void SetOnEdit(std::function<void(const QModelIndex &, const QString &)> AOnEdit) { FOnEdit = std::move(AOnEdit); }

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
