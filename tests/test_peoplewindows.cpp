// People in the windows: the prize editor's groups, the participant list's
// 工号 and 部门 (shown, typed, generated), the list following the draw, and
// the two exports with their columns, through the real windows.
#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

#include "Clock.h"
#include "IniHelper.h"
#include "LuckyHelper.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "NameImportHelper.h"
#include "SheetReader.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmAbsent.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "uVirtualTreeHelper.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
struct TPerson {
  QString Title, EmpNo, Dept;
};

// Inserts participants with their 工号 and 部门 (an empty one stored as NULL).
void AddPeople(const QList<TPerson> &People) {
  for (const TPerson &P : People)
    Data::RunSql(u"insert into tb_Name (Title, EmpNo, Dept) values (?, ?, ?)"_s,
                 {P.Title, P.EmpNo.isEmpty() ? QVariant() : QVariant(P.EmpNo),
                  P.Dept.isEmpty() ? QVariant() : QVariant(P.Dept)});
}

// Participants' (Title, EmpNo, Dept) in id order; NULL shows as "-".
QList<QStringList> People() { return QueryRows(u"select Title, EmpNo, Dept from tb_Name order by id"_s, u"-"_s); }

QStringList ItemTexts(const QListWidget *List) {
  QStringList Out;
  for (int i = 0; i < List->count(); ++i) Out << List->item(i)->text();
  return Out;
}

QStringList CheckedTexts(const QListWidget *List) {
  QStringList Out;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->checkState() == Qt::Checked) Out << List->item(i)->text();
  return Out;
}

void Check(QListWidget *List, const QString &Text, bool On = true) {
  const QList<QListWidgetItem *> Found = List->findItems(Text, Qt::MatchExactly);
  QCOMPARE(Found.size(), 1);
  Found.first()->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// The stored groups of prize Title: "mode|group,group".
QString StoredGroups(const QString &Title) {
  const auto Table = Data::Query(u"select GroupMode, Groups from tb_Prize where Title = ?"_s, {Title});
  if (Table->Count() == 0) return u"none"_s;
  return Table->Value(0, 0) + u"|"_s + Table->Value(0, 1).replace(u'\n', u',');
}

// The rows of a workbook, each padded to Columns cells.
QList<QStringList> SheetRows(const QString &File, int Columns) {
  QList<QStringList> Rows = Names::ReadSheetFile(File).Table.PaddedRows();
  for (QStringList &Row : Rows)
    while (Row.size() < Columns) Row << QString();
  return Rows;
}

bool Inside(const QWidget *W, const QWidget *Window) {
  return W->isVisibleTo(Window) && Window->rect().contains(QRect(W->mapTo(Window, QPoint(0, 0)), W->size()));
}

// Answers the absent-winner window once it is up: ticks the given winners and presses OK.
void AnswerAbsentWindow(QObject *Context, const QStringList &Absent) {
  QTimer::singleShot(0, Context, [Absent] {
    auto *Window = qobject_cast<TFrmAbsent *>(QApplication::activeModalWidget());
    QVERIFY(Window);
    for (int i = 0; i < Window->lstWinners->count(); ++i) {
      QListWidgetItem *Item = Window->lstWinners->item(i);
      if ((Item->flags() & Qt::ItemIsUserCheckable) && Absent.contains(Item->data(Qt::UserRole).toString()))
        Item->setCheckState(Qt::Checked);
    }
    Window->btnOK->click();
  });
}
} // namespace

class TestPeopleWindows : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void prizeEditorGroups();
  void prizeEditorKeepsGroupsGoneFromTheList();
  void prizeEditorAtItsSmallestSize();
  void typedPeople_data();
  void typedPeople();
  void typedThroughTheCellEditor();
  void numberRunWithDept();
  void listFollowsTheDraw();
  void winnersExport_data();
  void winnersExport();
  void participantExport();

private:
  void CreatePrizeWindows();
  void SaveNewPrize(const QString &Title);

  std::unique_ptr<TempWorkDir> FDir;
  std::unique_ptr<QWidget> FStage;
  TFrmPrize *FPrize = nullptr;
  TFrmPrizeEdit *FEdit = nullptr;
};

void TestPeopleWindows::initTestCase() {
  UseAutomaticSeams();
  UseQuietStage();
  TFrmPrizeEdit::NonBlockingModal = true;
}

void TestPeopleWindows::init() {
  MessageSeam::clear();
  ClockSeam::setFixed(QDateTime());
  FDir = std::make_unique<TempWorkDir>();
  FDir->writeFile(u"奖品图片/a.png"_s, PngBytes(QSize(64, 48), Qt::red));
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
}

void TestPeopleWindows::cleanup() {
  FStage.reset();
  FPrize = nullptr;
  FEdit = nullptr;
  FDir.reset();
}

void TestPeopleWindows::CreatePrizeWindows() {
  FStage = std::make_unique<QWidget>();
  FPrize = new TFrmPrize(FStage.get());
  FEdit = new TFrmPrizeEdit(FPrize);
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
}

// Fills the editor's fields of a new prize (the groups as they are set) and saves.
void TestPeopleWindows::SaveNewPrize(const QString &Title) {
  FEdit->edtTitle->setText(Title);
  FEdit->edtPrizeTitle->setText(Title + u"奖品"_s);
  QTest::keyClick(FEdit->cbbPicName, Qt::Key_Down);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
}

void TestPeopleWindows::prizeEditorGroups() {
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s},
             {u"王伟"_s, u"0452"_s, u"市场部"_s},
             {u"李娜"_s, u"0453"_s, u"研发部"_s},
             {u"张三"_s, u"0454"_s, u"研发部"_s},
             {u"赵六"_s, u"0455"_s, u"市场部"_s},
             {u"钱总"_s, u"0001"_s, u"高管"_s},
             {u"访客"_s, QString(), QString()}});
  CreatePrizeWindows();
  QTest::mouseClick(FPrize->btnAdd, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  // The groups present, with their counts; nobody's group is not one.
  QCOMPARE(ItemTexts(FEdit->lstGroups), (QStringList{u"市场部（2 人）"_s, u"研发部（3 人）"_s, u"高管（1 人）"_s}));
  QCOMPARE(FEdit->cbbGroupMode->currentText(), u"所有人"_s);
  QVERIFY(!FEdit->lstGroups->isEnabled());
  QCOMPARE(CheckedTexts(FEdit->lstGroups), QStringList());

  // 仅限 with nothing ticked is refused, and nothing is written.
  QTest::keyClick(FEdit->cbbGroupMode, Qt::Key_Down);
  QCOMPARE(FEdit->cbbGroupMode->currentIndex(), 1);
  QVERIFY(FEdit->lstGroups->isEnabled());
  SaveNewPrize(u"一等奖"_s);
  QCOMPARE(FEdit->lblMsg->text(), u"请勾选可以中奖的部门！"_s);
  QCOMPARE(Scalar(u"select count(*) from tb_Prize"_s), 0);

  // Two groups ticked: saved with the prize, in one action.
  Check(FEdit->lstGroups, u"研发部（3 人）"_s);
  Check(FEdit->lstGroups, u"高管（1 人）"_s);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QCOMPARE(FEdit->lblMsg->text(), u"新增成功！"_s);
  QCOMPARE(StoredGroups(u"一等奖"_s), u"1|研发部,高管"_s);
  // The editor is ready for the next prize: everybody again.
  QCOMPARE(FEdit->cbbGroupMode->currentIndex(), 0);
  QCOMPARE(CheckedTexts(FEdit->lstGroups), QStringList());
  // A prize for everybody stores no groups.
  SaveNewPrize(u"二等奖"_s);
  QCOMPARE(StoredGroups(u"二等奖"_s), u"0|"_s);
  // 不含: everybody but the ticked.
  QTest::keyClick(FEdit->cbbGroupMode, Qt::Key_End);
  QCOMPARE(FEdit->cbbGroupMode->currentText(), u"不含勾选的部门"_s);
  SaveNewPrize(u"三等奖"_s);
  QCOMPARE(FEdit->lblMsg->text(), u"请勾选不能中奖的部门！"_s);
  Check(FEdit->lstGroups, u"高管（1 人）"_s);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QCOMPARE(StoredGroups(u"三等奖"_s), u"2|高管"_s);
  FEdit->close();

  // Shown again when the prize is edited, and changed there.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(FPrize->btnEdit, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(FEdit->edtTitle->text(), u"一等奖"_s);
  QCOMPARE(FEdit->cbbGroupMode->currentIndex(), 1);
  QCOMPARE(CheckedTexts(FEdit->lstGroups), (QStringList{u"研发部（3 人）"_s, u"高管（1 人）"_s}));
  Check(FEdit->lstGroups, u"高管（1 人）"_s, false);
  Check(FEdit->lstGroups, u"市场部（2 人）"_s);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(StoredGroups(u"一等奖"_s), u"1|市场部,研发部"_s);
  // Back to everybody: the groups go.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(FPrize->btnEdit, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QTest::keyClick(FEdit->cbbGroupMode, Qt::Key_Home);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QCOMPARE(StoredGroups(u"一等奖"_s), u"0|"_s);

  // Groups changed by somebody else since the editor opened: refused.
  FPrize->Adapter()->SelectRow(2);
  QTest::mouseClick(FPrize->btnEdit, Qt::LeftButton);
  QCOMPARE(FEdit->edtTitle->text(), u"三等奖"_s);
  Records::SetPrizeGroups(QString::number(Scalar(u"select id from tb_Prize where Title = '三等奖'"_s)), 1,
                          {u"市场部"_s});
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(FEdit->lblMsg->text(), u"该奖项在打开后已被抽奖或修改，请关闭后重新打开再修改。"_s);
  QCOMPARE(StoredGroups(u"三等奖"_s), u"1|市场部"_s);
  FEdit->close();
  QVERIFY(MessageSeam::texts(MessageSeam::Kind::AppError).isEmpty());
}

void TestPeopleWindows::prizeEditorKeepsGroupsGoneFromTheList() {
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"钱总"_s, u"0001"_s, u"高管"_s}});
  const qint64 Id = AddPrize(u"特等奖"_s, 1, 1, 0, 1);
  Records::SetPrizeGroups(QString::number(Id), 2, {u"高管"_s, u"外宾"_s});
  // Nobody of 高管 or 外宾 is on the list now.
  QVERIFY(Data::ExecSql(u"delete from tb_Name where Dept = '高管'"_s));
  CreatePrizeWindows();
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(FPrize->btnEdit, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(FEdit->cbbGroupMode->currentIndex(), 2);
  // Listed first and ticked, so that a save never drops them unseen.
  QCOMPARE(ItemTexts(FEdit->lstGroups),
           (QStringList{u"高管（名单中已没有）"_s, u"外宾（名单中已没有）"_s, u"研发部（1 人）"_s}));
  QCOMPARE(CheckedTexts(FEdit->lstGroups), (QStringList{u"高管（名单中已没有）"_s, u"外宾（名单中已没有）"_s}));
  FEdit->edtPrizeTitle->setText(u"新奖品"_s);
  QTest::keyClick(FEdit->cbbPicName, Qt::Key_Down);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QVERIFY2(!FEdit->isVisible(), qPrintable(FEdit->lblMsg->text()));
  QCOMPARE(StoredGroups(u"特等奖"_s), u"2|高管,外宾"_s);
  // Unticked on purpose: it goes.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(FPrize->btnEdit, Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  Check(FEdit->lstGroups, u"外宾（名单中已没有）"_s, false);
  QTest::mouseClick(FEdit->btnSave, Qt::LeftButton);
  QCOMPARE(StoredGroups(u"特等奖"_s), u"2|高管"_s);
  // A list without any 部门 says how to get groups.
  QVERIFY(Data::ExecSql(u"update tb_Name set Dept = null"_s));
  QTest::mouseClick(FPrize->btnAdd, Qt::LeftButton);
  QCOMPARE(FEdit->lstGroups->count(), 1);
  QVERIFY(FEdit->lstGroups->item(0)->text().startsWith(u"名单中没有部门"_s));
  QVERIFY(!(FEdit->lstGroups->item(0)->flags() & Qt::ItemIsUserCheckable));
  FEdit->close();
}

void TestPeopleWindows::prizeEditorAtItsSmallestSize() {
  QList<TPerson> Many;
  for (int i = 0; i < 40; ++i) Many.append({u"人%1"_s.arg(i), u"%1"_s.arg(i), u"部门%1"_s.arg(i % 20)});
  AddPeople(Many);
  CreatePrizeWindows();
  QTest::mouseClick(FPrize->btnAdd, Qt::LeftButton);
  QCOMPARE(FEdit->lstGroups->count(), 20);
  for (const QSize Size : {FEdit->minimumSize(), QSize(575, 470), QSize(900, 700)}) {
    FEdit->resize(Size);
    QTest::qWait(20);
    QCOMPARE(FEdit->size(), Size);
    const QList<QWidget *> Controls = {FEdit->imgPrize,          FEdit->edtTitle,     FEdit->edtAllNum,
                                       FEdit->edtPerNum,         FEdit->edtHadNum,    FEdit->edtPrizeTitle,
                                       FEdit->cbbPicName,        FEdit->btnBrowsePic, FEdit->btnOpenPicFolder,
                                       FEdit->btnRefreshPicList, FEdit->grpGroups,    FEdit->cbbGroupMode,
                                       FEdit->lstGroups,         FEdit->lblMsg,       FEdit->btnSave,
                                       FEdit->btnCancel};
    for (QWidget *W : Controls) QVERIFY2(Inside(W, FEdit), W->metaObject()->className());
    // The group list keeps room for at least a row of groups; it scrolls for more.
    QVERIFY(FEdit->lstGroups->height() >= 40);
    QVERIFY(FEdit->lstGroups->geometry().bottom() <= FEdit->grpGroups->contentsRect().bottom());
    QVERIFY(FEdit->grpGroups->geometry().bottom() < FEdit->btnSave->geometry().top());
  }
  FEdit->close();
}

void TestPeopleWindows::typedPeople_data() {
  QTest::addColumn<QStringList>("cells"); // column:text typed into a new row, in order
  QTest::addColumn<QString>("error");
  QTest::addColumn<QList<QStringList>>("people");
  using L = QList<QStringList>;
  const QStringList First{u"王伟"_s, u"0451"_s, u"研发部"_s};
  QTest::newRow("name only") << QStringList{u"3:李娜"_s} << QString() << L{First, {u"李娜"_s, u"-"_s, u"-"_s}};
  QTest::newRow("same name, another 工号") << QStringList{u"2:0452"_s, u"4:市场部"_s, u"3:王伟"_s} << QString()
                                           << L{First, {u"王伟"_s, u"0452"_s, u"市场部"_s}};
  QTest::newRow("same name, no 工号") << QStringList{u"3:王伟"_s} << u"抽奖名单已存在！"_s << L{First};
  QTest::newRow("same name with a 部门, no 工号")
      << QStringList{u"4:市场部"_s, u"3:王伟"_s} << u"抽奖名单已存在！"_s << L{First};
  QTest::newRow("工号 taken") << QStringList{u"2:0451"_s, u"3:李娜"_s} << u"工号已存在！"_s << L{First};
  QTest::newRow("工号 with invisible blanks is the same")
      << QStringList{u"2:\u30000451\u00A0"_s, u"3:李娜"_s} << u"工号已存在！"_s << L{First};
  QTest::newRow("部门 alone writes nobody") << QStringList{u"4:市场部"_s} << QString() << L{First};
  QTest::newRow("部门 and name") << QStringList{u"4: 市场部 "_s, u"3:李娜"_s} << QString()
                                 << L{First, {u"李娜"_s, u"-"_s, u"市场部"_s}};
  QTest::newRow("工号 too long") << QStringList{u"2:"_s + QString(101, u'1')} << u"工号和部门最多 100 个字符！"_s
                                 << L{First};
}

void TestPeopleWindows::typedPeople() {
  QFETCH(QStringList, cells);
  QFETCH(QString, error);
  QFETCH(QList<QStringList>, people);
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s}});
  QWidget Stage;
  auto *Names = new TFrmName(&Stage);
  Names->show();
  QVERIFY(QTest::qWaitForWindowExposed(Names));
  TVirtualTreeAdapter *Grid = Names->Adapter();
  QCOMPARE(Grid->GetCell(0, ncEmpNo), u"0451"_s);
  QCOMPARE(Grid->GetCell(0, ncDept), u"研发部"_s);
  Names->btnAddClick();
  for (const QString &Cell : cells) Names->vstNewText(1, Cell.section(u':', 0, 0).toInt(), Cell.section(u':', 1));
  QCOMPARE(People(), people);
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Error), error.isEmpty() ? QStringList() : QStringList{error});
  if (people.size() == 1 && error.isEmpty()) {
    // The 工号 and 部门 wait on the unsaved row for the name.
    QCOMPARE(Grid->RowCount(), 2);
    QCOMPARE(Grid->GetCell(1, ncDept), u"市场部"_s);
  }
  QCOMPARE(Grid->RowCount() >= people.size(), true);
  for (int r = 0; r < people.size(); ++r) {
    QCOMPARE(Grid->GetCell(r, ncTitle), people[r][0]);
    QCOMPARE(Grid->GetCell(r, ncEmpNo), people[r][1] == u"-"_s ? QString() : people[r][1]);
  }
}

void TestPeopleWindows::typedThroughTheCellEditor() {
  AddPeople(
      {{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"王伟"_s, u"0452"_s, u"市场部"_s}, {u"李娜"_s, QString(), QString()}});
  QWidget Stage;
  auto *Names = new TFrmName(&Stage);
  Names->show();
  QVERIFY(QTest::qWaitForWindowExposed(Names));
  auto *View = Child<QTreeView>(Names, u"vst"_s);
  const auto Type = [&](int Row, int Col, const QString &Text) {
    const QRect Cell = View->visualRect(Names->Adapter()->Model()->index(Row, Col));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
    QLineEdit *Editor = nullptr;
    QTRY_VERIFY((Editor = View->viewport()->findChild<QLineEdit *>()) && Editor->isVisible());
    Editor->setText(Text);
    QTest::keyClick(Editor, Qt::Key_Return);
  };
  // The 部门 of a participant changes; an empty one is none.
  Type(0, ncDept, u"财务部"_s);
  QTRY_COMPARE(People().value(0), (QStringList{u"王伟"_s, u"0451"_s, u"财务部"_s}));
  Type(1, ncDept, QString());
  QTRY_COMPARE(People().value(1), (QStringList{u"王伟"_s, u"0452"_s, u"-"_s}));
  // Another's 工号 is refused; a new one is kept.
  Type(1, ncEmpNo, u"0451"_s);
  QTRY_COMPARE(MessageSeam::texts(MessageSeam::Kind::Error), QStringList{u"工号已存在！"_s});
  Type(2, ncEmpNo, u"0460"_s);
  QTRY_COMPARE(People().value(2), (QStringList{u"李娜"_s, u"0460"_s, u"-"_s}));
  // Without a 工号 a 王伟 would be a second one by name alone: refused.
  MessageSeam::clear();
  Type(1, ncEmpNo, QString());
  QTRY_COMPARE(MessageSeam::texts(MessageSeam::Kind::Error), QStringList{u"抽奖名单已存在！同名的人请先填写工号。"_s});
  QCOMPARE(People().value(1), (QStringList{u"王伟"_s, u"0452"_s, u"-"_s}));
  // With a 工号 a person may take a name somebody else has.
  Type(2, ncTitle, u"王伟"_s);
  QTRY_COMPARE(People().value(2), (QStringList{u"王伟"_s, u"0460"_s, u"-"_s}));
}

void TestPeopleWindows::numberRunWithDept() {
  QWidget Stage;
  auto *Names = new TFrmName(&Stage);
  auto *Numbers = new TFrmCreateNum(Names);
  QCOMPARE(Numbers->size(), QSize(568, 333));
  for (QWidget *W : std::initializer_list<QWidget *>{Numbers->edtDept, Numbers->lblPreviewData, Numbers->btnOK})
    QVERIFY(Numbers->rect().contains(QRect(W->mapTo(Numbers, QPoint(0, 0)), W->size())));
  Child<QLineEdit>(Numbers, u"edtEndNum"_s)->setText(u"6"_s);
  Child<QLineEdit>(Numbers, u"edtDept"_s)->setText(u" 外协 "_s);
  Numbers->btnOKClick();
  QCOMPARE(Numbers->lblSaveCount->text(), u"5"_s); // 004 is left out
  QCOMPARE(People(), (QList<QStringList>{{u"001"_s, u"-"_s, u"外协"_s},
                                         {u"002"_s, u"-"_s, u"外协"_s},
                                         {u"003"_s, u"-"_s, u"外协"_s},
                                         {u"005"_s, u"-"_s, u"外协"_s},
                                         {u"006"_s, u"-"_s, u"外协"_s}}));
  QCOMPARE(Names->Adapter()->GetCell(0, ncDept), u"外协"_s);
  // Without a 部门 the numbers have none.
  Child<QLineEdit>(Numbers, u"edtStartNum"_s)->setText(u"7"_s);
  Child<QLineEdit>(Numbers, u"edtEndNum"_s)->setText(u"7"_s);
  Child<QLineEdit>(Numbers, u"edtDept"_s)->clear();
  Numbers->btnOKClick();
  QCOMPARE(People().last(), (QStringList{u"007"_s, u"-"_s, u"-"_s}));
}

void TestPeopleWindows::listFollowsTheDraw() {
  QVERIFY(Data::WriteIniString(u"Main"_s, u"PrizeSort"_s, u"asc"_s));
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s},
             {u"王伟"_s, u"0452"_s, u"市场部"_s},
             {u"李娜"_s, u"0453"_s, u"研发部"_s},
             {u"张三"_s, u"0454"_s, u"研发部"_s},
             {u"赵六"_s, u"0455"_s, u"市场部"_s}});
  auto *Main = new TFrmMain;
  FStage.reset(Main);
  const Stage::TLuckyWindows W = Stage::CreateLuckyWindows(Main);
  Main->show();
  QVERIFY(QTest::qWaitForWindowExposed(Main));
  TFrmName *Names = W.frmName;
  Names->show();
  QVERIFY(QTest::qWaitForWindowExposed(Names));
  const auto Won = [Names] { return int(AdapterColumn(*Names->Adapter(), ncPrize).count(u"一等奖"_s)); };
  const auto RollAndStop = [Main] {
    QTest::keyClick(Main, Qt::Key_Space);
    if (Main->DrawState() == dsReady) QTest::keyClick(Main, Qt::Key_Space); // the prize is announced first
    QTRY_VERIFY(!Main->Picked().isEmpty());
    QTest::keyClick(Main, Qt::Key_Space);
  };
  QCOMPARE(Won(), 0);
  // A round: the winners column shows it without a click on 刷新.
  RollAndStop();
  QTRY_COMPARE(Won(), 2);
  const QStringList Round = Main->Picked();
  // An absence: the absent winner's prize goes from the list.
  AnswerAbsentWindow(this, {Round.first()});
  Main->NRedrawAbsent->trigger();
  QTRY_COMPARE(Won(), 1);
  // The redraw of the place: back to two.
  RollAndStop();
  QTRY_COMPARE(Won(), 2);
  // The winners-only view is the one reloaded while it is shown.
  Names->btnLuckyClick();
  QCOMPARE(Names->Adapter()->RowCount(), 2);
  RollAndStop();
  QTRY_COMPARE(Names->Adapter()->RowCount(), 4);
  QVERIFY(Names->ShowsWinnersOnly());
  // The reset: nobody has won.
  Names->btnRefreshClick();
  MessageSeam::pushConfirm(true);
  Main->NPrizeAgain->trigger();
  QTRY_COMPARE(Won(), 0);
  // A hidden window is not read again for nothing; it is when shown.
  Names->close();
  AddPeople({{u"孙七"_s, u"0456"_s, u"研发部"_s}});
  Q_EMIT Main->resultsChanged();
  QTest::qWait(20);
  QCOMPARE(Names->Adapter()->RowCount(), 5);
  Names->show();
  QTRY_COMPARE(Names->Adapter()->RowCount(), 6);
  QVERIFY(MessageSeam::texts(MessageSeam::Kind::AppError).isEmpty());
}

void TestPeopleWindows::winnersExport_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("xlsx") << u"winners.xlsx"_s;
  QTest::newRow("xls") << u"winners.xls"_s;
}

void TestPeopleWindows::winnersExport() {
  QFETCH(QString, file);
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s},
             {u"王伟"_s, u"0452"_s, u"市场部"_s},
             {u"李娜"_s, QString(), u"财务部"_s},
             {u"张三"_s, u"0007"_s, QString()}});
  const qint64 First = AddPrize(u"一等奖"_s, 3, 2, 3, 1, u"电视机"_s);
  const qint64 Second = AddPrize(u"二等奖"_s, 2, 2, 1, 2, u"耳机"_s);
  // One row per win: two 王伟 in round 1 (one of them absent, his place
  // redrawn for 张三), 李娜 in round 2 of the second prize.
  const auto Win = [](int NameId, qint64 Prize, int Round, int Redraw, int Absent, const QString &Time) {
    Data::RunSql(u"insert into tb_Win (NameID, Title, PrizeID, RoundNo, Redraw, Absent, WinTime) "
                 "values (?, (select Title from tb_Name where id = ?), ?, ?, ?, ?, ?)"_s,
                 {NameId, NameId, Prize, Round, Redraw, Absent, Time});
    if (!Absent) Data::RunSql(u"update tb_Name set PrizeID = ? where id = ?"_s, {Prize, NameId});
  };
  Win(1, First, 1, 0, 0, u"2024-03-08 20:01:05"_s);
  Win(2, First, 1, 0, 0, u"2024-03-08 20:01:05"_s);
  Win(4, First, 2, 0, 1, u"2024-03-08 20:03:00"_s);
  Win(4, First, 0, 1, 0, u"2024-03-08 20:05:30"_s);
  Win(3, Second, 2, 0, 0, u"2024-03-08 20:10:00"_s);
  QWidget Stage;
  auto *Names = new TFrmName(&Stage);
  ClockSeam::setFixed(QDateTime(QDate(2024, 3, 8), QTime(21, 30, 15)));
  MessageSeam::pushFileName(FDir->file(file));
  Names->ExportWinners(); // the stage's "导出中奖名单"
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::SaveFile), QStringList{u"中奖名单_2024-03-08_213015.xlsx"_s});
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Info), QStringList{u"数据导出完毕！"_s});
  // Read back cell by cell: the 工号 as text ("0451", not 451), the absent left out.
  const QList<QStringList> Rows = SheetRows(FDir->file(file), 7);
  const QList<QStringList> Expected{
      {u"工号"_s, u"姓名"_s, u"部门"_s, u"奖项"_s, u"奖品"_s, u"轮次"_s, u"时间"_s},
      {u"0451"_s, u"王伟"_s, u"研发部"_s, u"一等奖"_s, u"电视机"_s, u"1"_s, u"2024-03-08 20:01:05"_s},
      {u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s, u"电视机"_s, u"1"_s, u"2024-03-08 20:01:05"_s},
      {u"0007"_s, u"张三"_s, QString(), u"一等奖"_s, u"电视机"_s, u"补抽"_s, u"2024-03-08 20:05:30"_s},
      {QString(), u"李娜"_s, u"财务部"_s, u"二等奖"_s, u"耳机"_s, u"2"_s, u"2024-03-08 20:10:00"_s}};
  QCOMPARE(Rows.size(), Expected.size());
  for (int r = 0; r < Expected.size(); ++r)
    for (int c = 0; c < Expected[r].size(); ++c)
      QVERIFY2(Rows[r].value(c) == Expected[r][c],
               qPrintable(u"row %1 column %2: %3"_s.arg(r).arg(c).arg(Rows[r].value(c))));
  // The window's list is not touched by the export.
  QCOMPARE(Names->Adapter()->RowCount(), 0);
}

void TestPeopleWindows::participantExport() {
  AddPeople(
      {{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"王伟"_s, u"0452"_s, u"市场部"_s}, {u"李娜"_s, QString(), QString()}});
  const qint64 Prize = AddPrize(u"一等奖"_s, 1, 1, 1, 1, u"电视机"_s);
  SeedWins(u"EmpNo = '0452'"_s, Prize);
  QWidget Stage;
  auto *Names = new TFrmName(&Stage);
  Names->show();
  QVERIFY(QTest::qWaitForWindowExposed(Names));
  ClockSeam::setFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 30, 15)));
  MessageSeam::pushFileName(FDir->file(u"list.xlsx"_s));
  Names->btnExportClick();
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::SaveFile), QStringList{u"参与名单_2024-03-08_093015.xlsx"_s});
  QCOMPARE(SheetRows(FDir->file(u"list.xlsx"_s), 5),
           (QList<QStringList>{{u"序号"_s, u"工号"_s, u"姓名（号码）"_s, u"部门"_s, u"中奖奖项"_s},
                               {u"1"_s, u"0451"_s, u"王伟"_s, u"研发部"_s, QString()},
                               {u"2"_s, u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s},
                               {u"3"_s, QString(), u"李娜"_s, QString(), QString()}}));
  // The winners-only view exports as the winners' list.
  MessageSeam::clear();
  Names->btnLuckyClick();
  MessageSeam::pushFileName(FDir->file(u"lucky.xlsx"_s));
  Names->btnExportClick();
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::SaveFile), QStringList{u"中奖名单_2024-03-08_093015.xlsx"_s});
  const QList<QStringList> Rows = Names::ReadSheetFile(FDir->file(u"lucky.xlsx"_s)).Table.PaddedRows();
  QCOMPARE(Rows.size(), 2);
  QCOMPARE(Rows[1].mid(0, 5), (QStringList{u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s, u"电视机"_s}));
  // The participants' workbook imports back to the same people, 工号 and 部门 with them.
  const QList<QStringList> Before = People();
  QVERIFY(Data::ClearNames());
  const Names::TSheetBook Book = Names::ReadSheetFile(FDir->file(u"list.xlsx"_s));
  const Names::TNameColumnGuess Guess = Names::GuessNameColumn(Book.Table);
  QCOMPARE(Guess.Column, int(ncTitle) - 1); // the sheet has no id column
  QCOMPARE(Guess.NumberColumn, int(ncEmpNo) - 1);
  QCOMPARE(Guess.DeptColumn, int(ncDept) - 1);
  QCOMPARE(Names::ImportSheetPeople(Book.Table, {Guess.Column, Guess.NumberColumn, Guess.DeptColumn}, Guess.FirstRow)
               .Imported,
           3);
  QCOMPARE(People(), Before);
}

QTEST_MAIN(TestPeopleWindows)
#include "test_peoplewindows.moc"
