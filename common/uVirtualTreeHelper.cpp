#include "uVirtualTreeHelper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "FontHelper.h"

namespace {
constexpr int HeaderHeight = 25;
constexpr int RowHeight = 22;
constexpr int FontPointSize = 10;
} // namespace

// ---- TGridHeader -------------------------------------------------------------

TGridHeader::TGridHeader(QWidget *Parent) : QHeaderView(Qt::Horizontal, Parent) {
  setSectionsClickable(true);
  setSortIndicatorShown(true);
  setSortIndicator(-1, Qt::AscendingOrder);
  // QHeaderView reports a section click through sectionClicked only when the
  // press and the release hit the same section and nothing was dragged.
  connect(this, &QHeaderView::sectionClicked, this, [this](int ACol) { FClicked = ACol; });
}

QSize TGridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  if (FHeight > 0) s.setHeight(FHeight);
  return s;
}

void TGridHeader::mousePressEvent(QMouseEvent *E) {
  if (E->button() != Qt::LeftButton) {
    // Only the left button drives the header's own press handling.
    FOtherPressed = logicalIndexAt(E->position().toPoint());
    FOtherButton = E->button();
    E->accept();
    return;
  }
  QHeaderView::mousePressEvent(E);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent *E) {
  if (E->button() != Qt::LeftButton) {
    const int col = logicalIndexAt(E->position().toPoint());
    const bool click = col >= 0 && col == FOtherPressed && E->button() == FOtherButton;
    FOtherPressed = -1;
    FOtherButton = Qt::NoButton;
    E->accept();
    if (click) emit HeaderClick(col, E->button());
    return;
  }
  // The base class flips its own arrow on a click; the adapter owns the arrow.
  const int arrowColumn = sortIndicatorSection();
  const Qt::SortOrder arrowOrder = sortIndicatorOrder();
  FClicked = -1;
  QHeaderView::mouseReleaseEvent(E);
  setSortIndicator(arrowColumn, arrowOrder);
  const int clicked = FClicked;
  FClicked = -1;
  if (clicked >= 0) emit HeaderClick(clicked, Qt::LeftButton);
}

// ---- TGridDelegate -------------------------------------------------------------

TGridDelegate::TGridDelegate(QObject *Parent) : QStyledItemDelegate(Parent) {}

void TGridDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  QStyleOptionViewItem opt(Option);
  opt.state &= ~QStyle::State_HasFocus; // no dotted focus frame
  QStyledItemDelegate::paint(Painter, opt, Index);
  if (!FGridLines) return;
  Painter->save();
  const QColor line = Option.palette.color(QPalette::Midlight);
  Painter->setPen(line.isValid() ? line : QColor(0xD8, 0xD8, 0xD8));
  const QRect r = Option.rect;
  Painter->drawLine(r.bottomLeft(), r.bottomRight());
  Painter->drawLine(r.topRight(), r.bottomRight());
  Painter->restore();
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  QSize s = QStyledItemDelegate::sizeHint(Option, Index);
  if (FRowHeight > 0) s.setHeight(FRowHeight);
  return s;
}

QString TGridDelegate::CutOffText(const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  QStyleOptionViewItem opt(Option);
  initStyleOption(&opt, Index);
  if (opt.text.isEmpty()) return {};
  const QWidget *widget = opt.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const int room = opt.rect.width() - 2 * margin;
  return opt.fontMetrics.horizontalAdvance(opt.text) > room ? opt.text : QString();
}

bool TGridDelegate::helpEvent(QHelpEvent *Event, QAbstractItemView *View, const QStyleOptionViewItem &Option,
                              const QModelIndex &Index) {
  if (!Event || Event->type() != QEvent::ToolTip || !Index.isValid()) {
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
  }
  const QString text = CutOffText(Option, Index);
  if (text.isEmpty()) {
    QToolTip::hideText();
    Event->ignore();
  } else {
    QToolTip::showText(Event->globalPos(), text, View, Option.rect);
  }
  return true;
}

// ---- TVirtualTreeAdapter -------------------------------------------------------

TVirtualTreeAdapter::TVirtualTreeAdapter(QTreeView *ATree, bool ACommonLook, QObject *Parent)
    : QObject(Parent), FTree(ATree), FModel(new TGridModel(this)), FHeader(new TGridHeader(ATree)),
      FDelegate(new TGridDelegate(ATree)) {
  FTree->setHeader(FHeader);
  FTree->setModel(FModel);
  FTree->setItemDelegate(FDelegate);
  FTree->setRootIsDecorated(false);
  FTree->setItemsExpandable(false);
  FTree->setUniformRowHeights(true);
  FTree->setSortingEnabled(false); // the adapter sorts itself; this also turns the header's clicks off
  FHeader->setSectionsClickable(true);
  FHeader->setSortIndicatorShown(true);
  FHeader->setSortIndicator(-1, Qt::AscendingOrder);
  FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);

  connect(FHeader, &TGridHeader::HeaderClick, this, &TVirtualTreeAdapter::HeaderClick);
  FModel->SetOnEdit([this](const QModelIndex &AIndex, const QString &AText) { EditCommitted(AIndex, AText); });
  // Connected after the view's own handler, so the editor is gone when this runs.
  connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, &TVirtualTreeAdapter::FlushEdit);
  connect(FTree, &QAbstractItemView::clicked, this, [this](const QModelIndex &AIndex) {
    if (FEditOnClick && AIndex.isValid()) EditCell(AIndex.row(), AIndex.column());
  });

  if (ACommonLook) ApplyCommonLook();
  SortOnHeaderClick = true;
}

TVirtualTreeAdapter::~TVirtualTreeAdapter() = default;

void TVirtualTreeAdapter::ApplyCommonLook() {
  const QFont font = Common::MakeFont(QApplication::font().family(), FontPointSize);
  FTree->setFont(font);
  FHeader->setFont(font);
  FHeader->SetFixedHeaderHeight(HeaderHeight);
  FHeader->setSectionResizeMode(QHeaderView::Interactive);
  FHeader->setSectionsMovable(true);
  FHeader->setFirstSectionMovable(true);
  FHeader->setStretchLastSection(false);
  FHeader->setHighlightSections(false);
  FHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FDelegate->SetRowHeight(RowHeight);
  FDelegate->SetGridLines(true);
  FTree->setFrameShape(QFrame::NoFrame);
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FTree->setAllColumnsShowFocus(true);
  FTree->setMouseTracking(true);
  FTree->setAlternatingRowColors(false);
}

// ---- Columns ---------------------------------------------------------------------

int TVirtualTreeAdapter::AddColumn(const QString &ACaption, int AWidth, bool AVisible) {
  const int col = FModel->AddColumn(ACaption);
  if (AWidth > 0) FHeader->resizeSection(col, AWidth);
  FTree->setColumnHidden(col, !AVisible);
  return col;
}

void TVirtualTreeAdapter::ClearColumns() { FModel->ClearColumns(); }

int TVirtualTreeAdapter::ColumnCount() const { return FModel->ColumnCount(); }

void TVirtualTreeAdapter::SetColumnVisible(int ACol, bool AVisible) {
  if (ACol >= 0 && ACol < ColumnCount()) FTree->setColumnHidden(ACol, !AVisible);
}

bool TVirtualTreeAdapter::ColumnVisible(int ACol) const {
  return ACol >= 0 && ACol < ColumnCount() && !FTree->isColumnHidden(ACol);
}

int TVirtualTreeAdapter::ColumnWidth(int ACol) const { return FHeader->sectionSize(ACol); }

// ---- Rows and cells -----------------------------------------------------------------

int TVirtualTreeAdapter::RowCount() const { return FModel->RowCount(); }

void TVirtualTreeAdapter::Clear() {
  FHasPendingEdit = false;
  FModel->Clear();
}

void TVirtualTreeAdapter::BeginUpdate() {
  if (!FModel->IsUpdating()) FTree->setUpdatesEnabled(false);
  FModel->BeginUpdate();
}

void TVirtualTreeAdapter::EndUpdate() {
  if (!FModel->IsUpdating()) return;
  FModel->EndUpdate();
  if (!FModel->IsUpdating()) FTree->setUpdatesEnabled(true);
}

bool TVirtualTreeAdapter::IsUpdating() const { return FModel->IsUpdating(); }

void TVirtualTreeAdapter::AddRows(int ACount) { FModel->AddRows(ACount); }

void TVirtualTreeAdapter::SetCell(int ARow, int ACol, const QString &AValue) { FModel->SetCell(ARow, ACol, AValue); }

void TVirtualTreeAdapter::SetRows(TGridRows &&ARows) {
  FHasPendingEdit = false;
  FModel->SetRows(std::move(ARows));
}

void TVirtualTreeAdapter::AppendRows(TGridRows &&ARows) { FModel->AppendRows(std::move(ARows)); }

void TVirtualTreeAdapter::ReorderRows(const std::vector<int> &AOrder) {
  FHasPendingEdit = false; // its row number would name another row
  FModel->ReorderRows(AOrder);
}

void TVirtualTreeAdapter::SetRowCells(int ARow, std::initializer_list<QStringView> ACells) {
  FModel->SetRowCells(ARow, ACells);
}

QString TVirtualTreeAdapter::GetCell(int ARow, int ACol) const { return FModel->GetCell(ARow, ACol); }

// ---- Focus and selection -----------------------------------------------------------

void TVirtualTreeAdapter::SelectLastRow() {
  if (RowCount() > 0) SelectRow(RowCount() - 1, true);
}

void TVirtualTreeAdapter::SelectRow(int ARow, bool ASelected) {
  if (ARow < 0 || ARow >= RowCount() || FModel->IsUpdating()) return;
  if (ColumnCount() == 0) return; // no column: nothing can hold the focus
  QItemSelectionModel *sel = FTree->selectionModel();
  int col = FocusedColumn();
  if (col < 0 || col >= ColumnCount()) col = 0;
  const QModelIndex index = FModel->index(ARow, col);
  sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  sel->select(index,
              (ASelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  FTree->scrollTo(index);
}

void TVirtualTreeAdapter::ClearSelection() {
  QItemSelectionModel *sel = FTree->selectionModel();
  sel->clearSelection();
  sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int TVirtualTreeAdapter::FocusedRow() const {
  const QModelIndex current = FTree->selectionModel()->currentIndex();
  return current.isValid() && current.row() < RowCount() ? current.row() : -1;
}

int TVirtualTreeAdapter::FocusedColumn() const {
  const QModelIndex current = FTree->selectionModel()->currentIndex();
  return current.isValid() ? current.column() : -1;
}

bool TVirtualTreeAdapter::IsRowSelected(int ARow) const {
  if (ARow < 0 || ARow >= RowCount()) return false;
  return FTree->selectionModel()->isRowSelected(ARow, QModelIndex());
}

QList<int> TVirtualTreeAdapter::SelectedRows() const {
  QList<int> rows;
  const QItemSelection selection = FTree->selectionModel()->selection();
  for (const QItemSelectionRange &range : selection)
    for (int r = range.top(); r <= range.bottom(); ++r)
      if (!rows.contains(r)) rows.append(r);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// ---- Finding ---------------------------------------------------------------------------

int TVirtualTreeAdapter::FindRow(int ACol, const QString &AText, bool APartial) const {
  return FModel->FindRow(ACol, AText, APartial);
}

int TVirtualTreeAdapter::FindAndSelectRow(int ACol, const QString &AText, bool APartial) {
  const int row = FindRow(ACol, AText, APartial);
  SelectRow(row, true);
  return row;
}

// ---- Sorting -----------------------------------------------------------------------------

void TVirtualTreeAdapter::HeaderClick(int ACol, Qt::MouseButton AButton) {
  if (!SortOnHeaderClick || AButton != Qt::LeftButton || ACol < 0 || ACol >= GridCellCount) return;
  FSortColumn = ACol;
  FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  FModel->SortRows(FSortColumn, FSortOrder);
  ShowSortArrow();
}

void TVirtualTreeAdapter::SortByColumn(int ACol, Qt::SortOrder AOrder) {
  if (ACol < 0 || ACol >= GridCellCount) return;
  FSortColumn = ACol;
  FSortOrder = AOrder;
  FModel->SortRows(FSortColumn, FSortOrder);
  ShowSortArrow();
}

void TVirtualTreeAdapter::ShowSortArrow() { FHeader->setSortIndicator(FSortColumn, FSortOrder); }

// ---- In-place editing -------------------------------------------------------------------

void TVirtualTreeAdapter::SetCanEdit(std::function<bool(int, int)> ACanEdit) {
  FModel->SetCanEdit(std::move(ACanEdit));
}

void TVirtualTreeAdapter::SetEditableColumn(int ACol) {
  FModel->SetCanEdit([ACol](int, int Col) { return ACol >= 0 && Col == ACol; });
}

void TVirtualTreeAdapter::SetEditOnClick(bool AOn) {
  FEditOnClick = AOn;
  FTree->setEditTriggers(AOn ? QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

bool TVirtualTreeAdapter::CanEdit(int ARow, int ACol) const { return FModel->CanEdit(ARow, ACol); }

bool TVirtualTreeAdapter::EditCell(int ARow, int ACol) {
  if (ACol >= ColumnCount() || !CanEdit(ARow, ACol)) return false;
  const QModelIndex index = FModel->index(ARow, ACol);
  FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  FTree->scrollTo(index);
  FTree->edit(index);
  return true;
}

void TVirtualTreeAdapter::EditCommitted(const QModelIndex &AIndex, const QString &AText) {
  FPendingIndex = QPersistentModelIndex(AIndex);
  FPendingText = AText;
  FHasPendingEdit = true;
  // Normally the delegate's closeEditor follows at once; the queued call
  // covers a commit the view makes without it.
  QTimer::singleShot(0, this, &TVirtualTreeAdapter::FlushEdit);
}

void TVirtualTreeAdapter::FlushEdit() {
  if (!FHasPendingEdit) return;
  FHasPendingEdit = false;
  const QPersistentModelIndex index = FPendingIndex;
  const QString text = FPendingText;
  FPendingIndex = QPersistentModelIndex();
  FPendingText.clear();
  if (index.isValid()) emit NewText(index.row(), index.column(), text);
}
