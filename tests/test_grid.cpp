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
struct Grid {
  QTreeView view;
  TVirtualTreeAdapter adapter{&view, true};

  explicit Grid(int Columns = 4) {
    for (int c = 0; c < Columns; ++c) adapter.AddColumn(QStringLiteral("col%1").arg(c), 90, c != 1);
    view.resize(500, 300);
  }
  void show() {
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
  }
  // The fill sequence of the list windows: column ACol gets the texts, column 0 a label.
  void fill(int ACol, const QStringList &Texts, const QStringList &Labels = {}) {
    adapter.Clear();
    adapter.BeginUpdate();
    adapter.AddRows(Texts.size());
    for (int r = 0; r < Texts.size(); ++r) {
      adapter.SetCell(r, 0, Labels.isEmpty() ? QString::number(r + 1) : Labels[r]);
      adapter.SetCell(r, ACol, Texts[r]);
    }
    adapter.EndUpdate();
  }
  QStringList column(int ACol) const {
    QStringList out;
    for (int r = 0; r < adapter.RowCount(); ++r) out << adapter.GetCell(r, ACol);
    return out;
  }
  // The open in-place editor, if any.
  QLineEdit *editor() const {
    for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  QPoint headerPoint(int ACol) const {
    TGridHeader *h = adapter.Header();
    return QPoint(h->sectionViewportPosition(ACol) + h->sectionSize(ACol) / 2, h->viewport()->height() / 2);
  }
};
} // namespace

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
  QTest::newRow("chinese by code point") << QStringLiteral("张三") << QStringLiteral("李四") << -1;
  QTest::newRow("chinese by code point, not pinyin") << QStringLiteral("王五") << QStringLiteral("张三") << 1;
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
  rows.Append({u"a", u"", u"张三", u""});
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("a"));
  QVERIFY(rows.Cell(0, 1).isEmpty());
  QCOMPARE(rows.Cell(0, 2).toString(), QStringLiteral("张三"));
  QVERIFY(rows.Cell(0, 3).isEmpty());
  rows.SetCell(0, 1, u"bb");
  rows.SetCell(0, 5, u"e");
  QCOMPARE(rows.Cell(0, 1).toString(), QStringLiteral("bb"));
  QCOMPARE(rows.Cell(0, 2).toString(), QStringLiteral("张三"));
  QCOMPARE(rows.Cell(0, 5).toString(), QStringLiteral("e"));
  rows.SetCells(0, {u"x"});
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("x"));
  QVERIFY(rows.Cell(0, 2).isEmpty() && rows.Cell(0, 5).isEmpty());
  // A cell may be given a text of its own row.
  rows.SetCells(0, {u"abc", u"", u"张三"});
  rows.SetCell(0, 1, rows.Cell(0, 2));
  rows.SetCell(0, 0, rows.Cell(0, 0).mid(1));
  QCOMPARE(rows.Cell(0, 0).toString(), QStringLiteral("bc"));
  QCOMPARE(rows.Cell(0, 1).toString(), QStringLiteral("张三"));
  QCOMPARE(rows.Count(), 1);

  // Through the grid: the view hears of the changed row.
  Grid g;
  g.adapter.AddRows(2);
  QSignalSpy changed(g.adapter.Model(), &QAbstractItemModel::dataChanged);
  g.adapter.SetRowCells(1, {u"1", u"7", u"Anna"});
  QCOMPARE(changed.count(), 1);
  QCOMPARE(g.adapter.GetCell(1, 2), QStringLiteral("Anna"));
  QVERIFY(g.adapter.GetCell(0, 2).isEmpty());
  g.adapter.SetRowCells(5, {u"x"}); // no such row: nothing happens
  QCOMPARE(g.adapter.RowCount(), 2);
}

void TestGrid::cellsStoreAndReadBack() {
  // Cells written in any order, rewritten longer, shorter and empty, read
  // back right, on rows beside each other; enough rewrites that the memory
  // of the old texts is packed away on the way.
  TGridRows rows;
  rows.AddEmpty(3);
  std::array<std::array<QString, GridCellCount>, 3> expected;
  std::mt19937 rng(7);
  bool packed = false;
  for (int i = 0; i < 300000; ++i) {
    const int row = int(rng() % 3);
    const int col = int(rng() % GridCellCount);
    QString text;
    const int len = int(rng() % 6);
    for (int k = 0; k < len; ++k) text += QChar(u'a' + int(rng() % 3) + (k % 2 ? 0x4E00 - u'a' : 0));
    const qint64 dead = rows.DeadUnits();
    rows.SetCell(row, col, text);
    packed = packed || rows.DeadUnits() < dead;
    expected[row][col] = text;
    const int probe = int(rng() % GridCellCount);
    QCOMPARE(rows.Cell(row, probe).toString(), expected[row][probe]);
  }
  QVERIFY(packed);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < GridCellCount; ++c) QCOMPARE(rows.Cell(r, c).toString(), expected[r][c]);
  QVERIFY(rows.Cell(0, 51).isEmpty());
  QVERIFY(rows.Cell(0, -1).isEmpty());
  QVERIFY(rows.Cell(3, 0).isEmpty());
  QVERIFY(rows.Cell(-1, 0).isEmpty());
  QCOMPARE(rows.Count(), 3);
}

void TestGrid::setCellOutOfRangeIgnored() {
  Grid g;
  g.adapter.AddRows(2);
  QCOMPARE(g.adapter.RowCount(), 2);
  g.adapter.SetCell(0, 51, u"x"_s);
  QVERIFY(g.adapter.GetCell(0, 51).isEmpty());
  for (int c = 0; c <= 50; ++c) QVERIFY(g.adapter.GetCell(0, c).isEmpty());
  g.adapter.SetCell(0, 50, u"last"_s);
  QCOMPARE(g.adapter.GetCell(0, 50), u"last"_s);
  g.adapter.SetCell(2, 0, u"x"_s); // the row numbered RowCount does not exist
  g.adapter.SetCell(-1, 0, u"x"_s);
  g.adapter.SetCell(0, -1, u"x"_s);
  QCOMPARE(g.adapter.RowCount(), 2);
  QVERIFY(g.adapter.GetCell(1, 0).isEmpty());
  QVERIFY(g.adapter.GetCell(2, 0).isEmpty());
  QVERIFY(g.adapter.GetCell(-1, 0).isEmpty());
  QCOMPARE(g.adapter.GetCell(0, 50), u"last"_s);
  g.adapter.AddRows(0);
  g.adapter.AddRows(-3);
  QCOMPARE(g.adapter.RowCount(), 2);
}

void TestGrid::columns() {
  QTreeView view;
  TVirtualTreeAdapter a(&view);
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
  a.ClearColumns();
  QCOMPARE(a.ColumnCount(), 0);
  QCOMPARE(a.GetCell(0, 1), u"42"_s);
  for (int c = 0; c < GridCellCount; ++c) QCOMPARE(a.AddColumn(QString::number(c), 20), c);
  QVERIFY_THROWS_EXCEPTION(EAppError, a.AddColumn(u"too many"_s, 20));
  QCOMPARE(a.ColumnCount(), GridCellCount);
}

void TestGrid::headerClickAlternatesFromDescending() {
  Grid g;
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QCOMPARE(g.adapter.SortColumn(), -1);
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.adapter.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"9"_s, u"10"_s, u"abc"_s}));
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  // The running numbers move with their rows.
  QCOMPARE(g.column(0), QStringList({u"2"_s, u"1"_s, u"3"_s}));
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  // Other buttons and the empty header area do nothing.
  g.adapter.HeaderClick(2, Qt::RightButton);
  g.adapter.HeaderClick(2, Qt::MiddleButton);
  g.adapter.HeaderClick(-1, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.adapter.SortOrder(), Qt::DescendingOrder);
}

void TestGrid::sortIsStable() {
  Grid g;
  // 1.2, 1.6 and 1.4 compare equal; abc and ABC compare equal.
  g.fill(2, {u"1.2"_s, u"abc"_s, u"5"_s, u"1.6"_s, u"ABC"_s, u"1.4"_s, u"3"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s});
  g.adapter.HeaderClick(2, Qt::LeftButton); // descending
  QCOMPARE(g.column(0), QStringList({u"b"_s, u"e"_s, u"c"_s, u"g"_s, u"a"_s, u"d"_s, u"f"_s}));
  g.adapter.HeaderClick(2, Qt::LeftButton); // ascending: ties keep the order they had just now
  QCOMPARE(g.column(0), QStringList({u"a"_s, u"d"_s, u"f"_s, u"g"_s, u"c"_s, u"b"_s, u"e"_s}));

  // A long run of equal keys keeps its order through the merge passes.
  QStringList keys, labels;
  for (int i = 0; i < 500; ++i) {
    keys << (i % 2 ? u"x"_s : u"X"_s);
    labels << QString::number(i);
  }
  g.fill(2, keys, labels);
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(0), labels);
}

void TestGrid::sortMatchesTheCellComparison() {
  // Random texts that share long beginnings, differ in letter case, in length
  // and after the fourth and the eighth character, mixed with numbers: the sort gives the
  // order of a plain stable sort by the grid's comparison, both ways.
  std::mt19937 rng(7);
  const QString alphabet = QStringLiteral("aAbB09.张") + QChar(0) + QChar(0xFFFF);
  QStringList texts, labels;
  for (int i = 0; i < 3000; ++i) {
    QString t;
    const int len = int(rng() % 8);
    for (int c = 0; c < len; ++c) t += alphabet.at(int(rng() % alphabet.size()));
    if (i % 5 == 0) t = QStringLiteral("abcd") + t;
    if (i % 3 == 0) t = QStringLiteral("ABCDabc") + t;
    if (i % 7 == 0) t = QString::number(rng() % 100) + (i % 2 ? QStringLiteral(".25") : QString());
    texts << t;
    labels << QString::number(i);
  }
  for (const bool descending : {true, false}) {
    Grid g;
    g.fill(2, texts, labels);
    std::vector<int> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int A, int B) {
      const int c = Common::CompareCellTexts(texts[A], texts[B]);
      return descending ? c > 0 : c < 0;
    });
    g.adapter.HeaderClick(2, Qt::LeftButton); // the first click sorts descending
    if (!descending) g.adapter.HeaderClick(2, Qt::LeftButton);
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

void TestGrid::directionNotResetAcrossColumns() {
  Grid g;
  g.adapter.Clear();
  g.adapter.BeginUpdate();
  g.adapter.AddRows(3);
  const QStringList c2 = {u"b"_s, u"c"_s, u"a"_s}, c3 = {u"3"_s, u"1"_s, u"2"_s};
  for (int r = 0; r < 3; ++r) {
    g.adapter.SetCell(r, 2, c2[r]);
    g.adapter.SetCell(r, 3, c3[r]);
  }
  g.adapter.EndUpdate();
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
  QCOMPARE(g.adapter.SortOrder(), Qt::DescendingOrder);
  g.adapter.HeaderClick(3, Qt::LeftButton); // another column continues: ascending
  QCOMPARE(g.adapter.SortColumn(), 3);
  QCOMPARE(g.adapter.SortOrder(), Qt::AscendingOrder);
  QCOMPARE(g.column(3), QStringList({u"1"_s, u"2"_s, u"3"_s}));
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.adapter.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
}

void TestGrid::sortKeepsFocusAndSelectionWithTheirRows() {
  Grid g;
  g.fill(2, {u"b"_s, u"d"_s, u"a"_s, u"c"_s}, {u"B"_s, u"D"_s, u"A"_s, u"C"_s});
  g.adapter.SelectRow(0);                   // "b"
  g.adapter.SelectRow(3);                   // "c", focused
  g.adapter.HeaderClick(2, Qt::LeftButton); // d c b a
  QCOMPARE(g.column(0), QStringList({u"D"_s, u"C"_s, u"B"_s, u"A"_s}));
  QCOMPARE(g.adapter.FocusedRow(), 1);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({1, 2}));
}

void TestGrid::headerMouseClicks() {
  Grid g;
  g.show();
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QWidget *vp = g.adapter.Header()->viewport();
  QTest::mouseClick(vp, Qt::RightButton, {}, g.headerPoint(2));
  QTest::mouseClick(vp, Qt::MiddleButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"10"_s, u"9"_s, u"abc"_s}));
  QCOMPARE(g.adapter.SortColumn(), -1);
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), -1);

  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // A right click after a left one must not replay the left click either.
  QTest::mouseClick(vp, Qt::RightButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"abc"_s, u"10"_s, u"9"_s}));
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);

  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(2));
  QCOMPARE(g.column(2), QStringList({u"9"_s, u"10"_s, u"abc"_s}));
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::mouseClick(vp, Qt::LeftButton, {}, g.headerPoint(3));
  QCOMPARE(g.adapter.SortColumn(), 3);
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), 3);
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestGrid::headerClickOffLeavesOrder() {
  Grid g;
  g.show();
  g.adapter.SortOnHeaderClick = false;
  g.fill(2, {u"10"_s, u"9"_s, u"abc"_s});
  QTest::mouseClick(g.adapter.Header()->viewport(), Qt::LeftButton, {}, g.headerPoint(2));
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"10"_s, u"9"_s, u"abc"_s}));
  QCOMPARE(g.adapter.SortColumn(), -1);
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), -1);
}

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
  Grid g;
  QCOMPARE(g.adapter.FindRow(2, u"an"_s, true), -1); // empty grid
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s});
  g.adapter.AddRows(1);
  g.adapter.SetCell(3, 2, QStringLiteral("änne"));
  g.adapter.SetCell(3, 3, u"x"_s);
  g.adapter.SelectRow(0);
  QCOMPARE(g.adapter.FindRow(col, text, partial), row);
  // Finding alone moves neither focus nor selection.
  QCOMPARE(g.adapter.FocusedRow(), 0);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({0}));
}

void TestGrid::findAndSelectRow() {
  Grid g;
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s, u"Eve"_s});
  g.adapter.SelectRow(1);
  QCOMPARE(g.adapter.FindAndSelectRow(2, u"AN"_s, true), 2);
  QCOMPARE(g.adapter.FocusedRow(), 2);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({1, 2}));
  QCOMPARE(g.adapter.FindAndSelectRow(2, u"nobody"_s, true), -1);
  QCOMPARE(g.adapter.FocusedRow(), 2);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({1, 2}));
}

void TestGrid::selectRow() {
  Grid g;
  g.show();
  g.fill(2, {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
  QVERIFY(!g.adapter.HasFocusedRow());
  QCOMPARE(g.adapter.FocusedRow(), -1);
  g.adapter.SelectRow(1);
  QCOMPARE(g.adapter.FocusedRow(), 1);
  QVERIFY(g.adapter.HasFocusedRow());
  g.adapter.SelectRow(3);
  QCOMPARE(g.adapter.FocusedRow(), 3);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({1, 3})); // other rows keep their state
  // A row number that matches no row changes nothing.
  g.adapter.SelectRow(-1);
  g.adapter.SelectRow(4);
  QCOMPARE(g.adapter.FocusedRow(), 3);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({1, 3}));
  // Focus with the selected state cleared.
  g.adapter.SelectRow(1, false);
  QCOMPARE(g.adapter.FocusedRow(), 1);
  QVERIFY(!g.adapter.IsRowSelected(1));
  QVERIFY(g.adapter.IsRowSelected(3));
  g.adapter.ClearSelection();
  QCOMPARE(g.adapter.FocusedRow(), -1);
  QVERIFY(g.adapter.SelectedRows().isEmpty());
}

void TestGrid::selectLastRow() {
  Grid g;
  g.show();
  g.adapter.SelectLastRow(); // empty grid: nothing
  QCOMPARE(g.adapter.FocusedRow(), -1);
  QStringList many;
  for (int i = 0; i < 300; ++i) many << QString::number(i);
  g.fill(2, many);
  g.adapter.SelectRow(0);
  g.adapter.AddRows(1);
  g.adapter.SelectLastRow();
  QCOMPARE(g.adapter.FocusedRow(), 300);
  QCOMPARE(g.adapter.SelectedRows(), QList<int>({0, 300}));
  // Scrolled into view.
  const QRect r = g.view.visualRect(g.view.model()->index(300, 0));
  QVERIFY(g.view.viewport()->rect().contains(r));
}

void TestGrid::clearResetsFocusKeepsColumns() {
  Grid g;
  g.show();
  g.fill(2, {u"a"_s, u"b"_s});
  g.adapter.Header()->resizeSection(2, 140);
  g.adapter.SelectRow(1);
  g.adapter.Clear();
  QCOMPARE(g.adapter.RowCount(), 0);
  QCOMPARE(g.adapter.FocusedRow(), -1);
  QVERIFY(g.adapter.SelectedRows().isEmpty());
  QCOMPARE(g.adapter.ColumnCount(), 4);
  QCOMPARE(g.adapter.ColumnWidth(2), 140);
  QVERIFY(!g.adapter.ColumnVisible(1));
}

void TestGrid::beginUpdateNests() {
  Grid g;
  g.show();
  QSignalSpy resets(g.adapter.Model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(g.adapter.Model(), &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(g.adapter.Model(), &QAbstractItemModel::rowsInserted);
  g.adapter.BeginUpdate();
  g.adapter.BeginUpdate();
  g.adapter.AddRows(3);
  g.adapter.SetCell(0, 2, u"x"_s);
  g.adapter.EndUpdate();
  QVERIFY(g.adapter.IsUpdating());
  QVERIFY(!g.view.updatesEnabled());
  QCOMPARE(resets.count(), 0);
  g.adapter.EndUpdate();
  QVERIFY(!g.adapter.IsUpdating());
  QVERIFY(g.view.updatesEnabled());
  QCOMPARE(resets.count(), 1);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(inserts.count(), 0);
  g.adapter.EndUpdate(); // unmatched: nothing
  QCOMPARE(resets.count(), 1);
  QVERIFY(g.view.updatesEnabled());
  QCOMPARE(g.view.model()->rowCount(), 3);
  QCOMPARE(g.adapter.GetCell(0, 2), u"x"_s);
  // Outside an update, changes reach the view one by one.
  g.adapter.AddRows(1);
  g.adapter.SetCell(3, 2, u"y"_s);
  QCOMPARE(inserts.count(), 1);
  QCOMPARE(changes.count(), 1);
}

void TestGrid::reloadKeepsSortArrow() {
  Grid g;
  g.show();
  g.fill(2, {u"b"_s, u"c"_s, u"a"_s});
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"c"_s, u"b"_s, u"a"_s}));
  g.fill(2, {u"b"_s, u"c"_s, u"a"_s, u"d"_s}); // the reload is shown in the order written
  QCOMPARE(g.column(2), QStringList({u"b"_s, u"c"_s, u"a"_s, u"d"_s}));
  QCOMPARE(g.adapter.Header()->sortIndicatorSection(), 2);
  QCOMPARE(g.adapter.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  QVERIFY(g.adapter.Header()->isSortIndicatorShown());
  QCOMPARE(g.adapter.SortColumn(), 2);
  // The next click goes on alternating.
  g.adapter.HeaderClick(2, Qt::LeftButton);
  QCOMPARE(g.column(2), QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
}

void TestGrid::editingCommitsThroughSignal() {
  Grid g;
  g.show();
  g.adapter.SetEditableColumn(2);
  g.fill(2, {u"Anna"_s, u"Bob"_s});
  QSignalSpy spy(&g.adapter, &TVirtualTreeAdapter::NewText);
  QVERIFY(g.adapter.EditCell(1, 2));
  QCOMPARE(g.adapter.FocusedRow(), 1);
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  QCOMPARE(editor->text(), u"Bob"_s);
  editor->setText(QStringLiteral("Bobby 张"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(spy.count(), 1);
  QCOMPARE(spy[0][0].toInt(), 1);
  QCOMPARE(spy[0][1].toInt(), 2);
  QCOMPARE(spy[0][2].toString(), QStringLiteral("Bobby 张"));
  // The grid does not store the text; the window does, when it accepts it.
  QCOMPARE(g.adapter.GetCell(1, 2), u"Bob"_s);
  QCoreApplication::processEvents();
  QCOMPARE(spy.count(), 1);
}

void TestGrid::editingRefusedColumnAndUnchangedText() {
  Grid g;
  g.show();
  g.adapter.SetEditableColumn(2);
  g.fill(2, {u"Anna"_s, u"Bob"_s});
  QVERIFY(!g.adapter.CanEdit(0, 0));
  QVERIFY(!g.adapter.CanEdit(0, 3));
  QVERIFY(g.adapter.CanEdit(0, 2));
  QVERIFY(!g.adapter.CanEdit(2, 2));
  QVERIFY(!g.adapter.EditCell(0, 3));
  QVERIFY(!g.editor());
  QSignalSpy spy(&g.adapter, &TVirtualTreeAdapter::NewText);
  QVERIFY(g.adapter.EditCell(0, 2));
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  QTest::keyClick(editor, Qt::Key_Return); // unchanged text: no report
  QCoreApplication::processEvents();
  QCOMPARE(spy.count(), 0);
  g.adapter.SetCanEdit([](int Row, int Col) { return Row == 1 && Col == 3; });
  QVERIFY(g.adapter.CanEdit(1, 3));
  QVERIFY(!g.adapter.CanEdit(0, 3));
  g.adapter.SetEditableColumn(-1);
  QVERIFY(!g.adapter.CanEdit(0, 2));
  g.adapter.SetCanEdit(nullptr); // every cell again
  QVERIFY(g.adapter.CanEdit(0, 0));
}

void TestGrid::clickOpensEditorAndHandlerMayReload() {
  Grid g;
  g.show();
  g.adapter.SetEditableColumn(2);
  g.adapter.SetEditOnClick(true);
  g.fill(2, {u"Anna"_s, u"Bob"_s, u"Joanna"_s});
  int reloads = 0;
  // Like the participant list: refuse one text, store and reload otherwise.
  connect(&g.adapter, &TVirtualTreeAdapter::NewText, &g.adapter, [&](int Row, int Col, const QString &Text) {
    if (Text == u"Anna"_s) return; // refused: the cell keeps its stored text
    QStringList names = g.column(2);
    names[Row] = Text;
    QCOMPARE(Col, 2);
    g.fill(2, names);
    ++reloads;
  });
  const QModelIndex bob = g.view.model()->index(1, 2);
  QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {}, g.view.visualRect(bob).center());
  QLineEdit *editor = g.editor();
  QVERIFY(editor);
  editor->setText(u"Anna"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_VERIFY(!g.editor());
  QCOMPARE(reloads, 0);
  QCOMPARE(g.adapter.GetCell(1, 2), u"Bob"_s);

  QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {}, g.view.visualRect(bob).center());
  editor = g.editor();
  QVERIFY(editor);
  editor->setText(u"Robert"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(reloads, 1);
  QCOMPARE(g.column(2), QStringList({u"Anna"_s, u"Robert"_s, u"Joanna"_s}));
  QCoreApplication::processEvents();
  QCOMPARE(reloads, 1);

  // A click on a column that may not be edited opens nothing.
  const QModelIndex label = g.view.model()->index(0, 0);
  QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {}, g.view.visualRect(label).center());
  QVERIFY(!g.editor());
}

void TestGrid::commonLook() {
  Grid g;
  g.show();
  g.fill(2, {QStringLiteral("张三"), u"b"_s});
  QCOMPARE(g.adapter.Header()->sizeHint().height(), 25);
  QCOMPARE(g.adapter.Header()->height(), 25);
  QCOMPARE(g.view.visualRect(g.view.model()->index(0, 0)).height(), 22);
  QCOMPARE(g.view.font().pointSize(), 10);
  QCOMPARE(g.adapter.Header()->font().pointSize(), 10);
  QVERIFY(g.view.font().families().contains(QStringLiteral("Noto Sans CJK SC")));
  QCOMPARE(g.view.selectionBehavior(), QAbstractItemView::SelectRows);
  QCOMPARE(g.view.selectionMode(), QAbstractItemView::ExtendedSelection);
  QVERIFY(g.adapter.Header()->sectionsMovable());
  QVERIFY(g.adapter.Header()->sectionsClickable());
  QVERIFY(!g.adapter.Header()->stretchLastSection());
  QCOMPARE(g.adapter.Header()->sectionResizeMode(2), QHeaderView::Interactive);
  QVERIFY(!g.view.rootIsDecorated());
  QVERIFY(g.adapter.SortOnHeaderClick);
  // A grab paints every row through the delegate without trouble.
  QVERIFY(!g.view.grab().isNull());
}

void TestGrid::cutOffTextTooltip() {
  Grid g;
  g.show();
  g.fill(2, {QStringLiteral("一个很长很长很长很长很长很长的名字"), u"ab"_s});
  g.adapter.Header()->resizeSection(2, 60);
  auto *delegate = qobject_cast<TGridDelegate *>(g.view.itemDelegate());
  QVERIFY(delegate);
  QStyleOptionViewItem opt;
  opt.initFrom(g.view.viewport());
  opt.font = g.view.font();
  opt.fontMetrics = QFontMetrics(opt.font);
  opt.widget = &g.view;
  const QModelIndex longCell = g.view.model()->index(0, 2);
  const QModelIndex shortCell = g.view.model()->index(1, 2);
  opt.rect = g.view.visualRect(longCell);
  QCOMPARE(delegate->CutOffText(opt, longCell), QStringLiteral("一个很长很长很长很长很长很长的名字"));
  opt.rect = g.view.visualRect(shortCell);
  QVERIFY(delegate->CutOffText(opt, shortCell).isEmpty());
}

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
