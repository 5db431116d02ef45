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

// One row's record: 51 text cells, all empty at first. The stored cells (up
// to the last one that is not empty) live in one block of memory: their
// number, the end of each in the text, then the texts back to back. A row of
// a few short texts costs one small allocation and a pointer.
class TGridData {
public:
  TGridData() = default;
  TGridData(const TGridData &) = delete;
  TGridData &operator=(const TGridData &) = delete;
  TGridData(TGridData &&AOther) noexcept : FBlock(AOther.FBlock) { AOther.FBlock = nullptr; }
  TGridData &operator=(TGridData &&AOther) noexcept {
    std::swap(FBlock, AOther.FBlock);
    return *this;
  }
  ~TGridData();

  // The text of cell ACol; empty for a cell never written or out of range.
  QStringView Cell(int ACol) const;
  // Stores AValue in cell ACol; a column outside 0..50 is ignored.
  void SetCell(int ACol, QStringView AValue);
  // Replaces every cell: ACells[c] becomes cell c (at most 51; the rest are
  // empty).
  void SetCells(std::initializer_list<QStringView> ACells);
  void Clear();

private:
  int StoredCount() const;
  quint32 End(int ACol) const;
  // Makes the block for ACount cells; the old block is freed only afterwards,
  // so a cell may be given a text of this very row.
  void Build(const QStringView *ACells, int ACount);

  char *FBlock = nullptr;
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
  explicit TGridModel(QObject *parent = nullptr);

  // Columns shown by the view; cells beyond them are still stored. A column
  // beyond the 51 cells of a row raises an error.
  int AddColumn(const QString &ACaption);
  void ClearColumns();
  int ColumnCount() const { return FCaptions.size(); }
  QString ColumnCaption(int ACol) const { return FCaptions.value(ACol); }

  int RowCount() const { return static_cast<int>(FRows.size()); }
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

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
  std::vector<TGridData> FRows;
  QStringList FCaptions;
  int FUpdateCount = 0;
  std::function<bool(int, int)> FCanEdit;
  std::function<void(const QModelIndex &, const QString &)> FOnEdit;
};
