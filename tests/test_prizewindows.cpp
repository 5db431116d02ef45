/*
 * Qt Test cases for the prize list window (TFrmPrize) and its editor (TFrmPrizeEdit), driven
 * through their widgets by key presses and mouse clicks and checked both in the widgets and in the
 * tb_Prize and tb_Name tables. Before each test, init makes a fresh work folder holding the
 * pictures a.png and b.png. The test then builds the windows with Create, or with CreateWithStage
 * when the stage's draw must take part, and cleanup deletes the stage that owns them before the
 * folder goes. Message boxes and shell calls go through MessageSeam and ShellSeam, so a test
 * queues its answers before clicking and reads back the texts that were shown. Prizes::DrawPlan
 * and Prizes::StepCount are also checked directly, apart from the fields that use them.
 */
#include <QtTest>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "IniHelper.h"
#include "LuckyApplication.h"
#include "LuckyHelper.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "PrizeLogic.h"
#include "SearchFileHelper.h"
#include "ShellHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "DigitControls.h"
#include "uVirtualTreeHelper.h"
#include "ufrmMain.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using TRows = QList<QStringList>;

// Reads one column of the list's grid as texts, top row first; the tests compare it with an
// expected order, such as the titles after a move or a delete.
QStringList GridColumn(TFrmPrize &Frm, int Col) { return AdapterColumn(*Frm.Adapter(), Col); }

// Writes a 64×48 one-colour PNG into the work folder's picture folder, which the editor lists in
// cbbPicName. Because init writes a.png and b.png, one Down press in that box picks a.png and two
// pick b.png, as addThreePrizes reads back.
void WritePicture(const TTempWorkDir &Dir, const QString &Name, QColor Color) {
  Dir.writeFile(QStringLiteral("奖品图片/") + Name, PngBytes(QSize(64, 48), Color));
}

// Types Text key by key; characters beyond ASCII arrive as key events
// carrying their text, as an input method delivers them.
void TypeText(QWidget *W, const QString &Text) {
  // The loop goes over UTF-16 units and sends one key event per unit.
  for (QChar c : Text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(W, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, W, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Replaces the whole text of a field by typing, as the operator would.
void TypeInto(QLineEdit *Edit, const QString &Text) {
  // Selecting everything first makes the first typed character replace the old text, so the field
  // passes through the same states an operator's typing would.
  Edit->selectAll();
  // An empty target is reached by one Backspace on the selection; drawPlanNotANumber relies on
  // this to empty a count field and see the error box raised for ''.
  if (Text.isEmpty())
    QTest::keyClick(Edit, Qt::Key_Backspace);
  else
    TypeText(Edit, Text);
}

// True when W lies wholly inside Window's rect, is visible within Window and has a non-zero size.
// W's origin is mapped into Window's coordinates and combined with W's own size, so a control that
// the layout pushed partly past an edge fails the check.
bool Inside(const QWidget *W, const QWidget *Window) {
  const QRect r(W->mapTo(Window, QPoint(0, 0)), W->size());
  return Window->rect().contains(r) && W->isVisibleTo(Window) && r.width() > 0 && r.height() > 0;
}

// Looks up a prize id by title and returns it as text, the form in which it is compared with the
// stage's CurrentPrizeId.
QString PrizeIdOf(const QString &Title) {
  return Data::Query(QStringLiteral("select id from tb_Prize where Title = ?"), {Title})->FieldAsString(0);
}

// The message the editor shows when its save finds that the prize was drawn or changed after the
// editor was opened.
const QString KPrizeChanged = QStringLiteral("该奖项在打开后已被抽奖或修改，请关闭后重新打开再修改。");
// The message the editor shows when the prize it is modifying no longer exists in tb_Prize at save
// time.
const QString KPrizeGone = QStringLiteral("该奖项已被删除，不能再修改。");

} // namespace

// One test object covers both windows. Qt Test runs each private slot between init and cleanup,
// and each *_data slot feeds rows to the slot of the same name.
class TestPrizeWindows : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void designedLook();
  void layoutAtDesignedAndEnlargedSize();
  void defaultsWithoutConfig();
  void drawOptionsRead_data();
  void drawOptionsRead();
  void drawOptionsWritten();
  void addThreePrizes();
  void inputChecks_data();
  void inputChecks();
  void drawPlan_data();
  void drawPlan();
  void drawPlanNotANumber();
  void digitFilter_data();
  void digitFilter();
  void pasteFilter();
  void upDownSteps_data();
  void upDownSteps();
  void upDownButtons();
  void modifyPrize();
  void modifyWithMissingPicture();
  void unreadablePicture_data();
  void unreadablePicture();
  void addStartsEmpty();
  void editorFocusAtEveryOpening();
  void messageGoesWhenFieldEdited_data();
  void messageGoesWhenFieldEdited();
  void editKeepsDrawnCount();
  void changedMeanwhileIsRefused_data();
  void changedMeanwhileIsRefused();
  void listFollowsResults();
  void editOfPrizeDeletedMeanwhile();
  void drawOrderShownIsUsed_data();
  void drawOrderShownIsUsed();
  void cancelResets();
  void deleteAnsweredNoThenYes();
  void destructiveQuestions_data();
  void destructiveQuestions();
  void moveUpDown_data();
  void moveUpDown();
  void clearAndAutoHide();
  void noCurrentRowDoesNothing();
  void enterRefreshesList();
  void pictureFolder();

private:
  void Create();
  // The start-up of the program: a stage and its windows (CreateLuckyWindows).
  void CreateWithStage();
  // One round of the current prize on the stage: roll, then stop.
  void DrawRound();
  void Seed(const QList<QPair<QString, int>> &TitlesAndSorts);
  void AddThroughEditor(const QString &Title, const QString &AllNum, const QString &PerNum, const QString &PrizeTitle,
                        int Pictures);

  // A fresh work folder for each test; Config.ini, the pictures and the draw log that the tests
  // write or read all live in it.
  std::unique_ptr<TTempWorkDir> FDir;
  // Owns every window a test makes, so resetting it deletes them all.
  std::unique_ptr<QWidget> FStage;
  TFrmMain *FMain = nullptr; // FStage, when it is the real stage
  // Not owned; valid only between Create (or CreateWithStage) and cleanup.
  TFrmPrize *FPrize = nullptr;
  TFrmPrizeEdit *FEdit = nullptr;
};

void TestPrizeWindows::initTestCase() {
  // Runs once before all tests, so the settings made here hold for the whole run.
  UseQuietStage();
  // Set before any window exists. The tests carry on with their next line right after a click
  // opens the modal editor.
  TFrmPrizeEdit::GNonBlockingModal = true;
}

void TestPrizeWindows::init() {
  // The seams are emptied first, so Texts and Opened hold only what the current test caused.
  MessageSeam::Clear();
  ShellSeam::Opened().clear();
  // The folder and both pictures must exist before Create, because the editor lists the picture
  // folder when it is made; designedLook counts two entries there.
  FDir = std::make_unique<TTempWorkDir>();
  WritePicture(*FDir, QStringLiteral("a.png"), Qt::red);
  WritePicture(*FDir, QStringLiteral("b.png"), Qt::blue);
}

void TestPrizeWindows::cleanup() {
  FStage.reset(); // owns both windows
  // The raw pointers are nulled at once so that nothing later can reach the deleted windows.
  FMain = nullptr;
  FPrize = nullptr;
  FEdit = nullptr;
  // The folder goes last, after every window that used it is gone.
  FDir.reset();
}

// The start-up order: the prize list, then its editor.
void TestPrizeWindows::Create() {
  // MakePrizeWindows fills all three members. The editor must be the one the list holds, since the
  // list's add, edit and double-click open that editor.
  MakePrizeWindows(FStage, FPrize, FEdit);
  QCOMPARE(FPrize->PrizeEdit(), FEdit);
}

void TestPrizeWindows::CreateWithStage() {
  // The stage is handed to FStage at once, so cleanup deletes it together with the windows that
  // CreateLuckyWindows makes for it.
  auto *main = new TFrmMain;
  FStage.reset(main);
  FMain = main;
  // Of the windows CreateLuckyWindows returns, only the list and its editor are kept.
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(FMain);
  FPrize = w.frmPrize;
  FEdit = w.frmPrizeEdit;
  // Showing the stage and waiting for it to be exposed lets key presses sent to FMain arrive, so
  // Space can start a draw.
  FMain->show();
  QVERIFY(QTest::qWaitForWindowExposed(FMain));
}

void TestPrizeWindows::DrawRound() {
  // A round can only start from dsReady. The first Space rolls, QTRY_VERIFY waits until names are
  // picked, and the second Space stops. In changedMeanwhileIsRefused this moves B's HadNum from 2
  // to 4.
  QCOMPARE(FMain->DrawState(), dsReady);
  QTest::keyClick(FMain, Qt::Key_Space);
  QTRY_VERIFY(!FMain->Picked().isEmpty());
  QTest::keyClick(FMain, Qt::Key_Space);
}

void TestPrizeWindows::Seed(const QList<QPair<QString, int>> &TitlesAndSorts) {
  // Each prize is stored straight into tb_Prize with ten places, two per round, none drawn,
  // picture a.png and its title plus 奖品 as the prize name, as modifyPrize and editKeepsDrawnCount
  // read back. Sort comes from the pair, so ids follow the order given here while Sort may not.
  for (const auto &[Title, Sort] : TitlesAndSorts)
    QVERIFY(Data::InsertPrize(Title, QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("2"), Title + u"奖品"_s,
                              QStringLiteral("a.png"), QString::number(Sort)));
}

// Fills the editor in add mode as an operator would. A null AllNum or PerNum leaves that field at
// its default 1, while an empty string is typed as an emptied field. Pictures counts the Down
// presses in the picture box.
void TestPrizeWindows::AddThroughEditor(const QString &Title, const QString &AllNum, const QString &PerNum,
                                        const QString &PrizeTitle, int Pictures) {
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  // The save button's caption tells add mode (增加) apart from modify mode (修改), which the later
  // tests check.
  QCOMPARE(Child<QPushButton>(FEdit, u"btnSave"_s)->text(), QStringLiteral("增加"));
  TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), Title);
  if (!AllNum.isNull()) TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), AllNum);
  if (!PerNum.isNull()) TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), PerNum);
  TypeText(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), PrizeTitle);
  for (int i = 0; i < Pictures; ++i) QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  // A real mouse click, so the save button takes the focus before it saves.
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
}

void TestPrizeWindows::designedLook() {
  Create();
  QCOMPARE(FPrize->windowTitle(), QStringLiteral("设置奖项"));
  // 749×412 here and 575×470 for the editor are also the sizes at which
  // layoutAtDesignedAndEnlargedSize checks the layouts.
  QCOMPARE(FPrize->size(), QSize(749, 412));
  QVERIFY(FPrize->isWindow());
  // The list is a top-level window yet parented to the stage, so deleting the stage deletes it
  // too.
  QCOMPARE(FPrize->parentWidget(), FStage.get());
  QCOMPARE(Child<QLabel>(FPrize, u"lblPrizeSort"_s)->text(), QStringLiteral("设置抽奖顺序："));
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->count(), 2);
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->itemText(0),
           QStringLiteral("从后面奖项开始抽奖（小奖 -> 大奖）"));
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->itemText(1),
           QStringLiteral("从前面奖项开始抽奖（大奖 -> 小奖）"));
  QCOMPARE(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->text(),
           QStringLiteral("限制每人只能中奖一次（不允许重复中奖）"));
  QCOMPARE(Child<QLabel>(FPrize, u"lblPrizeList"_s)->text(),
           QStringLiteral("已设置的奖项（请按奖品大小从上到下排序）"));
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QString());
  // The message line is red and starts empty. The auto-hide timer is set to 3000 ms but stays idle
  // until a clear succeeds (clearAndAutoHide).
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->palette().color(QPalette::WindowText), QColor(Qt::red));
  QCOMPARE(Child<QTimer>(FPrize, u"tmrAutoHide"_s)->interval(), 3000);
  QVERIFY(!Child<QTimer>(FPrize, u"tmrAutoHide"_s)->isActive());
  // Refresh is the list's default button, which is why enterRefreshesList reloads with Enter on
  // the tree, the check box and the combo box.
  QVERIFY(Child<QPushButton>(FPrize, u"btnRefresh"_s)->isDefault());
  const QList<QPushButton *> buttons = {
      Child<QPushButton>(FPrize, u"btnRefresh"_s), Child<QPushButton>(FPrize, u"btnAdd"_s),
      Child<QPushButton>(FPrize, u"btnEdit"_s),    Child<QPushButton>(FPrize, u"btnDelete"_s),
      Child<QPushButton>(FPrize, u"btnClear"_s),   Child<QPushButton>(FPrize, u"btnMoveUp"_s),
      Child<QPushButton>(FPrize, u"btnMoveDown"_s)};
  const QStringList captions = {u"刷新"_s, u"增加"_s, u"修改"_s, u"删除"_s, u"清空"_s, u"上移"_s, u"下移"_s};
  // Buttons and captions are paired by index, so both lists must keep the same order.
  for (int i = 0; i < buttons.size(); ++i) {
    QCOMPARE(buttons[i]->text(), captions[i]);
    QVERIFY(!buttons[i]->icon().isNull());
  }
  // Columns: titles, widths, the two hidden ones.
  TVirtualTreeAdapter &grid = *FPrize->Adapter();
  // Header sorting is off; the checks below click a header and expect the order to stay the same.
  QVERIFY(!grid.SortOnHeaderClick);
  const QStringList titles = {u"序号"_s,   u"id"_s,       u"奖项名称"_s, u"中奖名额"_s, u"每次抽取"_s,
                              u"已抽取"_s, u"奖品名称"_s, u"奖品图片"_s, u"排序"_s};
  // The widths of the hidden id and Sort columns, 30 and 45, are listed only to keep the indexes
  // aligned, because the loop compares widths of visible columns only.
  const QList<int> widths = {60, 30, 140, 80, 80, 80, 150, 150, 45};
  QCOMPARE(grid.ColumnCount(), 9);
  for (int c = 0; c < 9; ++c) {
    QCOMPARE(grid.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
    // Only pcId and pcSort are hidden. The delete takes the prize id from pcId, as the "bad" cell
    // in deleteAnsweredNoThenYes shows.
    QCOMPARE(grid.ColumnVisible(c), c != pcId && c != pcSort);
    if (grid.ColumnVisible(c)) QCOMPARE(grid.ColumnWidth(c), widths[c]);
  }
  // A header click never reorders the list.
  Seed({{u"B"_s, 1}, {u"A"_s, 2}});
  // B is stored with Sort 1 and A with Sort 2, so the refresh lists B first. A sort by title after
  // the header click would put A first, so the expected B, A proves nothing was reordered.
  Click(FPrize, u"btnRefresh"_s);
  grid.HeaderClick(pcTitle, Qt::LeftButton);
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"B"_s, u"A"_s}));
  for (int c = 0; c < 9; ++c) // a refill keeps the columns as they were
    QCOMPARE(grid.ColumnVisible(c), c != pcId && c != pcSort);

  // The editor.
  QCOMPARE(FEdit->windowTitle(), QStringLiteral("\\"));
  QCOMPARE(FEdit->size(), QSize(575, 470));
  // It may be made smaller, down to what its fields need.
  QCOMPARE(FEdit->minimumSize(), FEdit->layout()->minimumSize());
  // Both minimum dimensions are below the designed size, so the editor can be shrunk from it.
  QVERIFY(FEdit->minimumSize().width() < 575 && FEdit->minimumSize().height() < 470);
  // The editor's parent is the list, so deleting the list, or the stage above it, deletes the
  // editor too.
  QCOMPARE(FEdit->parentWidget(), FPrize);
  QCOMPARE(Child<QLabel>(FEdit, u"lblTitle"_s)->text(), QStringLiteral("奖项名称:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblAllNum"_s)->text(), QStringLiteral("中奖名额:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPerNum"_s)->text(), QStringLiteral("每次抽取:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblHadNum"_s)->text(), QStringLiteral("已  抽  取:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖品名称:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPicName"_s)->text(), QStringLiteral("奖品图片:"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblExplain"_s)->text(), QStringLiteral("抽奖说明:"));
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->toolTip(), QStringLiteral("显示【奖品图片】文件夹下的图片"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), QStringLiteral("暂无说明"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->palette().color(QPalette::WindowText), QColor(Qt::red));
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QString());
  QCOMPARE(Child<QLabel>(FEdit, u"lblID"_s)->text(), QStringLiteral("0"));
  // lblID carries the id of the prize being modified, hidden from the operator. It starts at 0,
  // and cancelResets shows that it keeps the last id after a cancel.
  QVERIFY(!Child<QLabel>(FEdit, u"lblID"_s)->isVisibleTo(FEdit));
  // The drawn count can't be typed; a modify saves with the stored HadNum (editKeepsDrawnCount).
  QVERIFY(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->isReadOnly());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("0"));
  QCOMPARE(Child<QLabel>(FEdit, u"imgPrize"_s)->size(), QSize(250, 250));
  QCOMPARE(Child<QPushButton>(FEdit, u"btnOpenPicFolder"_s)->text(), QStringLiteral("打开图片夹"));
  QCOMPARE(Child<QPushButton>(FEdit, u"btnRefreshPicList"_s)->text(), QStringLiteral("刷新图片列表"));
  QCOMPARE(Child<QPushButton>(FEdit, u"btnCancel"_s)->text(), QStringLiteral("取消"));
  QVERIFY(Child<QPushButton>(FEdit, u"btnSave"_s)->isDefault());
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->count(), 2); // the folder was listed at creation
  // No picture is picked at first, so an add made without picking one stops at the picture check.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  // Chinese is drawn with a CJK family.
  QVERIFY(FPrize->font().families().join(u',').contains(QStringLiteral("CJK")));
  QVERIFY(FEdit->font().families().join(u',').contains(QStringLiteral("CJK")));
  // The title field has the focus when first shown.
  FPrize->ShowWindow();
  Click(FPrize, u"btnAdd"_s);
  QVERIFY(QTest::qWaitForWindowExposed(FEdit));
  QCOMPARE(FEdit->focusWidget(), Child<QLineEdit>(FEdit, u"edtTitle"_s));
  // The editor is modal, yet the test runs on after the click that opened it.
  QVERIFY(FEdit->isModal());
}

void TestPrizeWindows::layoutAtDesignedAndEnlargedSize() {
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // The layouts' minimum must fit within the designed size, or the window could not be shown at
  // that size.
  QVERIFY(FPrize->minimumSizeHint().width() <= 749 && FPrize->minimumSizeHint().height() <= 412);
  const QList<QWidget *> controls = {Child<QLabel>(FPrize, u"lblPrizeSort"_s),
                                     Child<QComboBox>(FPrize, u"cbbPrizeSort"_s),
                                     Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s),
                                     Child<QLabel>(FPrize, u"lblPrizeList"_s),
                                     Child<QTreeView>(FPrize, u"vst"_s),
                                     Child<QLabel>(FPrize, u"lblMsg"_s),
                                     Child<QPushButton>(FPrize, u"btnRefresh"_s),
                                     Child<QPushButton>(FPrize, u"btnAdd"_s),
                                     Child<QPushButton>(FPrize, u"btnEdit"_s),
                                     Child<QPushButton>(FPrize, u"btnDelete"_s),
                                     Child<QPushButton>(FPrize, u"btnClear"_s),
                                     Child<QPushButton>(FPrize, u"btnMoveUp"_s),
                                     Child<QPushButton>(FPrize, u"btnMoveDown"_s)};
  // Every control is checked at the designed size and again at 1280×800, which shows that
  // stretching keeps everything inside and hands the spare room to the grid.
  for (QSize size : {QSize(749, 412), QSize(1280, 800)}) {
    FPrize->resize(size);
    // The short wait lets the resize and the layout pass be processed before any geometry is read.
    QTest::qWait(20);
    for (QWidget *w : controls)
      QVERIFY2(Inside(w, FPrize),
               qPrintable(QLatin1String(w->metaObject()->className()) + QString::number(size.width())));
    // The message label is before the buttons and wide enough for a message.
    QVERIFY(Child<QLabel>(FPrize, u"lblMsg"_s)->geometry().right() <
            Child<QPushButton>(FPrize, u"btnRefresh"_s)->geometry().left());
    // The label must be wide enough for 清空成功！, the text a successful clear puts there.
    QVERIFY(Child<QLabel>(FPrize, u"lblMsg"_s)->width() >=
            Child<QLabel>(FPrize, u"lblMsg"_s)->fontMetrics().horizontalAdvance(QStringLiteral("清空成功！")));
    // The buttons sit at the bottom right, left to right.
    QVERIFY(Child<QPushButton>(FPrize, u"btnMoveDown"_s)->geometry().right() > size.width() - 20);
    QVERIFY(Child<QPushButton>(FPrize, u"btnRefresh"_s)->geometry().right() <
            Child<QPushButton>(FPrize, u"btnAdd"_s)->geometry().left());
    // Captions fit their buttons.
    for (QPushButton *b : {Child<QPushButton>(FPrize, u"btnRefresh"_s), Child<QPushButton>(FPrize, u"btnMoveDown"_s)})
      QVERIFY(b->width() >= b->sizeHint().width());
  }
  // The grid takes the extra room.
  QVERIFY(Child<QTreeView>(FPrize, u"vst"_s)->height() > 800 - 200);

  Click(FPrize, u"btnAdd"_s);
  QVERIFY(QTest::qWaitForWindowExposed(FEdit));
  QVERIFY(FEdit->layout()->minimumSize().width() <= 575 && FEdit->layout()->minimumSize().height() <= 470);
  // Counts 10 and 3 give the two-part explanation, as the first row of drawPlan shows, and the
  // height check below needs that text.
  Child<QLineEdit>(FEdit, u"edtAllNum"_s)->setText(QStringLiteral("10"));
  Child<QLineEdit>(FEdit, u"edtPerNum"_s)->setText(QStringLiteral("3"));
  const QList<QWidget *> fields = {Child<QLabel>(FEdit, u"imgPrize"_s),
                                   Child<QLabel>(FEdit, u"lblPrizeTimes"_s),
                                   Child<QLineEdit>(FEdit, u"edtTitle"_s),
                                   Child<QLineEdit>(FEdit, u"edtAllNum"_s),
                                   Child<TUpDown>(FEdit, u"udAllNum"_s),
                                   Child<QLineEdit>(FEdit, u"edtPerNum"_s),
                                   Child<TUpDown>(FEdit, u"udPerNum"_s),
                                   Child<QLineEdit>(FEdit, u"edtHadNum"_s),
                                   Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s),
                                   Child<QComboBox>(FEdit, u"cbbPicName"_s),
                                   Child<QPushButton>(FEdit, u"btnOpenPicFolder"_s),
                                   Child<QPushButton>(FEdit, u"btnRefreshPicList"_s),
                                   Child<QLabel>(FEdit, u"lblMsg"_s),
                                   Child<QPushButton>(FEdit, u"btnSave"_s),
                                   Child<QPushButton>(FEdit, u"btnCancel"_s)};
  // The same containment check as for the list, in the editor's own coordinates.
  for (QWidget *w : fields) QVERIFY2(Inside(w, FEdit), w->metaObject()->className());
  // The longest explanation fits its label, and the buttons their captions.
  QVERIFY(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->height() >=
          Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->heightForWidth(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->width()));
  for (QPushButton *b :
       {Child<QPushButton>(FEdit, u"btnOpenPicFolder"_s), Child<QPushButton>(FEdit, u"btnRefreshPicList"_s),
        Child<QPushButton>(FEdit, u"btnSave"_s), Child<QPushButton>(FEdit, u"btnCancel"_s)})
    QVERIFY(b->width() >= b->sizeHint().width());
  // Picture on the left, fields on the right.
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->geometry().right() <
          Child<QLineEdit>(FEdit, u"edtTitle"_s)->geometry().left());
  FEdit->close();
}

void TestPrizeWindows::defaultsWithoutConfig() {
  Create();
  // No Config.ini was written for this test, so these are the list's own defaults.
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->currentIndex(), 0);
  QVERIFY(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->isChecked());
  // Both options shown are written back, so the stage draws as the list says.
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"NotAllowRepeat"_s, u"<none>"_s), QStringLiteral("True"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"PrizeSort"_s, u"<none>"_s), QStringLiteral("desc"));
}

void TestPrizeWindows::drawOptionsRead_data() {
  // Ini is the text that follows [Main]; Entry is the expected combo index and Checked the
  // expected box state.
  QTest::addColumn<QString>("Ini");
  QTest::addColumn<int>("Entry");
  QTest::addColumn<bool>("Checked");
  QTest::addColumn<QString>("Written"); // NotAllowRepeat afterwards; a stored PrizeSort stays as it is
  QTest::newRow("desc/True") << "PrizeSort=desc\r\nNotAllowRepeat=True\r\n" << 0 << true << "True";
  // PrizeSort is matched without regard to case: desc, DESC and Desc all select entry 0.
  QTest::newRow("DESC/False") << "PrizeSort=DESC\r\nNotAllowRepeat=False\r\n" << 0 << false << "False";
  // A missing NotAllowRepeat reads as ticked, and True is written back.
  QTest::newRow("Desc/missing") << "PrizeSort=Desc\r\n" << 0 << true << "True";
  // Any other value picks entry 1: asc, random and even an empty value.
  QTest::newRow("asc/False") << "PrizeSort=asc\r\nNotAllowRepeat=False\r\n" << 1 << false << "False";
  QTest::newRow("other text") << "PrizeSort=random\r\nNotAllowRepeat=True\r\n" << 1 << true << "True";
  QTest::newRow("empty sort") << "PrizeSort=\r\n" << 1 << true << "True";
}

void TestPrizeWindows::drawOptionsRead() {
  QFETCH(QString, Ini);
  QFETCH(int, Entry);
  QFETCH(bool, Checked);
  QFETCH(QString, Written);
  // Config.ini is written with CRLF line ends before Create, so the list reads it while it is
  // being made.
  FDir->writeFile(u"Config.ini"_s, (u"[Main]\r\n"_s + Ini).toUtf8());
  Create();
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->currentIndex(), Entry);
  QCOMPARE(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->isChecked(), Checked);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"NotAllowRepeat"_s, u"<none>"_s), Written);
  // The expected PrizeSort is the value on the row's first line, kept as stored. For example
  // "PrizeSort=DESC\r\n…" gives DESC, not desc, and "PrizeSort=\r\n" gives an empty string,
  // because a stored key is not rewritten.
  const QString sort = Ini.section(QStringLiteral("\r\n"), 0, 0).section(u'=', 1);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"PrizeSort"_s, u"<none>"_s), sort);
}

void TestPrizeWindows::drawOptionsWritten() {
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // The operator picks entry 1, then entry 0, with the keyboard.
  QTest::keyClick(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s), Qt::Key_Down);
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->currentIndex(), 1);
  // Each change is written at once: entry 1 stores asc, and entry 0 stores desc again.
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"PrizeSort"_s, u""_s), QStringLiteral("asc"));
  QTest::keyClick(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s), Qt::Key_Up);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"PrizeSort"_s, u""_s), QStringLiteral("desc"));
  // Each click toggles the box and writes its new state at once: False after this click, True
  // after the next.
  QTest::mouseClick(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s), Qt::LeftButton, Qt::NoModifier,
                    QPoint(8, Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->height() / 2));
  QVERIFY(!Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->isChecked());
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"NotAllowRepeat"_s, u""_s), QStringLiteral("False"));
  QTest::mouseClick(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s), Qt::LeftButton, Qt::NoModifier,
                    QPoint(8, Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s)->height() / 2));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"NotAllowRepeat"_s, u""_s), QStringLiteral("True"));
}

void TestPrizeWindows::addThreePrizes() {
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  AddThroughEditor(QStringLiteral("特等奖"), QString(), QString(), QStringLiteral("汽车"), 1); // counts left at 1
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("新增成功！"));
  QVERIFY(FEdit->isVisible()); // stays open for the next prize
  // The fields go back to the add defaults: empty title, a count of 1, no picture, and the
  // explanation for one place drawn in one round.
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), QStringLiteral("该奖项分成 1 次抽取：每次抽取 1 名！"));
  // The list is refilled after each add, so the new row shows at once.
  QCOMPARE(FPrize->Adapter()->RowCount(), 1);
  FEdit->close();

  // Apostrophes in both names must come back from tb_Prize unchanged.
  AddThroughEditor(QStringLiteral("O'Neil's 一等奖"), QStringLiteral("10"), QStringLiteral("3"),
                   QStringLiteral("Tea 'n' cake"), 2);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("新增成功！"));
  FEdit->close();
  AddThroughEditor(QStringLiteral("二等奖"), QStringLiteral("120"), QStringLiteral("20"), QStringLiteral("手机"), 1);
  FEdit->close();

  // Ids follow the order of adding, and each add takes the next Sort, 1, 2 and 3. The picture
  // a.png came from one Down press and b.png from two.
  QCOMPARE(
      QueryRows(u"select id, Title, AllNum, PerNum, HadNum, PrizeTitle, PicName, Sort from tb_Prize order by id"_s),
      TRows({{u"1"_s, u"特等奖"_s, u"1"_s, u"1"_s, u"0"_s, u"汽车"_s, u"a.png"_s, u"1"_s},
             {u"2"_s, u"O'Neil's 一等奖"_s, u"10"_s, u"3"_s, u"0"_s, u"Tea 'n' cake"_s, u"b.png"_s, u"2"_s},
             {u"3"_s, u"二等奖"_s, u"120"_s, u"20"_s, u"0"_s, u"手机"_s, u"a.png"_s, u"3"_s}}));
  QCOMPARE(GridColumn(*FPrize, pcNo), QStringList({u"1"_s, u"2"_s, u"3"_s}));
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"特等奖"_s, u"O'Neil's 一等奖"_s, u"二等奖"_s}));
  QCOMPARE(GridColumn(*FPrize, pcSort), QStringList({u"1"_s, u"2"_s, u"3"_s}));
  // Neither an error box nor a plain message was shown during the three adds.
  QVERIFY(Texts(MessageSeam::TKind::AppError).isEmpty());
  QVERIFY(Texts(MessageSeam::TKind::Plain).isEmpty());
}

void TestPrizeWindows::inputChecks_data() {
  QTest::addColumn<QString>("Title");
  QTest::addColumn<QString>("AllNum");
  QTest::addColumn<QString>("PerNum");
  QTest::addColumn<QString>("PrizeTitle");
  QTest::addColumn<int>("Pictures");
  QTest::addColumn<QString>("Message");
  QTest::addColumn<QString>("Focus"); // object name of the field with the focus, "" = unchanged
  QTest::newRow("no title") << ""
                            << "5"
                            << "1"
                            << "Car" << 1 << "请输入奖项名称！"
                            << "edtTitle";
  QTest::newRow("all-count empty") << "A"
                                   << ""
                                   << "1"
                                   << "Car" << 1 << "请输入中奖名额！"
                                   << "edtAllNum";
  // Both '0' and '00' count as no places, just like an empty field.
  QTest::newRow("all-count 0") << "A"
                               << "0"
                               << "1"
                               << "Car" << 1 << "请输入中奖名额！"
                               << "edtAllNum";
  QTest::newRow("all-count 00") << "A"
                                << "00"
                                << "1"
                                << "Car" << 1 << "请输入中奖名额！"
                                << "edtAllNum";
  QTest::newRow("per-round empty") << "A"
                                   << "5"
                                   << ""
                                   << "Car" << 1 << "请输入每次抽取名额！"
                                   << "edtPerNum";
  QTest::newRow("per-round 000") << "A"
                                 << "5"
                                 << "000"
                                 << "Car" << 1 << "请输入每次抽取名额！"
                                 << "edtPerNum";
  // 2 places with 3 per round fails, and the focus goes to the place count rather than the
  // per-round count.
  QTest::newRow("all < per") << "A"
                             << "2"
                             << "3"
                             << "Car" << 1 << "总中奖名额不能小于每次抽取名额！"
                             << "edtAllNum";
  QTest::newRow("no prize name") << "A"
                                 << "5"
                                 << "1"
                                 << "" << 1 << "请输入奖品名称！"
                                 << "edtPrizeTitle";
  // A missing picture sets the message but moves no focus, so the focus stays on Cancel.
  QTest::newRow("no picture") << "A"
                              << "5"
                              << "1"
                              << "Car" << 0 << "请选择奖品图片！"
                              << "";
  // The title is checked first: here every field is wrong, yet only the title is named.
  QTest::newRow("title first") << ""
                               << "0"
                               << "0"
                               << "" << 0 << "请输入奖项名称！"
                               << "edtTitle";
  // A title and a prize name of one blank each pass their checks, so only the missing picture
  // stops the save.
  QTest::newRow("blanks are a title") << " "
                                      << "5"
                                      << "1"
                                      << " " << 0 << "请选择奖品图片！"
                                      << "";
  // The values '010' and '02' pass and are stored as 10 and 2, as the saved branch in inputChecks
  // reads back.
  QTest::newRow("leading zeros pass") << "A"
                                      << "010"
                                      << "02"
                                      << "Car" << 1 << "新增成功！"
                                      << "";
}

void TestPrizeWindows::inputChecks() {
  QFETCH(QString, Title);
  QFETCH(QString, AllNum);
  QFETCH(QString, PerNum);
  QFETCH(QString, PrizeTitle);
  QFETCH(int, Pictures);
  QFETCH(QString, Message);
  QFETCH(QString, Focus);
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // Each object name is set to the string it is looked up by, so the focus check can compare
  // objectName with the row's Focus value.
  Child<QLineEdit>(FEdit, u"edtTitle"_s)->setObjectName("edtTitle");
  Child<QLineEdit>(FEdit, u"edtAllNum"_s)->setObjectName("edtAllNum");
  Child<QLineEdit>(FEdit, u"edtPerNum"_s)->setObjectName("edtPerNum");
  Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->setObjectName("edtPrizeTitle");
  Child<QPushButton>(FEdit, u"btnCancel"_s)->setObjectName("btnCancel");
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(FEdit));
  TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), Title);
  TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), AllNum);
  TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), PerNum);
  TypeText(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), PrizeTitle);
  for (int i = 0; i < Pictures; ++i) QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  // Cancel takes the focus first, so a check that moves no focus leaves it there; that is why an
  // empty Focus stands for btnCancel.
  Child<QPushButton>(FEdit, u"btnCancel"_s)->setFocus();
  Child<QPushButton>(FEdit, u"btnSave"_s)->click(); // a click that leaves the focus where it was
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), Message);
  QWidget *focused = FEdit->focusWidget();
  QVERIFY(focused);
  QCOMPARE(focused->objectName(), Focus.isEmpty() ? QStringLiteral("btnCancel") : Focus);
  // Only the "leading zeros pass" row saves; every other row must leave tb_Prize empty.
  const bool saved = Message == QStringLiteral("新增成功！");
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), saved ? 1 : 0);
  // A refused save keeps what was typed, so the title is still there.
  if (!saved)
    QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), Title); // nothing was reset
  else
    QCOMPARE(QueryRows(u"select AllNum, PerNum from tb_Prize"_s), TRows({{u"10"_s, u"2"_s}}));
  // Only an emptied count field raised the error box (its explanation cannot be computed).
  QCOMPARE(Texts(MessageSeam::TKind::AppError).isEmpty(), !AllNum.isEmpty() && !PerNum.isEmpty());
  FEdit->close();
}

void TestPrizeWindows::drawPlan_data() {
  QTest::addColumn<QString>("AllNum");
  QTest::addColumn<QString>("PerNum");
  QTest::addColumn<QString>("HadNum");
  QTest::addColumn<QString>("Message");
  QTest::addColumn<QString>("Explanation");
  // 10 places, 3 per round, none drawn: ceil(10/3) = 4 rounds, three of 3 and a last one of 1.
  QTest::newRow("10/3/0") << "10"
                          << "3"
                          << "0"
                          << ""
                          << "该奖项分成 4 次抽取：前 3 次每次抽取 3 个名额，最后一次抽取 1 个名额！";
  // 10 by 5 divides evenly, so the short form with a single per-round count is used: 2 rounds of
  // 5.
  QTest::newRow("10/5/0") << "10"
                          << "5"
                          << "0"
                          << ""
                          << "该奖项分成 2 次抽取：每次抽取 5 名！";
  // With 4 of the 10 already drawn, the plan covers the 6 left: 6 / 3 = 2 rounds of 3.
  QTest::newRow("10/3/4") << "10"
                          << "3"
                          << "4"
                          << ""
                          << "该奖项分成 2 次抽取：每次抽取 3 名！";
  QTest::newRow("1/1/0") << "1"
                         << "1"
                         << "0"
                         << ""
                         << "该奖项分成 1 次抽取：每次抽取 1 名！";
  // A per-round count of zero, written 0 or 00, sets the message, and the explanation becomes 设置有误
  // instead of a plan.
  QTest::newRow("per 0") << "10"
                         << "0"
                         << "0"
                         << "每次抽取名额不能为0！"
                         << "设置有误";
  QTest::newRow("per 00") << "10"
                          << "00"
                          << "0"
                          << "每次抽取名额不能为0！"
                          << "设置有误";
  // Fewer places than the per-round count is reported the same way, with its own message.
  QTest::newRow("all < per") << "2"
                             << "3"
                             << "0"
                             << "中奖名额不能小于每次抽取名额！"
                             << "设置有误";
  // Once HadNum reaches or passes AllNum (10 of 10 here, 8 of 5 in the next row), no plan is made
  // and no message is set.
  QTest::newRow("all drawn") << "10"
                             << "3"
                             << "10"
                             << ""
                             << "该奖项已全部抽完，没有剩余名额。";
  QTest::newRow("more drawn") << "5"
                              << "3"
                              << "8"
                              << ""
                              << "该奖项已全部抽完，没有剩余名额。";
  // Counts above 100 are planned as well: 250 by 100 gives 3 rounds, two of 100 and a last one of
  // 50.
  QTest::newRow("beyond 100") << "250"
                              << "100"
                              << "0"
                              << ""
                              << "该奖项分成 3 次抽取：前 2 次每次抽取 100 个名额，最后一次抽取 50 个名额！";
}

void TestPrizeWindows::drawPlan() {
  QFETCH(QString, AllNum);
  QFETCH(QString, PerNum);
  QFETCH(QString, HadNum);
  QFETCH(QString, Message);
  QFETCH(QString, Explanation);
  // DrawPlan takes the three counts as texts and returns the message line and the explanation,
  // which the editor then shows unchanged.
  const Prizes::TDrawPlan plan = Prizes::DrawPlan(AllNum, PerNum, HadNum);
  QCOMPARE(plan.Message, Message);
  QCOMPARE(plan.Explanation, Explanation);
  // The editor shows the same, through its fields.
  Create();
  // Setting 'old' first shows that ShowPrize overwrites the message line, with an empty string
  // when the plan has no message.
  Child<QLabel>(FEdit, u"lblMsg"_s)->setText(u"old"_s);
  // The nine texts follow the grid's columns: number, id, title, AllNum, PerNum, HadNum, prize
  // name, picture and Sort.
  FEdit->ShowPrize({u"1"_s, u"7"_s, u"A"_s, AllNum, PerNum, HadNum, u"Car"_s, u"a.png"_s, u"1"_s});
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), Message);
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), Explanation);
  if (AllNum.size() < 3 && PerNum.size() < 3) { // typing recomputes as well
    FEdit->ClearInput();
    TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), AllNum);
    TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), PerNum);
    // The drawn count can't be typed, so the typed result is compared only in rows where HadNum is
    // 0.
    if (HadNum == QStringLiteral("0")) {
      QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), Message);
      QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), Explanation);
    }
  }
}

void TestPrizeWindows::drawPlanNotANumber() {
  Create();
  // 10 by 3 with none drawn gives a valid plan, which must survive the emptied field unchanged.
  FEdit->ShowPrize({u"1"_s, u"7"_s, u"A"_s, u"10"_s, u"3"_s, u"0"_s, u"Car"_s, u"a.png"_s, u"1"_s});
  const QString before = Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text();
  Child<QLabel>(FEdit, u"lblMsg"_s)->setText(QStringLiteral("msg"));
  MessageSeam::Clear();
  TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), QString()); // the operator deletes every digit
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QString());
  // Emptying a count raises one error box with the conversion error for '' and leaves both the
  // explanation and the message line as they were.
  QCOMPARE(Texts(MessageSeam::TKind::AppError), QStringList({u"'' is not a valid integer value."_s}));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), before);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("msg"));
  // Saving in that state stops at the check, without another error box.
  Child<QPushButton>(FEdit, u"btnSave"_s)->setText(QStringLiteral("修改"));
  Click(FEdit, u"btnSave"_s);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("请输入每次抽取名额！"));
  // The count is still one box, because the save's check found the empty field before any
  // conversion was tried.
  QCOMPARE(Texts(MessageSeam::TKind::AppError).size(), 1);
  // A count too large for an integer stops the save at step 4 with the error box.
  Child<QLineEdit>(FEdit, u"edtPerNum"_s)->setText(QStringLiteral("1"));
  Child<QLineEdit>(FEdit, u"edtAllNum"_s)->setText(QStringLiteral("99999999999"));
  // MessageSeam is emptied again, so the count below holds only the box raised by the save.
  MessageSeam::Clear();
  Click(FEdit, u"btnSave"_s);
  QCOMPARE(Texts(MessageSeam::TKind::AppError).size(), 1);
}

void TestPrizeWindows::digitFilter_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<QString>("Shown");
  QTest::newRow("digits") << "1234567890"
                          << "1234567890";
  QTest::newRow("letters dropped") << "1a2b"
                                   << "12";
  // Signs and decimal points are dropped too, so -3.5+ leaves 35.
  QTest::newRow("signs and points") << "-3.5+"
                                    << "35";
  QTest::newRow("blank") << " 7 "
                         << "7";
  // Only ASCII digits pass: the full-width 5 and the character 十 are dropped.
  QTest::newRow("full-width digit") << QStringLiteral("4５") << "4";
  QTest::newRow("Chinese") << QStringLiteral("十2") << "2";
}

void TestPrizeWindows::digitFilter() {
  QFETCH(QString, Typed);
  QFETCH(QString, Shown);
  Create();
  // Both count fields must apply the same filter.
  for (QLineEdit *edit : {Child<QLineEdit>(FEdit, u"edtAllNum"_s), Child<QLineEdit>(FEdit, u"edtPerNum"_s)}) {
    edit->clear();
    TypeText(edit, Typed);
    QCOMPARE(edit->text(), Shown);
    // One Backspace removes exactly one digit, which shows that each kept digit took one place in
    // the text.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), Shown.left(Shown.size() - 1));
  }
}

void TestPrizeWindows::pasteFilter() {
  Create();
  QLineEdit *edit = Child<QLineEdit>(FEdit, u"edtAllNum"_s);
  edit->setText(QStringLiteral("15"));
  edit->setCursorPosition(1);
  edit->insert(QStringLiteral("x2 y3")); // what a paste does
  // From "15" with the cursor after the 1, inserting "x2 y3" keeps only 2 and 3: "1" + "23" + "5"
  // = "1235", and the cursor ends after the inserted digits, at 3.
  QCOMPARE(edit->text(), QStringLiteral("1235"));
  QCOMPARE(edit->cursorPosition(), 3);
  QGuiApplication::clipboard()->setText(QStringLiteral("（4）五6a"));
  // Some platforms give the test no working clipboard, and the rest of this test needs one.
  if (QGuiApplication::clipboard()->text() != QStringLiteral("（4）五6a")) QSKIP("no clipboard on this platform");
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  // Ctrl+V over the selection replaces it with the pasted digits only, 4 and 6.
  QCOMPARE(edit->text(), QStringLiteral("46"));
  edit->selectAll();
  // Calling paste() directly goes through the same filter as the shortcut.
  edit->paste();
  QCOMPARE(edit->text(), QStringLiteral("46"));
  // AllNum 46 with PerNum left at 1 gives a plan of 46 rounds of 1.
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), QStringLiteral("该奖项分成 46 次抽取：每次抽取 1 名！"));
}

void TestPrizeWindows::upDownSteps_data() {
  QTest::addColumn<QString>("Text");
  QTest::addColumn<QString>("Up");
  QTest::addColumn<QString>("Down");
  QTest::newRow("1") << "1"
                     << "2"
                     << "1";
  QTest::newRow("50") << "50"
                      << "51"
                      << "49";
  // Up stops at 100, so from 100 the text stays 100.
  QTest::newRow("100") << "100"
                       << "100"
                       << "99";
  // Up keeps a typed 150, while Down brings it to 100 rather than 149.
  QTest::newRow("150 typed") << "150"
                             << "150"
                             << "100";
  // Up from 0 gives 1, while Down leaves 0 at 0, just as it leaves 1 at 1 in the first row.
  QTest::newRow("0") << "0"
                     << "1"
                     << "0";
  // An empty field becomes 1 on Up and stays empty on Down.
  QTest::newRow("empty") << ""
                         << "1"
                         << "";
  // "007" is read as 7, so the results come without leading zeros: 8 on Up and 6 on Down.
  QTest::newRow("007") << "007"
                       << "8"
                       << "6";
}

void TestPrizeWindows::upDownSteps() {
  QFETCH(QString, Text);
  QFETCH(QString, Up);
  QFETCH(QString, Down);
  // StepCount takes the field's text and a step of +1 or -1 and returns the new text.
  QCOMPARE(Prizes::StepCount(Text, 1), Up);
  QCOMPARE(Prizes::StepCount(Text, -1), Down);
}

void TestPrizeWindows::upDownButtons() {
  Create();
  FEdit->show();
  QVERIFY(QTest::qWaitForWindowExposed(FEdit));
  // Two Up clicks take AllNum from its default 1 to 3.
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udAllNum"_s)->btnUp, Qt::LeftButton);
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udAllNum"_s)->btnUp, Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("3"));
  // PerNum 2 against 3 places gives 2 rounds: one of 2 and a last one of 1.
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udPerNum"_s)->btnUp, Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("2"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(),
           QStringLiteral("该奖项分成 2 次抽取：前 1 次每次抽取 2 个名额，最后一次抽取 1 个名额！"));
  // Two Down clicks from 2 end at 1; the second click changes nothing.
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udPerNum"_s)->btnDown, Qt::LeftButton);
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udPerNum"_s)->btnDown, Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("1"));
  // A typed count beyond 100 is kept.
  TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), QStringLiteral("500"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("500"));
  // Up on 500 keeps 500, just as StepCount does above 100.
  QTest::mouseClick(Child<TUpDown>(FEdit, u"udAllNum"_s)->btnUp, Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("500"));
  FEdit->close();
}

void TestPrizeWindows::modifyPrize() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}, {u"C"_s, 3}});
  // B gets 4 of its 10 places drawn and the picture b.png, so the editor has a drawn count and a
  // second picture to show.
  QVERIFY(Data::ExecSql(u"update tb_Prize set HadNum = 4, PicName = 'b.png' where Title = 'B'"_s));
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // Row 1 is selected first, and the double click below lands on the title cell of that same row.
  FPrize->Adapter()->SelectRow(1);
  // A double click on the grid opens the editor for the current row.
  const QRect cell = Child<QTreeView>(FPrize, u"vst"_s)->visualRect(FPrize->Adapter()->Model()->index(1, pcTitle));
  QTest::mouseDClick(Child<QTreeView>(FPrize, u"vst"_s)->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QPushButton>(FEdit, u"btnSave"_s)->text(), QStringLiteral("修改"));
  // lblID holds B's id, 2, the key under which the modify is saved.
  QCOMPARE(Child<QLabel>(FEdit, u"lblID"_s)->text(), QStringLiteral("2"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QStringLiteral("B"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("10"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("2"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("4"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->text(), QStringLiteral("B奖品"));
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentText(), QStringLiteral("b.png"));
  QVERIFY(!Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  // 6 places left (10 − 4) at 2 per round give 3 rounds of 2.
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), QStringLiteral("该奖项分成 3 次抽取：每次抽取 2 名！"));
  TypeInto(Child<QLineEdit>(FEdit, u"edtTitle"_s), QStringLiteral("B'2 等奖"));
  TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), QStringLiteral("12"));
  // Up moves the picture box from b.png back to a.png.
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Up);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentText(), QStringLiteral("a.png"));
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible()); // a modify that succeeds closes the editor
  // A successful modify also resets the editor, so the next opening starts clean.
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  // Only B changed, with a new title, count and picture; its PerNum, its HadNum of 4 and its Sort
  // stay as they were.
  QCOMPARE(QueryRows(u"select id, Title, AllNum, PerNum, HadNum, PicName, Sort from tb_Prize order by Sort"_s),
           TRows({{u"1"_s, u"A"_s, u"10"_s, u"2"_s, u"0"_s, u"a.png"_s, u"1"_s},
                  {u"2"_s, u"B'2 等奖"_s, u"12"_s, u"2"_s, u"4"_s, u"a.png"_s, u"2"_s},
                  {u"3"_s, u"C"_s, u"10"_s, u"2"_s, u"0"_s, u"a.png"_s, u"3"_s}}));
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"A"_s, u"B'2 等奖"_s, u"C"_s}));

  // The "修改" button does the same; a refused save keeps the editor open.
  FPrize->Adapter()->SelectRow(0);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QStringLiteral("A"));
  // A is deleted while the editor is open on it, so its save must be refused.
  QVERIFY(Data::ExecSql(u"delete from tb_Prize where Title = 'A'"_s));
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), KPrizeGone);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QStringLiteral("A"));
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"B'2 等奖"_s, u"C"_s})); // the list shows what is stored
  QVERIFY(Texts(MessageSeam::TKind::Plain).isEmpty());
  FEdit->close();
}

void TestPrizeWindows::modifyWithMissingPicture() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  // A's stored picture name matches no file in the folder.
  QVERIFY(Data::ExecSql(u"update tb_Prize set PicName = 'gone.png' where Title = 'A'"_s));
  Create();
  QFile::remove(FDir->file(QStringLiteral("奖品图片/b.png"))); // still listed, file gone
  QVERIFY(Data::ExecSql(u"update tb_Prize set PicName = 'b.png' where Title = 'B'"_s));
  // B is given b.png after the file is gone, and Refresh re-reads the list so the edit opens on
  // the current rows.
  Click(FPrize, u"btnRefresh"_s);
  FPrize->Adapter()->SelectRow(0);
  Click(FPrize, u"btnEdit"_s);
  // A picture name that is not in the box leaves no entry picked and no preview, so the save stops
  // at the picture check.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  Click(FEdit, u"btnSave"_s);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("请选择奖品图片！"));
  FEdit->close();
  FPrize->Adapter()->SelectRow(1);
  Click(FPrize, u"btnEdit"_s);
  // b.png is still listed, since the box was filled while the file existed, and it is picked, but
  // nothing can be loaded for the preview.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentText(), QStringLiteral("b.png"));
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  FEdit->close();
}

void TestPrizeWindows::unreadablePicture_data() {
  QTest::addColumn<QString>("File");
  // The three rows differ only in the file extension; each file holds the same bytes, which are
  // not a picture.
  QTest::newRow("png") << "junk.png";
  QTest::newRow("webp") << "junk.webp";
  QTest::newRow("jpg") << "junk.jpg";
}

// A picture file that exists but cannot be decoded: the editor still opens
// and its preview says the picture cannot be read.
void TestPrizeWindows::unreadablePicture() {
  QFETCH(QString, File);
  FDir->writeFile(QStringLiteral("奖品图片/") + File, "not a picture at all");
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  // B's row is pointed at the broken file, with the name bound as a query parameter.
  QVERIFY(Data::ExecSql(u"update tb_Prize set PicName = ? where Title = 'B'"_s, {File}));
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  FPrize->Adapter()->SelectRow(1);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QPushButton>(FEdit, u"btnSave"_s)->text(), QStringLiteral("修改"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QStringLiteral("B"));
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentText(), File);
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  // The label shows this text in place of a pixmap, and no error box was raised.
  QCOMPARE(Child<QLabel>(FEdit, u"imgPrize"_s)->text(), QStringLiteral("图片无法读取"));
  QVERIFY(Texts(MessageSeam::TKind::AppError).isEmpty());
  // The prize can still be changed.
  TypeInto(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("新奖品"));
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  // The save keeps the broken picture name; only the prize name changed.
  QCOMPARE(QueryRows(u"select PrizeTitle, PicName from tb_Prize where Title = 'B'"_s), TRows({{u"新奖品"_s, File}}));
  // "增加" afterwards starts empty.
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QCOMPARE(Child<QPushButton>(FEdit, u"btnSave"_s)->text(), QStringLiteral("增加"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->text(), QString());
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  // Opening for add also clears the text the broken picture left in the preview.
  QCOMPARE(Child<QLabel>(FEdit, u"imgPrize"_s)->text(), QString());
  // Picking the file in the list says the same; a good picture replaces the text.
  Common::SelectComboText(Child<QComboBox>(FEdit, u"cbbPicName"_s), File);
  // SelectComboText picks the entry by its text, and cbbPicNameChange is called directly to update
  // the preview for it.
  FEdit->cbbPicNameChange();
  QCOMPARE(Child<QLabel>(FEdit, u"imgPrize"_s)->text(), QStringLiteral("图片无法读取"));
  Common::SelectComboText(Child<QComboBox>(FEdit, u"cbbPicName"_s), QStringLiteral("a.png"));
  FEdit->cbbPicNameChange();
  QVERIFY(!Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  QCOMPARE(Child<QLabel>(FEdit, u"imgPrize"_s)->text(), QString());
  FEdit->close();
  // Closing after the add opening wrote nothing, so only the two seeded prizes remain.
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 2);
}

// "增加" never starts from texts left in the editor by another prize.
void TestPrizeWindows::addStartsEmpty() {
  Create();
  FPrize->ShowWindow();
  FEdit->ShowPrize(
      {u"1"_s, u"1"_s, u"A"_s, u"10"_s, u"2"_s, u"6"_s, u"Car"_s, u"a.png"_s, u"1"_s}); // filled, never shown
  // Opening for add must clear everything ShowPrize filled in, down to the preview.
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("0"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->text(), QString());
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  FEdit->close();
}

// Every opening puts the focus in the first field, so typing goes there.
void TestPrizeWindows::editorFocusAtEveryOpening() {
  Seed({{u"A"_s, 1}});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  FPrize->Adapter()->SelectRow(0);
  // Add, modify, add: the focus is checked for each kind of opening, including an add that follows
  // a modify.
  for (QPushButton *open : {Child<QPushButton>(FPrize, u"btnAdd"_s), Child<QPushButton>(FPrize, u"btnEdit"_s),
                            Child<QPushButton>(FPrize, u"btnAdd"_s)}) {
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(FEdit));
    QCOMPARE(FEdit->focusWidget(), Child<QLineEdit>(FEdit, u"edtTitle"_s));
    const QString before = Child<QLineEdit>(FEdit, u"edtTitle"_s)->text();
    // end(false) puts the cursor after the text without selecting it, so the typing appends rather
    // than replaces.
    Child<QLineEdit>(FEdit, u"edtTitle"_s)->end(false);
    // The keys go to whatever has the focus. A space on a focused button would press it, so an
    // editor that is still open with "X " appended proves the title field received the keys.
    TypeText(FEdit->focusWidget(), QStringLiteral("X "));
    QVERIFY(FEdit->isVisible());
    QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), before + QStringLiteral("X "));
    // Closed with the mouse on "取消", which takes the focus.
    Child<QPushButton>(FEdit, u"btnCancel"_s)->setFocus();
    QTest::mouseClick(Child<QPushButton>(FEdit, u"btnCancel"_s), Qt::LeftButton);
    QVERIFY(!FEdit->isVisible());
  }
}

void TestPrizeWindows::messageGoesWhenFieldEdited_data() {
  QTest::addColumn<QString>("Title");
  QTest::addColumn<QString>("AllNum");
  QTest::addColumn<QString>("PrizeTitle");
  QTest::addColumn<int>("Pictures");
  QTest::addColumn<QString>("Message"); // after "增加"
  QTest::addColumn<QString>("Edit");    // the field the operator then changes
  QTest::addColumn<QString>("After");   // the message line afterwards
  QTest::newRow("title fixed") << ""
                               << "5"
                               << "Car" << 1 << "请输入奖项名称！"
                               << "title"
                               << "";
  QTest::newRow("gift fixed") << "A"
                              << "5"
                              << "" << 1 << "请输入奖品名称！"
                              << "gift"
                              << "";
  QTest::newRow("picture picked") << "A"
                                  << "5"
                                  << "Car" << 0 << "请选择奖品图片！"
                                  << "picture"
                                  << "";
  // AllNum 1 against the PerNum 2 typed in the test fails the comparison; retyping AllNum as 8
  // makes the message go.
  QTest::newRow("count fixed") << "A"
                               << "1"
                               << "Car" << 1 << "总中奖名额不能小于每次抽取名额！"
                               << "count"
                               << "";
  // Editing a field other than the one the message named still clears it.
  QTest::newRow("other field edited") << ""
                                      << "5"
                                      << "Car" << 1 << "请输入奖项名称！"
                                      << "gift"
                                      << "";
  // A wrong pair of counts is still named while it stands.
  QTest::newRow("counts still wrong") << "A"
                                      << "1"
                                      << "Car" << 1 << "总中奖名额不能小于每次抽取名额！"
                                      << "title"
                                      << "中奖名额不能小于每次抽取名额！";
}

// The red message goes once the operator edits a field.
void TestPrizeWindows::messageGoesWhenFieldEdited() {
  QFETCH(QString, Title);
  QFETCH(QString, AllNum);
  QFETCH(QString, PrizeTitle);
  QFETCH(int, Pictures);
  QFETCH(QString, Message);
  QFETCH(QString, Edit);
  QFETCH(QString, After);
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnAdd"_s), Qt::LeftButton);
  TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), Title);
  // PerNum is typed before AllNum, so each AllNum value is compared against 2 as it is typed.
  TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), QStringLiteral("2"));
  TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), AllNum);
  TypeText(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), PrizeTitle);
  for (int i = 0; i < Pictures; ++i) QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), Message);
  // The last branch serves "count" and retypes AllNum as 8, which is not below PerNum 2.
  if (Edit == QLatin1String("title"))
    TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), QStringLiteral("B"));
  else if (Edit == QLatin1String("gift"))
    TypeText(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("Tea"));
  else if (Edit == QLatin1String("picture"))
    QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  else
    TypeInto(Child<QLineEdit>(FEdit, u"edtAllNum"_s), QStringLiteral("8"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), After);
  // No row passed every check, so nothing was saved.
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 0);
  FEdit->close();
}

// Six of ten places drawn after the list was filled: changing the gift keeps the six.
void TestPrizeWindows::editKeepsDrawnCount() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  // Eight names to draw from; six of them get B as their prize below.
  AddNameTitles({u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s, u"P5"_s, u"P6"_s, u"P7"_s, u"P8"_s});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // The grid is filled before the results below are written, so it still shows 0 for both.
  QCOMPARE(GridColumn(*FPrize, pcHadNum), QStringList({u"0"_s, u"0"_s}));
  {
    // The six wins and B's HadNum are written in one transaction, after the list was read.
    TDbTransaction tx;
    tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where id <= 6"), {PrizeIdOf(u"B"_s).toLongLong()});
    tx.Db().ExecSQL(QStringLiteral("update tb_Prize set HadNum = 6 where Title = 'B'"));
    tx.Commit();
  }
  FPrize->Adapter()->SelectRow(1);
  // The grid row still says 0 drawn, yet the editor shows 6, so the editor reads the prize from
  // the database when it opens.
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("6"));
  // 4 places left (10 − 6) at 2 per round give 2 rounds of 2.
  QCOMPARE(Child<QLabel>(FEdit, u"lblPrizeTimes"_s)->text(), QStringLiteral("该奖项分成 2 次抽取：每次抽取 2 名！"));
  TypeInto(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("新奖品"));
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(QueryRows(u"select Title, AllNum, HadNum, PrizeTitle from tb_Prize order by Sort"_s),
           TRows({{u"A"_s, u"10"_s, u"0"_s, u"A奖品"_s}, {u"B"_s, u"10"_s, u"6"_s, u"新奖品"_s}}));
  QCOMPARE(GridColumn(*FPrize, pcHadNum), QStringList({u"0"_s, u"6"_s}));
  // The six names keep their wins after the save.
  QCOMPARE(Data::Query(u"select count(*) from tb_Name where PrizeID is not null"_s)->FieldAsInteger(0), 6);
}

void TestPrizeWindows::changedMeanwhileIsRefused_data() {
  QTest::addColumn<QString>("Change"); // "stage": a round drawn on the stage; else a statement
  QTest::addColumn<QString>("Message");
  QTest::newRow("round drawn on the stage") << "stage" << KPrizeChanged;
  // 8 is written over B's HadNum of 2.
  QTest::newRow("drawn count written") << "update tb_Prize set HadNum = 8 where Title = 'B'" << KPrizeChanged;
  // Resetting every prize's drawn count also counts as a change.
  QTest::newRow("results reset") << "update tb_Prize set HadNum = 0" << KPrizeChanged;
  QTest::newRow("changed elsewhere") << "update tb_Prize set PerNum = 5 where Title = 'B'" << KPrizeChanged;
  // Only a deletion gives the "gone" message; every other row gives the "changed" one.
  QTest::newRow("deleted") << "delete from tb_Prize where Title = 'B'" << KPrizeGone;
}

// The editor is open while the prize changes in the database: its save is
// refused with a message and writes nothing.
void TestPrizeWindows::changedMeanwhileIsRefused() {
  QFETCH(QString, Change);
  QFETCH(QString, Message);
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  // B starts with 2 of its 10 places drawn, the value the editor sees when it opens.
  QVERIFY(Data::ExecSql(u"update tb_Prize set HadNum = 2 where Title = 'B'"_s));
  QVERIFY(Data::ExecSql(u"update tb_Prize set HadNum = 10 where Title = 'A'"_s)); // the stage draws B
  AddNameTitles({u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s, u"P5"_s, u"P6"_s});
  CreateWithStage();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  QTest::keyClick(FMain, Qt::Key_Space); // loads B
  QCOMPARE(FMain->CurrentPrizeId(), PrizeIdOf(u"B"_s));
  FPrize->Adapter()->SelectRow(1);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("2"));
  TypeInto(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("新奖品"));
  if (Change == QLatin1String("stage")) {
    DrawRound();
    // DrawRound draws one round of 2, so B's HadNum goes from 2 to 4.
    QCOMPARE(Data::Query(u"select HadNum from tb_Prize where Title = 'B'"_s)->FieldAsInteger(0), 4);
  } else {
    QVERIFY(Data::ExecSql(Change));
  }
  // The table is read after the change and before the save, so the comparison below shows that the
  // refused save wrote nothing.
  const TRows stored = QueryRows(u"select * from tb_Prize order by id"_s);
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), Message);
  QVERIFY(FEdit->isVisible()); // the typed texts stay
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s)->text(), QStringLiteral("新奖品"));
  QCOMPARE(QueryRows(u"select * from tb_Prize order by id"_s), stored);
  QVERIFY(Texts(MessageSeam::TKind::Plain).isEmpty());
  // Opened again, the editor shows the prize as it is now and saves.
  FEdit->close();
  // A deleted prize can't be opened again, so the test ends here.
  if (Message == KPrizeGone) return;
  FPrize->Adapter()->SelectRow(1);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  // The expected count is read from the table because it differs by row: 4 after a stage round, 8
  // or 0 after the statements, 2 when only PerNum changed.
  const QString hadNum = Data::Query(u"select HadNum from tb_Prize where Title = 'B'"_s)->FieldAsString(0);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), hadNum);
  TypeInto(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("新奖品"));
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnSave"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(QueryRows(u"select HadNum, PrizeTitle from tb_Prize where Title = 'B'"_s), TRows({{hadNum, u"新奖品"_s}}));
}

// The list shows the drawn counts as they are: after every change of the
// results on the stage, and whenever it is shown again.
void TestPrizeWindows::listFollowsResults() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}, {u"C"_s, 3}});
  CreateWithStage();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  FPrize->Adapter()->SelectRow(1);
  QVERIFY(Data::ExecSql(u"update tb_Prize set HadNum = 4 where Title = 'B'"_s));
  // A change made straight in the table is not picked up on its own, so the grid still shows
  // zeros.
  QCOMPARE(GridColumn(*FPrize, pcHadNum), QStringList({u"0"_s, u"0"_s, u"0"_s}));
  // Emitting the stage's ResultsChanged makes the list refill.
  Q_EMIT FMain->ResultsChanged();
  QCOMPARE(GridColumn(*FPrize, pcHadNum), QStringList({u"0"_s, u"4"_s, u"0"_s}));
  QCOMPARE(FPrize->Adapter()->FocusedRow(), 1); // the focused prize stays focused
  QVERIFY(FPrize->Adapter()->IsRowSelected(1));
  // Hidden, then shown again.
  FPrize->close();
  QVERIFY(Data::ExecSql(u"update tb_Prize set HadNum = 0"_s));
  QVERIFY(Data::ExecSql(u"delete from tb_Prize where Title = 'A'"_s));
  FPrize->ShowWindow();
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"B"_s, u"C"_s}));
  QCOMPARE(GridColumn(*FPrize, pcHadNum), QStringList({u"0"_s, u"0"_s}));
  // After A is gone the numbers start again from 1.
  QCOMPARE(GridColumn(*FPrize, pcNo), QStringList({u"1"_s, u"2"_s}));
  QCOMPARE(FPrize->Adapter()->FocusedRow(), 0); // still B
  QVERIFY(Texts(MessageSeam::TKind::AppError).isEmpty());
}

// "修改" on a row whose prize was deleted since the list was filled: no editor, the list is read again.
void TestPrizeWindows::editOfPrizeDeletedMeanwhile() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // B is deleted after the grid was filled, so its row is still shown.
  QVERIFY(Data::ExecSql(u"delete from tb_Prize where Title = 'B'"_s));
  FPrize->Adapter()->SelectRow(1);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnEdit"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  // The refusal goes to the list's own message line and the grid is re-read, while the editor
  // stays closed and empty.
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QStringLiteral("该奖项已被删除！"));
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"A"_s}));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
}

void TestPrizeWindows::drawOrderShownIsUsed_data() {
  QTest::addColumn<QString>("Ini"); // null: no Config.ini
  QTest::addColumn<bool>("PickSecond");
  QTest::addColumn<int>("Entry");
  QTest::addColumn<QString>("Stored");
  QTest::addColumn<QString>("Drawn");
  // Without Config.ini, as without a PrizeSort key, desc is written and entry 0 draws the highest
  // Sort first: 三等奖, with Sort 3.
  QTest::newRow("no Config.ini") << QString() << false << 0 << "desc"
                                 << "三等奖";
  QTest::newRow("no PrizeSort key") << "[Main]\r\nNotAllowRepeat=True\r\n"
                                    << false << 0 << "desc"
                                    << "三等奖";
  // asc selects entry 1, which draws the lowest Sort first: 特等奖, with Sort 1.
  QTest::newRow("asc stored") << "[Main]\r\nPrizeSort=asc\r\n"
                              << false << 1 << "asc"
                              << "特等奖";
  // DESC is kept exactly as stored, yet it draws like desc.
  QTest::newRow("DESC stored") << "[Main]\r\nPrizeSort=DESC\r\n"
                               << false << 0 << "DESC"
                               << "三等奖";
  // Picking entry 1 in the list stores asc and changes which prize is drawn first.
  QTest::newRow("operator picks the second") << QString() << true << 1 << "asc"
                                             << "特等奖";
}

// The stage draws first the prize that the list's draw order names.
void TestPrizeWindows::drawOrderShownIsUsed() {
  QFETCH(QString, Ini);
  QFETCH(bool, PickSecond);
  QFETCH(int, Entry);
  QFETCH(QString, Stored);
  QFETCH(QString, Drawn);
  if (!Ini.isNull()) FDir->writeFile(u"Config.ini"_s, Ini.toUtf8());
  Seed({{u"一等奖"_s, 2}, {u"三等奖"_s, 3}, {u"特等奖"_s, 1}}); // ids not in the order of Sort
  CreateWithStage();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  if (PickSecond) QTest::keyClick(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s), Qt::Key_Down);
  QCOMPARE(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s)->currentIndex(), Entry);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"PrizeSort"_s, u"<none>"_s), Stored);
  // One Space loads the first prize without rolling and leaves the stage ready.
  QTest::keyClick(FMain, Qt::Key_Space);
  QCOMPARE(FMain->DrawState(), dsReady);
  QCOMPARE(FMain->CurrentPrizeId(), PrizeIdOf(Drawn));
  QVERIFY(Texts(MessageSeam::TKind::AppError).isEmpty());
}

void TestPrizeWindows::cancelResets() {
  Seed({{u"A"_s, 1}});
  Create();
  FPrize->ShowWindow();
  FPrize->Adapter()->SelectRow(0);
  Click(FPrize, u"btnEdit"_s);
  // PerNum 20 against the seeded 10 places sets the message at once, before any save.
  TypeInto(Child<QLineEdit>(FEdit, u"edtPerNum"_s), QStringLiteral("20"));
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("中奖名额不能小于每次抽取名额！"));
  // Cancel closes the editor and resets the fields to the add defaults, the message line included.
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnCancel"_s), Qt::LeftButton);
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtPerNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtHadNum"_s)->text(), QStringLiteral("0"));
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  QVERIFY(Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QString());
  QCOMPARE(Child<QLabel>(FEdit, u"lblID"_s)->text(), QStringLiteral("1")); // the hidden id stays
  // The next add starts from the defaults; the close box and Escape reset too.
  Click(FPrize, u"btnAdd"_s);
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtAllNum"_s)->text(), QStringLiteral("1"));
  TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), QStringLiteral("X"));
  // Escape acts like Cancel: the editor closes, the title is emptied and nothing is saved.
  QTest::keyClick(Child<QLineEdit>(FEdit, u"edtTitle"_s), Qt::Key_Escape);
  QVERIFY(!FEdit->isVisible());
  QCOMPARE(Child<QLineEdit>(FEdit, u"edtTitle"_s)->text(), QString());
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 1);
}

void TestPrizeWindows::deleteAnsweredNoThenYes() {
  Seed({{u"A"_s, 1}, {u"O'Neil"_s, 2}, {u"C"_s, 3}});
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  // SeedWins gives Anna one win, which the question below counts under O'Neil.
  SeedWins(u"1 = 1"_s, 2);
  Create();
  FPrize->ShowWindow();
  FPrize->Adapter()->SelectRow(1);
  // The queued No answers the next question.
  MessageSeam::PushConfirm(false);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnDelete"_s), Qt::LeftButton);
  // The question says that a win goes with the prize.
  QCOMPARE(
      Texts(MessageSeam::TKind::Confirm),
      QStringList(
          {u"删除后不能恢复，是否确定删除：O'Neil ？\n\n其中有 1 条中奖记录将一并删除，不能恢复（会写入抽奖记录）。"_s}));
  // A No changes nothing: there is no message, and the grid and the table are as they were.
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QString());
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"A"_s, u"O'Neil"_s, u"C"_s}));
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 3);

  MessageSeam::PushConfirm(true);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnDelete"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QStringLiteral("删除成功！"));
  // Unlike a clear, a delete's message does not start the auto-hide timer.
  QVERIFY(!Child<QTimer>(FPrize, u"tmrAutoHide"_s)->isActive());
  QCOMPARE(GridColumn(*FPrize, pcTitle), QStringList({u"A"_s, u"C"_s}));
  // The numbers close up after the delete: A is 1 and C is 2.
  QCOMPARE(GridColumn(*FPrize, pcNo), QStringList({u"1"_s, u"2"_s}));
  // The win went with the prize, and the draw log says so.
  QCOMPARE(QueryRows(u"select Title, PrizeID from tb_Name"_s), TRows({{u"Anna"_s, u""_s}}));
  QVERIFY(QString::fromUtf8(FDir->readFile(u"抽奖记录.csv"_s)).contains(u",删除奖项,O'Neil,"_s));

  // A refused delete keeps the grid.
  FPrize->Adapter()->SelectRow(0);
  // An id that can't match any prize makes the delete fail even after a Yes.
  FPrize->Adapter()->SetCell(0, pcId, QStringLiteral("bad"));
  MessageSeam::PushConfirm(true);
  Click(FPrize, u"btnDelete"_s);
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QStringLiteral("删除失败！"));
  // A failed delete does not refill the grid, so the bad cell is still there.
  QCOMPARE(FPrize->Adapter()->GetCell(0, pcId), QStringLiteral("bad"));
}

void TestPrizeWindows::destructiveQuestions_data() {
  QTest::addColumn<bool>("Clear"); // "清空" rather than "删除"
  QTest::addColumn<QString>("Answer");
  QTest::addColumn<QStringList>("Left");
  // Each question is tried with Space, Enter and Yes; the Space and Enter rows expect both prizes
  // to be left.
  QTest::newRow("delete, SPACE") << false << u"space"_s << QStringList{u"A"_s, u"B"_s};
  QTest::newRow("delete, Enter") << false << u"enter"_s << QStringList{u"A"_s, u"B"_s};
  QTest::newRow("delete, Yes") << false << u"yes"_s << QStringList{u"A"_s};
  QTest::newRow("clear, SPACE") << true << u"space"_s << QStringList{u"A"_s, u"B"_s};
  QTest::newRow("clear, Enter") << true << u"enter"_s << QStringList{u"A"_s, u"B"_s};
  // A Yes to the clear removes both prizes.
  QTest::newRow("clear, Yes") << true << "yes" << QStringList{};
}

// A key pressed by habit on the question answers No.
void TestPrizeWindows::destructiveQuestions() {
  QFETCH(bool, Clear);
  QFETCH(QString, Answer);
  QFETCH(QStringList, Left);
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  FPrize->Adapter()->SelectRow(1);
  // PushConfirmAnswer queues the row's answer for the next question.
  PushConfirmAnswer(Answer);
  QTest::mouseClick(Clear ? Child<QPushButton>(FPrize, u"btnClear"_s) : Child<QPushButton>(FPrize, u"btnDelete"_s),
                    Qt::LeftButton);
  // The question has no part about wins here, since no name has won anything.
  QCOMPARE(Texts(MessageSeam::TKind::Confirm),
           QStringList{Clear ? QStringLiteral("清空所有奖项后不能恢复，是否继续清空？")
                             : QStringLiteral("删除后不能恢复，是否确定删除：B ？")});
  QCOMPARE(QueryRows(u"select Title from tb_Prize order by Sort"_s).size(), Left.size());
  QCOMPARE(GridColumn(*FPrize, pcTitle), Left);
}

void TestPrizeWindows::moveUpDown_data() {
  QTest::addColumn<QList<int>>("Sorts"); // of prizes A, B, C
  QTest::addColumn<int>("Row");
  QTest::addColumn<bool>("Up");
  QTest::addColumn<QStringList>("Order");
  QTest::addColumn<QStringList>("SortsAfter"); // shown in the grid, top to bottom
  QTest::addColumn<int>("Focused");
  // A move swaps the row with its neighbour, the Sort values stay 1, 2, 3 in grid order, and the
  // focus follows the moved row.
  QTest::newRow("up middle") << QList<int>{1, 2, 3} << 1 << true << QStringList{u"B"_s, u"A"_s, u"C"_s}
                             << QStringList{u"1"_s, u"2"_s, u"3"_s} << 0;
  QTest::newRow("up bottom") << QList<int>{1, 2, 3} << 2 << true << QStringList{u"A"_s, u"C"_s, u"B"_s}
                             << QStringList{u"1"_s, u"2"_s, u"3"_s} << 1;
  // Up on the top row, like Down on the bottom row, changes nothing and leaves no row focused or
  // selected (-1).
  QTest::newRow("up top") << QList<int>{1, 2, 3} << 0 << true << QStringList{u"A"_s, u"B"_s, u"C"_s}
                          << QStringList{u"1"_s, u"2"_s, u"3"_s} << -1;
  QTest::newRow("down middle") << QList<int>{1, 2, 3} << 1 << false << QStringList{u"A"_s, u"C"_s, u"B"_s}
                               << QStringList{u"1"_s, u"2"_s, u"3"_s} << 2;
  QTest::newRow("down top") << QList<int>{1, 2, 3} << 0 << false << QStringList{u"B"_s, u"A"_s, u"C"_s}
                            << QStringList{u"1"_s, u"2"_s, u"3"_s} << 1;
  QTest::newRow("down bottom") << QList<int>{1, 2, 3} << 2 << false << QStringList{u"A"_s, u"B"_s, u"C"_s}
                               << QStringList{u"1"_s, u"2"_s, u"3"_s} << -1;
  // With a gap in Sort, a move changes the number by one: C's 4 becomes 3 and still sorts after
  // B's 2, so the order stays A, B, C while the focus goes to row 1.
  QTest::newRow("gap up") << QList<int>{1, 2, 4} << 2 << true << QStringList{u"A"_s, u"B"_s, u"C"_s}
                          << QStringList{u"1"_s, u"2"_s, u"3"_s} << 1;
  // Down on B turns its 2 into 3, still below C's 4, which gives Sorts 1, 3, 4 with the focus on
  // row 2.
  QTest::newRow("gap down") << QList<int>{1, 2, 4} << 1 << false << QStringList{u"A"_s, u"B"_s, u"C"_s}
                            << QStringList{u"1"_s, u"3"_s, u"4"_s} << 2;
  // A top row at Sort 0 can't move up, and it keeps its 0.
  QTest::newRow("top at 0") << QList<int>{0, 2, 3} << 0 << true << QStringList{u"A"_s, u"B"_s, u"C"_s}
                            << QStringList{u"0"_s, u"2"_s, u"3"_s} << -1;
}

void TestPrizeWindows::moveUpDown() {
  QFETCH(QList<int>, Sorts);
  QFETCH(int, Row);
  QFETCH(bool, Up);
  QFETCH(QStringList, Order);
  QFETCH(QStringList, SortsAfter);
  QFETCH(int, Focused);
  // The three Sort values are given in the order A, B, C.
  Seed({{u"A"_s, Sorts[0]}, {u"B"_s, Sorts[1]}, {u"C"_s, Sorts[2]}});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  FPrize->Adapter()->SelectRow(Row);
  QTest::mouseClick(Up ? Child<QPushButton>(FPrize, u"btnMoveUp"_s) : Child<QPushButton>(FPrize, u"btnMoveDown"_s),
                    Qt::LeftButton);
  QCOMPARE(GridColumn(*FPrize, pcTitle), Order);
  QCOMPARE(GridColumn(*FPrize, pcSort), SortsAfter);
  // -1 means no row is focused, and then no row may be selected either.
  QCOMPARE(FPrize->Adapter()->FocusedRow(), Focused);
  if (Focused >= 0)
    QVERIFY(FPrize->Adapter()->IsRowSelected(Focused));
  else
    QVERIFY(FPrize->Adapter()->SelectedRows().isEmpty());
  QVERIFY(Texts(MessageSeam::TKind::AppError).isEmpty());
}

void TestPrizeWindows::clearAndAutoHide() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  // Anna holds one win, so the clear's question counts one record.
  SeedWins(u"1 = 1"_s, 1);
  Create();
  FPrize->ShowWindow();
  // A message set beforehand shows that a No leaves both the line and the timer alone.
  Child<QLabel>(FPrize, u"lblMsg"_s)->setText(QStringLiteral("删除成功！"));
  MessageSeam::PushConfirm(false);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnClear"_s), Qt::LeftButton);
  QCOMPARE(
      Texts(MessageSeam::TKind::Confirm),
      QStringList(
          {u"清空所有奖项后不能恢复，是否继续清空？\n\n其中有 1 条中奖记录将一并删除，不能恢复（会写入抽奖记录）。"_s}));
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QStringLiteral("删除成功！"));
  QVERIFY(!Child<QTimer>(FPrize, u"tmrAutoHide"_s)->isActive());
  QCOMPARE(FPrize->Adapter()->RowCount(), 2);

  MessageSeam::PushConfirm(true);
  QTest::mouseClick(Child<QPushButton>(FPrize, u"btnClear"_s), Qt::LeftButton);
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QStringLiteral("清空成功！"));
  QCOMPARE(FPrize->Adapter()->RowCount(), 0);
  QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 0);
  QCOMPARE(QueryRows(u"select Title, PrizeID from tb_Name"_s), TRows({{u"Anna"_s, u""_s}}));
  // A successful clear starts the 3000 ms timer that empties the message line.
  QVERIFY(Child<QTimer>(FPrize, u"tmrAutoHide"_s)->isActive());
  QCOMPARE(Child<QTimer>(FPrize, u"tmrAutoHide"_s)->interval(), 3000);
  FPrize->tmrAutoHideTimer(); // the timer's event
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QString());
  QVERIFY(!Child<QTimer>(FPrize, u"tmrAutoHide"_s)->isActive());
  // The next add goes to position 1 again.
  Click(FPrize, u"btnAdd"_s);
  TypeText(Child<QLineEdit>(FEdit, u"edtTitle"_s), QStringLiteral("N"));
  TypeText(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), QStringLiteral("P"));
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  QTest::keyClick(Child<QLineEdit>(FEdit, u"edtPrizeTitle"_s), Qt::Key_Return); // Enter saves
  QCOMPARE(Child<QLabel>(FEdit, u"lblMsg"_s)->text(), QStringLiteral("新增成功！"));
  // In an empty table Sort starts again at 1.
  QCOMPARE(QueryRows(u"select Title, Sort from tb_Prize"_s), TRows({{u"N"_s, u"1"_s}}));
  FEdit->close();
}

void TestPrizeWindows::noCurrentRowDoesNothing() {
  Seed({{u"A"_s, 1}, {u"B"_s, 2}});
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  // A freshly shown list has rows but no focused row.
  QVERIFY(!FPrize->Adapter()->HasFocusedRow());
  // A Yes is queued so that any question asked would lead to a delete; the empty log proves that
  // none was asked.
  MessageSeam::PushConfirm(true);
  for (QPushButton *b : {Child<QPushButton>(FPrize, u"btnEdit"_s), Child<QPushButton>(FPrize, u"btnDelete"_s),
                         Child<QPushButton>(FPrize, u"btnMoveUp"_s), Child<QPushButton>(FPrize, u"btnMoveDown"_s)})
    QTest::mouseClick(b, Qt::LeftButton);
  QTest::mouseDClick(Child<QTreeView>(FPrize, u"vst"_s)->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(50, 150)); // below the rows
  QVERIFY(!FEdit->isVisible());
  QVERIFY(MessageSeam::Log().isEmpty());
  QCOMPARE(Child<QLabel>(FPrize, u"lblMsg"_s)->text(), QString());
  QCOMPARE(QueryRows(u"select Title, Sort from tb_Prize order by id"_s), TRows({{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}}));
}

void TestPrizeWindows::enterRefreshesList() {
  Create();
  FPrize->ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(FPrize));
  QCOMPARE(FPrize->Adapter()->RowCount(), 0);
  Seed({{u"A"_s, 1}}); // a change made elsewhere shows after a refresh
  QCOMPARE(FPrize->Adapter()->RowCount(), 0);
  // Return in the tree reaches the default Refresh button.
  QTest::keyClick(Child<QTreeView>(FPrize, u"vst"_s), Qt::Key_Return);
  QCOMPARE(FPrize->Adapter()->RowCount(), 1);
  Seed({{u"B"_s, 2}});
  // Keypad Enter on the check box and Return on the combo box reload too, which gives two rows.
  QTest::keyClick(Child<QCheckBox>(FPrize, u"chkNotAllowRepeat"_s), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(Child<QComboBox>(FPrize, u"cbbPrizeSort"_s), Qt::Key_Return);
  QCOMPARE(FPrize->Adapter()->RowCount(), 2);
  // Closing only hides the window; showing it again reads the list again.
  QVERIFY(FPrize->close());
  QVERIFY(!FPrize->isVisible());
  // The rows are still held while the list is hidden.
  QCOMPARE(FPrize->Adapter()->RowCount(), 2);
  Seed({{u"C"_s, 3}});
  FPrize->ShowWindow();
  QCOMPARE(FPrize->Adapter()->RowCount(), 3);
}

void TestPrizeWindows::pictureFolder() {
  Create();
  FEdit->show();
  // The shell seam records the folder that was opened: the picture folder under the current
  // directory, with a trailing separator.
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnOpenPicFolder"_s), Qt::LeftButton);
  QCOMPARE(ShellSeam::Opened(),
           QStringList({QDir::current().filePath(QStringLiteral("奖品图片")) + QDir::separator()}));
  WritePicture(*FDir, QStringLiteral("c.png"), Qt::green);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->count(), 2); // not refreshed on its own
  QTest::keyClick(Child<QComboBox>(FEdit, u"cbbPicName"_s), Qt::Key_Down);
  // Down picks a.png and cbbPicNameChange loads its preview, so the refresh below has a preview to
  // keep.
  FEdit->cbbPicNameChange();
  QVERIFY(!Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull());
  QTest::mouseClick(Child<QPushButton>(FEdit, u"btnRefreshPicList"_s), Qt::LeftButton);
  // Refresh lists c.png as well and drops the pick, while the preview stays.
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->count(), 3);
  QCOMPARE(Child<QComboBox>(FEdit, u"cbbPicName"_s)->currentIndex(), -1);
  QVERIFY(!Child<QLabel>(FEdit, u"imgPrize"_s)->pixmap().isNull()); // the preview stays
  FEdit->close();
}

int main(int argc, char **argv) {
  // The program's own application object is made first, so every test runs under it.
  TLuckyApplication app(argc, argv);
  TestPrizeWindows t;
  // qExec runs every private slot in order and returns the number of failed tests, which becomes
  // the exit code.
  return QTest::qExec(&t, argc, argv);
}

#include "test_prizewindows.moc"
