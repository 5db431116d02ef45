/*
 * Tests the data layer's prize and name statements against the database of a temporary work
 * folder. Each test fills a tree-view grid adapter or reads tables back with raw queries and
 * compares whole rows as text, so the column order of the grid and of each select matters. init
 * builds a new work folder, view and grid for every test, and cleanup destroys them in reverse
 * order. A refused statement is expected to return false and show exactly one plain message
 * through MessageSeam. A broken database file is expected to raise ESQLiteException and show
 * nothing.
 */
#include <QtTest>
#include <QTreeView>

#include "LuckyApplication.h"
#include "LuckyHelper.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "uVirtualTreeHelper.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rows of a query as lists of text values (NULL shows as "<null>").
QList<QStringList> Rows(const QString &Sql) { return QueryRows(Sql, QStringLiteral("<null>")); }

// Appends the argument straight to the query text, so a caller may pass a table followed by a
// where clause, as updatePrizeKeepsSort does with "tb_Prize where Title = 'X'".
qint64 Count(const QString &Table) {
  return Data::Query(QStringLiteral("select count(*) from ") + Table)->FieldAsInteger(0);
}

// Reads all pcCount cells of one row in grid column order, which the expected lists in the fill
// tests follow position by position.
QStringList GridRow(const TVirtualTreeAdapter &Grid, int Row) {
  QStringList result;
  for (int c = 0; c < pcCount; ++c) result << Grid.GetCell(Row, c);
  return result;
}

// A prize written through the record statement under test.
void InsertSamplePrize(const QString &Title, int Sort, int HadNum = 0) {
  // AllNum is always "10" and PerNum always "2"; only HadNum and Sort vary and are passed as
  // decimal text. A failed QVERIFY here returns from this helper only, not from the calling test.
  QVERIFY(Data::InsertPrize(Title, QStringLiteral("10"), QString::number(HadNum), QStringLiteral("2"),
                            Title + QStringLiteral(" gift"), Title + QStringLiteral(".jpg"), QString::number(Sort)));
}

} // namespace

// Each private slot runs as a test; the `_data` slots supply the table of rows for the slot of the
// same name.
class TestLuckyHelper : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The window layer's form of a statement: a refusal is shown, not raised.
  void execSqlShowsErrorAndGoesOn_data();
  void execSqlShowsErrorAndGoesOn();
  void initTestCase() { UseAutomaticSeams(); }
  void init();
  void cleanup();

  void fillEmptyTable();
  void fillInSortOrderWithRunningNumbers();
  void fillReplacesPreviousRows();
  void failingFillLeavesGrid();
  void insertPrizeStoresPlainValues();
  void numbersMustBeIntegers_data();
  void numbersMustBeIntegers();
  void updatePrizeKeepsSort();
  void deletePrizeRemovesItsWins();
  void clearPrizesKeepsNames();
  void nameExistsCaseRules_data();
  void nameExistsCaseRules();
  void quotedTitleRoundTrip();
  void insertNameHasNotWon();
  void updateNameKeepsWin();
  void deleteName();
  void clearNamesTakesTheirWins();

private:
  // Held by unique_ptr so cleanup can release them in a chosen order rather than in reverse
  // declaration order.
  std::unique_ptr<TTempWorkDir> FDir;
  std::unique_ptr<QTreeView> FTree;
  std::unique_ptr<TVirtualTreeAdapter> FGrid;
};

// Messages are cleared first so every test counts only its own boxes; the grid gets one column per
// pc index, titled with its number and 50 wide.
void TestLuckyHelper::init() {
  MessageSeam::Clear();
  FDir = std::make_unique<TTempWorkDir>();
  FTree = std::make_unique<QTreeView>();
  FGrid = std::make_unique<TVirtualTreeAdapter>(FTree.get(), true);
  for (int c = 0; c < pcCount; ++c) FGrid->AddColumn(QString::number(c), 50);
}

// The adapter is reset before the view it was built on, and the work folder goes last, after
// everything that used it.
void TestLuckyHelper::cleanup() {
  FGrid.reset();
  FTree.reset();
  FDir.reset();
}

void TestLuckyHelper::fillEmptyTable() {
  // Two blank rows are added first, so a row count of 0 shows the fill removes existing rows
  // instead of appending to them.
  FGrid->AddRows(2);
  Data::FillPrizeList(*FGrid);
  QCOMPARE(FGrid->RowCount(), 0);
}

void TestLuckyHelper::fillInSortOrderWithRunningNumbers() {
  InsertSamplePrize(QStringLiteral("一等奖"), 1);
  InsertSamplePrize(QStringLiteral("三等奖"), 3, 4);
  InsertSamplePrize(QStringLiteral("二等奖"), 2);
  Data::FillPrizeList(*FGrid);
  QCOMPARE(FGrid->RowCount(), 3);
  // Rows come back by Sort, not by insert order. Column 0 is a running number and column 1 the id,
  // so row 1 (二等奖, Sort 2, inserted third) shows "2","3". The next cells are AllNum, PerNum, then
  // HadNum: "三等奖" was inserted with HadNum 4 and shows "10","2","4".
  QCOMPARE(GridRow(*FGrid, 0), QStringList({u"1"_s, u"1"_s, u"一等奖"_s, u"10"_s, u"2"_s, u"0"_s, u"一等奖 gift"_s,
                                            u"一等奖.jpg"_s, u"1"_s}));
  QCOMPARE(GridRow(*FGrid, 1), QStringList({u"2"_s, u"3"_s, u"二等奖"_s, u"10"_s, u"2"_s, u"0"_s, u"二等奖 gift"_s,
                                            u"二等奖.jpg"_s, u"2"_s}));
  QCOMPARE(GridRow(*FGrid, 2), QStringList({u"3"_s, u"2"_s, u"三等奖"_s, u"10"_s, u"2"_s, u"4"_s, u"三等奖 gift"_s,
                                            u"三等奖.jpg"_s, u"3"_s}));
}

// Five rows with a cell set at row 4 shrink to the single stored prize, so no old row or value
// survives a fill.
void TestLuckyHelper::fillReplacesPreviousRows() {
  InsertSamplePrize(QStringLiteral("A"), 1);
  FGrid->AddRows(5);
  FGrid->SetCell(4, 2, QStringLiteral("old"));
  Data::FillPrizeList(*FGrid);
  QCOMPARE(FGrid->RowCount(), 1);
  QCOMPARE(FGrid->GetCell(0, pcTitle), QStringLiteral("A"));
}

// After a good fill the table is dropped; the second fill must throw and leave the earlier row, so
// the grid may only be cleared once the query has succeeded.
void TestLuckyHelper::failingFillLeavesGrid() {
  InsertSamplePrize(QStringLiteral("A"), 1);
  Data::FillPrizeList(*FGrid);
  QVERIFY(Data::ExecSql(QStringLiteral("drop table tb_Prize")));
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::FillPrizeList(*FGrid));
  QCOMPARE(FGrid->RowCount(), 1);
  QCOMPARE(FGrid->GetCell(0, pcTitle), QStringLiteral("A"));
}

// Single quotes in every text field come back unchanged, and typeof shows AllNum and Sort stored
// as integers, not as the text they were passed as.
void TestLuckyHelper::insertPrizeStoresPlainValues() {
  QVERIFY(Data::InsertPrize(QStringLiteral("O'Neil's prize"), QStringLiteral("12"), QStringLiteral("0"),
                            QStringLiteral("5"), QStringLiteral("Tea 'n' cake"), QStringLiteral("a'b.jpg"),
                            QStringLiteral("1")));
  QCOMPARE(Rows(QStringLiteral("select Title, typeof(AllNum), AllNum, HadNum, PerNum, PrizeTitle, PicName, "
                               "typeof(Sort), Sort from tb_Prize")),
           QList<QStringList>({{u"O'Neil's prize"_s, u"integer"_s, u"12"_s, u"0"_s, u"5"_s, u"Tea 'n' cake"_s,
                                u"a'b.jpg"_s, u"integer"_s, u"1"_s}}));
  QVERIFY(MessageSeam::Log().isEmpty());
  // A text that looks like SQL is stored as it is.
  QVERIFY(Data::InsertPrize(QStringLiteral("x'); delete from tb_Prize; --"), QStringLiteral("1"), QStringLiteral("0"),
                            QStringLiteral("1"), QString(), QString(), QStringLiteral("2")));
  // Two rows means the SQL-like title was stored as a value and its delete never ran.
  QCOMPARE(Count(QStringLiteral("tb_Prize")), 2);
}

// Each row puts a value that is not a plain integer into either AllNum or Sort; a leading blank
// counts as not an integer.
void TestLuckyHelper::numbersMustBeIntegers_data() {
  QTest::addColumn<QString>("AllNum");
  QTest::addColumn<QString>("Sort");
  QTest::newRow("empty count") << QString() << QStringLiteral("1");
  QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("1");
  QTest::newRow("decimal") << QStringLiteral("1.5") << QStringLiteral("1");
  QTest::newRow("blank inside") << QStringLiteral(" 3") << QStringLiteral("1");
  QTest::newRow("bad sort") << QStringLiteral("3") << QStringLiteral("x");
}

// A refused insert returns false, adds no row and shows exactly one plain message beginning "Error
// executing SQL".
void TestLuckyHelper::numbersMustBeIntegers() {
  QFETCH(QString, AllNum);
  QFETCH(QString, Sort);
  QVERIFY(!Data::InsertPrize(QStringLiteral("A"), AllNum, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("B"),
                             QStringLiteral("c.jpg"), Sort));
  QCOMPARE(Count(QStringLiteral("tb_Prize")), 0);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Plain).size(), 1);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Plain).first().startsWith(QStringLiteral("Error executing SQL")));
  // Leading zeros are still a number.
  QVERIFY(Data::InsertPrize(QStringLiteral("A"), QStringLiteral("007"), QStringLiteral("0"), QStringLiteral("1"),
                            QStringLiteral("B"), QStringLiteral("c.jpg"), QStringLiteral("1")));
  // "007" is accepted and read back as 7.
  QCOMPARE(Data::Query(QStringLiteral("select AllNum from tb_Prize"))->FieldAsInteger(0), 7);
  // Non-integer ids are refused too, including an empty one for UpdateName.
  QVERIFY(!Data::DeletePrize(QStringLiteral("one")));
  QVERIFY(!Data::UpdateName(QString(), QStringLiteral("x")));
}

// UpdatePrize takes the id first and has no Sort argument. Row 2 gets every new field while
// keeping Sort 2, and rows 1 and 3 stay as inserted.
void TestLuckyHelper::updatePrizeKeepsSort() {
  InsertSamplePrize(QStringLiteral("A"), 1);
  InsertSamplePrize(QStringLiteral("B"), 2);
  InsertSamplePrize(QStringLiteral("C"), 3);
  QVERIFY(Data::UpdatePrize(QStringLiteral("2"), QStringLiteral("B'2"), QStringLiteral("20"), QStringLiteral("3"),
                            QStringLiteral("4"), QStringLiteral("Bike"), QStringLiteral("bike.png")));
  QCOMPARE(Rows(QStringLiteral("select id, Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Sort from tb_Prize "
                               "order by id")),
           QList<QStringList>({{u"1"_s, u"A"_s, u"10"_s, u"0"_s, u"2"_s, u"A gift"_s, u"A.jpg"_s, u"1"_s},
                               {u"2"_s, u"B'2"_s, u"20"_s, u"3"_s, u"4"_s, u"Bike"_s, u"bike.png"_s, u"2"_s},
                               {u"3"_s, u"C"_s, u"10"_s, u"0"_s, u"2"_s, u"C gift"_s, u"C.jpg"_s, u"3"_s}}));
  Data::FillPrizeList(*FGrid);
  QCOMPARE(FGrid->GetCell(1, pcTitle), QStringLiteral("B'2"));
  // An id that matches no prize changes nothing and is no error.
  QVERIFY(Data::UpdatePrize(QStringLiteral("99"), QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("0"),
                            QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("x")));
  // Updating id 99 returned true above, and no row titled X exists.
  QCOMPARE(Count(QStringLiteral("tb_Prize where Title = 'X'")), 0);
}

// Deleting prize 2 must remove only that prize; afterwards every name's PrizeID is null and tb_Win
// is empty.
void TestLuckyHelper::deletePrizeRemovesItsWins() {
  InsertSamplePrize(QStringLiteral("A"), 1);
  InsertSamplePrize(QStringLiteral("B"), 2);
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  QVERIFY(Data::InsertName(QStringLiteral("Bob")));
  SeedWins(QStringLiteral("Title = 'Anna'"), 2);
  QVERIFY(Data::DeletePrize(QStringLiteral("2")));
  QCOMPARE(Rows(QStringLiteral("select id, Title from tb_Prize")), QList<QStringList>({{u"1"_s, u"A"_s}}));
  // No win of a prize that no longer exists is left behind.
  QCOMPARE(Rows(QStringLiteral("select Title, PrizeID from tb_Name order by id")),
           QList<QStringList>({{u"Anna"_s, u"<null>"_s}, {u"Bob"_s, u"<null>"_s}}));
  QCOMPARE(Count(QStringLiteral("tb_Win")), 0);
}

// ClearPrizes empties tb_Prize and tb_Win and nulls PrizeID, but keeps the name rows themselves.
void TestLuckyHelper::clearPrizesKeepsNames() {
  InsertSamplePrize(QStringLiteral("A"), 1);
  InsertSamplePrize(QStringLiteral("B"), 2);
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  SeedWins(QStringLiteral("1 = 1"), 1);
  QVERIFY(Data::ClearPrizes());
  QCOMPARE(Count(QStringLiteral("tb_Prize")), 0);
  QCOMPARE(Rows(QStringLiteral("select Title, PrizeID from tb_Name")), QList<QStringList>({{u"Anna"_s, u"<null>"_s}}));
  QCOMPARE(Count(QStringLiteral("tb_Win")), 0);
}

// The rows show which differences NameExists ignores. ASCII case is ignored: "Änna" and "ÄNNA"
// differ only in "nna"/"NNA" and match. The case of a non-ASCII letter counts, so "ÄNNA" and
// "änna" do not match. Blanks at either end count, and % is not a wildcard.
void TestLuckyHelper::nameExistsCaseRules_data() {
  QTest::addColumn<QString>("Stored");
  QTest::addColumn<QString>("Asked");
  QTest::addColumn<bool>("Found");
  QTest::newRow("same") << "Anna"
                        << "Anna" << true;
  QTest::newRow("upper") << "ANNA"
                         << "Anna" << true;
  QTest::newRow("lower") << "anna"
                         << "Anna" << true;
  QTest::newRow("trailing blank") << "Anna "
                                  << "Anna" << false;
  QTest::newRow("asked with blank") << "Anna"
                                    << "Anna " << false;
  QTest::newRow("leading blank") << " Anna"
                                 << "Anna" << false;
  QTest::newRow("non-ASCII case") << QStringLiteral("ÄNNA") << QStringLiteral("änna") << false;
  QTest::newRow("non-ASCII same") << QStringLiteral("Änna") << QStringLiteral("ÄNNA") << true;
  QTest::newRow("Chinese") << QStringLiteral("张三") << QStringLiteral("张三") << true;
  QTest::newRow("other") << "Bob"
                         << "Anna" << false;
  QTest::newRow("wildcard is literal") << "Anna"
                                       << "An%" << false;
}

void TestLuckyHelper::nameExistsCaseRules() {
  QFETCH(QString, Stored);
  QFETCH(QString, Asked);
  QFETCH(bool, Found);
  // Checks the table starts empty, so the result below comes only from the one stored name.
  QVERIFY(!Data::NameExists(Asked));
  QVERIFY(Data::InsertName(Stored));
  QCOMPARE(Data::NameExists(Asked), Found);
}

void TestLuckyHelper::quotedTitleRoundTrip() {
  QVERIFY(Data::InsertName(QStringLiteral("O'Neil")));
  QCOMPARE(Rows(QStringLiteral("select Title from tb_Name")), QList<QStringList>({{u"O'Neil"_s}}));
  QVERIFY(Data::NameExists(QStringLiteral("O'Neil")));
  QVERIFY(Data::NameExists(QStringLiteral("o'neil")));
  // The doubled quote does not match, so the asked text is compared as given, not unescaped.
  QVERIFY(!Data::NameExists(QStringLiteral("O''Neil")));
}

// Duplicates are accepted, and a new name has null PicName and PrizeID.
void TestLuckyHelper::insertNameHasNotWon() {
  QVERIFY(Data::InsertName(QStringLiteral("张三")));
  QVERIFY(Data::InsertName(QStringLiteral("张三"))); // nothing is checked here
  QCOMPARE(Rows(QStringLiteral("select Title, PicName, PrizeID from tb_Name")),
           QList<QStringList>({{u"张三"_s, u"<null>"_s, u"<null>"_s}, {u"张三"_s, u"<null>"_s, u"<null>"_s}}));
}

// PrizeID 7 is set by raw SQL; UpdateName must change only Title and keep that win.
void TestLuckyHelper::updateNameKeepsWin() {
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  QVERIFY(Data::InsertName(QStringLiteral("Bob")));
  QVERIFY(Data::ExecSql(QStringLiteral("update tb_Name set PrizeID = 7 where id = 1")));
  QVERIFY(Data::UpdateName(QStringLiteral("1"), QStringLiteral("O'Neil")));
  QCOMPARE(Rows(QStringLiteral("select id, Title, PrizeID from tb_Name order by id")),
           QList<QStringList>({{u"1"_s, u"O'Neil"_s, u"7"_s}, {u"2"_s, u"Bob"_s, u"<null>"_s}}));
}

void TestLuckyHelper::deleteName() {
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  QVERIFY(Data::InsertName(QStringLiteral("Bob")));
  QVERIFY(Data::DeleteName(QStringLiteral("1")));
  QCOMPARE(Rows(QStringLiteral("select id, Title from tb_Name")), QList<QStringList>({{u"2"_s, u"Bob"_s}}));
  // Deleting an id that is already gone still returns true and leaves the other row.
  QVERIFY(Data::DeleteName(QStringLiteral("1"))); // already gone: nothing to do
  QCOMPARE(Count(QStringLiteral("tb_Name")), 1);
}

void TestLuckyHelper::clearNamesTakesTheirWins() {
  // Three places drawn: Anna's one win is recorded, two more were drawn by a
  // file of an earlier version; clearing the list takes Anna's away.
  InsertSamplePrize(QStringLiteral("A"), 1, 3);
  QVERIFY(Data::InsertName(QStringLiteral("Anna")));
  SeedWins(QStringLiteral("1 = 1"), 1);
  QVERIFY(Data::ClearNames());
  QCOMPARE(Count(QStringLiteral("tb_Name")), 0);
  QCOMPARE(Count(QStringLiteral("tb_Win")), 0);
  // HadNum drops from 3 to 2: it is lowered by the one recorded win removed with the names, not
  // reset to zero.
  QCOMPARE(Rows(QStringLiteral("select HadNum from tb_Prize")), QList<QStringList>({{u"2"_s}}));
}

// Each statement ends in "\r\n". A missing table or a syntax error expects a message starting
// "Error executing SQL.\r"; a constraint clash with id 1 or a statement returning rows expects one
// starting "Error executing SQL statement.\r".
void TestLuckyHelper::execSqlShowsErrorAndGoesOn_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("operation");
  QTest::newRow("missing table") << "insert into tb_Nope (Title) values ('x')\r\n"
                                 << "Error executing SQL.\r";
  QTest::newRow("syntax") << "insrt into tb_Name (Title) values ('x')\r\n"
                          << "Error executing SQL.\r";
  QTest::newRow("constraint") << "insert into tb_Name (id, Title) values (1, 'again')\r\n"
                              << "Error executing SQL statement.\r";
  QTest::newRow("returns rows") << "select * from tb_Name\r\n"
                                << "Error executing SQL statement.\r";
}

// Id 1 is inserted with bound parameters first, so the constraint row collides with it. The clear
// after it makes the counts below cover the refused statement alone.
void TestLuckyHelper::execSqlShowsErrorAndGoesOn() {
  QFETCH(QString, sql);
  QFETCH(QString, operation);
  TTempWorkDir dir;
  QVERIFY(Data::ExecSql(QStringLiteral("insert into tb_Name (id, Title) values (?, ?)"), {1, QStringLiteral("first")}));
  MessageSeam::Clear();
  QVERIFY(!Data::ExecSql(sql));
  const QStringList shown = MessageSeam::Texts(MessageSeam::TKind::Plain);
  QCOMPARE(shown.size(), 1);
  QCOMPARE(MessageSeam::Log().size(), 1);
  QVERIFY2(shown.first().startsWith(operation), qPrintable(shown.first()));
  // The message must quote the whole statement, line break included, in double quotes.
  QVERIFY(shown.first().contains(u'"' + sql + u'"'));
  // A later statement still succeeds, the table then holds 2 rows, and no second message appears.
  QVERIFY(Data::ExecSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("second")}));
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name")), 2);
  QCOMPARE(MessageSeam::Log().size(), 1);
  // Errors of the file itself are not a refused statement: raised, no box.
  MessageSeam::Clear();
  // The database file is replaced by plain text and the kept session closed, so the next statement
  // must open the broken file.
  QVERIFY(QFile::remove(Data::DbPath(DbFileName)));
  dir.writeFile(DbFileName, QByteArray("plain text, not a database"));
  TDbSession::CloseKept();
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, static_cast<void>(Data::ExecSql(QStringLiteral("delete from tb_Name"))));
  QVERIFY(MessageSeam::Log().isEmpty());
}

// The application object is built before the test object so the widgets created in init have one
// to belong to.
int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestLuckyHelper t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_luckyhelper.moc"
