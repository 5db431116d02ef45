/*
 * Stores a text grid compactly and exposes it as a Qt table model. TGridRows keeps each row as one
 * record of UTF-16 units in malloc'd blocks, addressed by a 32-bit unit offset across all blocks.
 * Rewriting a cell writes a new record and only counts the old one as dead; PackWhenWasteful
 * copies the live records into fresh blocks once the waste grows large. TGridModel adds column
 * captions, edit callbacks, search and sorting on top of these rows. It sends Qt's change
 * notifications unless BeginUpdate has opened a batch, which EndUpdate closes with one model
 * reset.
 */
#include "GridModel.h"

#include "AppError.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cmath>
#include <numeric>

// ---- TGridRows -------------------------------------------------------------
//
// A record: unit 0 holds the number of stored cells (bits 0-5) and, in bit
// 15, whether the ends take two units each (a row of more than 65,535 units
// of text); then the end of each cell in the text; then the texts.

namespace {
// Bit 15 of unit 0 means each end takes two units, low half first.
constexpr char16_t KWideEnds = 0x8000;
constexpr char16_t KCountMask = 0x3F;

inline int RecordCount(const char16_t *Record) { return Record[0] & KCountMask; }
inline int EndUnits(const char16_t *Record) { return (Record[0] & KWideEnds) ? 2 : 1; }
// Ends count units from the start of the text area. Cell Col spans from the previous end (0 for
// the first cell) to this one; a wide end is the low unit ORed with the high unit shifted by 16.
inline qint64 RecordEnd(const char16_t *Record, int Col) {
  if (!(Record[0] & KWideEnds)) return Record[1 + Col];
  return qint64(Record[1 + 2 * Col]) | (qint64(Record[2 + 2 * Col]) << 16);
}
} // namespace

// FBlocks may hold several pointers into one allocation, so only FOwned is freed.
TGridRows::~TGridRows() {
  for (char16_t *block : FOwned) std::free(block);
}

void TGridRows::Swap(TGridRows &Other) noexcept {
  FRows.swap(Other.FRows);
  FBlocks.swap(Other.FBlocks);
  FOwned.swap(Other.FOwned);
  std::swap(FNext, Other.FNext);
  std::swap(FEnd, Other.FEnd);
  std::swap(FDead, Other.FDead);
  std::swap(FLive, Other.FLive);
}

// The size is the header unit, plus the ends, plus the text, whose length is the last cell's end.
// Example: narrow cells "ab" and "c" have ends 2 and 3, so 1 + 2 + 3 = 6 units.
qint64 TGridRows::RecordUnits(const char16_t *Record) {
  const int count = RecordCount(Record);
  return 1 + qint64(count) * EndUnits(Record) + RecordEnd(Record, count - 1);
}

// Out-of-range arguments, an empty row and a column past the record's stored cells all read as an
// empty view. The view points into a block, so it is valid only until Clear, PackWhenWasteful or
// the destructor frees that block.
QStringView TGridRows::Cell(int Row, int Col) const {
  if (Row < 0 || Row >= Count() || Col < 0 || Col >= GridCellCount) return {};
  const quint32 address = FRows[static_cast<std::size_t>(Row)];
  if (address == KNoRecord) return {};
  const char16_t *record = Record(address);
  const int count = RecordCount(record);
  if (Col >= count) return {};
  const qint64 start = Col == 0 ? 0 : RecordEnd(record, Col - 1);
  const char16_t *text = record + 1 + qsizetype(count) * EndUnits(record);
  return QStringView(text + start, static_cast<qsizetype>(RecordEnd(record, Col) - start));
}

quint32 TGridRows::Write(const QStringView *Cells, int Count) {
  while (Count > 0 && Cells[Count - 1].isEmpty()) --Count;
  // Trailing empty cells are not stored, so a row whose cells are all empty takes no record and is
  // marked KNoRecord.
  if (Count == 0) return KNoRecord;
  qint64 length = 0;
  for (int c = 0; c < Count; ++c) length += Cells[c].size();
  // A narrow end holds at most 65,535. Example: three cells of 30,000 units total 90,000, which is
  // more than 0xFFFF, so the ends are wide and the record takes 1 + 6 + 90,000 units.
  const bool wide = length > 0xFFFF;
  const qint64 units = 1 + qint64(Count) * (wide ? 2 : 1) + length;
  if (FNext + units > FEnd) {
    // A new block, of as many block sizes as the record needs; the rest of
    // the block being filled stays unused.
    const qint64 spans = std::max<qint64>(1, (units + KBlockUnits - 1) / KBlockUnits);
    // The new block's first address is the number of block-sized slots so far, so an address's
    // high bits, as used below, index FBlocks. Addresses must stay below KNoRecord, which marks an
    // empty row, so going past it throws bad_alloc.
    const qint64 address = static_cast<qint64>(FBlocks.size()) * KBlockUnits;
    if (address + spans * KBlockUnits > qint64(KNoRecord)) throw std::bad_alloc();
    auto *block =
        static_cast<char16_t *>(std::malloc(static_cast<std::size_t>(spans * KBlockUnits) * sizeof(char16_t)));
    if (!block) throw std::bad_alloc();
    FOwned.push_back(block);
    // A record larger than a block gets an allocation of several spans, with one FBlocks entry per
    // span. Any address inside it then maps to the right memory, and the record stays contiguous.
    for (qint64 s = 0; s < spans; ++s) FBlocks.push_back(block + s * KBlockUnits);
    FNext = address;
    FEnd = address + spans * KBlockUnits;
  }
  const auto address = static_cast<quint32>(FNext);
  char16_t *record = FBlocks[address >> KBlockBits] + (address & (KBlockUnits - 1));
  // Bits 0-5 hold the cell count, which callers cap at GridCellCount.
  record[0] = static_cast<char16_t>(Count | (wide ? KWideEnds : 0));
  char16_t *text = record + 1 + qsizetype(Count) * (wide ? 2 : 1);
  qint64 end = 0;
  for (int c = 0; c < Count; ++c) {
    // An empty view may carry a null pointer, so it is not passed to memcpy.
    if (!Cells[c].isEmpty()) std::memcpy(text + end, Cells[c].utf16(), sizeof(char16_t) * Cells[c].size());
    end += Cells[c].size();
    if (wide) {
      record[1 + 2 * c] = static_cast<char16_t>(end & 0xFFFF);
      record[2 + 2 * c] = static_cast<char16_t>(end >> 16);
    } else {
      record[1 + c] = static_cast<char16_t>(end);
    }
  }
  FNext += units;
  // FLive counts the units of records still referenced, and Retire moves them to FDead.
  FLive += units;
  return address;
}

// This only does bookkeeping: the units stay in their block until PackWhenWasteful rebuilds the
// storage.
void TGridRows::Retire(quint32 Address) {
  if (Address == KNoRecord) return;
  const qint64 units = RecordUnits(Record(Address));
  FDead += units;
  FLive -= units;
}

void TGridRows::PackWhenWasteful() {
  // Packing waits until at least 16 blocks of units are dead and the dead units are at least as
  // many as the live ones. This keeps the copying cost spread over many edits.
  if (FDead < 16 * KBlockUnits || FDead < FLive) return;
  // The views below read the old blocks, which stay allocated until Swap hands them to packed,
  // whose destructor then frees them.
  TGridRows packed;
  packed.Reserve(Count());
  std::array<QStringView, GridCellCount> cells;
  for (const quint32 address : FRows) {
    if (address == KNoRecord) {
      packed.AddEmpty(1);
      continue;
    }
    const char16_t *record = Record(address);
    const int count = RecordCount(record);
    const char16_t *text = record + 1 + qsizetype(count) * EndUnits(record);
    qint64 start = 0;
    for (int c = 0; c < count; ++c) {
      const qint64 end = RecordEnd(record, c);
      cells[c] = QStringView(text + start, static_cast<qsizetype>(end - start));
      start = end;
    }
    packed.Append(cells.data(), count);
  }
  Swap(packed);
}

void TGridRows::Reserve(int Count) {
  if (Count > 0) FRows.reserve(FRows.size() + static_cast<std::size_t>(Count));
}

void TGridRows::AddEmpty(int Count) {
  if (Count > 0) FRows.insert(FRows.end(), static_cast<std::size_t>(Count), KNoRecord);
}

// If storing the address fails, the record just written is counted as dead, so the live and dead
// totals still match FRows.
void TGridRows::Append(const QStringView *Cells, int Count) {
  const quint32 address = Write(Cells, std::min(Count, GridCellCount));
  try {
    FRows.push_back(address);
  } catch (...) {
    Retire(address);
    throw;
  }
}

void TGridRows::Append(std::initializer_list<QStringView> Cells) {
  Append(Cells.begin(), static_cast<int>(Cells.size()));
}

void TGridRows::Append(TGridRows &&Other) {
  if (&Other == this) return;
  if (!Other.FBlocks.empty()) {
    // Other's blocks now follow this storage's blocks, so each of its addresses grows by shift.
    // Example: with 3 slots here, Other's address 10 becomes 3 * KBlockUnits + 10.
    const qint64 shift = static_cast<qint64>(FBlocks.size()) * KBlockUnits;
    if (shift + static_cast<qint64>(Other.FBlocks.size()) * KBlockUnits > qint64(KNoRecord)) throw std::bad_alloc();
    FRows.reserve(FRows.size() + Other.FRows.size());
    FBlocks.reserve(FBlocks.size() + Other.FBlocks.size());
    FOwned.reserve(FOwned.size() + Other.FOwned.size());
    for (quint32 &address : Other.FRows)
      if (address != KNoRecord) address = static_cast<quint32>(address + shift);
    FBlocks.insert(FBlocks.end(), Other.FBlocks.begin(), Other.FBlocks.end());
    FOwned.insert(FOwned.end(), Other.FOwned.begin(), Other.FOwned.end());
    // Other no longer owns the blocks, so its Clear below does not free them.
    Other.FOwned.clear();
    // Writing goes on in the last block of the rows taken over.
    FNext = Other.FNext + shift;
    FEnd = Other.FEnd + shift;
  }
  FRows.insert(FRows.end(), Other.FRows.begin(), Other.FRows.end());
  FDead += Other.FDead;
  FLive += Other.FLive;
  // Other ends empty and can be reused.
  Other.Clear();
}

void TGridRows::SetCell(int Row, int Col, QStringView Value) {
  if (Row < 0 || Row >= Count() || Col < 0 || Col >= GridCellCount) return;
  const quint32 old = FRows[static_cast<std::size_t>(Row)];
  const int count = old == KNoRecord ? 0 : RecordCount(Record(old));
  if (Col >= count && Value.isEmpty()) return; // an unwritten cell already reads as empty
  std::array<QStringView, GridCellCount> cells;
  // The current cells are views into the old record. Setting a Col past the stored count extends
  // the record, with the gaps taking the array's default empty views.
  for (int c = 0; c < count; ++c) cells[c] = Cell(Row, c);
  cells[Col] = Value;
  // The old record stays where it is until the new one is written: Value may be one of its texts.
  FRows[static_cast<std::size_t>(Row)] = Write(cells.data(), std::max(count, Col + 1));
  // Retiring comes after the write, so the old text stays readable while it is copied. Packing
  // comes last because it frees the blocks every earlier view pointed into.
  Retire(old);
  PackWhenWasteful();
}

void TGridRows::SetCells(int Row, std::initializer_list<QStringView> Cells) {
  if (Row < 0 || Row >= Count()) return;
  const quint32 old = FRows[static_cast<std::size_t>(Row)];
  // Replaces the whole row. Cells past GridCellCount are dropped.
  FRows[static_cast<std::size_t>(Row)] = Write(Cells.begin(), std::min(static_cast<int>(Cells.size()), GridCellCount));
  Retire(old);
  PackWhenWasteful();
}

// Order lists old row numbers in their new order, and each entry must be a valid row. Rows it
// leaves out are retired, so the grid can shrink.
void TGridRows::Reorder(const std::vector<int> &Order) {
  std::vector<quint32> rows;
  rows.reserve(Order.size());
  std::vector<bool> named(FRows.size(), false);
  for (const int r : Order) {
    rows.push_back(FRows[static_cast<std::size_t>(r)]);
    named[static_cast<std::size_t>(r)] = true;
  }
  for (std::size_t r = 0; r < FRows.size(); ++r)
    if (!named[r]) Retire(FRows[r]);
  FRows.swap(rows);
  PackWhenWasteful();
}

void TGridRows::Clear() {
  for (char16_t *block : FOwned) std::free(block);
  // Swapping with empty vectors releases their capacity too, not just their contents.
  std::vector<quint32>().swap(FRows);
  std::vector<char16_t *>().swap(FBlocks);
  std::vector<char16_t *>().swap(FOwned);
  FNext = FEnd = FDead = FLive = 0;
}

// ---- Comparison ------------------------------------------------------------

bool Common::IsNumberText(QStringView Text) {
  // A number is digits with at most one point, which is neither first nor last. "12" and "1.5"
  // qualify; ".5", "5.", "-3" and "1 000" do not.
  if (Text.isEmpty() || Text.front() == u'.' || Text.back() == u'.') return false;
  int points = 0;
  for (const QChar ch : Text) {
    const char16_t c = ch.unicode();
    if (c == u'.') {
      if (++points > 1) return false;
    } else if (c < u'0' || c > u'9') {
      return false;
    }
  }
  return true;
}

namespace {
// The sign of the difference rounded to the nearest integer, halves to even:
// only a difference of more than one half counts.
int CompareNumbers(double A, double B) {
  // Example: 2.4 vs 2 gives nearbyint(0.4) = 0, so they are equal. 2.6 vs 2 gives 1. 2.5 vs 2
  // rounds to 0 under the default rounding, so it is also equal.
  const double d = std::nearbyint(A - B);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}
} // namespace

int Common::CompareCellTexts(QStringView A, QStringView B) {
  // The comparison is numeric only when both cells are numbers. "10" vs "9" orders 10 after 9,
  // while "10" vs "x" falls back to text.
  if (Common::IsNumberText(A) && Common::IsNumberText(B)) return CompareNumbers(A.toDouble(), B.toDouble());
  return Common::CompareTextAsciiNoCase(A, B);
}

bool Common::ContainsTextAsciiNoCase(QStringView Haystack, QStringView Needle) {
  // An empty needle matches nothing. Otherwise every window of Needle's length is compared in
  // turn, left to right.
  if (Needle.isEmpty() || Needle.size() > Haystack.size()) return false;
  const qsizetype last = Haystack.size() - Needle.size();
  for (qsizetype i = 0; i <= last; ++i)
    if (Common::SameTextAsciiNoCase(Haystack.mid(i, Needle.size()), Needle)) return true;
  return false;
}

// ---- TGridModel ------------------------------------------------------------

TGridModel::TGridModel(QObject *Parent) : QAbstractTableModel(Parent) {}

// Only a caption is added. Rows need no change, since every row already reads empty past its
// stored cells.
int TGridModel::AddColumn(const QString &Caption) {
  // The grid holds 51 cells a row: a 52nd column is a fault of the caller.
  if (FCaptions.size() >= GridCellCount)
    throw EAppError(QStringLiteral("The grid has no room for another column (%1 at most)").arg(GridCellCount));
  const int col = FCaptions.size();
  // While an update batch is open, the reset begun by BeginUpdate covers the change, so the finer
  // notifications are skipped. The same holds in the methods below.
  if (FUpdateCount == 0) beginInsertColumns(QModelIndex(), col, col);
  FCaptions.append(Caption);
  if (FUpdateCount == 0) endInsertColumns();
  return col;
}

void TGridModel::ClearColumns() {
  if (FCaptions.isEmpty()) return;
  if (FUpdateCount == 0) beginRemoveColumns(QModelIndex(), 0, FCaptions.size() - 1);
  FCaptions.clear();
  if (FUpdateCount == 0) endRemoveColumns();
}

void TGridModel::Clear() {
  if (FUpdateCount == 0) beginResetModel();
  FRows.Clear();
  if (FUpdateCount == 0) endResetModel();
}

void TGridModel::AddRows(int Count) {
  if (Count <= 0) return;
  const int first = RowCount();
  if (FUpdateCount == 0) beginInsertRows(QModelIndex(), first, first + Count - 1);
  // The new rows are KNoRecord entries and take no block space.
  FRows.AddEmpty(Count);
  if (FUpdateCount == 0) endInsertRows();
}

void TGridModel::SetRows(TGridRows &&Rows) {
  if (FUpdateCount == 0) beginResetModel();
  // The swap leaves the old rows in Rows. Clearing them frees their blocks and leaves the caller's
  // object empty.
  FRows.Swap(Rows);
  Rows.Clear();
  if (FUpdateCount == 0) endResetModel();
}

void TGridModel::AppendRows(TGridRows &&Rows) {
  const int count = Rows.Count();
  if (count == 0) return;
  const int first = RowCount();
  if (FUpdateCount == 0) beginInsertRows(QModelIndex(), first, first + count - 1);
  FRows.Append(std::move(Rows));
  if (FUpdateCount == 0) endInsertRows();
}

void TGridModel::ReorderRows(const std::vector<int> &Order) {
  if (FUpdateCount == 0) beginResetModel();
  FRows.Reorder(Order);
  if (FUpdateCount == 0) endResetModel();
}

void TGridModel::SetCell(int Row, int Col, const QString &Value) {
  if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= GridCellCount) return;
  FRows.SetCell(Row, Col, Value);
  // Cells beyond the captioned columns are stored but have no index to report.
  if (FUpdateCount == 0 && Col < ColumnCount()) {
    const QModelIndex i = index(Row, Col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
  }
}

void TGridModel::SetRowCells(int Row, std::initializer_list<QStringView> Cells) {
  if (Row < 0 || Row >= RowCount()) return;
  FRows.SetCells(Row, Cells);
  // The whole row is reported as changed, because SetCells rewrites every cell.
  if (FUpdateCount == 0 && ColumnCount() > 0)
    emit dataChanged(index(Row, 0), index(Row, ColumnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

QStringView TGridModel::CellView(int Row, int Col) const { return FRows.Cell(Row, Col); }

QString TGridModel::GetCell(int Row, int Col) const { return CellView(Row, Col).toString(); }

void TGridModel::BeginUpdate() {
  if (FUpdateCount++ == 0) beginResetModel();
}

void TGridModel::EndUpdate() {
  // An unmatched EndUpdate is ignored. Of nested calls, only the last one ends the reset.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) endResetModel();
}

void TGridModel::SortRows(int Col, Qt::SortOrder Order) {
  if (Col < 0 || Col >= GridCellCount || FRows.Count() < 2) return;
  // Inside an update batch, the pending reset makes the layout signals and the persistent index
  // mapping unnecessary.
  const bool notify = FUpdateCount == 0;
  if (notify) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

  // The number test and the conversion are done once per cell, not per
  // comparison, and the first eight characters (A-Z folded) are packed into
  // two integers. The keys themselves are sorted (not indices into them), so
  // the sort walks memory in order and most comparisons never touch the rows.
  struct TKey {
    quint64 Head; // characters 0-3
    quint64 Next; // characters 4-7
    double Value;
    QStringView Text;
    int Row;
    bool Number;
  };
  const int n = RowCount();
  std::vector<TKey> keys(n);
  for (int r = 0; r < n; ++r) {
    TKey &k = keys[r];
    k.Row = r;
    k.Text = FRows.Cell(r, Col);
    k.Number = Common::IsNumberText(k.Text);
    k.Value = k.Number ? k.Text.toDouble() : 0.0;
    k.Head = k.Next = 0;
    for (int i = 0; i < 8; ++i) {
      quint64 &word = i < 4 ? k.Head : k.Next;
      // Each character takes 16 bits, the first in the highest bits, and missing characters pad
      // with 0. Comparing the integers therefore orders the first eight folded characters, with a
      // shorter text first. Example: "ab" gives Head = 'A' << 48 | 'B' << 32 and Next = 0.
      word = (word << 16) | (i < k.Text.size() ? Common::UpperAsciiChar(k.Text[i].unicode()) : 0u);
    }
  }
  auto compare = [](const TKey &X, const TKey &Y) {
    // A number compares numerically only with another number. Against text, its characters decide
    // through the packed keys.
    if (X.Number && Y.Number) return CompareNumbers(X.Value, Y.Value);
    // Different leading characters decide; equal ones leave it to the whole texts.
    if (X.Head != Y.Head) return X.Head < Y.Head ? -1 : 1;
    if (X.Next != Y.Next) return X.Next < Y.Next ? -1 : 1;
    // Equal packed keys with equal lengths of at most eight mean the texts are equal, so they are
    // not read.
    if (X.Text.size() == Y.Text.size() && X.Text.size() <= 8) return 0;
    return Common::CompareTextAsciiNoCase(X.Text, Y.Text);
  };
  // stable_sort keeps rows that compare equal in their old order, in either direction.
  if (Order == Qt::AscendingOrder)
    std::stable_sort(keys.begin(), keys.end(), [&](const TKey &A, const TKey &B) { return compare(A, B) < 0; });
  else
    std::stable_sort(keys.begin(), keys.end(), [&](const TKey &A, const TKey &B) { return compare(A, B) > 0; });
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = keys[i].Row;
  // The keys are released before Reorder to lower peak memory; only the row order is needed from
  // here on.
  keys = {};

  std::vector<int> newRowOf(n);
  // newRowOf inverts order: order[new] = old, so newRowOf[old] = new. It is used to move
  // persistent indexes.
  for (int i = 0; i < n; ++i) newRowOf[order[i]] = i;
  FRows.Reorder(order);

  if (notify) {
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each persistent index moves with its row to the row's sorted position, so views keep
    // pointing at the same data.
    for (const QModelIndex &i : from) to.append(i.isValid() ? index(newRowOf[i.row()], i.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
}

int TGridModel::FindRow(int Col, const QString &Text, bool Partial) const {
  if (Col < 0 || Col >= GridCellCount) return -1;
  int found = -1;
  const int n = RowCount();
  for (int r = 0; r < n; ++r) {
    const QStringView cell = FRows.Cell(r, Col);
    // found is overwritten on every match, so the last matching row is returned. It stays -1 when
    // nothing matches.
    if (Partial ? Common::ContainsTextAsciiNoCase(cell, Text) : Common::SameTextAsciiNoCase(cell, Text)) found = r;
  }
  return found;
}

bool TGridModel::CanEdit(int Row, int Col) const {
  if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= GridCellCount) return false;
  // Without an FCanEdit callback, every in-range cell is editable.
  return !FCanEdit || FCanEdit(Row, Col);
}

int TGridModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : RowCount(); }

int TGridModel::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : ColumnCount(); }

QVariant TGridModel::data(const QModelIndex &Index, int Role) const {
  if (!Index.isValid() || Index.row() >= RowCount()) return {};
  // A column past the row's stored cells shows an empty string.
  if (Role == Qt::DisplayRole || Role == Qt::EditRole) return CellView(Index.row(), Index.column()).toString();
  return {};
}

QVariant TGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // FCanEdit aside, FCaptions.value gives an empty caption for a section past the captions.
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) return FCaptions.value(Section);
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (CanEdit(Index.row(), Index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool TGridModel::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= RowCount()) return false;
  const QString text = Value.toString();
  // Only a text that differs from the cell reaches FOnEdit.
  if (text != CellView(Index.row(), Index.column()) && FOnEdit) FOnEdit(Index, text);
  return false; // the window stores accepted texts itself
}
