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
#include <QAction>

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
// One participant as the tests type it; an empty EmpNo or Dept means none, and AddPeople stores
// that as NULL.
struct TPerson {
  QString Title, EmpNo, Dept;
};

// Inserts participants with their 工号 and 部门 (an empty one stored as NULL).
void AddPeople(const QList<TPerson> &People) {
  // Rows are inserted in the given order, so in the fresh folder each test gets, the first person
  // has the lowest id; winnersExport addresses people by these ids (1 to 4).
  for (const TPerson &p : People)
    Data::RunSql(u"insert into tb_Name (Title, EmpNo, Dept) values (?, ?, ?)"_s,
                 {p.Title, p.EmpNo.isEmpty() ? QVariant() : QVariant(p.EmpNo),
                  p.Dept.isEmpty() ? QVariant() : QVariant(p.Dept)});
}

// Participants' (Title, EmpNo, Dept) in id order; NULL shows as "-".
QList<QStringList> People() { return QueryRows(u"select Title, EmpNo, Dept from tb_Name order by id"_s, u"-"_s); }

// Texts of every item from top to bottom, including the count suffix such as "（3 人）", so that
// order and counts are compared together.
QStringList ItemTexts(const QListWidget *List) {
  QStringList out;
  for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
  return out;
}

// Only the ticked items, in list order; an empty result means nothing is ticked.
QStringList CheckedTexts(const QListWidget *List) {
  QStringList out;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->checkState() == Qt::Checked) out << List->item(i)->text();
  return out;
}

// The exact match must find exactly one item, so the full label with its suffix has to be given;
// on a failed QCOMPARE only this helper returns, and the test is still marked failed.
void Check(QListWidget *List, const QString &Text, bool On = true) {
  const QList<QListWidgetItem *> found = List->findItems(Text, Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  found.first()->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// The stored groups of prize Title: "mode|group,group".
QString StoredGroups(const QString &Title) {
  const auto table = Data::Query(u"select GroupMode, Groups from tb_Prize where Title = ?"_s, {Title});
  // "none" tells a missing prize apart from a prize stored with no groups, which reads "0|".
  if (table->Count() == 0) return u"none"_s;
  // Groups are stored one per line, and they are joined with commas for a compact comparison; for
  // example, mode 1 with 研发部 and 高管 reads "1|研发部,高管".
  return table->Value(0, 0) + u"|"_s + table->Value(0, 1).replace(u'\n', u',');
}

// The rows of a workbook, each padded to Columns cells.
QList<QStringList> SheetRows(const QString &File, int Columns) {
  QList<QStringList> rows = Names::ReadSheetFile(File).Table.PaddedRows();
  // Any row shorter than Columns is filled with empty strings, so it equals an expected row whose
  // last cells are QString(), such as a participant who has not won.
  for (QStringList &row : rows)
    while (row.size() < Columns) row << QString();
  return rows;
}

bool Inside(const QWidget *W, const QWidget *Window) {
  // True when W is shown along with the window and its whole rectangle, mapped into Window's
  // coordinates, lies within the window; a control pushed partly past an edge fails.
  return W->isVisibleTo(Window) && Window->rect().contains(QRect(W->mapTo(Window, QPoint(0, 0)), W->size()));
}

// Answers the absent-winner window once it is up: ticks the given winners and presses OK.
void AnswerAbsentWindow(QObject *Context, const QStringList &Absent) {
  // A zero timer is used because the absent window is modal: the trigger that opens it does not
  // return until it closes, and the queued call runs inside its event loop. Context bounds the
  // timer's life, and a failing QVERIFY returns only from the lambda.
  QTimer::singleShot(0, Context, [Absent] {
    auto *window = qobject_cast<TFrmAbsent *>(QApplication::activeModalWidget());
    QVERIFY(window);
    for (int i = 0; i < Child<QListWidget>(window, u"lstWinners"_s)->count(); ++i) {
      QListWidgetItem *item = Child<QListWidget>(window, u"lstWinners"_s)->item(i);
      // Only checkable rows are candidates, and they are matched by the item's UserRole data
      // rather than its visible text; listFollowsTheDraw passes a name taken from main->Picked().
      if ((item->flags() & Qt::ItemIsUserCheckable) && Absent.contains(item->data(Qt::UserRole).toString()))
        item->setCheckState(Qt::Checked);
    }
    // OK closes the modal window, which lets the trigger that opened it return.
    Child<QPushButton>(window, u"btnOK"_s)->click();
  });
}
} // namespace

// Each test runs in its own temporary folder, made by init and dropped by cleanup. The prize tests
// share the list and editor windows that CreatePrizeWindows builds into FStage.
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

  // FDir owns the temporary folder and FStage the top-level window. FPrize and FEdit point into
  // FStage without owning anything.
  std::unique_ptr<TTempWorkDir> FDir;
  std::unique_ptr<QWidget> FStage;
  TFrmPrize *FPrize = nullptr;
  TFrmPrizeEdit *FEdit = nullptr;
};

// These settings hold for the whole run; GNonBlockingModal lets the editor open without blocking,
// so a test can go on clicking in it after btnAdd or btnEdit.
void TestPeopleWindows::initTestCase() {
  UseAutomaticSeams();
  UseQuietStage();
  TFrmPrizeEdit::GNonBlockingModal = true;
}

// Every test starts with no recorded messages, a fresh folder and a picture, a.png, in 奖品图片 for
// the editor's picture list to offer.
void TestPeopleWindows::init() {
  MessageSeam::Clear();
  ClockSeam::SetFixed(QDateTime());
  FDir = std::make_unique<TTempWorkDir>();
  FDir->writeFile(u"奖品图片/a.png"_s, PngBytes(QSize(64, 48), Qt::red));
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
}

// The windows go before the folder they read from; the raw pointers are cleared because they
// pointed into FStage.
void TestPeopleWindows::cleanup() {
  FStage.reset();
  FPrize = nullptr;
  FEdit = nullptr;
  FDir.reset();
}

void TestPeopleWindows::CreatePrizeWindows() {
  MakePrizeWindows(FStage, FPrize, FEdit);
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
}

// Fills the editor's fields of a new prize (the groups as they are set) and saves.
void TestPeopleWindows::SaveNewPrize(const QString &Title) {
  // The group mode and the ticks are left as the caller set them, so the same helper can save a
  // prize that is refused and one that is accepted.
  Child<QLineEdit>(FEdit, u"edtTitle"_s)->setText(Title);
  Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->setText(Title + u"奖品"_s);
  // Key_Down moves the picture combo one entry along, which chooses a picture so that the save is
  // not refused for lack of one.
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
}

void TestPeopleWindows::prizeEditorGroups() {
  // The people give 研发部 three (0451, 0453, 0454), 市场部 two and 高管 one; there are two 王伟, told apart
  // by their 工号, and 访客 has no 部门.
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s},
             {u"王伟"_s, u"0452"_s, u"市场部"_s},
             {u"李娜"_s, u"0453"_s, u"研发部"_s},
             {u"张三"_s, u"0454"_s, u"研发部"_s},
             {u"赵六"_s, u"0455"_s, u"市场部"_s},
             {u"钱总"_s, u"0001"_s, u"高管"_s},
             {u"访客"_s, QString(), QString()}});
  CreatePrizeWindows();
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  // The groups present, with their counts; nobody's group is not one.
  QCOMPARE(ItemTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)),
           (QStringList{u"市场部（2 人）"_s, u"研发部（3 人）"_s, u"高管（1 人）"_s}));
  // Index 0, everybody, keeps the group list disabled, since no ticks apply.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentText(), u"所有人"_s);
  QVERIFY(!Child<QListWidget>(FEdit, u"lstGroups"_s)->isEnabled());
  QCOMPARE(CheckedTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)), QStringList());

  // 仅限 with nothing ticked is refused, and nothing is written.
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbGroupMode"_s), Qt::Key_Down);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentIndex(), 1);
  QVERIFY(Child<QListWidget>(FEdit, u"lstGroups"_s)->isEnabled());
  SaveNewPrize(u"一等奖"_s);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), u"请勾选可以中奖的部门！"_s);
  QCOMPARE(Scalar(u"select count(*) from tb_Prize"_s), 0);

  // Two groups ticked: saved with the prize, in one action.
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"研发部（3 人）"_s);
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"高管（1 人）"_s);
  // The editor still holds 一等奖's fields from the refused save, so only the ticks change here.
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), u"新增成功！"_s);
  // The groups are stored in the list's order, without their count suffix.
  QCOMPARE(StoredGroups(u"一等奖"_s), u"1|研发部,高管"_s);
  // The editor is ready for the next prize: everybody again.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentIndex(), 0);
  QCOMPARE(CheckedTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)), QStringList());
  // A prize for everybody stores no groups.
  SaveNewPrize(u"二等奖"_s);
  QCOMPARE(StoredGroups(u"二等奖"_s), u"0|"_s);
  // 不含: everybody but the ticked.
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbGroupMode"_s), Qt::Key_End);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentText(), u"不含勾选的部门"_s);
  // This first save is refused because 不含 with nothing ticked is checked in the same way as 仅限.
  SaveNewPrize(u"三等奖"_s);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), u"请勾选不能中奖的部门！"_s);
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"高管（1 人）"_s);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(StoredGroups(u"三等奖"_s), u"2|高管"_s);
  FEdit->close();

  // Shown again when the prize is edited, and changed there.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), u"一等奖"_s);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentIndex(), 1);
  QCOMPARE(CheckedTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)),
           (QStringList{u"研发部（3 人）"_s, u"高管（1 人）"_s}));
  // 高管 is unticked and 市场部 ticked; the stored order "市场部,研发部" follows the list, not the order of
  // the clicks.
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"高管（1 人）"_s, false);
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"市场部（2 人）"_s);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  // A successful edit closes the editor, unlike an add, which keeps it open.
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(StoredGroups(u"一等奖"_s), u"1|市场部,研发部"_s);
  // Back to everybody: the groups go.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  // Key_Home returns to index 0, and saving it clears the stored groups.
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbGroupMode"_s), Qt::Key_Home);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(StoredGroups(u"一等奖"_s), u"0|"_s);

  // Groups changed by somebody else since the editor opened: refused.
  FPrize->Adapter()->SelectRow(2);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), u"三等奖"_s);
  // The groups are changed directly in storage while the editor holds the old ones; the save must
  // notice this and leave the other change in place.
  Records::SetPrizeGroups(QString::number(Scalar(u"select id from tb_Prize where Title = '三等奖'"_s)), 1,
                          {u"市场部"_s});
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), u"该奖项在打开后已被抽奖或修改，请关闭后重新打开再修改。"_s);
  QCOMPARE(StoredGroups(u"三等奖"_s), u"1|市场部"_s);
  FEdit->close();
  // No application error was raised at any step of the test.
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
}

void TestPeopleWindows::prizeEditorKeepsGroupsGoneFromTheList() {
  // One 研发部 person and one 高管; 外宾 is stored for the prize but belongs to nobody.
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"钱总"_s, u"0001"_s, u"高管"_s}});
  const qint64 id = AddPrize(u"特等奖"_s, 1, 1, 0, 1);
  Records::SetPrizeGroups(QString::number(id), 2, {u"高管"_s, u"外宾"_s});
  // Nobody of 高管 or 外宾 is on the list now.
  QVERIFY(Data::ExecSql(u"delete from tb_Name where Dept = '高管'"_s));
  CreatePrizeWindows();
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbGroupMode"_s)->currentIndex(), 2);
  // Listed first and ticked, so that a save never drops them unseen.
  QCOMPARE(ItemTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)),
           (QStringList{u"高管（名单中已没有）"_s, u"外宾（名单中已没有）"_s, u"研发部（1 人）"_s}));
  QCOMPARE(CheckedTexts(Child<QListWidget>(FEdit, u"lstGroups"_s)),
           (QStringList{u"高管（名单中已没有）"_s, u"外宾（名单中已没有）"_s}));
  // The prize item and picture are filled so that the save passes its other checks; the groups are
  // left as loaded.
  Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->setText(u"新奖品"_s);
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  // On failure, the editor's message is shown to explain why it stayed open.
  QVERIFY2(!FEdit->isVisible(), qPrintable(Child<QLabel>(FEdit, u"lblMsg"_s)->text()));
  QCOMPARE(StoredGroups(u"特等奖"_s), u"2|高管,外宾"_s);
  // Unticked on purpose: it goes.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  // Deliberately unticking a vanished group is the only way shown to remove it.
  Check(Child<QListWidget>(FEdit, u"lstGroups"_s), u"外宾（名单中已没有）"_s, false);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(StoredGroups(u"特等奖"_s), u"2|高管"_s);
  // A list without any 部门 says how to get groups.
  QVERIFY(Data::ExecSql(u"update tb_Name set Dept = null"_s));
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QCOMPARE(Child<QListWidget>(FEdit, u"lstGroups"_s)->count(), 1);
  QVERIFY(Child<QListWidget>(FEdit, u"lstGroups"_s)->item(0)->text().startsWith(u"名单中没有部门"_s));
  QVERIFY(!(Child<QListWidget>(FEdit, u"lstGroups"_s)->item(0)->flags() & Qt::ItemIsUserCheckable));
  FEdit->close();
}

void TestPeopleWindows::prizeEditorAtItsSmallestSize() {
  QList<TPerson> many;
  // Forty people over twenty 部门 (i % 20 gives two each), so the group list holds more rows than
  // fit and must scroll.
  for (int i = 0; i < 40; ++i) many.append({u"人%1"_s.arg(i), u"%1"_s.arg(i), u"部门%1"_s.arg(i % 20)});
  AddPeople(many);
  CreatePrizeWindows();
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QCOMPARE(Child<QListWidget>(FEdit, u"lstGroups"_s)->count(), 20);
  // Three sizes are tried: the minimum, a middle size and a large one; every listed control must
  // lie fully inside at each.
  for (const QSize size : {FEdit->minimumSize(), QSize(575, 470), QSize(900, 700)}) {
    FEdit->resize(size);
    // The short wait lets the layout apply the new size before geometries are read.
    QTest::qWait(20);
    // This confirms that the window took the size, so the minimum size really can be reached.
    QCOMPARE(FEdit->size(), size);
    const QList<QWidget *> controls = {Child<QLabel>(FEdit, u"imgPrize"_s),
                                       Child<QLineEdit>(FEdit, u"edtTitle"_s),
                                       Child<QLineEdit>(FEdit, u"edtAllNum"_s),
                                       Child<QLineEdit>(FEdit, u"edtPerNum"_s),
                                       Child<QLineEdit>(FEdit, u"edtHadNum"_s),
                                       Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s),
                                       Child<QComboBox>(FEdit, u"cbbPicName"_s),
                                       Child<QPushButton>(FEdit, u"btnBrowsePic"_s),
                                       Child<QPushButton>(FEdit, u"btnOpenPicFolder"_s),
                                       Child<QPushButton>(FEdit, u"btnRefreshPicList"_s),
                                       Child<QGroupBox>(FEdit, u"grpGroups"_s),
                                       Child<QComboBox>(FEdit, u"cbbGroupMode"_s),
                                       Child<QListWidget>(FEdit, u"lstGroups"_s),
                                       Child<QLabel>(FEdit, u"lblMsg"_s),
                                       Child<QPushButton>(FEdit, u"btnSave"_s),
                                       Child<QPushButton>(FEdit, u"btnCancel"_s)};
    // The class name is shown on failure to tell which control fell outside.
    for (QWidget *w : controls) QVERIFY2(Inside(w, FEdit), w->metaObject()->className());
    // The group list keeps room for at least a row of groups; it scrolls for more.
    QVERIFY(Child<QListWidget>(FEdit, u"lstGroups"_s)->height() >= 40);
    // The list stays within its group box's contents, and the box ends above btnSave, so they
    // never overlap.
    QVERIFY(Child<QListWidget>(FEdit, u"lstGroups"_s)->geometry().bottom() <=
            Child<QGroupBox>(FEdit, u"grpGroups"_s)->contentsRect().bottom());
    QVERIFY(Child<QGroupBox>(FEdit, u"grpGroups"_s)->geometry().bottom() <
            Child<QPushButton>(FEdit, u"btnSave"_s)->geometry().top());
  }
  FEdit->close();
}

void TestPeopleWindows::typedPeople_data() {
  // The column numbers are the grid's: 2 is 工号, 3 the name and 4 部门, as typedPeople's checks on
  // ncEmpNo and ncDept show.
  QTest::addColumn<QStringList>("cells"); // column:text typed into a new row, in order
  QTest::addColumn<QString>("error");
  QTest::addColumn<QList<QStringList>>("people");
  using TL = QList<QStringList>;
  // This is the person AddPeople stores before each row runs.
  const QStringList first{u"王伟"_s, u"0451"_s, u"研发部"_s};
  QTest::newRow("name only") << QStringList{u"3:李娜"_s} << QString() << TL{first, {u"李娜"_s, u"-"_s, u"-"_s}};
  // The name is typed last: the 工号 and 部门 wait on the new row, and nothing is written until the
  // name arrives.
  QTest::newRow("same name, another 工号") << QStringList{u"2:0452"_s, u"4:市场部"_s, u"3:王伟"_s} << QString()
                                           << TL{first, {u"王伟"_s, u"0452"_s, u"市场部"_s}};
  // The same name without a 工号 would be indistinguishable from the stored 王伟, so it is refused.
  QTest::newRow("same name, no 工号") << QStringList{u"3:王伟"_s} << u"抽奖名单已存在！"_s << TL{first};
  QTest::newRow("same name with a 部门, no 工号")
      << QStringList{u"4:市场部"_s, u"3:王伟"_s} << u"抽奖名单已存在！"_s << TL{first};
  QTest::newRow("工号 taken") << QStringList{u"2:0451"_s, u"3:李娜"_s} << u"工号已存在！"_s << TL{first};
  QTest::newRow("工号 with invisible blanks is the same")
      << QStringList{u"2:\u30000451\u00A0"_s, u"3:李娜"_s} << u"工号已存在！"_s << TL{first};
  QTest::newRow("部门 alone writes nobody") << QStringList{u"4:市场部"_s} << QString() << TL{first};
  // The spaces around 市场部 are trimmed, so the stored value is the bare name.
  QTest::newRow("部门 and name") << QStringList{u"4: 市场部 "_s, u"3:李娜"_s} << QString()
                                 << TL{first, {u"李娜"_s, u"-"_s, u"市场部"_s}};
  // 101 characters is one over the limit named in the message.
  QTest::newRow("工号 too long") << QStringList{u"2:"_s + QString(101, u'1')} << u"工号和部门最多 100 个字符！"_s
                                 << TL{first};
}

void TestPeopleWindows::typedPeople() {
  QFETCH(QStringList, cells);
  QFETCH(QString, error);
  QFETCH(QList<QStringList>, people);
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s}});
  QWidget stage;
  // The window is parented to the stack-local stage, so it is deleted when the test returns.
  auto *names = new TFrmName(&stage);
  names->show();
  QVERIFY(QTest::qWaitForWindowExposed(names));
  TVirtualTreeAdapter *grid = names->Adapter();
  QCOMPARE(grid->GetCell(0, ncEmpNo), u"0451"_s);
  QCOMPARE(grid->GetCell(0, ncDept), u"研发部"_s);
  Click(names, u"btnAdd"_s);
  // Row 1 is the new row that btnAdd opened; section splits at the first colon, so a typed text
  // may itself contain colons.
  for (const QString &cell : cells) names->vstNewText(1, cell.section(u':', 0, 0).toInt(), cell.section(u':', 1));
  QCOMPARE(People(), people);
  // The test expects no error message, or exactly the one expected.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), error.isEmpty() ? QStringList() : QStringList{error});
  if (people.size() == 1 && error.isEmpty()) {
    // The 工号 and 部门 wait on the unsaved row for the name.
    QCOMPARE(grid->RowCount(), 2);
    QCOMPARE(grid->GetCell(1, ncDept), u"市场部"_s);
  }
  // The grid may hold one unsaved row beyond the stored people, hence at least and not equal.
  QCOMPARE(grid->RowCount() >= people.size(), true);
  for (int r = 0; r < people.size(); ++r) {
    QCOMPARE(grid->GetCell(r, ncTitle), people[r][0]);
    // "-" marks NULL in People(); the grid shows that as an empty cell.
    QCOMPARE(grid->GetCell(r, ncEmpNo), people[r][1] == u"-"_s ? QString() : people[r][1]);
  }
}

void TestPeopleWindows::typedThroughTheCellEditor() {
  AddPeople(
      {{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"王伟"_s, u"0452"_s, u"市场部"_s}, {u"李娜"_s, QString(), QString()}});
  QWidget stage;
  auto *names = new TFrmName(&stage);
  names->show();
  QVERIFY(QTest::qWaitForWindowExposed(names));
  auto *view = Child<QTreeView>(names, u"vst"_s);
  // Clicking the cell's centre opens the editor; QTRY_VERIFY polls until a visible QLineEdit
  // appears in the viewport, and Return commits the text.
  const auto type = [&](int Row, int Col, const QString &Text) {
    const QRect cell = view->visualRect(names->Adapter()->Model()->index(Row, Col));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = view->viewport()->findChild<QLineEdit *>()) && editor->isVisible());
    editor->setText(Text);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  // The 部门 of a participant changes; an empty one is none.
  type(0, ncDept, u"财务部"_s);
  // QTRY_COMPARE is used because the commit may land only after further event processing.
  QTRY_COMPARE(People().value(0), (QStringList{u"王伟"_s, u"0451"_s, u"财务部"_s}));
  type(1, ncDept, QString());
  QTRY_COMPARE(People().value(1), (QStringList{u"王伟"_s, u"0452"_s, u"-"_s}));
  // Another's 工号 is refused; a new one is kept.
  type(1, ncEmpNo, u"0451"_s);
  QTRY_COMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), QStringList{u"工号已存在！"_s});
  type(2, ncEmpNo, u"0460"_s);
  QTRY_COMPARE(People().value(2), (QStringList{u"李娜"_s, u"0460"_s, u"-"_s}));
  // Without a 工号 a 王伟 would be a second one by name alone: refused.
  MessageSeam::Clear();
  type(1, ncEmpNo, QString());
  QTRY_COMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), QStringList{u"抽奖名单已存在！同名的人请先填写工号。"_s});
  // After the refusal, row 1 keeps its 0452.
  QCOMPARE(People().value(1), (QStringList{u"王伟"_s, u"0452"_s, u"-"_s}));
  // With a 工号 a person may take a name somebody else has.
  type(2, ncTitle, u"王伟"_s);
  QTRY_COMPARE(People().value(2), (QStringList{u"王伟"_s, u"0460"_s, u"-"_s}));
}

void TestPeopleWindows::numberRunWithDept() {
  QWidget stage;
  auto *names = new TFrmName(&stage);
  // The number window is built without being shown; its fixed size and the fit of the three
  // controls are checked first.
  auto *numbers = names->CreateNumWindow();
  QCOMPARE(numbers->size(), QSize(568, 333));
  for (QWidget *w : std::initializer_list<QWidget *>{Child<QLineEdit>(numbers, u"edtDept"_s),
                                                     Child<QLabel>(numbers, u"lblPreviewData"_s),
                                                     Child<QPushButton>(numbers, u"btnOK"_s)})
    QVERIFY(numbers->rect().contains(QRect(w->mapTo(numbers, QPoint(0, 0)), w->size())));
  // The run goes from the default start to 6, with numbers padded to three digits; " 外协 " is
  // stored trimmed for each of them.
  Child<QLineEdit>(numbers, u"edtEndNum"_s)->setText(u"6"_s);
  Child<QLineEdit>(numbers, u"edtDept"_s)->setText(u" 外协 "_s);
  Click(numbers, u"btnOK"_s);
  QCOMPARE(Child<QLabel>(numbers, u"lblSaveCount"_s)->text(), u"5"_s); // 004 is left out
  QCOMPARE(People(), (QList<QStringList>{{u"001"_s, u"-"_s, u"外协"_s},
                                         {u"002"_s, u"-"_s, u"外协"_s},
                                         {u"003"_s, u"-"_s, u"外协"_s},
                                         {u"005"_s, u"-"_s, u"外协"_s},
                                         {u"006"_s, u"-"_s, u"外协"_s}}));
  // The list window already shows the new rows and their 部门.
  QCOMPARE(names->Adapter()->GetCell(0, ncDept), u"外协"_s);
  // Without a 部门 the numbers have none.
  Child<QLineEdit>(numbers, u"edtStartNum"_s)->setText(u"7"_s);
  Child<QLineEdit>(numbers, u"edtEndNum"_s)->setText(u"7"_s);
  // An empty 部门 field stores NULL, which People() shows as "-".
  Child<QLineEdit>(numbers, u"edtDept"_s)->clear();
  Click(numbers, u"btnOK"_s);
  QCOMPARE(People().last(), (QStringList{u"007"_s, u"-"_s, u"-"_s}));
}

void TestPeopleWindows::listFollowsTheDraw() {
  // The prize order is set before any window reads it.
  QVERIFY(Data::WriteIniString(u"Main"_s, u"PrizeSort"_s, u"asc"_s));
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddPeople({{u"王伟"_s, u"0451"_s, u"研发部"_s},
             {u"王伟"_s, u"0452"_s, u"市场部"_s},
             {u"李娜"_s, u"0453"_s, u"研发部"_s},
             {u"张三"_s, u"0454"_s, u"研发部"_s},
             {u"赵六"_s, u"0455"_s, u"市场部"_s}});
  // FStage takes ownership of the main window, so cleanup deletes it.
  auto *main = new TFrmMain;
  FStage.reset(main);
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(main);
  main->show();
  QVERIFY(QTest::qWaitForWindowExposed(main));
  TFrmName *names = w.frmName;
  names->show();
  QVERIFY(QTest::qWaitForWindowExposed(names));
  // The count of list rows whose prize column reads 一等奖; each round here adds two, as the counts
  // show.
  const auto won = [names] { return int(AdapterColumn(*names->Adapter(), ncPrize).count(u"一等奖"_s)); };
  const auto rollAndStop = [main] {
    QTest::keyClick(main, Qt::Key_Space);
    // If the first Space left the draw ready, it only announced the prize, and a second Space
    // starts the rolling; the test then waits for a pick and stops the draw with Space.
    if (main->DrawState() == dsReady) QTest::keyClick(main, Qt::Key_Space); // the prize is announced first
    QTRY_VERIFY(!main->Picked().isEmpty());
    QTest::keyClick(main, Qt::Key_Space);
  };
  QCOMPARE(won(), 0);
  // A round: the winners column shows it without a click on 刷新.
  rollAndStop();
  QTRY_COMPARE(won(), 2);
  // The picked names are kept so that the first of them can be marked absent.
  const QStringList round = main->Picked();
  // An absence: the absent winner's prize goes from the list.
  AnswerAbsentWindow(this, {round.first()});
  Child<QAction>(main, u"NRedrawAbsent"_s)->trigger();
  QTRY_COMPARE(won(), 1);
  // The redraw of the place: back to two.
  rollAndStop();
  QTRY_COMPARE(won(), 2);
  // The winners-only view is the one reloaded while it is shown.
  Click(names, u"btnLucky"_s);
  QCOMPARE(names->Adapter()->RowCount(), 2);
  rollAndStop();
  // The third round adds two winners, and the shown view reloads from 2 rows to 4 without a click.
  QTRY_COMPARE(names->Adapter()->RowCount(), 4);
  QVERIFY(names->ShowsWinnersOnly());
  // The reset: nobody has won.
  Click(names, u"btnRefresh"_s);
  // This queues a yes for the confirmation that the reset asks.
  MessageSeam::PushConfirm(true);
  Child<QAction>(main, u"NPrizeAgain"_s)->trigger();
  QTRY_COMPARE(won(), 0);
  // A hidden window is not read again for nothing; it is when shown.
  names->close();
  AddPeople({{u"孙七"_s, u"0456"_s, u"研发部"_s}});
  // While the window is hidden, the change signal leaves its five rows unread; showing it loads
  // the sixth person.
  Q_EMIT main->ResultsChanged();
  QTest::qWait(20);
  QCOMPARE(names->Adapter()->RowCount(), 5);
  names->show();
  QTRY_COMPARE(names->Adapter()->RowCount(), 6);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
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
  // The last argument appears as the 奖品 column in the export.
  const qint64 first = AddPrize(u"一等奖"_s, 3, 2, 3, 1, u"电视机"_s);
  const qint64 second = AddPrize(u"二等奖"_s, 2, 2, 1, 2, u"耳机"_s);
  // One row per win: two 王伟 in round 1 (one of them absent, his place
  // redrawn for 张三), 李娜 in round 2 of the second prize.
  const auto win = [](int NameId, qint64 Prize, int Round, int Redraw, int Absent, const QString &Time) {
    // The win's Title is copied from the participant with that id. Only a win that is not absent
    // sets tb_Name.PrizeID, so 张三's absent row leaves him prize-less until his redraw row sets it.
    Data::RunSql(u"insert into tb_Win (NameID, Title, PrizeID, RoundNo, Redraw, Absent, WinTime) "
                 "values (?, (select Title from tb_Name where id = ?), ?, ?, ?, ?, ?)"_s,
                 {NameId, NameId, Prize, Round, Redraw, Absent, Time});
    if (!Absent) Data::RunSql(u"update tb_Name set PrizeID = ? where id = ?"_s, {Prize, NameId});
  };
  // With the AddPeople order, the ids are 1 王伟 0451, 2 王伟 0452, 3 李娜 and 4 张三.
  win(1, first, 1, 0, 0, u"2024-03-08 20:01:05"_s);
  win(2, first, 1, 0, 0, u"2024-03-08 20:01:05"_s);
  win(4, first, 2, 0, 1, u"2024-03-08 20:03:00"_s);
  // Round 0 with Redraw 1 is written in the 轮次 column as 补抽, as the expected rows show.
  win(4, first, 0, 1, 0, u"2024-03-08 20:05:30"_s);
  win(3, second, 2, 0, 0, u"2024-03-08 20:10:00"_s);
  QWidget stage;
  auto *names = new TFrmName(&stage);
  // The fixed time becomes the suggested file name's 2024-03-08_213015.
  ClockSeam::SetFixed(QDateTime(QDate(2024, 3, 8), QTime(21, 30, 15)));
  // The pushed name answers the save dialog; the suggested name recorded below stays .xlsx even
  // for the .xls row.
  MessageSeam::PushFileName(FDir->file(file));
  names->ExportWinners(); // the stage's "导出中奖名单"
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::SaveFile), QStringList{u"中奖名单_2024-03-08_213015.xlsx"_s});
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  // Read back cell by cell: the 工号 as text ("0451", not 451), the absent left out.
  const QList<QStringList> rows = SheetRows(FDir->file(file), 7);
  const QList<QStringList> expected{
      {u"工号"_s, u"姓名"_s, u"部门"_s, u"奖项"_s, u"奖品"_s, u"轮次"_s, u"时间"_s},
      {u"0451"_s, u"王伟"_s, u"研发部"_s, u"一等奖"_s, u"电视机"_s, u"1"_s, u"2024-03-08 20:01:05"_s},
      {u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s, u"电视机"_s, u"1"_s, u"2024-03-08 20:01:05"_s},
      {u"0007"_s, u"张三"_s, QString(), u"一等奖"_s, u"电视机"_s, u"补抽"_s, u"2024-03-08 20:05:30"_s},
      {QString(), u"李娜"_s, u"财务部"_s, u"二等奖"_s, u"耳机"_s, u"2"_s, u"2024-03-08 20:10:00"_s}};
  // A header plus four wins: the absent row of 张三 is left out.
  QCOMPARE(rows.size(), expected.size());
  for (int r = 0; r < expected.size(); ++r)
    for (int c = 0; c < expected[r].size(); ++c)
      QVERIFY2(rows[r].value(c) == expected[r][c],
               qPrintable(u"row %1 column %2: %3"_s.arg(r).arg(c).arg(rows[r].value(c))));
  // The window's list is not touched by the export.
  QCOMPARE(names->Adapter()->RowCount(), 0);
}

void TestPeopleWindows::participantExport() {
  AddPeople(
      {{u"王伟"_s, u"0451"_s, u"研发部"_s}, {u"王伟"_s, u"0452"_s, u"市场部"_s}, {u"李娜"_s, QString(), QString()}});
  const qint64 prize = AddPrize(u"一等奖"_s, 1, 1, 1, 1, u"电视机"_s);
  // Only the participant with 工号 0452 wins, so only that row has a 中奖奖项.
  SeedWins(u"EmpNo = '0452'"_s, prize);
  QWidget stage;
  auto *names = new TFrmName(&stage);
  names->show();
  QVERIFY(QTest::qWaitForWindowExposed(names));
  ClockSeam::SetFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 30, 15)));
  MessageSeam::PushFileName(FDir->file(u"list.xlsx"_s));
  Click(names, u"btnExport"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::SaveFile), QStringList{u"参与名单_2024-03-08_093015.xlsx"_s});
  // 序号 counts from 1 in id order, and NULL 工号 or 部门 come out as empty cells.
  QCOMPARE(SheetRows(FDir->file(u"list.xlsx"_s), 5),
           (QList<QStringList>{{u"序号"_s, u"工号"_s, u"姓名（号码）"_s, u"部门"_s, u"中奖奖项"_s},
                               {u"1"_s, u"0451"_s, u"王伟"_s, u"研发部"_s, QString()},
                               {u"2"_s, u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s},
                               {u"3"_s, QString(), u"李娜"_s, QString(), QString()}}));
  // The winners-only view exports as the winners' list.
  MessageSeam::Clear();
  Click(names, u"btnLucky"_s);
  MessageSeam::PushFileName(FDir->file(u"lucky.xlsx"_s));
  Click(names, u"btnExport"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::SaveFile), QStringList{u"中奖名单_2024-03-08_093015.xlsx"_s});
  const QList<QStringList> rows = Names::ReadSheetFile(FDir->file(u"lucky.xlsx"_s)).Table.PaddedRows();
  // A header plus the single winner.
  QCOMPARE(rows.size(), 2);
  // The first five cells follow the same layout as winnersExport's columns.
  QCOMPARE(rows[1].mid(0, 5), (QStringList{u"0452"_s, u"王伟"_s, u"市场部"_s, u"一等奖"_s, u"电视机"_s}));
  // The participants' workbook imports back to the same people, 工号 and 部门 with them.
  const QList<QStringList> before = People();
  // The names are emptied so that the import alone must bring back all three people.
  QVERIFY(Data::ClearNames());
  const Names::TSheetBook book = Names::ReadSheetFile(FDir->file(u"list.xlsx"_s));
  const Names::TNameColumnGuess guess = Names::GuessNameColumn(book.Table);
  QCOMPARE(guess.Column, int(ncTitle) - 1); // the sheet has no id column
  QCOMPARE(guess.NumberColumn, int(ncEmpNo) - 1);
  QCOMPARE(guess.DeptColumn, int(ncDept) - 1);
  // The guessed columns are imported from the guessed first row, skipping the header; all three
  // rows go in.
  QCOMPARE(Names::ImportSheetPeople(book.Table, {guess.Column, guess.NumberColumn, guess.DeptColumn}, guess.FirstRow)
               .Imported,
           3);
  // The same people come back in the same order, each with the 工号 and 部门 they had.
  QCOMPARE(People(), before);
}

QTEST_MAIN(TestPeopleWindows)
#include "test_peoplewindows.moc"
