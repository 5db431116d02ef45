/*
 * Wraps a QTreeView as a flat grid: the adapter installs its own model, header and delegate, and
 * forwards column, row and cell calls to the model. The view's own sorting is off. Left clicks on
 * the header arrive as HeaderClick, and the adapter sorts the model and sets the arrow itself. A
 * committed in-place edit is held as a pending edit and sent as one NewText signal after the
 * editor closes. Between BeginUpdate and EndUpdate painting is off and SelectRow does nothing.
 */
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
  connect(this, &QHeaderView::sectionClicked, this, [this](int Col) { FClicked = Col; });
}

// An FHeight above zero, set by the common look, replaces the style's height; the width stays the
// base class's.
QSize TGridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  if (FHeight > 0) s.setHeight(FHeight);
  return s;
}

// Other buttons only record the section and button pressed, so that the release can tell whether
// it was a click. The event is accepted, so neither the base class nor the view acts on it.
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
    // Releasing over another section, or with a different button than the one pressed, is not a
    // click. Either way the record is cleared for the next press.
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
  // The constructor's sectionClicked handler sets FClicked during the base class's release
  // handling, so a value found here afterwards means this release was a click.
  FClicked = -1;
  QHeaderView::mouseReleaseEvent(E);
  // Putting the saved arrow back undoes the base class's flip, so only the adapter's sorting
  // changes the arrow.
  setSortIndicator(arrowColumn, arrowOrder);
  const int clicked = FClicked;
  FClicked = -1;
  // Sent after the arrow is restored, so a sort made by the receiver sets the arrow that stays.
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
  // Each cell draws only its bottom and right edges, so neighbouring cells share one line instead
  // of drawing two.
  Painter->drawLine(r.bottomLeft(), r.bottomRight());
  Painter->drawLine(r.topRight(), r.bottomRight());
  Painter->restore();
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  QSize s = QStyledItemDelegate::sizeHint(Option, Index);
  if (FRowHeight > 0) s.setHeight(FRowHeight);
  return s;
}

// The option is filled from the model first, so the text and font metrics are the cell's own. The
// full text is returned only when it is wider than the cell less a margin on each side.
QString TGridDelegate::CutOffText(const QStyleOptionViewItem &Option, const QModelIndex &Index) const {
  QStyleOptionViewItem opt(Option);
  initStyleOption(&opt, Index);
  if (opt.text.isEmpty()) return {};
  const QWidget *widget = opt.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  // Example: a focus frame margin of 2 gives a margin of 3, so a 100 pixel cell leaves 94 pixels
  // for the text.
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
  // Returning true even when the text fits keeps the base class from showing a tooltip; any
  // tooltip still showing is hidden.
  if (text.isEmpty()) {
    QToolTip::hideText();
    Event->ignore();
  } else {
    QToolTip::showText(Event->globalPos(), text, View, Option.rect);
  }
  return true;
}

// ---- TVirtualTreeAdapter -------------------------------------------------------

TVirtualTreeAdapter::TVirtualTreeAdapter(QTreeView *Tree, bool CommonLook, QObject *Parent)
    : QObject(Parent), FTree(Tree), FModel(new TGridModel(this)), FHeader(new TGridHeader(Tree)),
      FDelegate(new TGridDelegate(Tree)) {
  FTree->setHeader(FHeader);
  FTree->setModel(FModel);
  FTree->setItemDelegate(FDelegate);
  FTree->setRootIsDecorated(false);
  FTree->setItemsExpandable(false);
  FTree->setUniformRowHeights(true);
  FTree->setSortingEnabled(false); // the adapter sorts itself; this also turns the header's clicks off
  // Turned back on after setSortingEnabled(false), so left clicks still reach TGridHeader and come
  // back as HeaderClick.
  FHeader->setSectionsClickable(true);
  FHeader->setSortIndicatorShown(true);
  FHeader->setSortIndicator(-1, Qt::AscendingOrder);
  FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);

  connect(FHeader, &TGridHeader::HeaderClick, this, &TVirtualTreeAdapter::HeaderClick);
  // The model hands each committed edit to this callback, and EditCommitted keeps it as the
  // pending edit.
  FModel->SetOnEdit([this](const QModelIndex &Index, const QString &Text) { EditCommitted(Index, Text); });
  // Connected after the view's own handler, so the editor is gone when this runs.
  connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, &TVirtualTreeAdapter::FlushEdit);
  // With edit-on-click, a single click on any cell that CanEdit allows opens its editor, not only
  // a click on the current cell.
  connect(FTree, &QAbstractItemView::clicked, this, [this](const QModelIndex &Index) {
    if (FEditOnClick && Index.isValid()) EditCell(Index.row(), Index.column());
  });

  if (CommonLook) ApplyCommonLook();
  SortOnHeaderClick = true;
}

TVirtualTreeAdapter::~TVirtualTreeAdapter() = default;

// Gives grids the same font, fixed header and row heights, grid lines, left-aligned captions and
// whole-row multi-selection. Columns can be resized and moved, the first one too, and the last one
// does not stretch.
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

int TVirtualTreeAdapter::AddColumn(const QString &Caption, int Width, bool Visible) {
  const int col = FModel->AddColumn(Caption);
  // A Width of zero or less keeps the header's default section size.
  if (Width > 0) FHeader->resizeSection(col, Width);
  FTree->setColumnHidden(col, !Visible);
  return col;
}

void TVirtualTreeAdapter::ClearColumns() { FModel->ClearColumns(); }

int TVirtualTreeAdapter::ColumnCount() const { return FModel->ColumnCount(); }

void TVirtualTreeAdapter::SetColumnVisible(int Col, bool Visible) {
  if (Col >= 0 && Col < ColumnCount()) FTree->setColumnHidden(Col, !Visible);
}

bool TVirtualTreeAdapter::ColumnVisible(int Col) const {
  return Col >= 0 && Col < ColumnCount() && !FTree->isColumnHidden(Col);
}

int TVirtualTreeAdapter::ColumnWidth(int Col) const { return FHeader->sectionSize(Col); }

// ---- Rows and cells -----------------------------------------------------------------

int TVirtualTreeAdapter::RowCount() const { return FModel->RowCount(); }

void TVirtualTreeAdapter::Clear() {
  // An unflushed edit is dropped, so no NewText is sent about a row that has been cleared.
  FHasPendingEdit = false;
  FModel->Clear();
}

void TVirtualTreeAdapter::BeginUpdate() {
  // Calls may nest: only the outermost one turns painting off, and this is tested before the
  // model's count rises.
  if (!FModel->IsUpdating()) FTree->setUpdatesEnabled(false);
  FModel->BeginUpdate();
}

void TVirtualTreeAdapter::EndUpdate() {
  // An unmatched EndUpdate is ignored, and painting returns only when the last level ends.
  // Example: after two BeginUpdate calls, painting comes back only at the second EndUpdate.
  if (!FModel->IsUpdating()) return;
  FModel->EndUpdate();
  if (!FModel->IsUpdating()) FTree->setUpdatesEnabled(true);
}

bool TVirtualTreeAdapter::IsUpdating() const { return FModel->IsUpdating(); }

void TVirtualTreeAdapter::AddRows(int Count) { FModel->AddRows(Count); }

void TVirtualTreeAdapter::SetCell(int Row, int Col, const QString &Value) { FModel->SetCell(Row, Col, Value); }

void TVirtualTreeAdapter::SetRows(TGridRows &&Rows) {
  FHasPendingEdit = false;
  FModel->SetRows(std::move(Rows));
}

void TVirtualTreeAdapter::AppendRows(TGridRows &&Rows) { FModel->AppendRows(std::move(Rows)); }

void TVirtualTreeAdapter::ReorderRows(const std::vector<int> &Order) {
  FHasPendingEdit = false; // its row number would name another row
  FModel->ReorderRows(Order);
}

void TVirtualTreeAdapter::SetRowCells(int Row, std::initializer_list<QStringView> Cells) {
  FModel->SetRowCells(Row, Cells);
}

QString TVirtualTreeAdapter::GetCell(int Row, int Col) const { return FModel->GetCell(Row, Col); }

// ---- Focus and selection -----------------------------------------------------------

void TVirtualTreeAdapter::SelectLastRow() {
  if (RowCount() > 0) SelectRow(RowCount() - 1, true);
}

void TVirtualTreeAdapter::SelectRow(int Row, bool Selected) {
  // Rows out of range, and calls made during an update, are ignored.
  if (Row < 0 || Row >= RowCount() || FModel->IsUpdating()) return;
  if (ColumnCount() == 0) return; // no column: nothing can hold the focus
  QItemSelectionModel *sel = FTree->selectionModel();
  // The focus keeps its column when it moves to another row, or goes to column 0. It moves without
  // touching the selection, and then the whole row is added to or taken from the existing
  // selection.
  int col = FocusedColumn();
  if (col < 0 || col >= ColumnCount()) col = 0;
  const QModelIndex index = FModel->index(Row, col);
  sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  sel->select(index,
              (Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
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

bool TVirtualTreeAdapter::IsRowSelected(int Row) const {
  if (Row < 0 || Row >= RowCount()) return false;
  return FTree->selectionModel()->isRowSelected(Row, QModelIndex());
}

QList<int> TVirtualTreeAdapter::SelectedRows() const {
  QList<int> rows;
  const QItemSelection selection = FTree->selectionModel()->selection();
  // Ranges can overlap or come in any order, so each row is kept once and the result is sorted:
  // ranges over rows 5-6 and 2-5 give 2, 5, 6.
  for (const QItemSelectionRange &range : selection)
    for (int r = range.top(); r <= range.bottom(); ++r)
      if (!rows.contains(r)) rows.append(r);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// ---- Finding ---------------------------------------------------------------------------

int TVirtualTreeAdapter::FindRow(int Col, const QString &Text, bool Partial) const {
  return FModel->FindRow(Col, Text, Partial);
}

int TVirtualTreeAdapter::FindAndSelectRow(int Col, const QString &Text, bool Partial) {
  const int row = FindRow(Col, Text, Partial);
  // A row out of range, such as a negative result, selects nothing and leaves the selection as it
  // was.
  SelectRow(row, true);
  return row;
}

// ---- Sorting -----------------------------------------------------------------------------

void TVirtualTreeAdapter::HeaderClick(int Col, Qt::MouseButton Button) {
  // Each accepted click flips the stored order, whichever column was sorted before: after an
  // ascending sort on column 1, a click on column 3 sorts it descending. Columns at or beyond
  // GridCellCount are never sorted.
  if (!SortOnHeaderClick || Button != Qt::LeftButton || Col < 0 || Col >= GridCellCount) return;
  FSortColumn = Col;
  FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  FModel->SortRows(FSortColumn, FSortOrder);
  ShowSortArrow();
}

void TVirtualTreeAdapter::SortByColumn(int Col, Qt::SortOrder Order) {
  if (Col < 0 || Col >= GridCellCount) return;
  FSortColumn = Col;
  // The order is taken as given, so the next header click flips from it.
  FSortOrder = Order;
  FModel->SortRows(FSortColumn, FSortOrder);
  ShowSortArrow();
}

void TVirtualTreeAdapter::ShowSortArrow() { FHeader->setSortIndicator(FSortColumn, FSortOrder); }

// ---- In-place editing -------------------------------------------------------------------

void TVirtualTreeAdapter::SetCanEdit(std::function<bool(int, int)> CanEdit) { FModel->SetCanEdit(std::move(CanEdit)); }

void TVirtualTreeAdapter::SetEditableColumn(int Col) {
  // A negative Col makes no cell editable.
  FModel->SetCanEdit([Col](int, int Column) { return Col >= 0 && Column == Col; });
}

void TVirtualTreeAdapter::SetEditOnClick(bool On) {
  FEditOnClick = On;
  // With edit-on-click the clicked handler opens the editor itself, so the view keeps only the
  // edit key as a trigger.
  FTree->setEditTriggers(On ? QAbstractItemView::EditKeyPressed
                            : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

bool TVirtualTreeAdapter::CanEdit(int Row, int Col) const { return FModel->CanEdit(Row, Col); }

bool TVirtualTreeAdapter::EditCell(int Row, int Col) {
  // A refused cell returns false and leaves the focus alone. Otherwise the cell becomes current
  // without a change to the selection, is scrolled into view and gets its editor.
  if (Col >= ColumnCount() || !CanEdit(Row, Col)) return false;
  const QModelIndex index = FModel->index(Row, Col);
  FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  FTree->scrollTo(index);
  FTree->edit(index);
  return true;
}

void TVirtualTreeAdapter::EditCommitted(const QModelIndex &Index, const QString &Text) {
  FPendingIndex = QPersistentModelIndex(Index);
  FPendingText = Text;
  FHasPendingEdit = true;
  // Normally the delegate's closeEditor follows at once; the queued call
  // covers a commit the view makes without it.
  QTimer::singleShot(0, this, &TVirtualTreeAdapter::FlushEdit);
}

void TVirtualTreeAdapter::FlushEdit() {
  // Whichever of closeEditor and the queued call comes first sends NewText. The other finds
  // nothing pending, so each commit gives one signal.
  if (!FHasPendingEdit) return;
  FHasPendingEdit = false;
  const QPersistentModelIndex index = FPendingIndex;
  const QString text = FPendingText;
  FPendingIndex = QPersistentModelIndex();
  FPendingText.clear();
  // A cell whose persistent index is no longer valid by this point sends nothing.
  if (index.isValid()) emit NewText(index.row(), index.column(), text);
}
