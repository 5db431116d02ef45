/*
 * The dialog that adds or changes one prize: its title, counts, prize name, picture from the
 * picture folder, and which groups may win it. Saving runs CheckInput (the shared Prizes checks,
 * then the group check) and then either inserts a row or calls SaveChangedPrize. SaveChangedPrize
 * compares the database row and groups with the snapshot ShowPrize took into FOpened and
 * FOpenedGroups, and refuses when they differ. While the code itself fills fields, FFilling is
 * true, so the change handlers skip their recomputation. Every close goes through done, which
 * clears the fields, so each opening starts from ClearInput or OpenPrize.
 */
#include "ufrmPrizeEdit.h"

#include "AppError.h"
#include "DigitControls.h"
#include "DrawEngine.h"
#include "FontHelper.h"
#include "LuckyHelper.h"
#include "Guard.h"
#include "MessageHelper.h"
#include "LuckyIcons.h"
#include "PrizeLogic.h"
#include "SafeFile.h"
#include "SearchFileHelper.h"
#include "ShellHelper.h"
#include "SqliteHelper.h"
#include "ufrmPrize.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

void SetRed(QLabel *Label) {
  QPalette pal = Label->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  Label->setPalette(pal);
}

// The preview's text for a picture file that exists but cannot be decoded.
const QString KPictureUnreadable = QStringLiteral("图片无法读取");
// Refusals of a modify whose prize changed in the database since the editor opened.
const QString KPrizeChanged = QStringLiteral("该奖项在打开后已被抽奖或修改，请关闭后重新打开再修改。");
const QString KPrizeGone = QStringLiteral("该奖项已被删除，不能再修改。");

// The prize Id as the database holds it now, as texts in the columns of
// TPrizeColumn (no running number); empty when there is no such prize.
QStringList StoredPrize(const QString &Id) {
  // An Id that is not a number gives the empty list, the same answer as a prize that does not
  // exist.
  bool isNumber = false;
  const qint64 key = Id.toLongLong(&isNumber);
  if (!isNumber) return {};
  const auto table = Data::Query(QStringLiteral("select id, Title, AllNum, PerNum, HadNum, PrizeTitle, PicName, Sort "
                                                "from tb_Prize where id = ?"),
                                 {key});
  if (table->Count() == 0) return {};
  // The leading empty cell stands for the running-number column, so the select's eight columns
  // land at the TPrizeColumn indexes; the assert checks that the counts agree.
  QStringList cells{QString()}; // pcNo
  for (int c = 0; c < table->ColumnCount(); ++c) cells << table->Value(0, c);
  Q_ASSERT(cells.size() == pcCount);
  return cells;
}

// The groups stored for prize Id: the mode (as text), then the groups; only
// the mode "0" for a prize everybody may win, a file without the columns or
// no such prize.
QStringList StoredGroups(const QString &Id) {
  bool isNumber = false;
  const qint64 key = Id.toLongLong(&isNumber);
  TDbSession session;
  // A non-numeric Id, or a database without the people columns, gives only mode "0", which means
  // everybody may win.
  if (!isNumber || !session.Db().HasPeopleColumns()) return {QStringLiteral("0")};
  const auto table = Data::Query(QStringLiteral("select GroupMode, Groups from tb_Prize where id = ?"), {key});
  if (table->Count() == 0) return {QStringLiteral("0")};
  const TPrizeGroups groups = Stage::GroupsFromColumns(table->Value(0, 0), table->Value(0, 1));
  // For example, mode 1 with groups A and B gives {"1", "A", "B"}; SaveChangedPrize compares this
  // whole list with the one taken when the prize was opened.
  return QStringList{QString::number(int(groups.Mode))} + groups.Groups;
}

} // namespace

// Builds every widget, registers itself with the prize list so PrizeEdit() returns it, then lists
// the picture folder.
TFrmPrizeEdit::TFrmPrizeEdit(TFrmPrize *PrizeList)
    : QDialog(PrizeList, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint),
      FPrizeList(PrizeList) {
  setObjectName(QStringLiteral("frmPrizeEdit"));
  setWindowTitle(QStringLiteral("\\"));
  setFont(Common::MakeFont(QApplication::font().family(), 9));

  imgPrize = new QLabel(this);
  imgPrize->setObjectName(QStringLiteral("imgPrize"));
  // The preview is a fixed square, and scaled contents stretch any picture to fill it.
  imgPrize->setFixedSize(250, 250);
  imgPrize->setScaledContents(true);
  imgPrize->setAlignment(Qt::AlignCenter);
  imgPrize->setWordWrap(true);
  lblExplain = new QLabel(QStringLiteral("抽奖说明:"), this);
  lblExplain->setObjectName(QStringLiteral("lblExplain"));
  lblPrizeTimes = new QLabel(QStringLiteral("暂无说明"), this);
  lblPrizeTimes->setObjectName(QStringLiteral("lblPrizeTimes"));
  lblPrizeTimes->setWordWrap(true);
  SetRed(lblPrizeTimes);

  auto label = [this](const char16_t *Text) { return new QLabel(QString::fromUtf16(Text), this); };
  lblTitle = label(u"奖项名称:");
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  edtTitle = new QLineEdit(this);
  edtTitle->setObjectName(QStringLiteral("edtTitle"));
  lblAllNum = label(u"中奖名额:");
  lblAllNum->setObjectName(QStringLiteral("lblAllNum"));
  edtAllNum = new TDigitEdit(QStringLiteral("1"), this);
  edtAllNum->setObjectName(QStringLiteral("edtAllNum"));
  lblPerNum = label(u"每次抽取:");
  lblPerNum->setObjectName(QStringLiteral("lblPerNum"));
  edtPerNum = new TDigitEdit(QStringLiteral("1"), this);
  edtPerNum->setObjectName(QStringLiteral("edtPerNum"));
  lblHadNum = label(u"已  抽  取:");
  lblHadNum->setObjectName(QStringLiteral("lblHadNum"));
  edtHadNum = new QLineEdit(QStringLiteral("0"), this);
  edtHadNum->setObjectName(QStringLiteral("edtHadNum"));
  // The drawn count is shown but never typed; a change writes the stored value back, not this
  // field's text.
  edtHadNum->setReadOnly(true);
  lblPrizeTitle = label(u"奖品名称:");
  lblPrizeTitle->setObjectName(QStringLiteral("lblPrizeTitle"));
  edtPrizeTitle = new QLineEdit(this);
  edtPrizeTitle->setObjectName(QStringLiteral("edtPrizeTitle"));
  lblPicName = label(u"奖品图片:");
  lblPicName->setObjectName(QStringLiteral("lblPicName"));
  cbbPicName = new QComboBox(this);
  cbbPicName->setObjectName(QStringLiteral("cbbPicName"));
  cbbPicName->setToolTip(QStringLiteral("显示【奖品图片】文件夹下的图片"));
  cbbPicName->setMinimumContentsLength(10);
  cbbPicName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The hidden label holds the id of the opened prize, and the change path reads the id from it.
  lblID = new QLabel(QStringLiteral("0"), this);
  lblID->setObjectName(QStringLiteral("lblID"));
  lblID->hide();
  // The up-downs step within Prizes::CountStepMin..CountStepMax, which is 1..100.
  udAllNum = new TUpDown(edtAllNum, Prizes::CountStepMin, Prizes::CountStepMax, this);
  udAllNum->setObjectName(QStringLiteral("udAllNum"));
  udPerNum = new TUpDown(edtPerNum, Prizes::CountStepMin, Prizes::CountStepMax, this);
  udPerNum->setObjectName(QStringLiteral("udPerNum"));
  // Counts typed beyond the range stay until stepped down (see StepCount).
  for (TUpDown *ud : {udAllNum, udPerNum}) ud->SetKeepsBeyondRange(true);

  btnOpenPicFolder = new QPushButton(QStringLiteral("打开图片夹"), this);
  btnOpenPicFolder->setObjectName(QStringLiteral("btnOpenPicFolder"));
  btnRefreshPicList = new QPushButton(QStringLiteral("刷新图片列表"), this);
  btnRefreshPicList->setObjectName(QStringLiteral("btnRefreshPicList"));
  btnBrowsePic = new QPushButton(QStringLiteral("浏览…"), this);
  btnBrowsePic->setObjectName(QStringLiteral("btnBrowsePic"));
  btnBrowsePic->setToolTip(QStringLiteral("选择任何地方的图片，复制到活动文件夹的【奖品图片】中"));
  btnSave = new QPushButton(Common::ButtonIcon(11), QStringLiteral("增加"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel = new QPushButton(Common::ButtonIcon(2), QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton *b : {btnSave, btnCancel}) {
    b->setIconSize(QSize(20, 20));
    b->setMinimumSize(80, 30);
  }
  // As the default button, Save is clicked by Enter in a field.
  btnSave->setDefault(true);

  grpGroups = new QGroupBox(QStringLiteral("谁可以中奖"), this);
  grpGroups->setObjectName(QStringLiteral("grpGroups"));
  cbbGroupMode = new QComboBox(grpGroups);
  cbbGroupMode->setObjectName(QStringLiteral("cbbGroupMode"));
  // The item order is the stored mode: index 0 lets everybody win, 1 only the checked groups, 2
  // all but the checked groups. CheckGroups and SaveGroups use the index directly.
  cbbGroupMode->addItems(
      {QStringLiteral("所有人"), QStringLiteral("仅限勾选的部门"), QStringLiteral("不含勾选的部门")});
  cbbGroupMode->setToolTip(QStringLiteral("部门来自名单的“部门”列"));
  lstGroups = new QListWidget(grpGroups);
  lstGroups->setObjectName(QStringLiteral("lstGroups"));
  lstGroups->setFlow(QListView::LeftToRight);
  lstGroups->setWrapping(true);
  lstGroups->setResizeMode(QListView::Adjust);
  lstGroups->setSpacing(2);
  lstGroups->setMinimumHeight(48);
  auto *groupRow = new QHBoxLayout(grpGroups);
  groupRow->setContentsMargins(8, 4, 8, 6);
  groupRow->addWidget(cbbGroupMode, 0, Qt::AlignTop);
  groupRow->addWidget(lstGroups, 1);

  lblMsg = new QLabel(this);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  SetRed(lblMsg);

  // Right-hand fields.
  auto *fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(8);
  auto countRow = [](QLineEdit *Edit, TUpDown *Ud) {
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(Edit, 1);
    row->addWidget(Ud);
    return row;
  };
  fields->addWidget(lblTitle, 0, 0);
  fields->addWidget(edtTitle, 0, 1);
  fields->addWidget(lblAllNum, 1, 0);
  fields->addLayout(countRow(edtAllNum, udAllNum), 1, 1);
  fields->addWidget(lblPerNum, 2, 0);
  fields->addLayout(countRow(edtPerNum, udPerNum), 2, 1);
  fields->addWidget(lblHadNum, 3, 0);
  fields->addWidget(edtHadNum, 3, 1);
  fields->addWidget(lblPrizeTitle, 4, 0);
  fields->addWidget(edtPrizeTitle, 4, 1);
  fields->addWidget(lblPicName, 5, 0);
  auto *picRow = new QHBoxLayout;
  picRow->addWidget(cbbPicName, 1);
  picRow->addWidget(btnBrowsePic);
  fields->addLayout(picRow, 5, 1);
  auto *picButtons = new QHBoxLayout;
  picButtons->addWidget(btnOpenPicFolder);
  picButtons->addWidget(btnRefreshPicList);
  fields->addLayout(picButtons, 6, 1);
  fields->setRowStretch(7, 1);
  fields->setColumnStretch(1, 1);

  auto *top = new QHBoxLayout;
  top->setSpacing(15);
  top->addWidget(imgPrize, 0, Qt::AlignTop);
  top->addLayout(fields, 1);

  auto *explain = new QHBoxLayout;
  explain->addWidget(lblExplain, 0, Qt::AlignTop);
  explain->addWidget(lblPrizeTimes, 1, Qt::AlignTop);

  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(lblMsg, 1);
  bottom->addWidget(btnSave);
  bottom->addWidget(btnCancel);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 8);
  main->setSpacing(6);
  main->addLayout(top);
  main->addLayout(explain);
  main->addWidget(grpGroups, 1);
  main->addWidget(line);
  main->addLayout(bottom);

  setTabOrder(edtTitle, edtAllNum);
  setTabOrder(edtAllNum, edtPerNum);
  setTabOrder(edtPerNum, edtHadNum);
  setTabOrder(edtHadNum, edtPrizeTitle);
  setTabOrder(edtPrizeTitle, cbbPicName);
  setTabOrder(cbbPicName, btnBrowsePic);
  setTabOrder(btnBrowsePic, btnOpenPicFolder);
  setTabOrder(btnOpenPicFolder, btnRefreshPicList);
  setTabOrder(btnRefreshPicList, cbbGroupMode);
  setTabOrder(cbbGroupMode, lstGroups);
  setTabOrder(lstGroups, btnSave);
  setTabOrder(btnSave, btnCancel);
  edtTitle->setFocus();

  connect(btnSave, &QPushButton::clicked, this, GuardedSlot(this, &TFrmPrizeEdit::btnSaveClick));
  connect(btnCancel, &QPushButton::clicked, this, GuardedSlot(this, &TFrmPrizeEdit::btnCancelClick));
  // Both count fields go to one handler, since the draw plan depends on both.
  connect(edtAllNum, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmPrizeEdit::edtAllNumChange));
  connect(edtPerNum, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmPrizeEdit::edtAllNumChange));
  // This connection is made before the FieldEdited one on the same signal, so the preview is
  // updated before the message line.
  connect(cbbPicName, &QComboBox::activated, this, GuardedSlot(this, &TFrmPrizeEdit::cbbPicNameChange));
  // The count fields recompute the message line on every change (edtAllNumChange).
  connect(edtTitle, &QLineEdit::textEdited, this, GuardedSlot(this, &TFrmPrizeEdit::FieldEdited));
  connect(edtPrizeTitle, &QLineEdit::textEdited, this, GuardedSlot(this, &TFrmPrizeEdit::FieldEdited));
  connect(cbbPicName, &QComboBox::activated, this, GuardedSlot(this, &TFrmPrizeEdit::FieldEdited));
  connect(btnOpenPicFolder, &QPushButton::clicked, this, GuardedSlot(this, &TFrmPrizeEdit::btnOpenPicFolderClick));
  connect(btnRefreshPicList, &QPushButton::clicked, this, GuardedSlot(this, &TFrmPrizeEdit::btnRefreshPicListClick));
  connect(btnBrowsePic, &QPushButton::clicked, this, GuardedSlot(this, &TFrmPrizeEdit::btnBrowsePicClick));
  connect(cbbGroupMode, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmPrizeEdit::cbbGroupModeChange));
  // itemChanged also fires when the code sets check states; FFilling keeps those from counting as
  // edits.
  connect(lstGroups, &QListWidget::itemChanged, this, [this] {
    if (!FFilling) FieldEdited();
  });

  // The group list takes what room there is; on a small screen the window
  // may be made smaller than it opens, down to what its fields need.
  resize(575, 470);
  // The minimum size comes from the layout's own minimum, so the dialog cannot shrink below what
  // its fields need.
  setMinimumSize(layout()->minimumSize());
  setSizeGripEnabled(true);
  if (FPrizeList) FPrizeList->SetPrizeEdit(this);
  FormCreate();
}

TFrmPrizeEdit::~TFrmPrizeEdit() = default;

// Fills the picture combo with the files of the picture folder as it is at creation; the refresh
// button lists it again.
void TFrmPrizeEdit::FormCreate() { Common::ListFolderFiles(PicFolder(), cbbPicName); }

// The path depends on the current directory at each call, and it ends in a separator so a file
// name can be appended to it directly.
QString TFrmPrizeEdit::PicFolder() { return QDir::current().filePath(QStringLiteral("奖品图片")) + QDir::separator(); }

void TFrmPrizeEdit::ShowModal() {
  // With GNonBlockingModal the dialog is application-modal but show() returns at once; otherwise
  // exec() blocks until the dialog is closed.
  if (GNonBlockingModal) {
    setWindowModality(Qt::ApplicationModal);
    show();
  } else {
    exec();
  }
}

void TFrmPrizeEdit::showEvent(QShowEvent *E) {
  if (!FPlaced) {
    FPlaced = true;
    // The dialog is centred on the primary screen only at its first showing; later openings keep
    // wherever it was left.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
      QRect r = geometry();
      r.moveCenter(screen->availableGeometry().center());
      move(r.topLeft());
    }
  }
  // Every opening starts at the first field, wherever the focus was at the
  // last close, and lists the groups the participants have now.
  if (!E->spontaneous()) {
    edtTitle->setFocus();
    // After ClearInput, FOpenedGroups is empty: value(0) is an empty string, toInt gives 0 and
    // mid(1) is empty, so a new prize lists the groups with mode "everybody". RunGuarded reports a
    // database error instead of raising it.
    RunGuarded([this] { ListGroups(FOpenedGroups.value(0).toInt(), FOpenedGroups.mid(1)); });
  }
  QDialog::showEvent(E);
}

// Every way the dialog finishes passes through done, so the next opening never shows the last
// prize's texts.
void TFrmPrizeEdit::done(int R) {
  // Closing for any reason resets the fields.
  ClearInput();
  QDialog::done(R);
}

void TFrmPrizeEdit::edtAllNumChange() {
  // Programmatic fills skip this handler; ClearInput and ShowPrize call ShowDrawPlan once
  // afterwards themselves.
  if (FFilling) return;
  // A count that holds no number: the standard error box, and the
  // explanation and message line keep their texts.
  RunGuarded([this] { ShowDrawPlan(); });
}

void TFrmPrizeEdit::FieldEdited() {
  if (FFilling) return;
  try {
    // Only the message line is refreshed here, and the explanation is left as it is. A count that
    // is no integer clears the line rather than raising again.
    lblMsg->setText(Prizes::DrawPlan(edtAllNum->text(), edtPerNum->text(), edtHadNum->text()).Message);
  } catch (const EAppError &) {
    lblMsg->clear(); // a count that holds no number has had its error box already
  }
}

void TFrmPrizeEdit::ShowDrawPlan() {
  // DrawPlan raises EAppError for a count that is no integer; each caller decides whether that is
  // reported or swallowed.
  const Prizes::TDrawPlan plan = Prizes::DrawPlan(edtAllNum->text(), edtPerNum->text(), edtHadNum->text());
  lblMsg->setText(plan.Message);
  lblPrizeTimes->setText(plan.Explanation);
}

void TFrmPrizeEdit::ClearInput() {
  // The fields are set together and the explanation computed once, so an
  // intermediate pair of counts never raises an error of its own.
  FFilling = true;
  edtTitle->clear();
  edtAllNum->setText(QStringLiteral("1"));
  edtPerNum->setText(QStringLiteral("1"));
  edtHadNum->setText(QStringLiteral("0"));
  edtPrizeTitle->clear();
  // Index -1 means no picture, which CheckPrizeInput receives as PictureSelected false.
  cbbPicName->setCurrentIndex(-1);
  imgPrize->clear();
  imgPrize->setToolTip(QString());
  // With no snapshot, the fields describe a new prize.
  FOpened.clear();
  FOpenedGroups.clear();
  FFilling = false;
  // Group checks are reset only after FFilling is false again, because CheckGroups sets and clears
  // the flag itself.
  CheckGroups(0, {});
  ShowDrawPlan();
}

bool TFrmPrizeEdit::OpenPrize(const QString &Id) {
  const QStringList stored = StoredPrize(Id);
  // The caller gets false when the prize was deleted or the id is not numeric, and it refills the
  // list and says so.
  if (stored.isEmpty()) return false;
  ShowPrize(stored);
  return true;
}

void TFrmPrizeEdit::ShowPrize(const QStringList &Cells) {
  // The snapshot is taken from the database cells before any field is filled; SaveChangedPrize
  // checks against exactly these texts.
  FOpened = Cells;
  FOpenedGroups = StoredGroups(Cells.value(pcId));
  // When the dialog is hidden, showEvent lists the groups instead, so they are fetched once, at
  // the time the dialog appears.
  if (isVisible()) ListGroups(FOpenedGroups.value(0).toInt(), FOpenedGroups.mid(1));
  FFilling = true;
  lblID->setText(Cells.value(pcId));
  edtTitle->setText(Cells.value(pcTitle));
  edtAllNum->setText(Cells.value(pcAllNum));
  edtPerNum->setText(Cells.value(pcPerNum));
  edtHadNum->setText(Cells.value(pcHadNum));
  edtPrizeTitle->setText(Cells.value(pcPrizeTitle));
  FFilling = false;
  // The preview uses the stored file name even when the combo has no entry for it.
  const QString picName = Cells.value(pcPicName);
  Common::SelectComboText(cbbPicName, picName);
  ShowPicture(picName);
  ShowDrawPlan();
}

void TFrmPrizeEdit::ShowPicture(const QString &FileName) {
  imgPrize->clear();
  imgPrize->setToolTip(QString());
  const QString path = PicFolder() + FileName;
  // An empty name or a missing file leaves the preview blank, with no text.
  if (FileName.isEmpty() || !QFileInfo(path).isFile()) return;
  QImageReader reader(path);
  // Auto-transform applies the orientation stored in the image file, so photos show the right way
  // up.
  reader.setAutoTransform(true);
  const QImage img = reader.read();
  if (img.isNull()) {
    // The prize can still be changed; the preview says why it stays empty.
    imgPrize->setText(KPictureUnreadable);
    // The tooltip carries the reader's own error and the full path, in the platform's separators.
    imgPrize->setToolTip(QStringLiteral("%1：%2").arg(reader.errorString(), QDir::toNativeSeparators(path)));
    return;
  }
  imgPrize->setPixmap(QPixmap::fromImage(img));
}

void TFrmPrizeEdit::cbbPicNameChange() { ShowPicture(cbbPicName->currentText()); }

void TFrmPrizeEdit::ListGroups(int Mode, const QStringList &Groups) {
  // The participants' current groups with their head counts are read before FFilling is set, so a
  // database error leaves the list untouched.
  const QList<QPair<QString, int>> present = Records::GroupCounts();
  FFilling = true;
  lstGroups->clear();
  const auto add = [this](const QString &Group, const QString &Text, const QString &Tip) {
    auto *item = new QListWidgetItem(Text, lstGroups);
    item->setData(Qt::UserRole, Group);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    item->setToolTip(Tip);
  };
  // A group stored for the prize that no participant has now stays, first,
  // so that a save never drops it unseen.
  QStringList known;
  for (const auto &[Group, Count] : present) known << Group;
  // Stored groups missing from the participants are added first and stay checkable, so unchecking
  // them is the way to drop them.
  for (const QString &group : Groups)
    if (!known.contains(group))
      add(group, QStringLiteral("%1（名单中已没有）").arg(group),
          QStringLiteral("该部门已不在名单中；取消勾选即可去掉"));
  for (const auto &[Group, Count] : present) add(Group, QStringLiteral("%1（%2 人）").arg(Group).arg(Count), QString());
  // With no group at all, a single placeholder line is shown. Having no flags, it is not
  // checkable, so CheckGroups and CheckedGroups pass it by.
  if (lstGroups->count() == 0) {
    auto *item = new QListWidgetItem(QStringLiteral("名单中没有部门：导入带“部门”列的名单后可以按部门限定"), lstGroups);
    item->setFlags(Qt::NoItemFlags);
  }
  FFilling = false;
  // Check states and mode are applied after the list is rebuilt, because clearing the list
  // discarded the old states.
  CheckGroups(Mode, Groups);
}

void TFrmPrizeEdit::CheckGroups(int Mode, const QStringList &Groups) {
  FFilling = true;
  for (int i = 0; i < lstGroups->count(); ++i) {
    QListWidgetItem *item = lstGroups->item(i);
    // Only checkable items carry a group in Qt::UserRole, so the placeholder is skipped.
    if (item->flags() & Qt::ItemIsUserCheckable)
      item->setCheckState(Groups.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
  }
  // Any mode other than 1 or 2 shows as "everybody"; a stored 5, for example, is shown as index 0.
  cbbGroupMode->setCurrentIndex(Mode == 1 || Mode == 2 ? Mode : 0);
  FFilling = false;
  // The list is enabled only for modes 1 and 2. This is set after FFilling clears, because the
  // mode change handler also runs while the flag is up but skips its edit notice.
  lstGroups->setEnabled(cbbGroupMode->currentIndex() != 0);
}

QStringList TFrmPrizeEdit::CheckedGroups() const {
  QStringList groups;
  for (int i = 0; i < lstGroups->count(); ++i) {
    const QListWidgetItem *item = lstGroups->item(i);
    if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
      groups << item->data(Qt::UserRole).toString();
  }
  return groups;
}

void TFrmPrizeEdit::cbbGroupModeChange() {
  lstGroups->setEnabled(cbbGroupMode->currentIndex() != 0);
  if (!FFilling) FieldEdited();
}

bool TFrmPrizeEdit::CheckGroupInput() {
  // Mode 0 passes whatever is checked, but a restricted mode needs at least one checked group.
  if (cbbGroupMode->currentIndex() == 0 || !CheckedGroups().isEmpty()) return true;
  lblMsg->setText(cbbGroupMode->currentIndex() == 1 ? QStringLiteral("请勾选可以中奖的部门！")
                                                    : QStringLiteral("请勾选不能中奖的部门！"));
  lstGroups->setFocus();
  return false;
}

bool TFrmPrizeEdit::CheckInput() {
  const Prizes::TPrizeCheck check = Prizes::CheckPrizeInput(edtTitle->text(), edtAllNum->text(), edtPerNum->text(),
                                                            edtPrizeTitle->text(), cbbPicName->currentIndex() >= 0);
  // The group check runs only once every field check has passed, so one message at a time is
  // shown.
  if (check.Passed()) return CheckGroupInput();
  lblMsg->setText(check.Message);
  switch (check.Field) {
  case Prizes::TPrizeField::Title: edtTitle->setFocus(); break;
  case Prizes::TPrizeField::AllNum: edtAllNum->setFocus(); break;
  case Prizes::TPrizeField::PerNum: edtPerNum->setFocus(); break;
  case Prizes::TPrizeField::PrizeTitle: edtPrizeTitle->setFocus(); break;
  // The picture combo gets no focus for its failure, and None leaves the focus where it is.
  case Prizes::TPrizeField::PicName:
  case Prizes::TPrizeField::None: break;
  }
  return false;
}

void TFrmPrizeEdit::btnSaveClick() {
  if (!CheckInput()) return;
  const QString title = edtTitle->text();
  const QString allNum = edtAllNum->text();
  const QString hadNum = edtHadNum->text();
  const QString perNum = edtPerNum->text();
  const QString prizeTitle = edtPrizeTitle->text();
  const QString picName = cbbPicName->currentText();
  // The prize list sets the button text before opening. "增加" inserts and "修改" changes; any other
  // text saves nothing.
  if (btnSave->text() == QStringLiteral("增加")) {
    bool ok;
    {
      // The next free position and the new row are written together.
      TDbTransaction tx;
      // The next Sort value is read inside the same transaction as the insert, so two adds cannot
      // get the same position.
      const QString sort = QString::number(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")));
      ok = Data::InsertPrize(title, allNum, hadNum, perNum, prizeTitle, picName, sort);
      if (ok) {
        // The new row's id, on the connection that inserted it and before
        // the commit: no other write can come in between.
        SaveGroups(QString::number(tx.Db().LastInsertRowId()));
        tx.Commit();
      }
    }
    if (ok) {
      // ClearInput rewrites the message line through ShowDrawPlan, so the success text is set
      // after it. The dialog stays open for the next prize.
      ClearInput();
      lblMsg->setText(QStringLiteral("新增成功！"));
      if (FPrizeList) Data::FillPrizeList(*FPrizeList->Adapter());
    } else {
      lblMsg->setText(QStringLiteral("新增失败！"));
    }
  } else if (btnSave->text() == QStringLiteral("修改")) {
    // The list is refilled whether or not the change was saved, so after a refusal it shows what
    // is stored now.
    const bool saved = SaveChangedPrize();
    if (FPrizeList) Data::FillPrizeList(*FPrizeList->Adapter());
    if (saved) {
      lblMsg->setText(QStringLiteral("修改成功！"));
      ClearInput();
      close();
    }
  }
}

bool TFrmPrizeEdit::SaveChangedPrize() {
  // The check and the write hold the database's write lock together, so a
  // round recorded meanwhile cannot slip in between.
  TDbTransaction tx;
  const QString id = lblID->text();
  const QStringList stored = StoredPrize(id);
  if (stored.isEmpty()) {
    lblMsg->setText(KPrizeGone);
    return false;
  }
  // The columns from pcId to pcPicName are compared, which includes the drawn count but not Sort.
  // Moving the prize in the list therefore does not block the change, but a round drawn since it
  // was opened does.
  for (int c = pcId; c <= pcPicName; ++c)
    if (stored.value(c) != FOpened.value(c)) {
      lblMsg->setText(KPrizeChanged);
      return false;
    }
  if (StoredGroups(id) != FOpenedGroups) {
    lblMsg->setText(KPrizeChanged);
    return false;
  }
  // The drawn count is the stored one: the editor never changes it.
  if (!Data::UpdatePrize(id, edtTitle->text(), edtAllNum->text(), stored.value(pcHadNum), edtPerNum->text(),
                         edtPrizeTitle->text(), cbbPicName->currentText())) {
    lblMsg->setText(QStringLiteral("修改失败！"));
    return false;
  }
  // The groups are written in the same transaction as the row, before the commit.
  SaveGroups(id);
  tx.Commit();
  return true;
}

void TFrmPrizeEdit::SaveGroups(const QString &Id) {
  // A file of an earlier version that could not get the columns has no
  // groups to list, so the prize is everybody's there.
  TDbSession session;
  // On a database without the people columns no groups are written, and StoredGroups answers "0"
  // there.
  if (!session.Db().HasPeopleColumns()) return;
  // The combo index is stored as the mode, together with the checked groups in list order.
  Records::SetPrizeGroups(Id, cbbGroupMode->currentIndex(), CheckedGroups());
}

void TFrmPrizeEdit::btnCancelClick() { close(); }

void TFrmPrizeEdit::btnOpenPicFolderClick() { Common::ShellOpen(PicFolder()); }

void TFrmPrizeEdit::btnRefreshPicListClick() { Common::ListFolderFiles(PicFolder(), cbbPicName); }

void TFrmPrizeEdit::btnBrowsePicClick() {
  const QString source = Common::AskPictureFile(this, QStringLiteral("选择奖品图片"));
  // An empty result means the file selection was cancelled.
  if (source.isEmpty()) return;
  // The copy's name is used from here on. The list is rebuilt so the new file appears, then it is
  // selected and previewed, and the message line is brought up to date.
  const QString name = Data::CopyIntoFolder(source, PicFolder());
  btnRefreshPicListClick();
  Common::SelectComboText(cbbPicName, name);
  ShowPicture(name);
  FieldEdited();
}
