#include "ufrmAbsent.h"

#include "Guard.h"
#include "ScreenHelper.h"

#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
// The title of a winner's entry; empty for a group's caption.
constexpr int KTitleRole = Qt::UserRole;
// The window's size when the screen has room for it.
constexpr int KWidth = 520;
constexpr int KHeight = 620;

QString EntryText(const QString &Title, const QString &PrizeLevel) { return u"%1（%2）"_s.arg(Title, PrizeLevel); }
} // namespace

TFrmAbsent::TFrmAbsent(const QStringList &LastRound, const QList<TWinner> &Winners, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
  setObjectName(u"frmAbsent"_s);
  setWindowTitle(u"补抽未到场人员"_s);
  setModal(true);
  setSizeGripEnabled(true);

  lblHint =
      new QLabel(u"请勾选未到场的中奖人员。确定后他们将失去奖品，不再参加本次抽奖，空出的名额将重新抽取。"_s, this);
  lblHint->setObjectName(u"lblHint"_s);
  lblHint->setWordWrap(true);

  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(u"edtFilter"_s);
  edtFilter->setPlaceholderText(u"输入姓名查找"_s);
  edtFilter->setClearButtonEnabled(true);
  auto *lblFilter = new QLabel(u"查找："_s, this);
  lblFilter->setBuddy(edtFilter);

  lstWinners = new QListWidget(this);
  lstWinners->setObjectName(u"lstWinners"_s);
  lstWinners->setSelectionMode(QAbstractItemView::NoSelection); // a tick, not a highlight, marks an entry
  lstWinners->setUniformItemSizes(true);

  // Each winner once: the last round's first, then the others by prize.
  QHash<QString, const TWinner *> ByTitle;
  for (const TWinner &W : Winners)
    if (!ByTitle.contains(W.Title)) ByTitle.insert(W.Title, &W);
  QSet<QString> Listed;
  QFont CaptionFont = lstWinners->font();
  CaptionFont.setBold(true);
  const auto AddCaption = [&](const QString &Text) {
    auto *Item = new QListWidgetItem(Text, lstWinners);
    Item->setFlags(Qt::ItemIsEnabled);
    Item->setFont(CaptionFont);
  };
  const auto AddEntry = [&](const TWinner &W) {
    auto *Item = new QListWidgetItem(EntryText(W.Title, W.PrizeLevel), lstWinners);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
    Item->setData(KTitleRole, W.Title);
    Listed.insert(W.Title);
  };
  bool LastCaption = false;
  for (const QString &Title : LastRound) {
    const TWinner *W = ByTitle.value(Title);
    if (!W || Listed.contains(Title)) continue; // not a winner now
    if (!LastCaption) AddCaption(u"本轮中奖人员"_s);
    LastCaption = true;
    AddEntry(*W);
  }
  QString Group;
  for (const TWinner &W : Winners) {
    if (Listed.contains(W.Title)) continue;
    const QString Caption = W.Gift.isEmpty() ? W.PrizeLevel : u"%1（奖品：%2）"_s.arg(W.PrizeLevel, W.Gift);
    if (Group != W.PrizeId + QChar(u'\n') + Caption) {
      Group = W.PrizeId + QChar(u'\n') + Caption;
      AddCaption(Caption);
    }
    AddEntry(W);
  }

  lblSummary = new QLabel(this);
  lblSummary->setObjectName(u"lblSummary"_s);
  btnOK = new QPushButton(u"确定"_s, this);
  btnOK->setObjectName(u"btnOK"_s);
  btnCancel = new QPushButton(u"取消"_s, this);
  btnCancel->setObjectName(u"btnCancel"_s);
  // ENTER in the filter field never confirms: only a click on OK does.
  btnOK->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *Filter = new QHBoxLayout;
  Filter->addWidget(lblFilter);
  Filter->addWidget(edtFilter, 1);
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(lblSummary, 1);
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnCancel);
  auto *Main = new QVBoxLayout(this);
  Main->addWidget(lblHint);
  Main->addLayout(Filter);
  Main->addWidget(lstWinners, 1);
  Main->addLayout(Buttons);

  connect(edtFilter, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmAbsent::edtFilterTextChanged));
  connect(lstWinners, &QListWidget::itemPressed, this, GuardedSlot(this, &TFrmAbsent::lstWinnersItemPressed));
  connect(lstWinners, &QListWidget::itemClicked, this, GuardedSlot(this, &TFrmAbsent::lstWinnersItemClicked));
  connect(lstWinners, &QListWidget::itemChanged, this, [this] { RunGuarded([this] { UpdateSummary(); }); });
  UpdateSummary();

  // A sensible size that fits any screen; the operator may resize it.
  setMinimumSize(260, 220);
  QScreen *Screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
  if (Screen) {
    const QRect Room = Screen->availableGeometry();
    resize(qBound(minimumWidth(), KWidth, Room.width() * 9 / 10),
           qBound(minimumHeight(), KHeight, Room.height() * 9 / 10));
  } else {
    resize(KWidth, KHeight);
  }
  lstWinners->setFocus();
  if (lstWinners->count() > 1) lstWinners->setCurrentRow(1); // SPACE ticks the first entry below its caption
}

QStringList TFrmAbsent::AskAbsent(QWidget *Parent, const QStringList &LastRound, const QList<TWinner> &Winners) {
  TFrmAbsent Dialog(LastRound, Winners, Parent);
  // Asked on the operator's screen, never in front of the audience.
  Common::OpenOnOperatorScreen(&Dialog, true);
  if (Dialog.exec() != QDialog::Accepted) return {};
  return Dialog.CheckedTitles();
}

QStringList TFrmAbsent::CheckedTitles() const {
  QStringList Titles;
  for (int i = 0; i < lstWinners->count(); ++i) {
    const QListWidgetItem *Item = lstWinners->item(i);
    if ((Item->flags() & Qt::ItemIsUserCheckable) && Item->checkState() == Qt::Checked)
      Titles.append(Item->data(KTitleRole).toString());
  }
  return Titles;
}

void TFrmAbsent::edtFilterTextChanged(const QString &Text) {
  const QString Needle = Text.trimmed();
  // A caption is shown while any entry of its group is.
  QListWidgetItem *Caption = nullptr;
  bool GroupShown = false;
  for (int i = 0; i < lstWinners->count(); ++i) {
    QListWidgetItem *Item = lstWinners->item(i);
    if (!(Item->flags() & Qt::ItemIsUserCheckable)) {
      if (Caption) Caption->setHidden(!GroupShown);
      Caption = Item;
      GroupShown = false;
      continue;
    }
    const bool Shown = Needle.isEmpty() || Item->data(KTitleRole).toString().contains(Needle, Qt::CaseInsensitive);
    Item->setHidden(!Shown);
    GroupShown = GroupShown || Shown;
  }
  if (Caption) Caption->setHidden(!GroupShown);
}

void TFrmAbsent::lstWinnersItemPressed(QListWidgetItem *Item) {
  FPressed = Item;
  FPressedState = Item ? int(Item->checkState()) : 0;
}

void TFrmAbsent::lstWinnersItemClicked(QListWidgetItem *Item) {
  // A click on the name ticks it too; a click on the box has ticked it already.
  const bool Same = Item && Item == FPressed && int(Item->checkState()) == FPressedState;
  FPressed = nullptr;
  if (!Same || !(Item->flags() & Qt::ItemIsUserCheckable)) return;
  Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TFrmAbsent::UpdateSummary() {
  const qsizetype Count = CheckedTitles().size();
  lblSummary->setText(Count == 0 ? u"请勾选未到场的人员"_s : u"已勾选 %1 人"_s.arg(Count));
  btnOK->setEnabled(Count > 0);
}
