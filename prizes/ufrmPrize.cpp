#include "ufrmPrize.h"

#include "AppError.h"
#include "DrawLog.h"
#include "FontHelper.h"
#include "IniHelper.h"
#include "LuckyHelper.h"
#include "LuckyIcons.h"
#include "Guard.h"
#include "MessageHelper.h"
#include "PrizeLogic.h"
#include "SqliteHelper.h"
#include "uVirtualTreeHelper.h"
#include "ufrmPrizeEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString KPrizeTable = QStringLiteral("tb_Prize");
const QString KSortField = QStringLiteral("Sort");

struct TColumnDef {
  const char16_t *Caption;
  int Width;
  bool Visible;
};
const TColumnDef KColumns[pcCount] = {
    {u"序号", 60, true},      {u"id", 30, false},       {u"奖项名称", 140, true},
    {u"中奖名额", 80, true},  {u"每次抽取", 80, true},  {u"已抽取", 80, true},
    {u"奖品名称", 150, true}, {u"奖品图片", 150, true}, {u"排序", 45, false},
};

void SetRed(QLabel *Label) {
  QPalette pal = Label->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  Label->setPalette(pal);
}

} // namespace

TFrmPrize::TFrmPrize(QWidget *Stage)
    : QWidget(Stage, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FrmPrize"));
  setWindowTitle(QStringLiteral("设置奖项"));
  setFont(Common::MakeFont(QApplication::font().family(), 9));

  lblPrizeSort = new QLabel(QStringLiteral("设置抽奖顺序："), this);
  lblPrizeSort->setObjectName(QStringLiteral("lblPrizeSort"));
  cbbPrizeSort = new QComboBox(this);
  cbbPrizeSort->setObjectName(QStringLiteral("cbbPrizeSort"));
  cbbPrizeSort->addItem(QStringLiteral("从后面奖项开始抽奖（小奖 -> 大奖）"));
  cbbPrizeSort->addItem(QStringLiteral("从前面奖项开始抽奖（大奖 -> 小奖）"));
  cbbPrizeSort->setMinimumWidth(260);
  chkNotAllowRepeat = new QCheckBox(QStringLiteral("限制每人只能中奖一次（不允许重复中奖）"), this);
  chkNotAllowRepeat->setObjectName(QStringLiteral("chkNotAllowRepeat"));
  lblPrizeList = new QLabel(QStringLiteral("已设置的奖项（请按奖品大小从上到下排序）"), this);
  lblPrizeList->setObjectName(QStringLiteral("lblPrizeList"));
  vst = new QTreeView(this);
  vst->setObjectName(QStringLiteral("vst"));
  lblMsg = new QLabel(this);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  SetRed(lblMsg);
  lblMsg->setMinimumWidth(100);

  struct TButtonDef {
    QPushButton **Button;
    const char16_t *Caption;
    int Icon;
    void (TFrmPrize::*Handler)();
    const char *Name;
  };
  const TButtonDef buttons[] = {
      {&btnRefresh, u"刷新", 0, &TFrmPrize::btnRefreshClick, "btnRefresh"},
      {&btnAdd, u"增加", 1, &TFrmPrize::btnAddClick, "btnAdd"},
      {&btnEdit, u"修改", 3, &TFrmPrize::btnEditClick, "btnEdit"},
      {&btnDelete, u"删除", 2, &TFrmPrize::btnDeleteClick, "btnDelete"},
      {&btnClear, u"清空", 4, &TFrmPrize::btnClearClick, "btnClear"},
      {&btnMoveUp, u"上移", 9, &TFrmPrize::btnMoveUpClick, "btnMoveUp"},
      {&btnMoveDown, u"下移", 10, &TFrmPrize::btnMoveDownClick, "btnMoveDown"},
  };

  auto *top = new QHBoxLayout;
  top->addWidget(lblPrizeSort);
  top->addWidget(cbbPrizeSort);
  top->addStretch(1);
  auto *bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  bottom->addWidget(lblMsg, 1);
  for (const TButtonDef &b : buttons) {
    auto *button = new QPushButton(Common::ButtonIcon(b.Icon), QString::fromUtf16(b.Caption), this);
    button->setObjectName(QLatin1StringView(b.Name));
    button->setIconSize(QSize(20, 20));
    button->setMinimumSize(75, 30);
    button->setAutoDefault(true); // Enter on a focused button clicks it
    connect(button, &QPushButton::clicked, this, GuardedSlot(this, b.Handler));
    bottom->addWidget(button);
    *b.Button = button;
  }
  btnRefresh->setDefault(true);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  main->setSpacing(8);
  main->addLayout(top);
  main->addWidget(chkNotAllowRepeat);
  main->addWidget(lblPrizeList);
  main->addWidget(vst, 1);
  main->addLayout(bottom);

  tmrAutoHide = new QTimer(this);
  tmrAutoHide->setObjectName(QStringLiteral("tmrAutoHide"));
  tmrAutoHide->setInterval(3000);
  connect(tmrAutoHide, &QTimer::timeout, this, GuardedSlot(this, &TFrmPrize::tmrAutoHideTimer));
  connect(cbbPrizeSort, &QComboBox::activated, this, GuardedSlot(this, &TFrmPrize::cbbPrizeSortChange));
  connect(chkNotAllowRepeat, &QCheckBox::toggled, this, GuardedSlot(this, &TFrmPrize::chkNotAllowRepeatClick));
  // Every double click on the grid, also below the last row.
  vst->viewport()->installEventFilter(this);

  resize(749, 412);
  FormCreate();
}

TFrmPrize::~TFrmPrize() = default;

void TFrmPrize::FormCreate() {
  FAdapter = new TVirtualTreeAdapter(vst, true, this);
  FAdapter->SortOnHeaderClick = false; // the list always shows the draw order
  FAdapter->SetEditableColumn(-1);     // no cell is edited in place here
  BuildColumns();
  LoadDrawOptions();
  // At start-up an unreadable database leaves the list empty: the start-up
  // check reports it once the stage is up, and the list fills again when shown.
  try {
    Data::FillPrizeList(*FAdapter);
  } catch (const std::exception &) {}
}

void TFrmPrize::BuildColumns() {
  FAdapter->BeginUpdate();
  FAdapter->ClearColumns();
  for (const TColumnDef &c : KColumns) FAdapter->AddColumn(QString::fromUtf16(c.Caption), c.Width, c.Visible);
  FAdapter->EndUpdate();
  // The view learns of the columns at the end of the update; widths and
  // visibility are applied to its header again now.
  for (int col = 0; col < pcCount; ++col) {
    FAdapter->Header()->resizeSection(col, KColumns[col].Width);
    FAdapter->SetColumnVisible(col, KColumns[col].Visible);
  }
}

void TFrmPrize::LoadDrawOptions() {
  const bool stored = Data::IniKeyExists(Prizes::PrizeSection, Prizes::PrizeSortKey);
  const QString shown =
      stored ? Data::ReadIniString(Prizes::PrizeSection, Prizes::PrizeSortKey, QString()) : Prizes::PrizeSortValue(0);
  cbbPrizeSort->setCurrentIndex(Prizes::PrizeSortIndex(shown.toLower()));
  // The stage draws in the stored order: a missing key gets the order shown.
  // A settings file that cannot be written is not told here: the list shows
  // the order all the same, and the stage reads the same default.
  if (!stored) static_cast<void>(Data::WriteIniString(Prizes::PrizeSection, Prizes::PrizeSortKey, shown));
  // Ticking the box is a change of state: it writes "True" back.
  chkNotAllowRepeat->setChecked(Data::ReadIniBool(Prizes::PrizeSection, Prizes::NotAllowRepeatKey, true));
}

TFrmPrizeEdit *TFrmPrize::PrizeEdit() {
  if (!FPrizeEdit) new TFrmPrizeEdit(this); // registers itself
  return FPrizeEdit;
}

void TFrmPrize::ShowWindow() {
  show();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void TFrmPrize::showEvent(QShowEvent *E) {
  if (!FPlaced) {
    FPlaced = true;
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect r = geometry();
      r.moveCenter(screen->availableGeometry().center());
      move(r.topLeft());
    }
  }
  // Rounds drawn or prizes changed while the window was hidden show at once.
  if (!E->spontaneous()) ReloadPrizes();
  QWidget::showEvent(E);
}

void TFrmPrize::ReloadPrizes() {
  RunGuarded([this] {
    const int row = FAdapter->FocusedRow();
    const QString id = row >= 0 ? FAdapter->GetCell(row, pcId) : QString();
    Data::FillPrizeList(*FAdapter);
    if (!id.isEmpty()) {
      const int found = FAdapter->FindRow(pcId, id, false);
      if (found >= 0) FAdapter->SelectRow(found, true);
    }
  });
}

void TFrmPrize::keyPressEvent(QKeyEvent *E) {
  // "刷新" is the default button: Enter that no control took refills the list.
  if ((E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) && E->modifiers() == Qt::NoModifier) {
    btnRefresh->click();
    return;
  }
  QWidget::keyPressEvent(E);
}

bool TFrmPrize::eventFilter(QObject *Watched, QEvent *E) {
  if (Watched == vst->viewport() && E->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent *>(E)->button() == Qt::LeftButton) {
    vstDblClick();
    return true;
  }
  return QWidget::eventFilter(Watched, E);
}

void TFrmPrize::ShowMessage(const QString &Text) { lblMsg->setText(Text); }

// The draw options are written as they change; a settings file that cannot
// be written leaves the stored option as it was and is not told (the
// settings window is where a failed save is shown).
void TFrmPrize::cbbPrizeSortChange() {
  static_cast<void>(Data::WriteIniString(Prizes::PrizeSection, Prizes::PrizeSortKey,
                                         Prizes::PrizeSortValue(cbbPrizeSort->currentIndex())));
}

void TFrmPrize::chkNotAllowRepeatClick() {
  static_cast<void>(
      Data::WriteIniString(Prizes::PrizeSection, Prizes::NotAllowRepeatKey,
                           chkNotAllowRepeat->isChecked() ? QStringLiteral("True") : QStringLiteral("False")));
}

void TFrmPrize::btnRefreshClick() { Data::FillPrizeList(*FAdapter); }

void TFrmPrize::btnAddClick() {
  TFrmPrizeEdit *editor = PrizeEdit();
  editor->ClearInput(); // a new prize never starts from another one's texts
  editor->btnSave->setText(QStringLiteral("增加"));
  editor->ShowModal();
}

void TFrmPrize::btnEditClick() {
  const int row = FAdapter->FocusedRow();
  if (row < 0) return;
  // The editor works on the prize as stored now, not on the list's texts,
  // which may be older than a round drawn since.
  TFrmPrizeEdit *editor = PrizeEdit();
  if (!editor->OpenPrize(FAdapter->GetCell(row, pcId))) {
    Data::FillPrizeList(*FAdapter);
    ShowMessage(QStringLiteral("该奖项已被删除！"));
    return;
  }
  editor->btnSave->setText(QStringLiteral("修改"));
  editor->ShowModal();
}

void TFrmPrize::vstDblClick() { btnEditClick(); }

void TFrmPrize::btnDeleteClick() {
  const int row = FAdapter->FocusedRow();
  if (row < 0) return;
  const QString id = FAdapter->GetCell(row, pcId);
  const QString title = FAdapter->GetCell(row, pcTitle);
  TDbSession session;
  // Its winners' results go with it: the question says how many.
  const QList<TWinRow> wins = Records::Wins(TWinScope::OfPrize, id);
  if (!Common::AskConfirm(
          Data::RemovalQuestion(QStringLiteral("删除后不能恢复，是否确定删除：") + title + QStringLiteral(" ？"),
                                int(wins.size())),
          TConfirmDefault::No))
    return;
  if (Data::DeletePrize(id)) {
    Data::LogRemovedWins(Stage::DrawLogEvent::DeletePrize, wins);
    ShowMessage(QStringLiteral("删除成功！"));
    Data::FillPrizeList(*FAdapter);
  } else {
    ShowMessage(QStringLiteral("删除失败！"));
  }
}

void TFrmPrize::btnClearClick() {
  TDbSession session;
  const QList<TWinRow> wins = Records::Wins();
  if (!Common::AskConfirm(
          Data::RemovalQuestion(QStringLiteral("清空所有奖项后不能恢复，是否继续清空？"), int(wins.size())),
          TConfirmDefault::No))
    return;
  if (Data::ClearPrizes()) {
    Data::LogRemovedWins(Stage::DrawLogEvent::ClearPrizes, wins);
    ShowMessage(QStringLiteral("清空成功！"));
    Data::FillPrizeList(*FAdapter);
  } else {
    ShowMessage(QStringLiteral("清空失败！"));
  }
  tmrAutoHide->start();
}

void TFrmPrize::btnMoveUpClick() { MoveFocusedPrize(-1); }

void TFrmPrize::btnMoveDownClick() { MoveFocusedPrize(+1); }

void TFrmPrize::MoveFocusedPrize(int Direction) {
  const int row = FAdapter->FocusedRow();
  if (row < 0) return;
  TDbSession session;
  // The list shows what is stored, also after a move that failed.
  std::exception_ptr error;
  try {
    const QString id = FAdapter->GetCell(row, pcId), sort = FAdapter->GetCell(row, pcSort);
    if (Direction < 0)
      Data::MoveRecordUp(KPrizeTable, KSortField, id, sort);
    else
      Data::MoveRecordDown(KPrizeTable, KSortField, id, sort);
  } catch (...) {
    error = std::current_exception();
  }
  Data::FillPrizeList(*FAdapter);
  if (error) std::rethrow_exception(error);
  const int target = row + Direction;
  if (target >= 0 && target < FAdapter->RowCount()) FAdapter->SelectRow(target, true);
}

void TFrmPrize::tmrAutoHideTimer() {
  lblMsg->clear();
  tmrAutoHide->stop();
}
