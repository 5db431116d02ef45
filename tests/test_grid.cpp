/*
 * Tests the list windows' grid at three levels: the text rules Common::IsNumberText and
 * Common::CompareCellTexts, the row store TGridRows, and TVirtualTreeAdapter driving a QTreeView
 * with its header, sort, focus, selection, batched updates, in-place editing and look. TGrid
 * builds the view and adapter and fills them the way the list windows do. Tests either call
 * adapter methods such as HeaderClick directly or send real mouse and key events to a shown view.
 * Sort results are checked against std::stable_sort by CompareCellTexts. Each left click flips the
 * order, the first one going descending, and edits come back only through the NewText signal.
 */
#include <QtTest>

#include "AppError.h"

#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "uVirtualTreeHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// A shown grid with an adapter and the columns of a small list.
struct TGrid {
  QTreeView View;
  // Declared after View on purpose: members are built in declaration order, and the adapter is
  // handed a pointer to the view, so View must already exist.
  TVirtualTreeAdapter Adapter{&View, true};

  // Column c is named "colc" and is 90 wide; the third argument is false only for column 1, which
  // the columns test shows makes that column hidden. The 500x300 size gives the header sections
  // room for real mouse clicks.
  explicit TGrid(int Columns = 4) {
    for (int c = 0; c < Columns; ++c) Adapter.AddColumn(QStringLiteral("col%1").arg(c), 90, c != 1);
    View.resize(500, 300);
  }
  // On failure QVERIFY returns only from this helper, so the calling test keeps running with the
  // failure already recorded.
  void show() {
    View.show();
    QVERIFY(QTest::qWaitForWindowExposed(&View));
  }
  // The fill sequence of the list windows: column Col gets the texts, column 0 a label.
  void fill(int Col, const QStringList &Texts, const QStringList &Labels = {}) {
    // Clear runs before BeginUpdate, and reloadKeepsSortArrow shows it keeps the sort arrow. The
    // default labels 1..n in column 0 let tests see where each row moved after a sort. When Labels
    // is given it must be as long as Texts, because Labels[r] is indexed for every text.
    Adapter.Clear();
    Adapter.BeginUpdate();
    Adapter.AddRows(Texts.size());
    for (int r = 0; r < Texts.size(); ++r) {
      Adapter.SetCell(r, 0, Labels.isEmpty() ? QString::number(r + 1) : Labels[r]);
      Adapter.SetCell(r, Col, Texts[r]);
    }
    Adapter.EndUpdate();
  }
  // Reads the column in the order now shown. After a sort, GetCell(r) gives the row displayed at
  // position r, which is what the sort tests compare.
  QStringList column(int Col) const {
    QStringList out;
    for (int r = 0; r < Adapter.RowCount(); ++r) out << Adapter.GetCell(r, Col);
    return out;
  }
  // The open in-place editor, if any.
  QLineEdit *editor() const {
    // Only a visible line edit counts, so a null result means no editor is open at the moment.
    for (QLineEdit *e : View.viewport()->findChildren<QLineEdit *>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  // Centre of section Col in header viewport coordinates, the form QTest::mouseClick expects.
  // sectionViewportPosition follows scrolling and moved sections. The value means something only
  // once the view is shown and laid out.
  QPoint headerPoint(int Col) const {
    TGridHeader *h = Adapter.Header();
    return QPoint(h->sectionViewportPosition(Col) + h->sectionSize(Col) / 2, h->viewport()->height() / 2);
  }
};
} // namespace

// QtTest runs these slots in declaration order. Each test makes its own TGrid or TGridRows, so no
// state passes from one test to the next.
class TestGrid : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void numberTest_data();
  void numberTest();
  void comparison_data();
  void comparison();
  void cellsStoreAndReadBack();
  void wholeRowAtOnce();
  void setCellOutOfRangeIgnored();
  void columns();
  void headerClickAlternatesFromDescending();
  void sortIsStable();
  void sortMatchesTheCellComparison();
  void directionNotResetAcrossColumns();
  void sortKeepsFocusAndSelectionWithTheirRows();
  void headerMouseClicks();
  void headerClickOffLeavesOrder();
  void findRow_data();
  void findRow();
  void findAndSelectRow();
  void selectRow();
  void selectLastRow();
  void clearResetsFocusKeepsColumns();
  void beginUpdateNests();
  void reloadKeepsSortArrow();
  void editingCommitsThroughSignal();
  void editingRefusedColumnAndUnchangedText();
  void clickOpensEditorAndHandlerMayReload();
  void commonLook();
  void cutOffTextTooltip();
};

// The rows fit this rule: only ASCII digits, with at most one point that has digits on both sides.
// Signs, exponents, blanks and full-width digits make a text non-numeric, while leading zeros are
// allowed.
void TestGrid::numberTest_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("number");
  QTest::newRow("12") << "12" << true;
  QTest::newRow("3.5") << "3.5" << true;
  QTest::newRow("007") << "007" << true;
  QTest::newRow("0") << "0" << true;
  QTest::newRow("-3") << "-3" << false;
  QTest::newRow("1e5") << "1e5" << false;
  QTest::newRow(".5") << ".5" << false;
  QTest::newRow("5.") << "5." << false;
  QTest::newRow("1.2.3") << "1.2.3" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("leading blank") << " 1" << false;
  QTest::newRow("trailing blank") << "1 " << false;
  QTest::newRow("point only") << "." << false;
  QTest::newRow("full-width digit") << QStringLiteral("１２") << false;
  QTest::newRow("plus") << "+1" << false;
}

void TestGrid::numberTest() {
  QFETCH(QString, text);
  QFETCH(bool, number);
  QCOMPARE(Common::IsNumberText(text), number);
}

// Two numeric texts fit the sign of their difference rounded to an integer with halves to even:
// 1.6-1.2=0.4 gives 0, 1.8-1.2=0.6 gives 1, 2.5-2=0.5 gives 0 and 1.5-0 gives 2. When either text
// is not a number, both are compared as text. For example "-3" against "2" compares '-' (0x2D)
// with '2' (0x32) and gives -1.
void TestGrid::comparison_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("sign");
  QTest::newRow("10 > 9 as numbers") << "10"
                                     << "9" << 1;
  QTest::newRow("9 < 10 as numbers") << "9"
                                     << "10" << -1;
  QTest::newRow("abc > 10 as text") << "abc"
                                    << "10" << 1;
  QTest::newRow("9 < abc as text") << "9"
                                   << "abc" << -1;
  QTest::newRow("1.2 = 1.6") << "1.2"
                             << "1.6" << 0;
  QTest::newRow("1.6 = 1.2") << "1.6"
                             << "1.2" << 0;
  QTest::newRow("1.8 > 1.2") << "1.8"
                             << "1.2" << 1;
  QTest::newRow("1.2 < 1.8") << "1.2"
                             << "1.8" << -1;
  QTest::newRow("1 < 2") << "1"
                         << "2" << -1;
  QTest::newRow("half rounds to even: 2.5 = 2") << "2.5"
                                                << "2" << 0;
  QTest::newRow("half rounds to even: 2 = 2.5") << "2"
                                                << "2.5" << 0;
  QTest::newRow("1.5 rounds to 2") << "1.5"
                                   << "0" << 1;
  QTest::newRow("-3 is text") << "-3"
                              << "2" << -1;
  QTest::newRow("1e5 is text") << "1e5"
                               << "2" << -1;
  QTest::newRow(".5 is text") << ".5"
                              << "0.4" << -1;
  QTest::newRow("5. is text") << "5."
                              << "5" << 1;
  QTest::newRow("007 = 7") << "007"
                           << "7" << 0;
  QTest::newRow("007 > 6") << "007"
                           << "6" << 1;
  QTest::newRow("leading blank is text") << " 9"
                                         << "1" << -1;
  // 张 (U+5F20) precedes 李 (U+674E) by code point. The next row puts 王 after 张, which is the
  // reverse of their pinyin order.
  QTest::newRow("chinese by code point") << QStringLiteral("张三") << QStringLiteral("李四") << -1;
  QTest::newRow("chinese by code point, not pinyin") << QStringLiteral("王五") << QStringLiteral("张三") << 1;
  // Only a-z is folded to upper case, so "_" (0x5F) sorts after every letter and Ä (0xC4) stays
  // below ä (0xE4).
  QTest::newRow("B > a (a folded to A)") << "B"
                                         << "a" << 1;
  QTest::newRow("b > A") << "b"
                         << "A" << 1;
  QTest::newRow("abc = ABC") << "abc"
                             << "ABC" << 0;
  QTest::newRow("underscore after letters") << "_"
                                            << "a" << 1;
  QTest::newRow("A-umlaut not folded") << QStringLiteral("Ä") << QStringLiteral("ä") << -1;
  QTest::newRow("prefix first") << "ab"
                                << "abc" << -1;
  QTest::newRow("empty first") << ""
                               << "a" << -1;
  QTest::newRow("both empty") << ""
                              << "" << 0;
}

// Each row is checked in both orders, so every row also pins that swapping the operands negates
// the sign and that a 0 holds both ways.
void TestGrid::comparison() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, sign);
  QCOMPARE(Common::CompareCellTexts(a, b), sign);
  QCOMPARE(Common::CompareCellTexts(b, a), -sign);
}

void TestGrid::wholeRowAtOnce() {
  // A row written at once reads back cell by cell, empty cells included, and
  // may then be changed cell by cell.
  TGridRows rows;
  // Append takes the row as a list of column texts, starting at column 0.
  rows.Append({u"a", u"", u"张三", u""});
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("a"));
  QVERIFY(rows.Cell(0, 1).isEmpty());
  QCOMPARE(rows.Cell(0, 2).toString(), QStringLiteral("张三"));
  QVERIFY(rows.Cell(0, 3).isEmpty());
  rows.SetCell(0, 1, u"bb");
  // Column 5 lies past the four texts appended, yet it can still be written and read back.
  rows.SetCell(0, 5, u"e");
  QCOMPARE(rows.Cell(0, 1).toString(), QStringLiteral("bb"));
  QCOMPARE(rows.Cell(0, 2).toString(), QStringLiteral("张三"));
  QCOMPARE(rows.Cell(0, 5).toString(), QStringLiteral("e"));
  // SetCells replaces the whole row: every cell it is not given becomes empty, here columns 2 and
  // 5.
  rows.SetCells(0, {u"x"});
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("x"));
  QVERIFY(rows.Cell(0, 2).isEmpty() && rows.Cell(0, 5).isEmpty());
  // A cell may be given a text of its own row.
  rows.SetCells(0, {u"abc", u"", u"张三"});
  rows.SetCell(0, 1, rows.Cell(0, 2));
  // Cell 0 is rewritten from a part of itself: "abc".mid(1) stores "bc".
  rows.SetCell(0, 0, rows.Cell(0, 0).mid(1));
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("bc"));
  QCOMPARE(rows.Cell(0, 1).toString(), QStringLiteral("张三"));
  QCOMPARE(rows.Count(), 1);

  // Through the grid: the view hears of the changed row.
  TGrid g;
  g.Adapter.AddRows(2);
  // The spy shows that writing a whole row through SetRowCells reaches the view as one
  // dataChanged, not one per cell.
  QSignalSpy changed(g.Adapter.Model(), &QAbstractItemModel::dataChanged);
  g.Adapter.SetRowCells(1, {u"1", u"7", u"Anna"});
  QCOMPARE(changed.count(), 1);
  QCOMPARE(g.Adapter.GetCell(1, 2), QStringLiteral("Anna"));
  QVERIFY(g.Adapter.GetCell(0, 2).isEmpty());
  g.Adapter.SetRowCells(5, {u"x"}); // no such row: nothing happens
  QCOMPARE(g.Adapter.RowCount(), 2);
}

void TestGrid::cellsStoreAndReadBack() {
  // Cells written in any order, rewritten longer, shorter and empty, read
  // back right, on rows beside each other; enough rewrites that the memory
  // of the old texts is packed away on the way.
  TGridRows rows;
  rows.AddEmpty(3);
  std::array<std::array<QString, GridCellCount>, 3> expected;
  // Fixed seed 7 makes the 300000 writes the same on every run, so any failure repeats.
  std::mt19937 rng(7);
  bool packed = false;
  for (int i = 0; i < 300000; ++i) {
    const int row = int(rng() % 3);
    const int col = int(rng() % GridCellCount);
    QString text;
    const int len = int(rng() % 6);
    // Even positions get one of a-c and odd positions the same offset moved into the CJK block.
    // For example, k=1 with rng()%3 == 2 gives 0x4E02. Texts are 0 to 5 units long, so rewrites
    // are longer, shorter or empty.
    for (int k = 0; k < len; ++k) text += QChar(u'a' + int(rng() % 3) + (k % 2 ? 0x4E00 - u'a' : 0));
    const qint64 dead = rows.DeadUnits();
    rows.SetCell(row, col, text);
    // Packing is detected as a drop in DeadUnits across a single SetCell. The check after the loop
    // requires at least one such drop.
    packed = packed || rows.DeadUnits() < dead;
    expected[row][col] = text;
    // A random cell of the same row is read after each write, which catches a write that damages a
    // neighbouring cell.
    const int probe = int(rng() % GridCellCount);
    QCOMPARE(rows.Cell(row, probe).toString(), expected[row][probe]);
  }
  QVERIFY(packed);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < GridCellCount; ++c) QCOMPARE(rows.Cell(r, c).toString(), expected[r][c]);
  // Column 51 and negative columns and rows, and the row numbered Count, all read as empty instead
  // of failing.
  QVERIFY(rows.Cell(0, 51).isEmpty());
  QVERIFY(rows.Cell(0, -1).isEmpty());
  QVERIFY(rows.Cell(3, 0).isEmpty());
  QVERIFY(rows.Cell(-1, 0).isEmpty());
  QCOMPARE(rows.Count(), 3);
}

// Out-of-range writes are dropped silently and never add rows. Column 50 is the last one that
// stores a text. AddRows with zero or a negative count adds nothing.
void TestGrid::setCellOutOfRangeIgnored() {
  TGrid g;
  g.Adapter.AddRows(2);
  QCOMPARE(g.Adapter.RowCount(), 2);
  g.Adapter.SetCell(0, 51, u"x"_s);
  QVERIFY(g.Adapter.GetCell(0, 51).isEmpty());
  for (int c = 0; c <= 50; ++c) QVERIFY(g.Adapter.GetCell(0, c).isEmpty());
  g.Adapter.SetCell(0, 50, u"last"_s);
  QCOMPARE(g.Adapter.GetCell(0, 50), u"last"_s);
  g.Adapter.SetCell(2, 0, u"x"_s); // the row numbered RowCount does not exist
  g.Adapter.SetCell(-1, 0, u"x"_s);
  g.Adapter.SetCell(0, -1, u"x"_s);
  QCOMPARE(g.Adapter.RowCount(), 2);
  QVERIFY(g.Adapter.GetCell(1, 0).isEmpty());
  QVERIFY(g.Adapter.GetCell(2, 0).isEmpty());
  QVERIFY(g.Adapter.GetCell(-1, 0).isEmpty());
  QCOMPARE(g.Adapter.GetCell(0, 50), u"last"_s);
  g.Adapter.AddRows(0);
  g.Adapter.AddRows(-3);
  QCOMPARE(g.Adapter.RowCount(), 2);
}

void TestGrid::columns() {
  QTreeView view;
  TVirtualTreeAdapter a(&view);
  // AddColumn returns the new column's index, and a column is visible unless false is passed. The
  // header text shown by the model is the caption given here.
  QCOMPARE(a.AddColumn(QStringLiteral("序号"), 60), 0);
  QCOMPARE(a.AddColumn(u"id"_s, 30, false), 1);
  QCOMPARE(a.AddColumn(QStringLiteral("中奖奖项"), 100), 2);
  QCOMPARE(a.ColumnCount(), 3);
  QCOMPARE(a.ColumnWidth(0), 60);
  QCOMPARE(a.ColumnWidth(2), 100);
  QVERIFY(a.ColumnVisible(0));
  QVERIFY(!a.ColumnVisible(1));
  QCOMPARE(view.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("中奖奖项"));
  // A hidden column still holds its cell.
  a.AddRows(1);
  a.SetCell(0, 1, u"42"_s);
  QCOMPARE(a.GetCell(0, 1), u"42"_s);
  // ClearColumns removes only the column definitions; the cell written at (0, 1) is still there
  // afterwards.
  a.ClearColumns();
  QCOMPARE(a.ColumnCount(), 0);
  QCOMPARE(a.GetCell(0, 1), u"42"_s);
  for (int c = 0; c < GridCellCount; ++c) QCOMPARE(a.AddColumn(QString::number(c), 20), c);
  // Once GridCellCount columns exist, one more throws EAppError and the count stays at
  // GridCellCount.
  QVERIFY_THROWS_EXCEPTION(EAppError, a.AddColumn(u"too many"_s, 20));
  QCOMPARE(a.ColumnCount(), GridCellCount);
}

// SortColumn is -1 before any click. The first click on column 2 sorts descending: "abc" is text
// and sorts above the numbers, then 10 > 9.
void TestGrid::headerClickAlternatesFromDescending() {
  TGrid g;
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QCOMPARE(g.Adapter.SortColumn(), -1);
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.Adapter.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"9"_s, u"10"_s, u"abc"_s}));
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  // The running numbers move with their rows.
  QCOMPARE(g.column(0), QStringList({u"2"_s, u"1"_s, u"3"_s}));
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  // Other buttons and the empty header area do nothing.
  g.Adapter.HeaderClick(2, Qt::RightButton);
  g.Adapter.HeaderClick(2, Qt::MiddleButton);
  g.Adapter.HeaderClick(-1, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.Adapter.SortOrder(), Qt::DescendingOrder);
}

// Descending trace: abc and ABC tie and keep the order b, e; then 5 (c) and 3 (g); then the tied
// 1.2, 1.6 and 1.4 keep a, d, f.
void TestGrid::sortIsStable() {
  TGrid g;
  // 1.2, 1.6 and 1.4 compare equal; abc and ABC compare equal.
  g.fill(2, {u"1.2"_s, u"abc"_s, u"5"_s, u"1.6"_s, u"ABC"_s, u"1.4"_s, u"3"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s});
  g.Adapter.HeaderClick(2, Qt::LeftButton); // descending
  QCOMPARE(g.column(0), QStringList({u"b"_s, u"e"_s, u"c"_s, u"g"_s, u"a"_s, u"d"_s, u"f"_s}));
  // The ascending pass sorts the descending result, so the ties keep the order a, d, f and b, e
  // they had there, not their first order.
  g.Adapter.HeaderClick(2, Qt::LeftButton); // ascending: ties keep the order they had just now
  QCOMPARE(g.column(0), QStringList({u"a"_s, u"d"_s, u"f"_s, u"g"_s, u"c"_s, u"b"_s, u"e"_s}));

  // A long run of equal keys keeps its order through the merge passes.
  QStringList keys, labels;
  for (int i = 0; i < 500; ++i) {
    // The 500 keys alternate x and X, which compare equal after folding, so a single click must
    // leave the labels in their first order.
    keys << (i % 2 ? u"x"_s : u"X"_s);
    labels << QString::number(i);
  }
  g.fill(2, keys, labels);
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(0), labels);
}

void TestGrid::sortMatchesTheCellComparison() {
  // Random texts that share long beginnings, differ in letter case, in length
  // and after the fourth and the eighth character, mixed with numbers: the sort gives the
  // order of a plain stable sort by the grid's comparison, both ways.
  std::mt19937 rng(7);
  // QChar(0) and QChar(0xFFFF) are the lowest and highest UTF-16 code units, so the comparison is
  // tested at both ends of the range.
  const QString alphabet = QStringLiteral("aAbB09.张") + QChar(0) + QChar(0xFFFF);
  QStringList texts, labels;
  for (int i = 0; i < 3000; ++i) {
    QString t;
    const int len = int(rng() % 8);
    for (int c = 0; c < len; ++c) t += alphabet.at(int(rng() % alphabet.size()));
    // The "abcd" and "ABCDabc" prefixes make long shared beginnings that differ only in case.
    // Every seventh text is overwritten with a number from 0 to 99, with ".25" added for odd i;
    // for example i=21 gives something like "42.25".
    if (i % 5 == 0) t = QStringLiteral("abcd") + t;
    if (i % 3 == 0) t = QStringLiteral("ABCDabc") + t;
    if (i % 7 == 0) t = QString::number(rng() % 100) + (i % 2 ? QStringLiteral(".25") : QString());
    texts << t;
    labels << QString::number(i);
  }
  // A fresh grid per direction starts each run unsorted, with the first click going descending.
  for (const bool descending : {true, false}) {
    TGrid g;
    g.fill(2, texts, labels);
    std::vector<int> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int A, int B) {
      const int c = Common::CompareCellTexts(texts[A], texts[B]);
      return descending ? c > 0 : c < 0;
    });
    g.Adapter.HeaderClick(2, Qt::LeftButton); // the first click sorts descending
    if (!descending) g.Adapter.HeaderClick(2, Qt::LeftButton);
    // The adapter sorts the order it currently shows, so the ascending result is a stable
    // ascending sort applied to the stable descending order, not to the order first written.
    if (!descending) {
      // The second click sorts the descending order again: follow it.
      std::vector<int> from(texts.size());
      std::iota(from.begin(), from.end(), 0);
      std::stable_sort(from.begin(), from.end(),
                       [&](int A, int B) { return Common::CompareCellTexts(texts[A], texts[B]) > 0; });
      std::stable_sort(from.begin(), from.end(),
                       [&](int A, int B) { return Common::CompareCellTexts(texts[A], texts[B]) < 0; });
      expected = from;
    }
    QStringList want;
    for (int i : expected) want << labels[i];
    QCOMPARE(g.column(0), want);
  }
}

// The direction flips on every left click, whichever column is clicked: column 2 goes descending,
// column 3 then ascending, and column 2 again descending.
void TestGrid::directionNotResetAcrossColumns() {
  TGrid g;
  g.Adapter.Clear();
  g.Adapter.BeginUpdate();
  g.Adapter.AddRows(3);
  const QStringList c2 = {u"b"_s, u"c"_s, u"a"_s}, c3 = {u"3"_s, u"1"_s, u"2"_s};
  for (int r = 0; r < 3; ++r) {
    g.Adapter.SetCell(r, 2, c2[r]);
    g.Adapter.SetCell(r, 3, c3[r]);
  }
  g.Adapter.EndUpdate();
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
  QCOMPARE(g.Adapter.SortOrder(), Qt::DescendingOrder);
  g.Adapter.HeaderClick(3, Qt::LeftButton); // another column continues: ascending
  QCOMPARE(g.Adapter.SortColumn(), 3);
  QCOMPARE(g.Adapter.SortOrder(), Qt::AscendingOrder);
  QCOMPARE(g.column(3), QStringList({u"1"_s, u"2"_s, u"3"_s}));
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.Adapter.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
}

// SelectRow adds to the selection and moves focus without clearing other rows. Here "b" at row 0
// and the focused "c" at row 3 end up selected.
void TestGrid::sortKeepsFocusAndSelectionWithTheirRows() {
  TGrid g;
  g.fill(2, {u"b"_s, u"d"_s, u"a"_s, u"c"_s}, {u"B"_s, u"D"_s, u"A"_s, u"C"_s});
  g.Adapter.SelectRow(0);                   // "b"
  g.Adapter.SelectRow(3);                   // "c", focused
  g.Adapter.HeaderClick(2, Qt::LeftButton); // d c b a
  QCOMPARE(g.column(0), QStringList({u"D"_s, u"C"_s, u"B"_s, u"A"_s}));
  // After the descending sort "c" sits at row 1 and "b" at row 2, so focus and selection followed
  // their texts rather than their positions.
  QCOMPARE(g.Adapter.FocusedRow(), 1);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({1, 2}));
}

// Real clicks go through the header viewport, so the grid must be shown first for headerPoint to
// land on section 2. Right and middle clicks leave the grid unsorted with no indicator.
void TestGrid::headerMouseClicks() {
  TGrid g;
  g.show();
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QWidget *vp = g.Adapter.Header()->viewport();
  QTest::mouseClick(vp, Qt::RightButton, {}, g.headerPoint(2));
  QTest::mouseClick(vp, Qt::MiddleButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"10"_s, u"9"_s, u"abc"_s}));
  QCOMPARE(g.Adapter.SortColumn(), -1);
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), -1);

  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // A right click after a left one must not replay the left click either.
  QTest::mouseClick(vp, Qt::RightButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);

  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"9"_s, u"10"_s, u"abc"_s}));
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  // Column 3 comes after an ascending click, so it sorts descending: the flip carries over, as in
  // directionNotResetAcrossColumns.
  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(3));
  QCOMPARE(g.Adapter.SortColumn(), 3);
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), 3);
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestGrid::headerClickOffLeavesOrder() {
  TGrid g;
  g.show();
  // With SortOnHeaderClick off, neither a real click nor a direct HeaderClick call sorts or sets
  // the indicator.
  g.Adapter.SortOnHeaderClick = false;
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QTest::mouseClick(g.Adapter.Header()->viewport(), Qt::LeftButton, {}, g.headerPoint(2));
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"10"_s, u"9"_s, u"abc"_s}));
  QCOMPARE(g.Adapter.SortColumn(), -1);
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), -1);
}

// Column 2 holds Anna, Bob, Joanna and änne, and column 3 is empty except "x" in row 3. The
// expected rows fit returning the highest-numbered match: "an" matches Anna and Joanna and gives
// 2. Exact matching ignores the case of A-Z only, so "BOB" finds Bob but "ÄNNE" does not find
// änne.
void TestGrid::findRow_data() {
  QTest::addColumn<int>("col");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("partial");
  QTest::addColumn<int>("row");
  QTest::newRow("partial an: last match") << 2 << "an" << true << 2;
  QTest::newRow("exact an: none") << 2 << "an" << false << -1;
  QTest::newRow("exact BOB") << 2 << "BOB" << false << 1;
  QTest::newRow("exact anna") << 2 << "anna" << false << 0;
  QTest::newRow("partial NNA") << 2 << "NNA" << true << 2;
  QTest::newRow("partial empty never matches") << 2 << "" << true << -1;
  // The empty exact text matches the empty cells at rows 0 to 2 of column 3 and gives 2.
  QTest::newRow("exact empty on empty cells") << 3 << "" << false << 2;
  QTest::newRow("partial none") << 2 << "zz" << true << -1;
  QTest::newRow("only A-Z lowered") << 2 << QStringLiteral("ÄNNE") << true << -1;
  QTest::newRow("non-ascii exact") << 2 << QStringLiteral("änne") << false << 3;
  QTest::newRow("column 51") << 51 << "an" << true << -1;
  QTest::newRow("column -1") << -1 << "an" << true << -1;
}

void TestGrid::findRow() {
  QFETCH(int, col);
  QFETCH(QString, text);
  QFETCH(bool, partial);
  QFETCH(int, row);
  TGrid g;
  // On an empty grid the search finds nothing and returns -1.
  QCOMPARE(g.Adapter.FindRow(2, u"an"_s, true), -1); // empty grid
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s});
  g.Adapter.AddRows(1);
  g.Adapter.SetCell(3, 2, QStringLiteral("änne"));
  g.Adapter.SetCell(3, 3, u"x"_s);
  g.Adapter.SelectRow(0);
  QCOMPARE(g.Adapter.FindRow(col, text, partial), row);
  // Finding alone moves neither focus nor selection.
  QCOMPARE(g.Adapter.FocusedRow(), 0);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({0}));
}

// A match is focused and added to the selection, and row 1 stays selected. When nothing matches,
// focus and selection are left as they were.
void TestGrid::findAndSelectRow() {
  TGrid g;
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s, u"Eve"_s});
  g.Adapter.SelectRow(1);
  QCOMPARE(g.Adapter.FindAndSelectRow(2, u"AN"_s, true), 2);
  QCOMPARE(g.Adapter.FocusedRow(), 2);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({1, 2}));
  QCOMPARE(g.Adapter.FindAndSelectRow(2, u"nobody"_s, true), -1);
  QCOMPARE(g.Adapter.FocusedRow(), 2);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({1, 2}));
}

void TestGrid::selectRow() {
  TGrid g;
  g.show();
  g.fill(2, {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
  QVERIFY(!g.Adapter.HasFocusedRow());
  QCOMPARE(g.Adapter.FocusedRow(), -1);
  g.Adapter.SelectRow(1);
  QCOMPARE(g.Adapter.FocusedRow(), 1);
  QVERIFY(g.Adapter.HasFocusedRow());
  g.Adapter.SelectRow(3);
  QCOMPARE(g.Adapter.FocusedRow(), 3);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({1, 3})); // other rows keep their state
  // A row number that matches no row changes nothing.
  g.Adapter.SelectRow(-1);
  g.Adapter.SelectRow(4);
  QCOMPARE(g.Adapter.FocusedRow(), 3);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({1, 3}));
  // Focus with the selected state cleared.
  g.Adapter.SelectRow(1, false);
  QCOMPARE(g.Adapter.FocusedRow(), 1);
  QVERIFY(!g.Adapter.IsRowSelected(1));
  QVERIFY(g.Adapter.IsRowSelected(3));
  // ClearSelection also drops the focus, so FocusedRow goes back to -1.
  g.Adapter.ClearSelection();
  QCOMPARE(g.Adapter.FocusedRow(), -1);
  QVERIFY(g.Adapter.SelectedRows().isEmpty());
}

void TestGrid::selectLastRow() {
  TGrid g;
  g.show();
  // On an empty grid SelectLastRow leaves the focus at -1.
  g.Adapter.SelectLastRow(); // empty grid: nothing
  QCOMPARE(g.Adapter.FocusedRow(), -1);
  QStringList many;
  for (int i = 0; i < 300; ++i) many << QString::number(i);
  g.fill(2, many);
  g.Adapter.SelectRow(0);
  g.Adapter.AddRows(1);
  // The last row is number 300, after the 300 filled rows and the one added. Row 0 stays selected.
  g.Adapter.SelectLastRow();
  QCOMPARE(g.Adapter.FocusedRow(), 300);
  QCOMPARE(g.Adapter.SelectedRows(), QList<int>({0, 300}));
  // Scrolled into view.
  const QRect r = g.View.visualRect(g.View.model()->index(300, 0));
  QVERIFY(g.View.viewport()->rect().contains(r));
}

void TestGrid::clearResetsFocusKeepsColumns() {
  TGrid g;
  g.show();
  g.fill(2, {u"a"_s, u"b"_s});
  // The width and hidden state set here must survive Clear, which empties only rows, focus and
  // selection.
  g.Adapter.Header()->resizeSection(2, 140);
  g.Adapter.SelectRow(1);
  g.Adapter.Clear();
  QCOMPARE(g.Adapter.RowCount(), 0);
  QCOMPARE(g.Adapter.FocusedRow(), -1);
  QVERIFY(g.Adapter.SelectedRows().isEmpty());
  QCOMPARE(g.Adapter.ColumnCount(), 4);
  QCOMPARE(g.Adapter.ColumnWidth(2), 140);
  QVERIFY(!g.Adapter.ColumnVisible(1));
}

void TestGrid::beginUpdateNests() {
  TGrid g;
  g.show();
  QSignalSpy resets(g.Adapter.Model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(g.Adapter.Model(), &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(g.Adapter.Model(), &QAbstractItemModel::rowsInserted);
  // The two BeginUpdate calls nest. While either is open, rows and cells change in the store
  // without per-change signals, and the view's updates stay disabled.
  g.Adapter.BeginUpdate();
  g.Adapter.BeginUpdate();
  g.Adapter.AddRows(3);
  g.Adapter.SetCell(0, 2, u"x"_s);
  g.Adapter.EndUpdate();
  QVERIFY(g.Adapter.IsUpdating());
  QVERIFY(!g.View.updatesEnabled());
  QCOMPARE(resets.count(), 0);
  // Only the outermost EndUpdate re-enables updates and sends a single modelReset, with no
  // dataChanged or rowsInserted for the batch.
  g.Adapter.EndUpdate();
  QVERIFY(!g.Adapter.IsUpdating());
  QVERIFY(g.View.updatesEnabled());
  QCOMPARE(resets.count(), 1);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(inserts.count(), 0);
  g.Adapter.EndUpdate(); // unmatched: nothing
  QCOMPARE(resets.count(), 1);
  QVERIFY(g.View.updatesEnabled());
  QCOMPARE(g.View.model()->rowCount(), 3);
  QCOMPARE(g.Adapter.GetCell(0, 2), u"x"_s);
  // Outside an update, changes reach the view one by one.
  g.Adapter.AddRows(1);
  g.Adapter.SetCell(3, 2, u"y"_s);
  QCOMPARE(inserts.count(), 1);
  QCOMPARE(changes.count(), 1);
}

// After a reload the rows show in the order written, yet the indicator and SortColumn still say
// column 2, descending.
void TestGrid::reloadKeepsSortArrow() {
  TGrid g;
  g.show();
  g.fill(2, {u"b"_s, u"c"_s, u"a"_s});
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
  g.fill(2, {u"b"_s, u"c"_s, u"a"_s, u"d"_s}); // the reload is shown in the order written
  QCOMPARE(g.column(2), QStringList({u"b"_s, u"c"_s, u"a"_s, u"d"_s}));
  QCOMPARE(g.Adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.Adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  QVERIFY(g.Adapter.Header()->isSortIndicatorShown());
  QCOMPARE(g.Adapter.SortColumn(), 2);
  // The next click goes on alternating.
  g.Adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
}

void TestGrid::editingCommitsThroughSignal() {
  TGrid g;
  g.show();
  g.Adapter.SetEditableColumn(2);
  g.fill(2, {u"Anna"_s, u"Bob"_s});
  QSignalSpy spy(&g.Adapter, &TVirtualTreeAdapter::NewText);
  // EditCell returns true when it opens an editor, and it moves focus to the edited row.
  QVERIFY(g.Adapter.EditCell(1, 2));
  QCOMPARE(g.Adapter.FocusedRow(), 1);
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  QCOMPARE(editor->text(), u"Bob"_s);
  editor->setText(QStringLiteral("Bobby 张"));
  QTest::keyClick(editor, Qt::Key_Return);
  // QTRY_COMPARE runs the event loop and retries for up to five seconds. The signal carries row,
  // column and the new text.
  QTRY_COMPARE(spy.count(), 1);
  QCOMPARE(spy[0][0].toInt(), 1);
  QCOMPARE(spy[0][1].toInt(), 2);
  QCOMPARE(spy[0][2].toString(), QStringLiteral("Bobby 张"));
  // The grid does not store the text; the window does, when it accepts it.
  QCOMPARE(g.Adapter.GetCell(1, 2), u"Bob"_s);
  // A further turn of the event loop brings no second report of the same commit.
  QCoreApplication::processEvents();
  QCOMPARE(spy.count(), 1);
}

void TestGrid::editingRefusedColumnAndUnchangedText() {
  TGrid g;
  g.show();
  g.Adapter.SetEditableColumn(2);
  g.fill(2, {u"Anna"_s, u"Bob"_s});
  // Only column 2 is editable, and row 2 does not exist, so CanEdit(2, 2) is false. EditCell on a
  // refused cell returns false and opens no editor.
  QVERIFY(!g.Adapter.CanEdit(0, 0));
  QVERIFY(!g.Adapter.CanEdit(0, 3));
  QVERIFY(g.Adapter.CanEdit(0, 2));
  QVERIFY(!g.Adapter.CanEdit(2, 2));
  QVERIFY(!g.Adapter.EditCell(0, 3));
  QVERIFY(!g.editor());
  QSignalSpy spy(&g.Adapter, &TVirtualTreeAdapter::NewText);
  QVERIFY(g.Adapter.EditCell(0, 2));
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  QTest::keyClick(editor, Qt::Key_Return); // unchanged text: no report
  QCoreApplication::processEvents();
  QCOMPARE(spy.count(), 0);
  // With a predicate set, cell (1, 3) counts as editable even though the editable column is 2.
  g.Adapter.SetCanEdit([](int Row, int Col) { return Row == 1 && Col == 3; });
  QVERIFY(g.Adapter.CanEdit(1, 3));
  QVERIFY(!g.Adapter.CanEdit(0, 3));
  g.Adapter.SetEditableColumn(-1);
  QVERIFY(!g.Adapter.CanEdit(0, 2));
  g.Adapter.SetCanEdit(nullptr); // every cell again
  QVERIFY(g.Adapter.CanEdit(0, 0));
}

// SetEditOnClick makes a single left click on an editable cell open the editor, without a separate
// EditCell call.
void TestGrid::clickOpensEditorAndHandlerMayReload() {
  TGrid g;
  g.show();
  g.Adapter.SetEditableColumn(2);
  g.Adapter.SetEditOnClick(true);
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s});
  int reloads = 0;
  // Like the participant list: refuse one text, store and reload otherwise.
  connect(&g.Adapter, &TVirtualTreeAdapter::NewText, &g.Adapter, [&](int Row, int Col, const QString &Text) {
    if (Text == u"Anna"_s) return; // refused: the cell keeps its stored text
    QStringList names = g.column(2);
    names[Row] = Text;
    QCOMPARE(Col, 2);
    g.fill(2, names);
    ++reloads;
  });
  const QModelIndex bob = g.View.model()->index(1, 2);
  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, g.View.visualRect(bob).center());
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  editor->setText(u"Anna"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_VERIFY(!g.editor());
  QCOMPARE(reloads, 0);
  // The refused text never reaches the store, because the grid keeps no edit of its own.
  QCOMPARE(g.Adapter.GetCell(1, 2), u"Bob"_s);

  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, g.View.visualRect(bob).center());
  editor = g.editor();
  QVERIFY(editor);
  editor->setText(u"Robert"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(reloads, 1);
  QCOMPARE(g.column(2), QStringList({u"Anna"_s, u"Robert"_s, u"Joanna"_s}));
  // The reload inside the slot brings no second NewText, so reloads stays at 1.
  QCoreApplication::processEvents();
  QCOMPARE(reloads, 1);

  // A click on a column that may not be edited opens nothing.
  const QModelIndex label = g.View.model()->index(0, 0);
  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, g.View.visualRect(label).center());
  QVERIFY(!g.editor());
}

void TestGrid::commonLook() {
  TGrid g;
  g.show();
  g.fill(2, {QStringLiteral("张三"), u"b"_s});
  // These numbers pin the shared look: a 25-pixel header, 22-pixel rows and a 10-point font, in
  // the view and the header alike.
  QCOMPARE(g.Adapter.Header()->sizeHint().height(), 25);
  QCOMPARE(g.Adapter.Header()->height(), 25);
  QCOMPARE(g.View.visualRect(g.View.model()->index(0, 0)).height(), 22);
  QCOMPARE(g.View.font().pointSize(), 10);
  QCOMPARE(g.Adapter.Header()->font().pointSize(), 10);
  QVERIFY(g.View.font().families().contains(QStringLiteral("Noto Sans CJK SC")));
  QCOMPARE(g.View.selectionBehavior(), QAbstractItemView::SelectRows);
  QCOMPARE(g.View.selectionMode(), QAbstractItemView::ExtendedSelection);
  QVERIFY(g.Adapter.Header()->sectionsMovable());
  QVERIFY(g.Adapter.Header()->sectionsClickable());
  QVERIFY(!g.Adapter.Header()->stretchLastSection());
  // Sections keep the Interactive resize mode, and the last section does not stretch, so the
  // column widths stay as set.
  QCOMPARE(g.Adapter.Header()->sectionResizeMode(2), QHeaderView::Interactive);
  QVERIFY(!g.View.rootIsDecorated());
  QVERIFY(g.Adapter.SortOnHeaderClick);
  // A grab paints every row through the delegate without trouble.
  QVERIFY(!g.View.grab().isNull());
}

// Section 2 is narrowed to 60 pixels so the long Chinese name cannot fit while "ab" can.
void TestGrid::cutOffTextTooltip() {
  TGrid g;
  g.show();
  g.fill(2, {QStringLiteral("一个很长很长很长很长很长很长的名字"), u"ab"_s});
  g.Adapter.Header()->resizeSection(2, 60);
  auto *delegate = qobject_cast<TGridDelegate *>(g.View.itemDelegate());
  QVERIFY(delegate);
  // The style option is built by hand, the way the view would build it for painting, with the
  // cell's visual rect set before each call.
  QStyleOptionViewItem opt;
  opt.initFrom(g.View.viewport());
  opt.font = g.View.font();
  opt.fontMetrics = QFontMetrics(opt.font);
  opt.widget = &g.View;
  const QModelIndex longCell = g.View.model()->index(0, 2);
  const QModelIndex shortCell = g.View.model()->index(1, 2);
  opt.rect = g.View.visualRect(longCell);
  // A text that does not fit its cell is returned whole, and one that fits gives an empty string.
  QCOMPARE(delegate->CutOffText(opt, longCell), QStringLiteral("一个很长很长很长很长很长很长的名字"));
  opt.rect = g.View.visualRect(shortCell);
  QVERIFY(delegate->CutOffText(opt, shortCell).isEmpty());
}

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
