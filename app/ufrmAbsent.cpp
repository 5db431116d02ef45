/*
 * Builds a modal dialog in which the operator ticks absent winners. The constructor fills one
 * list: the last round's winners under their own caption first, then every other winner grouped
 * under a caption per prize. Captions are plain enabled items without a check box, while entries
 * carry their title under KTitleRole. The filter, the press and click handlers and UpdateSummary
 * all work on that one list, telling captions from entries by the ItemIsUserCheckable flag.
 * AskAbsent shows the dialog on the operator's screen and returns CheckedTitles only when it is
 * accepted.
 */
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

// With Title A and PrizeLevel L this gives "A（L）", with full-width parentheses.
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
  QHash<QString, const TWinner *> byTitle;
  // Only the first winner with a given title is kept, and `listed` later keeps any title from
  // appearing twice.
  for (const TWinner &w : Winners)
    if (!byTitle.contains(w.Title)) byTitle.insert(w.Title, &w);
  QSet<QString> listed;
  QFont captionFont = lstWinners->font();
  captionFont.setBold(true);
  const auto addCaption = [&](const QString &Text) {
    auto *item = new QListWidgetItem(Text, lstWinners);
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(captionFont);
  };
  const auto addEntry = [&](const TWinner &W) {
    auto *item = new QListWidgetItem(EntryText(W.Title, W.PrizeLevel), lstWinners);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(KTitleRole, W.Title);
    listed.insert(W.Title);
  };
  bool lastCaption = false;
  // Titles that are not current winners, or that are repeated in LastRound, are skipped; the
  // caption is added once, just before the first entry.
  for (const QString &title : LastRound) {
    const TWinner *w = byTitle.value(title);
    if (!w || listed.contains(title)) continue; // not a winner now
    if (!lastCaption) addCaption(u"本轮中奖人员"_s);
    lastCaption = true;
    addEntry(*w);
  }
  QString group;
  for (const TWinner &w : Winners) {
    if (listed.contains(w.Title)) continue;
    const QString caption = w.Gift.isEmpty() ? w.PrizeLevel : u"%1（奖品：%2）"_s.arg(w.PrizeLevel, w.Gift);
    // The key joins PrizeId and the caption, so two prizes with the same level and gift still get
    // separate captions. A prize whose winners are not adjacent in Winners gets its caption again.
    if (group != w.PrizeId + QChar(u'\n') + caption) {
      group = w.PrizeId + QChar(u'\n') + caption;
      addCaption(caption);
    }
    addEntry(w);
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

  auto *filter = new QHBoxLayout;
  filter->addWidget(lblFilter);
  filter->addWidget(edtFilter, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblSummary, 1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto *main = new QVBoxLayout(this);
  main->addWidget(lblHint);
  main->addLayout(filter);
  main->addWidget(lstWinners, 1);
  main->addLayout(buttons);

  connect(edtFilter, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmAbsent::edtFilterTextChanged));
  connect(lstWinners, &QListWidget::itemPressed, this, GuardedSlot(this, &TFrmAbsent::lstWinnersItemPressed));
  connect(lstWinners, &QListWidget::itemClicked, this, GuardedSlot(this, &TFrmAbsent::lstWinnersItemClicked));
  // Ticking or unticking an entry changes the item, so the count and the OK button follow each
  // tick.
  connect(lstWinners, &QListWidget::itemChanged, this, [this] { RunGuarded([this] { UpdateSummary(); }); });
  UpdateSummary();

  // A sensible size that fits any screen; the operator may resize it.
  setMinimumSize(260, 220);
  QScreen *screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect room = screen->availableGeometry();
    // On a screen with 1024 x 600 available the height is capped at 540, while the width stays at
    // 520. If 90% of the room is below the minimum, qBound gives the minimum.
    resize(qBound(minimumWidth(), KWidth, room.width() * 9 / 10),
           qBound(minimumHeight(), KHeight, room.height() * 9 / 10));
  } else {
    resize(KWidth, KHeight);
  }
  lstWinners->setFocus();
  // Row 0 is always a caption, because both loops add a caption before their first entry, so row 1
  // is the first entry.
  if (lstWinners->count() > 1) lstWinners->setCurrentRow(1); // SPACE ticks the first entry below its caption
}

QStringList TFrmAbsent::AskAbsent(QWidget *Parent, const QStringList &LastRound, const QList<TWinner> &Winners) {
  TFrmAbsent dialog(LastRound, Winners, Parent);
  // Asked on the operator's screen, never in front of the audience.
  Common::OpenOnOperatorScreen(&dialog, true);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.CheckedTitles();
}

QStringList TFrmAbsent::CheckedTitles() const {
  QStringList titles;
  for (int i = 0; i < lstWinners->count(); ++i) {
    const QListWidgetItem *item = lstWinners->item(i);
    // Captions lack the check flag and are skipped; entries hidden by the filter still count.
    if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
      titles.append(item->data(KTitleRole).toString());
  }
  return titles;
}

void TFrmAbsent::edtFilterTextChanged(const QString &Text) {
  const QString needle = Text.trimmed();
  // A caption is shown while any entry of its group is.
  QListWidgetItem *caption = nullptr;
  bool groupShown = false;
  for (int i = 0; i < lstWinners->count(); ++i) {
    QListWidgetItem *item = lstWinners->item(i);
    // Reaching a caption closes the previous group, whose caption is hidden when none of its
    // entries matched. The last group is settled after the loop.
    if (!(item->flags() & Qt::ItemIsUserCheckable)) {
      if (caption) caption->setHidden(!groupShown);
      caption = item;
      groupShown = false;
      continue;
    }
    // An empty or all-space filter shows every entry; only the title is searched, not the prize
    // level.
    const bool shown = needle.isEmpty() || item->data(KTitleRole).toString().contains(needle, Qt::CaseInsensitive);
    item->setHidden(!shown);
    groupShown = groupShown || shown;
  }
  if (caption) caption->setHidden(!groupShown);
}

void TFrmAbsent::lstWinnersItemPressed(QListWidgetItem *Item) {
  FPressed = Item;
  // The state at the press lets the click handler see whether the press already toggled the box.
  FPressedState = Item ? int(Item->checkState()) : 0;
}

void TFrmAbsent::lstWinnersItemClicked(QListWidgetItem *Item) {
  // A click on the name ticks it too; a click on the box has ticked it already.
  const bool same = Item && Item == FPressed && int(Item->checkState()) == FPressedState;
  FPressed = nullptr;
  if (!same || !(Item->flags() & Qt::ItemIsUserCheckable)) return;
  Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TFrmAbsent::UpdateSummary() {
  const qsizetype count = CheckedTitles().size();
  // With no tick OK stays disabled, so an accepted dialog always returns at least one title.
  lblSummary->setText(count == 0 ? u"请勾选未到场的人员"_s : u"已勾选 %1 人"_s.arg(count));
  btnOK->setEnabled(count > 0);
}
