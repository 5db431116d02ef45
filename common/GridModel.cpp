#include "GridModel.h"

#include "AppError.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cmath>
#include <numeric>

// ---- TGridData -------------------------------------------------------------

TGridData::~TGridData() { std::free(FBlock); }

int TGridData::StoredCount() const {
  if (!FBlock) return 0;
  quint32 count;
  std::memcpy(&count, FBlock, sizeof count);
  return static_cast<int>(count);
}

quint32 TGridData::End(int ACol) const {
  quint32 end;
  std::memcpy(&end, FBlock + sizeof(quint32) * (1 + ACol), sizeof end);
  return end;
}

QStringView TGridData::Cell(int ACol) const {
  const int count = StoredCount();
  if (ACol < 0 || ACol >= count) return {};
  const quint32 start = ACol == 0 ? 0 : End(ACol - 1);
  const auto *text = reinterpret_cast<const char16_t *>(FBlock + sizeof(quint32) * (1 + count));
  return QStringView(text + start, static_cast<qsizetype>(End(ACol) - start));
}

void TGridData::Build(const QStringView *ACells, int ACount) {
  while (ACount > 0 && ACells[ACount - 1].isEmpty()) --ACount;
  char *block = nullptr;
  if (ACount > 0) {
    qsizetype length = 0;
    for (int c = 0; c < ACount; ++c) length += ACells[c].size();
    const std::size_t head = sizeof(quint32) * (1 + static_cast<std::size_t>(ACount));
    block = static_cast<char *>(std::malloc(head + sizeof(char16_t) * static_cast<std::size_t>(length)));
    if (!block) throw std::bad_alloc();
    const quint32 count = static_cast<quint32>(ACount);
    std::memcpy(block, &count, sizeof count);
    auto *text = reinterpret_cast<char16_t *>(block + head);
    quint32 end = 0;
    for (int c = 0; c < ACount; ++c) {
      if (!ACells[c].isEmpty()) std::memcpy(text + end, ACells[c].utf16(), sizeof(char16_t) * ACells[c].size());
      end += static_cast<quint32>(ACells[c].size());
      std::memcpy(block + sizeof(quint32) * (1 + c), &end, sizeof end);
    }
  }
  std::free(FBlock);
  FBlock = block;
}

void TGridData::SetCell(int ACol, QStringView AValue) {
  if (ACol < 0 || ACol >= GridCellCount) return;
  const int count = StoredCount();
  if (ACol >= count && AValue.isEmpty()) return; // an unwritten cell already reads as empty
  std::array<QStringView, GridCellCount> cells;
  for (int c = 0; c < count; ++c) cells[c] = Cell(c);
  cells[ACol] = AValue;
  Build(cells.data(), std::max(count, ACol + 1));
}

void TGridData::SetCells(std::initializer_list<QStringView> ACells) {
  std::array<QStringView, GridCellCount> cells;
  int count = 0;
  for (const QStringView cell : ACells) {
    if (count == GridCellCount) break;
    cells[count++] = cell;
  }
  Build(cells.data(), count);
}

void TGridData::Clear() {
  std::free(FBlock);
  FBlock = nullptr;
}

// ---- Comparison ------------------------------------------------------------

bool Common::IsNumberText(QStringView AText) {
  if (AText.isEmpty() || AText.front() == u'.' || AText.back() == u'.') return false;
  int points = 0;
  for (const QChar ch : AText) {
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
  const double d = std::nearbyint(A - B);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}
} // namespace

int Common::CompareCellTexts(QStringView A, QStringView B) {
  if (Common::IsNumberText(A) && Common::IsNumberText(B)) return CompareNumbers(A.toDouble(), B.toDouble());
  return Common::CompareTextAsciiNoCase(A, B);
}

bool Common::ContainsTextAsciiNoCase(QStringView AHaystack, QStringView ANeedle) {
  if (ANeedle.isEmpty() || ANeedle.size() > AHaystack.size()) return false;
  const qsizetype last = AHaystack.size() - ANeedle.size();
  for (qsizetype i = 0; i <= last; ++i)
    if (Common::SameTextAsciiNoCase(AHaystack.mid(i, ANeedle.size()), ANeedle)) return true;
  return false;
}

// ---- TGridModel ------------------------------------------------------------

TGridModel::TGridModel(QObject *parent) : QAbstractTableModel(parent) {}

int TGridModel::AddColumn(const QString &ACaption) {
  // The grid holds 51 cells a row: a 52nd column is a fault of the caller.
  if (FCaptions.size() >= GridCellCount)
    throw EAppError(QStringLiteral("The grid has no room for another column (%1 at most)").arg(GridCellCount));
  const int col = FCaptions.size();
  if (FUpdateCount == 0) beginInsertColumns(QModelIndex(), col, col);
  FCaptions.append(ACaption);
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
  FRows.clear();
  FRows.shrink_to_fit();
  if (FUpdateCount == 0) endResetModel();
}

void TGridModel::AddRows(int ACount) {
  if (ACount <= 0) return;
  const int first = RowCount();
  if (FUpdateCount == 0) beginInsertRows(QModelIndex(), first, first + ACount - 1);
  FRows.resize(FRows.size() + ACount);
  if (FUpdateCount == 0) endInsertRows();
}

void TGridModel::SetCell(int ARow, int ACol, const QString &AValue) {
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= GridCellCount) return;
  FRows[ARow].SetCell(ACol, AValue);
  if (FUpdateCount == 0 && ACol < ColumnCount()) {
    const QModelIndex i = index(ARow, ACol);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
  }
}

void TGridModel::SetRowCells(int ARow, std::initializer_list<QStringView> ACells) {
  if (ARow < 0 || ARow >= RowCount()) return;
  FRows[ARow].SetCells(ACells);
  if (FUpdateCount == 0 && ColumnCount() > 0)
    emit dataChanged(index(ARow, 0), index(ARow, ColumnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

QStringView TGridModel::CellView(int ARow, int ACol) const {
  if (ARow < 0 || ARow >= RowCount()) return {};
  return FRows[ARow].Cell(ACol);
}

QString TGridModel::GetCell(int ARow, int ACol) const { return CellView(ARow, ACol).toString(); }

void TGridModel::BeginUpdate() {
  if (FUpdateCount++ == 0) beginResetModel();
}

void TGridModel::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) endResetModel();
}

void TGridModel::SortRows(int ACol, Qt::SortOrder AOrder) {
  if (ACol < 0 || ACol >= GridCellCount || FRows.size() < 2) return;
  const bool notify = FUpdateCount == 0;
  if (notify) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

  // The number test and the conversion are done once per cell, not per
  // comparison, and the first eight characters (A-Z folded) are packed into
  // two integers. The keys themselves are sorted (not indices into them), so
  // the sort walks memory in order and most comparisons never touch the rows.
  struct Key {
    quint64 head; // characters 0-3
    quint64 next; // characters 4-7
    double value;
    QStringView text;
    int row;
    bool number;
  };
  const int n = RowCount();
  std::vector<Key> keys(n);
  for (int r = 0; r < n; ++r) {
    Key &k = keys[r];
    k.row = r;
    k.text = FRows[r].Cell(ACol);
    k.number = Common::IsNumberText(k.text);
    k.value = k.number ? k.text.toDouble() : 0.0;
    k.head = k.next = 0;
    for (int i = 0; i < 8; ++i) {
      quint64 &word = i < 4 ? k.head : k.next;
      word = (word << 16) | (i < k.text.size() ? Common::UpperAsciiChar(k.text[i].unicode()) : 0u);
    }
  }
  auto compare = [](const Key &x, const Key &y) {
    if (x.number && y.number) return CompareNumbers(x.value, y.value);
    // Different leading characters decide; equal ones leave it to the whole texts.
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    if (x.next != y.next) return x.next < y.next ? -1 : 1;
    if (x.text.size() == y.text.size() && x.text.size() <= 8) return 0;
    return Common::CompareTextAsciiNoCase(x.text, y.text);
  };
  if (AOrder == Qt::AscendingOrder)
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) { return compare(a, b) < 0; });
  else
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) { return compare(a, b) > 0; });
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = keys[i].row;
  keys = {}; // the views point into the rows about to move

  std::vector<TGridData> sorted;
  sorted.reserve(n);
  std::vector<int> newRowOf(n);
  for (int i = 0; i < n; ++i) {
    sorted.push_back(std::move(FRows[order[i]]));
    newRowOf[order[i]] = i;
  }
  FRows.swap(sorted);

  if (notify) {
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) to.append(i.isValid() ? index(newRowOf[i.row()], i.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
}

int TGridModel::FindRow(int ACol, const QString &AText, bool APartial) const {
  if (ACol < 0 || ACol >= GridCellCount) return -1;
  int found = -1;
  const int n = RowCount();
  for (int r = 0; r < n; ++r) {
    const QStringView cell = FRows[r].Cell(ACol);
    if (APartial ? Common::ContainsTextAsciiNoCase(cell, AText) : Common::SameTextAsciiNoCase(cell, AText)) found = r;
  }
  return found;
}

bool TGridModel::CanEdit(int ARow, int ACol) const {
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= GridCellCount) return false;
  return !FCanEdit || FCanEdit(ARow, ACol);
}

int TGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : RowCount(); }

int TGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant TGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= RowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return CellView(index.row(), index.column()).toString();
  return {};
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return FCaptions.value(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (CanEdit(index.row(), index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool TGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= RowCount()) return false;
  const QString text = value.toString();
  if (text != CellView(index.row(), index.column()) && FOnEdit) FOnEdit(index, text);
  return false; // the window stores accepted texts itself
}
