/*
 * Drives the name list window TFrmName and the number generator TFrmCreateNum through their
 * widgets, and checks both what the grid shows and what ends up in tb_Name. Each test builds a
 * TNameWindowFixture, optionally with titles, which gives access to the window (Names), its grid
 * (Grid), the generator window (Numbers()) and a work directory (Dir). Message boxes, input boxes
 * and file dialogs go through MessageSeam: a test pushes the answers or file names it wants before
 * the click and reads MessageSeam's log afterwards. ClockSeam fixes the time used in suggested
 * file names. The last test repeats an import and a generator run under each fault kind TDbFault
 * offers.
 */
#include <QtTest>

#include <sys/stat.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "Clock.h"
#include "DbFaults.h"
#include "FifoWatchdog.h"
#include "FileSizeLimit.h"
#include "MessageHelper.h"
#include "NameWindowFixture.h"
#include "SheetReader.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmCreateNum.h"
#include "ufrmName.h"
#include "uVirtualTreeHelper.h"
#include "DigitControls.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The boxes shown so far, file dialogs left out.
QList<MessageSeam::TRecord> Boxes() {
  // Used where a test counts the boxes a batch raised, so the open dialog pushed to start an
  // import is not counted among them.
  QList<MessageSeam::TRecord> out;
  for (const MessageSeam::TRecord &r : MessageSeam::Log())
    if (r.Kind != MessageSeam::TKind::OpenFile && r.Kind != MessageSeam::TKind::SaveFile) out << r;
  return out;
}
} // namespace

class TestNameWindow : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs once, before the first test of the class.
  void initTestCase() { UseAutomaticSeams(); }
  // Before each test the log is emptied and the clock is set to a null date-time, so neither old
  // boxes nor a fixed time from an earlier test carry over.
  void init() {
    MessageSeam::Clear();
    ClockSeam::SetFixed(QDateTime());
  }

  void windowLayout();
  void showLoadsAllByIdAndClosingHides();
  void addAndSaveByTyping();
  void saveEdits_data();
  void saveEdits();
  void editorOnlyOnNameColumn();
  void deleteRows_data();
  void deleteRows();
  void clearAll_data();
  void clearAll();
  void search_data();
  void search();
  void winnersView();
  void headerSortMovesNumbers();
  void importThroughDialog_data();
  void importThroughDialog();
  void importCountsTooLongLines();
  void importOfNamedPipeRefused();
  void exportThroughDialog();
  void exportWinners();
  void removedWinsAreAskedAndLogged();
  void failedExportKeepsOldFile();

  void numberWindowFields();
  void numberPreview_data();
  void numberPreview();
  void numberDigitFilter();
  void numberExclusionBox();
  void numberRunsAndCounters();
  void numberBadFieldStopsRun();
  void numberWindowIsModal();
  void numberBoundsThroughWindow_data();
  void numberBoundsThroughWindow();
  void numberRunCancelled();

  void refusedDatabaseEndsBatchWithOneMessage_data();
  void refusedDatabaseEndsBatchWithOneMessage();
};

// Checks the fixed layout: a 660 by 412 top-level window with a maximize button but no minimize
// button, and nine 80 by 25 buttons with icons, Refresh being the default. The grid is 561 pixels
// wide with six columns; column 1 (id) is hidden, so its width is not checked. After a resize to
// 800 by 600, the grid takes all but the 99 right-hand pixels, and the buttons' right edge sits at
// 789.
void TestNameWindow::windowLayout() {
  TNameWindowFixture f;
  QCOMPARE(f.Names->windowTitle(), QStringLiteral("设置名单"));
  QCOMPARE(f.Names->size(), QSize(660, 412));
  QVERIFY(f.Names->isWindow());
  QVERIFY(!(f.Names->windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(f.Names->windowFlags() & Qt::WindowMaximizeButtonHint);
  const QList<QPushButton *> buttons{
      Child<QPushButton>(f.Names, u"btnRefresh"_s),    Child<QPushButton>(f.Names, u"btnLucky"_s),
      Child<QPushButton>(f.Names, u"btnSearch"_s),     Child<QPushButton>(f.Names, u"btnAdd"_s),
      Child<QPushButton>(f.Names, u"btnDelete"_s),     Child<QPushButton>(f.Names, u"btnClean"_s),
      Child<QPushButton>(f.Names, u"btnAutoCreate"_s), Child<QPushButton>(f.Names, u"btnImport"_s),
      Child<QPushButton>(f.Names, u"btnExport"_s)};
  const QStringList captions{u"刷新"_s, u"中奖名单"_s, u"查找"_s,     u"新增"_s,    u"删除"_s,
                             u"清空"_s, u"生成号码"_s, u"导入名单"_s, u"导出名单"_s};
  int lastY = -1;
  for (int i = 0; i < buttons.size(); ++i) {
    QCOMPARE(buttons[i]->text(), captions[i]);
    QCOMPARE(buttons[i]->size(), QSize(80, 25));
    QVERIFY(!buttons[i]->icon().isNull());
    // Each button must sit lower than the one before, so the list order is the top-to-bottom order
    // on screen.
    QVERIFY(buttons[i]->y() > lastY);
    lastY = buttons[i]->y();
  }
  QVERIFY(Child<QPushButton>(f.Names, u"btnRefresh"_s)->isDefault());
  QCOMPARE(Child<QTreeView>(f.Names, u"vst"_s)->width(), 561);
  QCOMPARE(f.Grid->ColumnCount(), 6);
  const QStringList heads{u"序号"_s, u"id"_s, u"工号"_s, u"姓名（号码）"_s, u"部门"_s, u"中奖奖项"_s};
  const QList<int> widths{60, 30, 80, 170, 110, 100};
  for (int c = 0; c < 6; ++c) {
    QCOMPARE(f.Grid->Model()->ColumnCaption(c), heads[c]);
    if (c != 1) QCOMPARE(f.Grid->ColumnWidth(c), widths[c]);
  }
  QVERIFY(!f.Grid->ColumnVisible(1));
  // Growing the window grows the grid; the buttons stay at the top right.
  f.Show();
  f.Names->resize(800, 600);
  // QTRY is used because the layout applies the new size through events, not at once.
  QTRY_COMPARE(Child<QTreeView>(f.Names, u"vst"_s)->size(), QSize(800 - 99, 600));
  QCOMPARE(Child<QPushButton>(f.Names, u"btnRefresh"_s)->geometry().right(), 800 - 11);
}

// Rows appear in load order by id, not sorted by title: Carl, Anna and Bob get numbers 1 to 3 in
// column 0 and ids 1 to 3 in column 1. Closing only hides the window, so the object stays alive.
// Showing it again reads the table afresh, which is why Dora, added in between, makes 4 rows.
void TestNameWindow::showLoadsAllByIdAndClosingHides() {
  TNameWindowFixture f({u"Carl"_s, u"Anna"_s, u"Bob"_s});
  f.Show();
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Carl"_s, u"Anna"_s, u"Bob"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, 0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, 1), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
  f.Names->close();
  QVERIFY(!f.Names->isVisible());
  QVERIFY(!QPointer<TFrmName>(f.Names).isNull());
  // Showing again reloads.
  AddNameTitles({u"Dora"_s});
  f.Show();
  QCOMPARE(f.Grid->RowCount(), 4);
}

// Add puts an unsaved row at the end and focuses it; nothing reaches the database until the editor
// commits. The editor's text is set to 张 and " San" is typed after it, so Return stores "张 San"
// with id 2. After the reload, the new row is still focused and selected.
void TestNameWindow::addAndSaveByTyping() {
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  Click(f.Names, u"btnAdd"_s);
  QCOMPARE(f.Grid->RowCount(), 2);
  QCOMPARE(f.Grid->FocusedRow(), 1);
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s}); // nothing written yet
  // A click on the name cell opens the editor at once.
  const QRect cell = Child<QTreeView>(f.Names, u"vst"_s)->visualRect(f.Grid->Model()->index(1, ncTitle));
  QTest::mouseClick(Child<QTreeView>(f.Names, u"vst"_s)->viewport(), Qt::LeftButton, {}, cell.center());
  QLineEdit *editor = nullptr;
  // The editor is a QLineEdit inside the viewport; the loop waits until it exists and is shown.
  QTRY_VERIFY((editor = Child<QTreeView>(f.Names, u"vst"_s)->viewport()->findChild<QLineEdit *>()) &&
              editor->isVisible());
  editor->setText(QStringLiteral("张"));
  QTest::keyClicks(editor, QStringLiteral(" San"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张 San"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Anna"_s, u"张 San"_s}));
  QCOMPARE(f.Grid->GetCell(1, 1), QStringLiteral("2"));
  QCOMPARE(f.Grid->FocusedRow(), 1);
  QVERIFY(f.Grid->IsRowSelected(1));
}

void TestNameWindow::saveEdits_data() {
  QTest::addColumn<bool>("addRow");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("titles");
  QTest::addColumn<QString>("error");
  QTest::newRow("new row saved") << true << 2 << u"Carl"_s << QStringList{u"Anna"_s, u"Bob"_s, u"Carl"_s} << u""_s;
  QTest::newRow("new row duplicate in other case")
      << true << 2 << u"ANNA"_s << QStringList{u"Anna"_s, u"Bob"_s} << "抽奖名单已存在！";
  QTest::newRow("rename") << false << 1 << u"Bobby"_s << QStringList{u"Anna"_s, u"Bobby"_s} << u""_s;
  QTest::newRow("rename to other's case")
      << false << 1 << u"anna"_s << QStringList{u"Anna"_s, u"Bob"_s} << u"抽奖名单已存在！"_s;
  // A row may change only the letter case of its own title.
  QTest::newRow("own title, lower case") << false << 0 << u"anna"_s << QStringList{u"anna"_s, u"Bob"_s} << u""_s;
  QTest::newRow("own title, upper case") << false << 1 << u"BOB"_s << QStringList{u"Anna"_s, u"BOB"_s} << u""_s;
  QTest::newRow("own title unchanged") << false << 0 << u"Anna"_s << QStringList{u"Anna"_s, u"Bob"_s} << u""_s;
  QTest::newRow("other's title exactly") << false << 0 << u"Bob"_s << QStringList{u"Anna"_s, u"Bob"_s}
                                         << u"抽奖名单已存在！"_s;
  QTest::newRow("other's title, upper case")
      << false << 0 << u"BOB"_s << QStringList{u"Anna"_s, u"Bob"_s} << u"抽奖名单已存在！"_s;
  // Typed like imported: blanks and invisible characters around a name go.
  QTest::newRow("blanks dropped") << false << 0 << u"  O'Neil "_s << QStringList{u"O'Neil"_s, u"Bob"_s} << u""_s;
  QTest::newRow("empty text stored") << false << 0 << u""_s << QStringList{u""_s, u"Bob"_s} << u""_s;
  QTest::newRow("trailing blank is the same title")
      << false << 0 << u"Bob "_s << QStringList{u"Anna"_s, u"Bob"_s} << u"抽奖名单已存在！"_s;
  QTest::newRow("no-break space and zero-width space are the same title")
      << false << 0 << u"\u3000Bob\u00A0\u200B"_s << QStringList{u"Anna"_s, u"Bob"_s} << u"抽奖名单已存在！"_s;
  // At most 100 characters; a longer text is refused before anything else.
  const QString long100(100, QChar(u'名'));
  const QString long101(101, QChar(u'名'));
  const QString tooLong = QStringLiteral("抽奖显示内容最多 100 个字符！");
  QTest::newRow("100 characters stored") << false << 0 << long100 << QStringList{long100, u"Bob"_s} << u""_s;
  QTest::newRow("101 characters refused") << false << 0 << long101 << QStringList{u"Anna"_s, u"Bob"_s} << tooLong;
  QTest::newRow("new row, 101 characters refused")
      << true << 2 << long101 << QStringList{u"Anna"_s, u"Bob"_s} << tooLong;
  QTest::newRow("new row, 100 characters stored")
      << true << 2 << long100 << QStringList{u"Anna"_s, u"Bob"_s, long100} << "";
}

void TestNameWindow::saveEdits() {
  QFETCH(bool, addRow);
  QFETCH(int, row);
  QFETCH(QString, text);
  QFETCH(QStringList, titles);
  QFETCH(QString, error);
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s});
  f.Show();
  if (addRow) Click(f.Names, u"btnAdd"_s);
  const int rows = f.Grid->RowCount();
  // Calls vstNewText directly with row, column and text; no editor is opened.
  f.Names->vstNewText(row, ncTitle, text);
  QCOMPARE(NameTitles(), titles);
  // Exactly one error box with the expected text when an error is expected, and none otherwise.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), error.isEmpty() ? QStringList() : QStringList{error});
  if (!error.isEmpty()) {
    // Nothing stored: the row keeps its text (an unsaved row stays empty and unsaved).
    QCOMPARE(f.Grid->RowCount(), rows);
    QCOMPARE(f.Grid->GetCell(row, ncTitle), addRow ? QString() : titles.value(row));
  } else {
    QCOMPARE(AdapterColumn(*f.Grid, ncTitle), titles); // reloaded
  }
  // No plain message box appears in any row, whether the edit is refused or not.
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Plain).isEmpty());
}

// CanEdit allows ncTitle, ncEmpNo and ncDept and refuses ncNo and ncPrize. A click on a ncPrize
// cell must open no visible editor; the short wait gives an editor time to appear if the click had
// started one.
void TestNameWindow::editorOnlyOnNameColumn() {
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  QVERIFY(!f.Grid->CanEdit(0, ncNo));
  QVERIFY(!f.Grid->CanEdit(0, ncPrize));
  QVERIFY(f.Grid->CanEdit(0, ncTitle));
  QVERIFY(f.Grid->CanEdit(0, ncEmpNo));
  QVERIFY(f.Grid->CanEdit(0, ncDept));
  const QRect cell = Child<QTreeView>(f.Names, u"vst"_s)->visualRect(f.Grid->Model()->index(0, ncPrize));
  QTest::mouseClick(Child<QTreeView>(f.Names, u"vst"_s)->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::qWait(50);
  QLineEdit *editor = Child<QTreeView>(f.Names, u"vst"_s)->viewport()->findChild<QLineEdit *>();
  QVERIFY(!editor || !editor->isVisible());
}

// An unsaved row is removed from the grid without touching the database. After Add there are three
// rows, and Yes leaves the two saved ones.
void TestNameWindow::deleteRows_data() {
  QTest::addColumn<bool>("unsaved");
  QTest::addColumn<QString>("answer"); // see PushConfirmAnswer
  QTest::addColumn<QStringList>("titles");
  QTest::addColumn<int>("rows");
  QTest::newRow("saved, yes") << false << u"yes"_s << QStringList{u"Anna"_s} << 1;
  QTest::newRow("saved, no") << false << u"no"_s << QStringList{u"Anna"_s, u"Bob"_s} << 2;
  // A key pressed by habit on the real box answers No.
  QTest::newRow("saved, SPACE") << false << u"space"_s << QStringList{u"Anna"_s, u"Bob"_s} << 2;
  QTest::newRow("saved, Enter") << false << u"enter"_s << QStringList{u"Anna"_s, u"Bob"_s} << 2;
  QTest::newRow("unsaved, yes") << true << u"yes"_s << QStringList{u"Anna"_s, u"Bob"_s} << 2;
}

void TestNameWindow::deleteRows() {
  QFETCH(bool, unsaved);
  QFETCH(QString, answer);
  QFETCH(QStringList, titles);
  QFETCH(int, rows);
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s});
  f.Show();
  // No focused row: nothing asked.
  f.Grid->ClearSelection();
  Click(f.Names, u"btnDelete"_s);
  QVERIFY(MessageSeam::Log().isEmpty());
  if (unsaved)
    Click(f.Names, u"btnAdd"_s);
  else
    f.Grid->SelectRow(1);
  PushConfirmAnswer(answer);
  Click(f.Names, u"btnDelete"_s);
  // The question is asked exactly once and names the selected row's title, or nothing for the new
  // unsaved row.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm),
           QStringList{QStringLiteral("删除后不能恢复，是否确定删除：%1 ？").arg(unsaved ? QString() : u"Bob"_s)});
  QCOMPARE(NameTitles(), titles);
  QCOMPARE(f.Grid->RowCount(), rows);
  // No statement the database refuses.
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Plain).isEmpty());
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
}

void TestNameWindow::clearAll_data() {
  QTest::addColumn<QString>("answer"); // see PushConfirmAnswer
  QTest::addColumn<bool>("cleared");
  QTest::newRow("yes") << "yes" << true;
  QTest::newRow("no") << "no" << false;
  QTest::newRow("SPACE") << "space" << false;
  QTest::newRow("Enter") << "enter" << false;
}

// Only Yes empties both the table and the grid; every other answer, the keys included, keeps both
// rows. The question is asked once, whatever the answer.
void TestNameWindow::clearAll() {
  QFETCH(QString, answer);
  QFETCH(bool, cleared);
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s});
  f.Show();
  PushConfirmAnswer(answer);
  Click(f.Names, u"btnClean"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm), QStringList{u"清空后不能恢复，是否继续清空？"_s});
  QCOMPARE(NameTitles().size(), cleared ? 0 : 2);
  QCOMPARE(f.Grid->RowCount(), cleared ? 0 : 2);
}

// The list is Anna, Bob, Carl, Joanna, Dora, Eve, Fay, Hannah, with row 4 selected first. The
// search ignores case. "AN" matches Anna, Joanna and Hannah, and focus lands on row 7; "bob" moves
// focus back to row 1. A text with no match, an empty text or a cancelled box leaves focus on row
// 4.
void TestNameWindow::search_data() {
  QTest::addColumn<QString>("answer"); // null: cancelled
  QTest::addColumn<int>("focused");
  QTest::newRow("last match") << "AN" << 7;
  QTest::newRow("single match") << "bob" << 1;
  QTest::newRow("no match") << "zzz" << 4;
  QTest::newRow("empty text") << "" << 4;
  QTest::newRow("cancelled") << QString() << 4;
}

void TestNameWindow::search() {
  QFETCH(QString, answer);
  QFETCH(int, focused);
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s, u"Carl"_s, u"Joanna"_s, u"Dora"_s, u"Eve"_s, u"Fay"_s, u"Hannah"_s});
  f.Show();
  f.Grid->SelectRow(4);
  MessageSeam::PushText(answer);
  Click(f.Names, u"btnSearch"_s);
  // The input box is the only box, with exactly the caption and prompt given.
  QCOMPARE(MessageSeam::Log().size(), 1);
  QCOMPARE(MessageSeam::Log().first().Caption, QStringLiteral("请输入抽奖显示内容"));
  QCOMPARE(MessageSeam::Log().first().Text, QStringLiteral("关键字："));
  QCOMPARE(f.Grid->FocusedRow(), focused);
  QVERIFY(f.Grid->IsRowSelected(4)); // earlier selection kept
  // The found row joins the selection instead of replacing it.
  QVERIFY(f.Grid->IsRowSelected(focused));
}

// Prize 5 has Sort 1 and prize 2 has Sort 2; after SeedWins, Anna holds prize 5 and Carl prize 2.
// The full list shows each winner's prize title and a blank for the others. The winners view keeps
// only the two winners, ordered by prize id so that Carl (2) precedes Anna (5), and numbers them
// from 1.
void TestNameWindow::winnersView() {
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s, u"Carl"_s, u"Dora"_s});
  Data::RunSql(QStringLiteral("insert into tb_Prize (id, Title, Sort) values (5, ?, 1), (2, ?, 2)"),
               {QStringLiteral("一等奖"), QStringLiteral("二等奖")});
  SeedWins(QStringLiteral("Title = 'Anna'"), 5);
  SeedWins(QStringLiteral("Title = 'Carl'"), 2);
  f.Show();
  QCOMPARE(AdapterColumn(*f.Grid, ncPrize), (QStringList{u"一等奖"_s, u""_s, u"二等奖"_s, u""_s}));
  Click(f.Names, u"btnLucky"_s);
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Carl"_s, u"Anna"_s})); // by prize id
  QCOMPARE(AdapterColumn(*f.Grid, ncPrize), (QStringList{u"二等奖"_s, u"一等奖"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, 0), (QStringList{u"1"_s, u"2"_s}));
  // A search covers the rows on screen only.
  MessageSeam::PushText(QStringLiteral("o"));
  Click(f.Names, u"btnSearch"_s);
  // Bob and Dora contain "o" but are not on screen, so no row is focused (-1).
  QCOMPARE(f.Grid->FocusedRow(), -1);
  // Renaming a winner reloads the full list.
  f.Names->vstNewText(1, ncTitle, QStringLiteral("Anne"));
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Anne"_s, u"Bob"_s, u"Carl"_s, u"Dora"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, ncPrize), (QStringList{u"一等奖"_s, u""_s, u"二等奖"_s, u""_s}));
  // Refresh keeps the full list of 4 rows.
  Click(f.Names, u"btnRefresh"_s);
  QCOMPARE(f.Grid->RowCount(), 4);
}

// The first header click sorts descending and the second ascending, both without regard to case;
// in plain code-unit order, anna would come after Bob and Carl. The numbers in column 0 and the
// ids in column 1 travel with their rows: sorted descending, Carl, Bob and anna carry 3, 1 and 2.
void TestNameWindow::headerSortMovesNumbers() {
  TNameWindowFixture f({u"Bob"_s, u"anna"_s, u"Carl"_s});
  f.Show();
  f.Grid->HeaderClick(ncTitle, Qt::LeftButton); // first click: descending
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Carl"_s, u"Bob"_s, u"anna"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, 0), (QStringList{u"3"_s, u"1"_s, u"2"_s}));
  f.Grid->HeaderClick(ncTitle, Qt::LeftButton);
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"anna"_s, u"Bob"_s, u"Carl"_s}));
  QCOMPARE(AdapterColumn(*f.Grid, 1), (QStringList{u"2"_s, u"1"_s, u"3"_s}));
  // A reload shows the load order again.
  Click(f.Names, u"btnRefresh"_s);
  QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Bob"_s, u"anna"_s, u"Carl"_s}));
}

// The extension is checked without regard to case; a .doc file is refused before anything is
// stored.
void TestNameWindow::importThroughDialog_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("read");
  QTest::newRow("txt upper case") << "list.TXT" << true;
  QTest::newRow("txt") << "名单.txt" << true;
  QTest::newRow("other kind refused") << "list.doc" << false;
}

// The file is the one from the import tests: against a stored Anna it imports only Bob, with 2
// repeats and 2 empty lines. The dialog must leave the current directory as it was, and its logged
// text must be NameFileFilter.
void TestNameWindow::importThroughDialog() {
  QFETCH(QString, file);
  QFETCH(bool, read);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  f.Dir.writeFile(file, QByteArray("Anna\r\n\r\n   \r\nanna\r\nBob\r\n"));
  const QString before = QDir::currentPath();
  MessageSeam::PushFileName(f.Dir.file(file));
  Click(f.Names, u"btnImport"_s);
  QCOMPARE(QDir::currentPath(), before);
  QCOMPARE(MessageSeam::Log().first().Kind, MessageSeam::TKind::OpenFile);
  QCOMPARE(MessageSeam::Log().first().Text, Names::NameFileFilter());
  if (read) {
    QCOMPARE(ImportCountTexts(), QStringList{u"成功导入记录： 1 条\r\n不包括重复记录：2 条\r\n不包括空值记录：2 条"_s});
    QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"Bob"_s}));
    QCOMPARE(AdapterColumn(*f.Grid, ncTitle), (QStringList{u"Anna"_s, u"Bob"_s}));
  } else {
    // A file of another kind says which kinds can be imported.
    QCOMPARE(MessageSeam::Log().size(), 2);
    QCOMPARE(MessageSeam::Log().at(1).Kind, MessageSeam::TKind::AppError);
    QVERIFY(MessageSeam::Log().at(1).Text.contains(Names::NameFileKindsText()));
    QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  }
  // Cancelled dialog: nothing happens.
  MessageSeam::Clear();
  Click(f.Names, u"btnImport"_s);
  // The only log entry is the open dialog itself, and the progress bar stays hidden.
  QCOMPARE(MessageSeam::Log().size(), 1);
  QVERIFY(!Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible());
}

// The lines are Anna (a repeat), 100 a's (stored), 101 b's and a 50 MB line (both too long), an
// empty line, and Bob without a final break (stored). The message therefore reads 2 imported, 1
// repeat, 1 empty and 2 too long, fourth line included.
void TestNameWindow::importCountsTooLongLines() {
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QByteArray long100(100, 'a'), long101(101, 'b'), huge(qsizetype(50) * 1024 * 1024, 'c');
  f.Dir.writeFile(QStringLiteral("list.txt"), "Anna\r\n" + long100 + "\r\n" + long101 + "\r\n\r\n" + huge + "\r\nBob");
  MessageSeam::PushFileName(f.Dir.file(QStringLiteral("list.txt")));
  Click(f.Names, u"btnImport"_s);
  QCOMPARE(ImportCountTexts(), QStringList{"成功导入记录： 2 条\r\n不包括重复记录：1 条\r\n不包括空值记录：1 条\r\n"
                                           u"不包括超长记录：2 条（每条最多 100 个字符）"_s});
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, QString::fromLatin1(long100), u"Bob"_s}));
  QCOMPARE(f.Grid->RowCount(), 3);
}

// A named pipe chosen in the dialog is refused with one AppError box; nothing is stored, and the
// progress bar never shows.
void TestNameWindow::importOfNamedPipeRefused() {
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString pipe = f.Dir.file(QStringLiteral("pipe.txt"));
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  MessageSeam::PushFileName(pipe);
  TFifoWatchdog watchdog(pipe, 2000); // a reader that waits would be let go, and fail below
  Click(f.Names, u"btnImport"_s);     // returns at once: the pipe is never opened
  QVERIFY(!watchdog.Fired());
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError),
           QStringList{QStringLiteral("名单文件无法读取（不是普通文件）：%1.").arg(QDir::toNativeSeparators(pipe))});
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  QVERIFY(!Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible());
}

// The clock is fixed so that the suggested file name, which the save dialog logs, carries that
// date and time in the form expected. The file itself is written to the pushed name out.xlsx and
// must not be empty. One info box reports the end.
void TestNameWindow::exportThroughDialog() {
  TNameWindowFixture f({u"Anna"_s, u"张三"_s});
  f.Show();
  ClockSeam::SetFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 30, 15)));
  MessageSeam::PushFileName(f.Dir.file(QStringLiteral("out.xlsx")));
  Click(f.Names, u"btnExport"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::SaveFile), QStringList{u"参与名单_2024-03-08_093015.xlsx"_s});
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  QVERIFY(QFileInfo(f.Dir.file(QStringLiteral("out.xlsx"))).size() > 0);
  QCOMPARE(f.Grid->RowCount(), 2); // the view stays
}

// Bob wins prize 1 before anything is shown; the pushed name ends in .xls, and that file must
// exist afterwards.
void TestNameWindow::exportWinners() {
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s});
  Data::RunSql(QStringLiteral("insert into tb_Prize (id, Title, Sort) values (1, ?, 1)"), {QStringLiteral("特等奖")});
  SeedWins(QStringLiteral("Title = 'Bob'"), 1);
  // The window need not be open.
  MessageSeam::PushFileName(f.Dir.file(QStringLiteral("winners.xls")));
  f.Names->ExportWinners();
  QVERIFY(!f.Names->isVisible());
  QCOMPARE(f.Grid->RowCount(), 0); // the export reads the wins, not the window's list
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  QVERIFY(QFileInfo::exists(f.Dir.file(QStringLiteral("winners.xls"))));
}

// Prize 1 is seeded with HadNum 2, and Anna and Bob are seeded as its winners. Every rename or
// removal of a winner adds a CRLF-ended line to 抽奖记录.csv in the work directory, with the fields
// the checks below spell out. Deleting or clearing asks first, naming how many wins go with it,
// and each removed win lowers HadNum by one.
void TestNameWindow::removedWinsAreAskedAndLogged() {
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s, u"Carl"_s});
  Data::RunSql(QStringLiteral("insert into tb_Prize (id, Title, PrizeTitle, AllNum, PerNum, HadNum, Sort) "
                              "values (1, '一等奖', '电视机', 3, 3, 2, 1)"));
  SeedWins(QStringLiteral("Title in ('Anna', 'Bob')"), 1);
  f.Show();
  // Called after Show; the rows are then Anna, Bob and Carl in that order, which the row numbers
  // below rely on.
  f.Names->LoadNames(false);
  // Reads the whole log file again on each call, so every check sees everything written up to
  // then.
  const auto log = [&f] { return QString::fromUtf8(f.Dir.readFile(QStringLiteral("抽奖记录.csv"))); };
  // A winner renamed: the log keeps both names.
  f.Names->vstNewText(0, ncTitle, QStringLiteral("Anne"));
  QVERIFY2(log().contains(u",改名,一等奖,电视机,,Anna → Anne\r\n"_s), qPrintable(log()));
  // Renaming somebody who has not won writes nothing.
  f.Names->vstNewText(2, ncTitle, QStringLiteral("Carla"));
  QVERIFY(!log().contains(u"Carla"_s));
  // Deleting a winner: the question counts the win, No keeps everything.
  f.Grid->SelectRow(1);
  MessageSeam::PushConfirm(false);
  Click(f.Names, u"btnDelete"_s);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Confirm).last().contains(u"其中有 1 条中奖记录将一并删除"_s));
  // No keeps the win, so HadNum stays at 2.
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  MessageSeam::PushConfirm(true);
  Click(f.Names, u"btnDelete"_s);
  // Yes deletes Bob and his win, taking HadNum from 2 to 1.
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 1);
  QVERIFY(log().contains(u",删除名单,一等奖,电视机,,Bob\r\n"_s));
  // Clearing the list: the remaining win goes, the count with it.
  MessageSeam::PushConfirm(true);
  Click(f.Names, u"btnClean"_s);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Confirm).last().contains(u"其中有 1 条中奖记录将一并删除"_s));
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 0);
  // The log names Anne, the renamed Anna, since that is the title the row holds when cleared.
  QVERIFY(log().contains(u",清空名单,一等奖,电视机,,Anne\r\n"_s));
}

// 2,000 rows make the export larger than the 2,048-byte limit, so writing fails part way. The
// overwrite question is answered Yes, yet old.xls must keep its old content. No other .xls or
// .xlsx file may be left in the directory, hidden ones included. The single error box starts with
// the write error, and no info box appears.
void TestNameWindow::failedExportKeepsOldFile() {
  QStringList many;
  for (int i = 0; i < 2000; ++i) many << QStringLiteral("参加者%1").arg(i);
  TNameWindowFixture f(many);
  f.Show();
  f.Dir.writeFile(QStringLiteral("old.xls"), QByteArray("old content"));
  MessageSeam::PushFileName(f.Dir.file(QStringLiteral("old.xls")));
  MessageSeam::PushConfirm(true); // overwrite
  {
    TFileSizeLimit limit(2048); // the disk takes no more than that
    // Checked so the test cannot pass without the limit in force.
    QVERIFY(limit.Active());
    Click(f.Names, u"btnExport"_s);
  }
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::Error);
  QCOMPARE(errors.size(), 1);
  QVERIFY2(errors.first().startsWith(QStringLiteral("数据导出失败！\n写入文件时出错：文件超过了允许的大小")),
           qPrintable(errors.first()));
  QCOMPARE(f.Dir.readFile(QStringLiteral("old.xls")), QByteArray("old content"));
  QCOMPARE(QDir(f.Dir.path()).entryList(QStringList{u"*.xls*"_s}, QDir::Files | QDir::Hidden),
           QStringList{u"old.xls"_s});
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
}

// ---------------------------------------------------------------- generator

void TestNameWindow::numberWindowFields() {
  // CreateNumWindow hands out the same generator window the fixture uses. The defaults are 1 to
  // 100, width 3 and exclusion of 4 turned on, with the preview 001 - 100 and all three counters
  // at zero. The up-down buttons stop at 20 for the width, 1 for the start and 100000 for the end.
  TNameWindowFixture f;
  TFrmCreateNum *n = f.Numbers();
  QCOMPARE(f.Names->CreateNumWindow(), n);
  QCOMPARE(n->windowTitle(), QStringLiteral("自动生成号码"));
  QCOMPARE(n->size(), QSize(568, 333));
  QCOMPARE(Child<QGroupBox>(n, u"gbParams"_s)->title(), QStringLiteral("参数设置"));
  QCOMPARE(Child<QLineEdit>(n, u"edtStartNum"_s)->text(), QStringLiteral("1"));
  QCOMPARE(Child<QLineEdit>(n, u"edtEndNum"_s)->text(), QStringLiteral("100"));
  QCOMPARE(Child<QLineEdit>(n, u"edtPrefix"_s)->text(), QString());
  QCOMPARE(Child<QLineEdit>(n, u"edtSuffix"_s)->text(), QString());
  QVERIFY(Child<QCheckBox>(n, u"chkRemoveStr"_s)->isChecked());
  QCOMPARE(Child<QCheckBox>(n, u"chkRemoveStr"_s)->text(), QStringLiteral("排除包含的数字:"));
  QCOMPARE(Child<QLineEdit>(n, u"edtRemoveStr"_s)->text(), QStringLiteral("4"));
  QCOMPARE(Child<QLineEdit>(n, u"edtFixLong"_s)->text(), QStringLiteral("3"));
  QCOMPARE(Child<QLabel>(n, u"lblPreviewData"_s)->text(), QStringLiteral("001 - 100"));
  for (QLabel *l : {Child<QLabel>(n, u"lblSaveCount"_s), Child<QLabel>(n, u"lblRepeatCount"_s),
                    Child<QLabel>(n, u"lblRemoveCount"_s)})
    QCOMPARE(l->text(), QStringLiteral("0"));
  QCOMPARE(Child<QPushButton>(n, u"btnOK"_s)->text(), QStringLiteral("保存"));
  QCOMPARE(Child<QPushButton>(n, u"btnCancel"_s)->text(), QStringLiteral("取消"));
  QVERIFY(Child<QPushButton>(n, u"btnOK"_s)->isDefault());
  for (QLineEdit *e : {Child<QLineEdit>(n, u"edtStartNum"_s), Child<QLineEdit>(n, u"edtEndNum"_s),
                       Child<QLineEdit>(n, u"edtFixLong"_s)})
    QCOMPARE(e->maxLength(), 10);
  // The up-down buttons step within their ranges.
  Child<QLineEdit>(n, u"edtFixLong"_s)->setText(QStringLiteral("20"));
  Child<TUpDown>(n, u"udFixLong"_s)->StepUp();
  QCOMPARE(Child<QLineEdit>(n, u"edtFixLong"_s)->text(), QStringLiteral("20"));
  Child<TUpDown>(n, u"udFixLong"_s)->StepDown();
  QCOMPARE(Child<QLineEdit>(n, u"edtFixLong"_s)->text(), QStringLiteral("19"));
  Child<QLineEdit>(n, u"edtStartNum"_s)->setText(QStringLiteral("1"));
  Child<TUpDown>(n, u"udStartNum"_s)->StepDown();
  QCOMPARE(Child<QLineEdit>(n, u"edtStartNum"_s)->text(), QStringLiteral("1"));
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("100000"));
  Child<TUpDown>(n, u"udEndNum"_s)->StepUp();
  QCOMPARE(Child<QLineEdit>(n, u"edtEndNum"_s)->text(), QStringLiteral("100000"));
}

// The width is raised to the number of digits of the end: end 1000 turns width 3 into 4, and width
// 1 is raised back to 3 because 100 has three digits. The prefix is trimmed (" A " gives "A") and
// wraps each number like the suffix. Start 7 shows as 007. The exclusion field does not affect the
// preview.
void TestNameWindow::numberPreview_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("preview");
  QTest::addColumn<QString>("width");
  QTest::newRow("end 1000 raises width") << "end"
                                         << "1000"
                                         << "0001 - 1000"
                                         << "4";
  QTest::newRow("prefix") << "prefix"
                          << " A "
                          << "A001 - A100"
                          << "3";
  QTest::newRow("suffix") << "suffix"
                          << "号"
                          << "001号 - 100号"
                          << "3";
  QTest::newRow("width 5") << "width"
                           << "5"
                           << "00001 - 00100"
                           << "5";
  QTest::newRow("width 1 raised") << "width"
                                  << "1"
                                  << "001 - 100"
                                  << "3";
  QTest::newRow("start 7") << "start"
                           << "7"
                           << "007 - 100"
                           << "3";
  QTest::newRow("exclusion does not touch it") << "remove"
                                               << "9"
                                               << "001 - 100"
                                               << "3";
}

void TestNameWindow::numberPreview() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, preview);
  QFETCH(QString, width);
  TNameWindowFixture f;
  TFrmCreateNum *n = f.Numbers();
  // Picks the edit the row names; any other name falls through to the exclusion field.
  QLineEdit *e = field == u"end"_s      ? Child<QLineEdit>(n, u"edtEndNum"_s)
                 : field == u"prefix"_s ? Child<QLineEdit>(n, u"edtPrefix"_s)
                 : field == u"suffix"_s ? Child<QLineEdit>(n, u"edtSuffix"_s)
                 : field == u"width"_s  ? Child<QLineEdit>(n, u"edtFixLong"_s)
                 : field == u"start"_s  ? Child<QLineEdit>(n, u"edtStartNum"_s)
                                        : Child<QLineEdit>(n, u"edtRemoveStr"_s);
  if (field == u"remove"_s) Child<QLabel>(n, u"lblPreviewData"_s)->setText(QStringLiteral("001 - 100"));
  e->setText(text);
  QCOMPARE(Child<QLabel>(n, u"lblPreviewData"_s)->text(), preview);
  QCOMPARE(Child<QLineEdit>(n, u"edtFixLong"_s)->text(), width);
  // No box may appear while any of these values is typed.
  QVERIFY(MessageSeam::Log().isEmpty());
}

// Each digit field takes only digits: typing "9a-8 x7" leaves 987, and Backspace still deletes.
// The prefix field takes any text, letters and '-' included. The window is shown and exposed first
// so that the key clicks reach a focused widget.
void TestNameWindow::numberDigitFilter() {
  TNameWindowFixture f;
  TFrmCreateNum *n = f.Numbers();
  n->show();
  QVERIFY(QTest::qWaitForWindowExposed(n));
  for (QLineEdit *e : {Child<QLineEdit>(n, u"edtStartNum"_s), Child<QLineEdit>(n, u"edtEndNum"_s),
                       Child<QLineEdit>(n, u"edtRemoveStr"_s), Child<QLineEdit>(n, u"edtFixLong"_s)}) {
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("9a-8 x7"));
    QCOMPARE(e->text(), QStringLiteral("987"));
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QStringLiteral("98"));
  }
  Child<QLineEdit>(n, u"edtPrefix"_s)->setFocus();
  QTest::keyClicks(Child<QLineEdit>(n, u"edtPrefix"_s), QStringLiteral("A-"));
  QCOMPARE(Child<QLineEdit>(n, u"edtPrefix"_s)->text(), QStringLiteral("A-"));
  n->reject();
}

// The click lands 6 pixels from the left edge, so the box toggles. Unchecking disables the
// exclusion field, and checking enables it again.
void TestNameWindow::numberExclusionBox() {
  TNameWindowFixture f;
  TFrmCreateNum *n = f.Numbers();
  n->show();
  QVERIFY(QTest::qWaitForWindowExposed(n));
  QVERIFY(Child<QLineEdit>(n, u"edtRemoveStr"_s)->isEnabled());
  QTest::mouseClick(Child<QCheckBox>(n, u"chkRemoveStr"_s), Qt::LeftButton, {},
                    QPoint(6, Child<QCheckBox>(n, u"chkRemoveStr"_s)->height() / 2));
  QVERIFY(!Child<QCheckBox>(n, u"chkRemoveStr"_s)->isChecked());
  QVERIFY(!Child<QLineEdit>(n, u"edtRemoveStr"_s)->isEnabled());
  QTest::mouseClick(Child<QCheckBox>(n, u"chkRemoveStr"_s), Qt::LeftButton, {},
                    QPoint(6, Child<QCheckBox>(n, u"chkRemoveStr"_s)->height() / 2));
  QVERIFY(Child<QLineEdit>(n, u"edtRemoveStr"_s)->isEnabled());
  n->reject();
}

// With end 20 and digit 4 excluded, 4 and 14 are dropped, so 18 numbers are saved and the grid
// starts at 001. A second run finds all 18 already stored and counts them as repeats, still
// dropping 2. Start 5 with end 3 generates nothing: all counters read 0, no box appears, and the
// table keeps its 18 titles.
void TestNameWindow::numberRunsAndCounters() {
  TNameWindowFixture f;
  f.Show();
  TFrmCreateNum *n = f.Numbers();
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("20"));
  Click(n, u"btnOK"_s);
  QCOMPARE(Child<QLabel>(n, u"lblSaveCount"_s)->text(), QStringLiteral("18"));
  QCOMPARE(Child<QLabel>(n, u"lblRepeatCount"_s)->text(), QStringLiteral("0"));
  QCOMPARE(Child<QLabel>(n, u"lblRemoveCount"_s)->text(), QStringLiteral("2"));
  QCOMPARE(f.Grid->RowCount(), 18); // the list was reloaded
  QCOMPARE(f.Grid->GetCell(0, ncTitle), QStringLiteral("001"));
  Click(n, u"btnOK"_s);
  QCOMPARE(Child<QLabel>(n, u"lblSaveCount"_s)->text(), QStringLiteral("0"));
  QCOMPARE(Child<QLabel>(n, u"lblRepeatCount"_s)->text(), QStringLiteral("18"));
  QCOMPARE(Child<QLabel>(n, u"lblRemoveCount"_s)->text(), QStringLiteral("2"));
  // Start after end: nothing saved, the counters show 0.
  Child<QLineEdit>(n, u"edtStartNum"_s)->setText(QStringLiteral("5"));
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("3"));
  Click(n, u"btnOK"_s);
  for (QLabel *l : {Child<QLabel>(n, u"lblSaveCount"_s), Child<QLabel>(n, u"lblRepeatCount"_s),
                    Child<QLabel>(n, u"lblRemoveCount"_s)})
    QCOMPARE(l->text(), QStringLiteral("0"));
  QCOMPARE(NameTitles().size(), 18);
  QVERIFY(MessageSeam::Log().isEmpty());
}

// An empty start is refused as soon as it is typed: one AppError box appears and the preview stays
// as it was. OK with the same field is refused again and stores nothing. Ten digits in the end
// field exceed the 32-bit range and raise exactly one box.
void TestNameWindow::numberBadFieldStopsRun() {
  TNameWindowFixture f;
  TFrmCreateNum *n = f.Numbers();
  Child<QLineEdit>(n, u"edtStartNum"_s)->setText(QString());
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList{u"'' is not a valid integer value."_s});
  QCOMPARE(Child<QLabel>(n, u"lblPreviewData"_s)->text(), QStringLiteral("001 - 100")); // unchanged
  MessageSeam::Clear();
  Click(n, u"btnOK"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList{u"'' is not a valid integer value."_s});
  QCOMPARE(NameTitles(), QStringList());
  // Beyond the 32-bit range, ten digits.
  MessageSeam::Clear();
  Child<QLineEdit>(n, u"edtStartNum"_s)->setText(QStringLiteral("1"));
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("9999999999"));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(Child<QLineEdit>(n, u"edtFixLong"_s)->text(), QStringLiteral("10")); // raised before the end was read
}

void TestNameWindow::numberWindowIsModal() {
  TNameWindowFixture f;
  f.Show();
  bool wasModal = false;
  // A zero timer fires inside the event loop the click starts. It records whether the generator is
  // the active modal window and closes it with Cancel.
  QTimer::singleShot(0, f.Names, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    wasModal = modal == f.Numbers();
    Child<QPushButton>(f.Numbers(), u"btnCancel"_s)->click();
  });
  Click(f.Names, u"btnAutoCreate"_s);
  QVERIFY(wasModal);
  QVERIFY(!f.Numbers()->isVisible());
}

// previewRefuses tells whether typing the value is refused at once, or only pressing OK is. A
// width over 32 is refused at once. A range of more than 1,000,000 numbers (1 to 1000001, or 1 to
// 2147483647) passes the preview and is refused only by OK. So is a prefix of 98 characters, which
// with three digits makes 101.
void TestNameWindow::numberBoundsThroughWindow_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("previewRefuses"); // the change itself is refused
  QTest::addColumn<QString>("error");
  const QString width = QStringLiteral("固定倍数最大为 32.");
  QTest::newRow("width 99999999") << "width"
                                  << "99999999" << true << width;
  QTest::newRow("width 2000000000") << "width"
                                    << "2000000000" << true << width;
  QTest::newRow("width 33") << "width"
                            << "33" << true << width;
  QTest::newRow("end 1000001")
      << "end"
      << "1000001" << false
      << QStringLiteral("一次最多生成 1000000 个号码，现在是 1000001 个，请缩小起始数字到结束数字的范围.");
  QTest::newRow("end 2147483647")
      << "end"
      << "2147483647" << false
      << QStringLiteral("一次最多生成 1000000 个号码，现在是 2147483647 个，请缩小起始数字到结束数字的范围.");
  QTest::newRow("prefix of 98") << "prefix" << QString(98, u'A') << false
                                << QStringLiteral("生成的号码最长 100 个字符，现在是 101 个，请缩短前缀或后缀.");
}

// In every row, OK raises exactly one AppError box with the expected text and stores nothing
// beyond Anna. The whole test must take under two seconds, even for the row asking for 2147483647
// numbers.
void TestNameWindow::numberBoundsThroughWindow() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(bool, previewRefuses);
  QFETCH(QString, error);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  TFrmCreateNum *n = f.Numbers();
  QElapsedTimer clock;
  clock.start();
  QLineEdit *e = field == u"width"_s ? Child<QLineEdit>(n, u"edtFixLong"_s)
                 : field == u"end"_s ? Child<QLineEdit>(n, u"edtEndNum"_s)
                                     : Child<QLineEdit>(n, u"edtPrefix"_s);
  e->setText(text);
  if (previewRefuses) {
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList{error});
    QCOMPARE(Child<QLabel>(n, u"lblPreviewData"_s)->text(), QStringLiteral("001 - 100")); // unchanged
  } else {
    QVERIFY(MessageSeam::Log().isEmpty());
  }
  MessageSeam::Clear();
  Click(n, u"btnOK"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList{error});
  QCOMPARE(MessageSeam::Log().size(), 1);
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// Exclusion off and end 1000000 give width 7 and the preview 0000001 - 1000000. A timer polling
// every 20 ms does the click once, after noting whether the dialog is the active modal window and
// what its button says. The run must then end within 20 seconds, remove the dialog, keep nothing
// it made, show one info box and leave all counters at 0.
void TestNameWindow::numberRunCancelled() {
  TNameWindowFixture f({u"Anna"_s, u"000007"_s});
  f.Show();
  TFrmCreateNum *n = f.Numbers();
  Child<QCheckBox>(n, u"chkRemoveStr"_s)->setChecked(false);
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("1000000"));
  QCOMPARE(Child<QLabel>(n, u"lblPreviewData"_s)->text(), QStringLiteral("0000001 - 1000000"));
  // Once the progress box is up, its 取消 is clicked.
  bool shown = false, modal = false;
  QString caption;
  QTimer watch;
  watch.setInterval(20);
  connect(&watch, &QTimer::timeout, n, [&] {
    auto *box = n->findChild<QProgressDialog *>();
    // shown guards against a second click, since the timer keeps running until the OK click
    // returns.
    if (!box || !box->isVisible() || shown) return;
    shown = true;
    modal = QApplication::activeModalWidget() == box;
    QPushButton *cancel = box->findChild<QPushButton *>();
    QVERIFY(cancel);
    caption = cancel->text();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  watch.start();
  QElapsedTimer clock;
  clock.start();
  Click(n, u"btnOK"_s);
  watch.stop();
  QVERIFY(shown);
  QVERIFY(modal);
  QCOMPARE(caption, QStringLiteral("取消"));
  QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
  QVERIFY(!n->findChild<QProgressDialog *>());
  // Nothing of the run is kept, and the window says so.
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"000007"_s}));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"已取消，本次生成的号码都没有保存。"_s});
  QCOMPARE(MessageSeam::Log().size(), 1);
  for (QLabel *l : {Child<QLabel>(n, u"lblSaveCount"_s), Child<QLabel>(n, u"lblRepeatCount"_s),
                    Child<QLabel>(n, u"lblRemoveCount"_s)})
    QCOMPARE(l->text(), QStringLiteral("0"));
  QCOMPARE(f.Grid->RowCount(), 2);
  // A short run shows no progress box and saves as before.
  MessageSeam::Clear();
  // Ten new numbers are saved without any box, giving 12 titles together with the two seeded ones.
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("10"));
  Click(n, u"btnOK"_s);
  QCOMPARE(Child<QLabel>(n, u"lblSaveCount"_s)->text(), QStringLiteral("10"));
  QVERIFY(MessageSeam::Log().isEmpty());
  QCOMPARE(NameTitles().size(), 12);
}

// ------------------------------------------------------------ database faults

void TestNameWindow::refusedDatabaseEndsBatchWithOneMessage_data() {
  // One import row and one generator row for each fault kind.
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("import"); // a 1,000-line import, else a 1,000-number run
  for (const QString &kind : TDbFault::Kinds()) {
    QTest::newRow(qPrintable(kind + QStringLiteral(", import"))) << kind << true;
    QTest::newRow(qPrintable(kind + QStringLiteral(", numbers"))) << kind << false;
  }
}

// Both batches are prepared before the fault: a 1,000-line file and a 1,000-number run without
// exclusion. The table's ids and titles are recorded first. Under the fault, the batch must end
// with exactly one AppError box carrying a non-empty reason, with a hidden progress bar or zeroed
// counters, and with the table exactly as before. Once the fault's scope ends, the same batch must
// succeed in full, reaching 1,002 titles.
void TestNameWindow::refusedDatabaseEndsBatchWithOneMessage() {
  QFETCH(QString, fault);
  QFETCH(bool, import);
  TNameWindowFixture f({u"Anna"_s, u"Bob"_s});
  f.Show();
  QByteArray lines;
  for (int i = 0; i < 1000; ++i) lines += QStringLiteral("参加者%1\r\n").arg(i).toUtf8();
  f.Dir.writeFile(QStringLiteral("list.txt"), lines);
  TFrmCreateNum *n = f.Numbers();
  Child<QCheckBox>(n, u"chkRemoveStr"_s)->setChecked(false);
  Child<QLineEdit>(n, u"edtEndNum"_s)->setText(QStringLiteral("1000"));
  const QList<QStringList> before = QueryRows(QStringLiteral("select id, Title from tb_Name order by id"));
  {
    TDbFault dbFault(fault);
    // A fault with a non-empty SkipReason skips the row, giving that reason.
    if (!dbFault.SkipReason.isEmpty()) QSKIP(qPrintable(dbFault.SkipReason));
    // Cleared after the fault is set up, so only boxes raised by the batch are counted.
    MessageSeam::Clear();
    if (import) {
      MessageSeam::PushFileName(f.Dir.file(QStringLiteral("list.txt")));
      Click(f.Names, u"btnImport"_s);
      QVERIFY(!Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible());
    } else {
      Click(n, u"btnOK"_s);
      for (QLabel *l : {Child<QLabel>(n, u"lblSaveCount"_s), Child<QLabel>(n, u"lblRepeatCount"_s),
                        Child<QLabel>(n, u"lblRemoveCount"_s)})
        QCOMPARE(l->text(), QStringLiteral("0"));
    }
    // One error box with the database's reason, and the batch is over.
    QCOMPARE(Boxes().size(), 1);
    QCOMPARE(Boxes().first().Kind, MessageSeam::TKind::AppError);
    QVERIFY(!Boxes().first().Text.isEmpty());
  }
  // Nothing of it was kept.
  QCOMPARE(QueryRows(QStringLiteral("select id, Title from tb_Name order by id")), before);
  // With the fault gone the same batch goes through.
  MessageSeam::Clear();
  if (import) {
    MessageSeam::PushFileName(f.Dir.file(QStringLiteral("list.txt")));
    Click(f.Names, u"btnImport"_s);
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info),
             QStringList{u"成功导入记录： 1000 条\r\n不包括重复记录：0 条\r\n不包括空值记录：0 条"_s});
  } else {
    Click(n, u"btnOK"_s);
    QCOMPARE(Child<QLabel>(n, u"lblSaveCount"_s)->text(), QStringLiteral("1000"));
    QVERIFY(Boxes().isEmpty());
  }
  QCOMPARE(NameTitles().size(), 1002);
}

// QTEST_MAIN creates a full application, since these tests show widgets.
QTEST_MAIN(TestNameWindow)
#include "test_namewindow.moc"
