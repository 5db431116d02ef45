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
  QPalette Pal = Label->palette();
  Pal.setColor(QPalette::WindowText, Qt::red);
  Label->setPalette(Pal);
}

} // namespace

TFrmPrize::TFrmPrize(QWidget *stage)
    : QWidget(stage, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FrmPrize"));
  setWindowTitle(QStringLiteral("设置奖项"));
  setFont(Common::MakeFont(QApplication::font().family(), 9));

  lblPrizeSort = new QLabel(QStringLiteral("设置抽奖顺序："), this);
  cbbPrizeSort = new QComboBox(this);
  cbbPrizeSort->addItem(QStringLiteral("从后面奖项开始抽奖（小奖 -> 大奖）"));
  cbbPrizeSort->addItem(QStringLiteral("从前面奖项开始抽奖（大奖 -> 小奖）"));
  cbbPrizeSort->setMinimumWidth(260);
  chkNotAllowRepeat = new QCheckBox(QStringLiteral("限制每人只能中奖一次（不允许重复中奖）"), this);
  lblPrizeList = new QLabel(QStringLiteral("已设置的奖项（请按奖品大小从上到下排序）"), this);
  vst = new QTreeView(this);
  lblMsg = new QLabel(this);
  SetRed(lblMsg);
  lblMsg->setMinimumWidth(100);

  struct TButtonDef {
    QPushButton **Button;
    const char16_t *Caption;
    int Icon;
    void (TFrmPrize::*Handler)();
  };
  const TButtonDef Buttons[] = {
      {&btnRefresh, u"刷新", 0, &TFrmPrize::btnRefreshClick},    {&btnAdd, u"增加", 1, &TFrmPrize::btnAddClick},
      {&btnEdit, u"修改", 3, &TFrmPrize::btnEditClick},          {&btnDelete, u"删除", 2, &TFrmPrize::btnDeleteClick},
      {&btnClear, u"清空", 4, &TFrmPrize::btnClearClick},        {&btnMoveUp, u"上移", 9, &TFrmPrize::btnMoveUpClick},
      {&btnMoveDown, u"下移", 10, &TFrmPrize::btnMoveDownClick},
  };

  auto *Top = new QHBoxLayout;
  Top->addWidget(lblPrizeSort);
  Top->addWidget(cbbPrizeSort);
  Top->addStretch(1);
  auto *Bottom = new QHBoxLayout;
  Bottom->setSpacing(6);
  Bottom->addWidget(lblMsg, 1);
  for (const TButtonDef &b : Buttons) {
    auto *Button = new QPushButton(Common::ButtonIcon(b.Icon), QString::fromUtf16(b.Caption), this);
    Button->setIconSize(QSize(20, 20));
    Button->setMinimumSize(75, 30);
    Button->setAutoDefault(true); // Enter on a focused button clicks it
    connect(Button, &QPushButton::clicked, this, GuardedSlot(this, b.Handler));
    Bottom->addWidget(Button);
    *b.Button = Button;
  }
  btnRefresh->setDefault(true);

  auto *Main = new QVBoxLayout(this);
  Main->setContentsMargins(10, 10, 10, 10);
  Main->setSpacing(8);
  Main->addLayout(Top);
  Main->addWidget(chkNotAllowRepeat);
  Main->addWidget(lblPrizeList);
  Main->addWidget(vst, 1);
  Main->addLayout(Bottom);

  tmrAutoHide = new QTimer(this);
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
  for (int Col = 0; Col < pcCount; ++Col) {
    FAdapter->Header()->resizeSection(Col, KColumns[Col].Width);
    FAdapter->SetColumnVisible(Col, KColumns[Col].Visible);
  }
}

void TFrmPrize::LoadDrawOptions() {
  const bool Stored = Data::IniKeyExists(Prizes::PrizeSection, Prizes::PrizeSortKey);
  const QString Shown =
      Stored ? Data::ReadIniString(Prizes::PrizeSection, Prizes::PrizeSortKey, QString()) : Prizes::PrizeSortValue(0);
  cbbPrizeSort->setCurrentIndex(Prizes::PrizeSortIndex(Shown.toLower()));
  // The stage draws in the stored order: a missing key gets the order shown.
  // A settings file that cannot be written is not told here: the list shows
  // the order all the same, and the stage reads the same default.
  if (!Stored) static_cast<void>(Data::WriteIniString(Prizes::PrizeSection, Prizes::PrizeSortKey, Shown));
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

void TFrmPrize::showEvent(QShowEvent *e) {
  if (!FPlaced) {
    FPlaced = true;
    QScreen *Screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (Screen) {
      QRect r = geometry();
      r.moveCenter(Screen->availableGeometry().center());
      move(r.topLeft());
    }
  }
  // Rounds drawn or prizes changed while the window was hidden show at once.
  if (!e->spontaneous()) ReloadPrizes();
  QWidget::showEvent(e);
}

void TFrmPrize::ReloadPrizes() {
  RunGuarded([this] {
    const int Row = FAdapter->FocusedRow();
    const QString Id = Row >= 0 ? FAdapter->GetCell(Row, pcId) : QString();
    Data::FillPrizeList(*FAdapter);
    if (!Id.isEmpty()) {
      const int Found = FAdapter->FindRow(pcId, Id, false);
      if (Found >= 0) FAdapter->SelectRow(Found, true);
    }
  });
}

void TFrmPrize::keyPressEvent(QKeyEvent *e) {
  // "刷新" is the default button: Enter that no control took refills the list.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    btnRefresh->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TFrmPrize::eventFilter(QObject *watched, QEvent *e) {
  if (watched == vst->viewport() && e->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
    vstDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, e);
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
  TFrmPrizeEdit *Editor = PrizeEdit();
  Editor->ClearInput(); // a new prize never starts from another one's texts
  Editor->btnSave->setText(QStringLiteral("增加"));
  Editor->ShowModal();
}

void TFrmPrize::btnEditClick() {
  const int Row = FAdapter->FocusedRow();
  if (Row < 0) return;
  // The editor works on the prize as stored now, not on the list's texts,
  // which may be older than a round drawn since.
  TFrmPrizeEdit *Editor = PrizeEdit();
  if (!Editor->OpenPrize(FAdapter->GetCell(Row, pcId))) {
    Data::FillPrizeList(*FAdapter);
    ShowMessage(QStringLiteral("该奖项已被删除！"));
    return;
  }
  Editor->btnSave->setText(QStringLiteral("修改"));
  Editor->ShowModal();
}

void TFrmPrize::vstDblClick() { btnEditClick(); }

void TFrmPrize::btnDeleteClick() {
  const int Row = FAdapter->FocusedRow();
  if (Row < 0) return;
  const QString Id = FAdapter->GetCell(Row, pcId);
  const QString Title = FAdapter->GetCell(Row, pcTitle);
  TDbSession Session;
  // Its winners' results go with it: the question says how many.
  const QList<TWinRow> Wins = Records::Wins(TWinScope::OfPrize, Id);
  if (!Common::AskConfirm(
          Data::RemovalQuestion(QStringLiteral("删除后不能恢复，是否确定删除：") + Title + QStringLiteral(" ？"),
                                int(Wins.size())),
          TConfirmDefault::No))
    return;
  if (Data::DeletePrize(Id)) {
    Data::LogRemovedWins(Stage::DrawLogEvent::DeletePrize, Wins);
    ShowMessage(QStringLiteral("删除成功！"));
    Data::FillPrizeList(*FAdapter);
  } else {
    ShowMessage(QStringLiteral("删除失败！"));
  }
}

void TFrmPrize::btnClearClick() {
  TDbSession Session;
  const QList<TWinRow> Wins = Records::Wins();
  if (!Common::AskConfirm(
          Data::RemovalQuestion(QStringLiteral("清空所有奖项后不能恢复，是否继续清空？"), int(Wins.size())),
          TConfirmDefault::No))
    return;
  if (Data::ClearPrizes()) {
    Data::LogRemovedWins(Stage::DrawLogEvent::ClearPrizes, Wins);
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
  const int Row = FAdapter->FocusedRow();
  if (Row < 0) return;
  TDbSession Session;
  // The list shows what is stored, also after a move that failed.
  std::exception_ptr Error;
  try {
    const QString Id = FAdapter->GetCell(Row, pcId), Sort = FAdapter->GetCell(Row, pcSort);
    if (Direction < 0)
      Data::MoveRecordUp(KPrizeTable, KSortField, Id, Sort);
    else
      Data::MoveRecordDown(KPrizeTable, KSortField, Id, Sort);
  } catch (...) {
    Error = std::current_exception();
  }
  Data::FillPrizeList(*FAdapter);
  if (Error) std::rethrow_exception(Error);
  const int Target = Row + Direction;
  if (Target >= 0 && Target < FAdapter->RowCount()) FAdapter->SelectRow(Target, true);
}

void TFrmPrize::tmrAutoHideTimer() {
  lblMsg->clear();
  tmrAutoHide->stop();
}
