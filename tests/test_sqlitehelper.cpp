/*
 * Exercises the Data layer over a pass-phrase-keyed SQLite database through Qt Test. Every slot
 * first creates a TTempWorkDir, which makes the current directory a fresh folder, so Data::DbPath
 * points at a new file. The helpers in the anonymous namespace seed tb_Prize through a
 * TDbTransaction and a prepared TSQLiteStatement, and read results back through the result table
 * that Data::Query returns. The slots cover file creation and keying, refusal of foreign files,
 * name and integer-text checks, row moves, error message forms, parameter binding, transactions
 * and savepoints, and the kept connection seen through TDbSession and TSQLiteDatabase::OpenCount.
 * Several slots rely on the order of calls inside them, for example locking or closing the
 * connection before counting the opens that follow.
 */
#include <QtTest>
#include <sqlite3.h>

#include "SqliteHelper.h"
#include "CoreTestSupport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The 16 bytes that begin every plain SQLite file: the 15-character text plus its terminating
// zero. A keyed file must not start with them.
const QByteArray KSqliteHeader("SQLite format 3", 16);

// Collects one named column from every row of Sql's result, in row order, by walking the result
// cursor until Eof. An empty result gives an empty list.
QStringList Column(const QString &Sql, const QString &Name) {
  QStringList result;
  auto table = Data::Query(Sql);
  for (; !table->Eof(); table->Next()) result << table->FieldAsString(Name);
  return result;
}

// Prizes with the given list positions; their ids are 1, 2, 3, ...
void AddPrizes(const QList<int> &Sorts) {
  // One transaction and one prepared insert serve every row. Titles are "P" plus the sort, so
  // Sorts {1, 3, 4} gives P1, P3 and P4.
  TDbTransaction tx;
  TSQLiteStatement insert(tx.Db(), QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)\r\n"));
  for (int sort : Sorts) insert.Exec({QStringLiteral("P%1").arg(sort), sort});
  // Without Commit, the rows would be rolled back when tx is destroyed, as
  // transactionRollsBackWhenNotCommitted shows.
  tx.Commit();
}

// Returns each prize's Sort in id order, so list index plus one is the id. moveRecord compares
// this list with its expected one.
QList<int> PrizeSorts() {
  QList<int> result;
  auto table = Data::Query(QStringLiteral("select Sort from tb_Prize order by id"));
  for (; !table->Eof(); table->Next()) result << int(table->FieldAsInteger(0));
  return result;
}

qint64 CountRows(const QString &Table) {
  // Table is pasted into the SQL text, so callers pass only fixed table names. count(*) always
  // yields exactly one row, read at column 0.
  return Data::Query(QStringLiteral("select count(*) from ") + Table)->FieldAsInteger(0);
}

// A plain (unkeyed) SQLite database made directly with the library.
void WritePlainDatabase(const QString &Path) {
  // sqlite3_open creates the missing file. The table and its row give it real content, so the
  // result is a non-empty unkeyed database.
  sqlite3 *db = nullptr;
  // If this fails, QCOMPARE returns only from this helper, but the failure is already recorded for
  // the calling slot.
  QCOMPARE(sqlite3_open(Path.toUtf8().constData(), &db), SQLITE_OK);
  QCOMPARE(sqlite3_exec(db, "create table t(x); insert into t values (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

} // namespace

// Qt Test runs each private slot in declaration order. A slot with a _data partner runs once per
// row that partner adds, and QFETCH reads that row's columns.
class TestSqliteHelper : public QObject {
  Q_OBJECT
private Q_SLOTS:

  void dbPathFollowsWorkingDirectory();
  void missingFileIsCreatedKeyed();
  void zeroByteFileGetsSchema();
  void foreignFileIsRefusedUntouched_data();
  void foreignFileIsRefusedUntouched();
  void passPhraseFromSettings();
  void openFailureNamesThePath();
  void longFormsUseTheNamedFile();
  void quotedTitleRoundTrip();
  void recordExistsCaseRules_data();
  void recordExistsCaseRules();
  void titleLookupUsesIndex();
  void moveRecord_data();
  void moveRecord();
  void moveRecordBadText_data();
  void moveRecordBadText();
  void unknownNamesAreRefused_data();
  void unknownNamesAreRefused();
  void nextValue_data();
  void nextValue();
  void errorMessageForm();
  void statementErrors_data();
  void statementErrors();
  void resultTableAccess();
  void resultTableErrors_data();
  void resultTableErrors();
  void parameterTypes();
  void transactionRollsBackWhenNotCommitted();
  void nestedTransactionIsSavepoint();
  void sessionReusesOneConnection();
  void keptConnectionSurvivesErrors();
  void lockedDatabaseFailsAtOnce();
  void bulkInsertAndRead();
  void textBoundOneByOne();
};

// DbPath joins the name to the current directory. The path therefore follows each TTempWorkDir and
// returns to a's folder once b is destroyed.
void TestSqliteHelper::dbPathFollowsWorkingDirectory() {
  TTempWorkDir a;
  QCOMPARE(Data::DbPath(DbFileName), QDir::current().filePath(QStringLiteral("Kalvandra.dll")));
  QCOMPARE(Data::DbPath(DbFileName), a.file(QStringLiteral("Kalvandra.dll")));
  // QDir paths use '/' on every platform, and DbPath must keep that form.
  QVERIFY(!Data::DbPath(DbFileName).contains(u'\\'));
  {
    TTempWorkDir b;
    QCOMPARE(Data::DbPath(DbFileName), b.file(QStringLiteral("Kalvandra.dll")));
  }
  QCOMPARE(Data::DbPath(DbFileName), a.file(QStringLiteral("Kalvandra.dll")));
}

// Merely counting rows creates the missing file. The new file must be keyed: it lacks the plain
// header and no table name shows in its bytes. Yet, read through the Data layer, it has both
// tables, the lower-case title index and the exact column order.
void TestSqliteHelper::missingFileIsCreatedKeyed() {
  TTempWorkDir dir;
  QVERIFY(!QFile::exists(dir.file(DbFileName)));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 0);
  QVERIFY(QFile::exists(dir.file(DbFileName)));
  const QByteArray bytes = dir.readFile(DbFileName);
  QVERIFY(bytes.size() > 0);
  QVERIFY(!bytes.startsWith(KSqliteHeader));
  // A table name in clear bytes would mean the schema pages were written unkeyed.
  QVERIFY(!bytes.contains("tb_Prize"));
  const QStringList names =
      Column(QStringLiteral("select name from sqlite_master where type in ('table', 'index') order by name"),
             QStringLiteral("name"));
  QVERIFY(names.contains(QStringLiteral("tb_Prize")));
  QVERIFY(names.contains(QStringLiteral("tb_Name")));
  QVERIFY(names.contains(QStringLiteral("ix_tb_Name_LowerTitle")));
  const QStringList prizeColumns = Column(QStringLiteral("pragma table_info(tb_Prize)"), QStringLiteral("name"));
  QCOMPARE(prizeColumns, QStringList({u"id"_s, u"Title"_s, u"AllNum"_s, u"PerNum"_s, u"HadNum"_s, u"PrizeTitle"_s,
                                      u"PicName"_s, u"Sort"_s, u"GroupMode"_s, u"Groups"_s}));
  const QStringList nameColumns = Column(QStringLiteral("pragma table_info(tb_Name)"), QStringLiteral("name"));
  QCOMPARE(nameColumns, QStringList({u"id"_s, u"Title"_s, u"PicName"_s, u"PrizeID"_s, u"EmpNo"_s, u"Dept"_s}));
}

// A zero-byte file is treated as no database yet: it gets the schema and the key, so the insert
// succeeds and the file still lacks the plain header afterwards.
void TestSqliteHelper::zeroByteFileGetsSchema() {
  TTempWorkDir dir;
  dir.writeFile(DbFileName, QByteArray());
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)\r\n"), {QStringLiteral("Ann")});
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 1);
  QVERIFY(!dir.readFile(DbFileName).startsWith(KSqliteHeader));
}

// Three kinds of file the program must not take over: one keyed with another phrase, arbitrary
// text, and an ordinary unkeyed SQLite file.
void TestSqliteHelper::foreignFileIsRefusedUntouched_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("other key") << "other key";
  QTest::newRow("plain text") << "plain text";
  QTest::newRow("plain database") << "plain database";
}

// Whatever the kind, opening must fail with SQLITE_NOTADB (26) and SQLite's usual message. The
// file's bytes and the folder's listing must stay unchanged, and nothing may be counted as an
// open.
void TestSqliteHelper::foreignFileIsRefusedUntouched() {
  QFETCH(QString, kind);
  TTempWorkDir dir;
  const QString path = dir.file(DbFileName);
  if (kind == u"other key"_s) {
    // A TSQLiteDatabase built on a missing path with a phrase yields a file with the schema, since
    // the insert into tb_Name works. This connection goes out of scope before the checks.
    TSQLiteDatabase other(path, QByteArray("a different pass phrase"));
    other.ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('x')"));
  } else if (kind == u"plain text"_s) {
    // Repeated 200 times, so the file is large and plainly not a database.
    dir.writeFile(DbFileName, QByteArray("Zhang San\r\nLi Si\r\n").repeated(200));
  } else {
    WritePlainDatabase(path);
  }
  // The snapshot is taken after any writer has gone, so any later change would come from the
  // refused opens.
  const QByteArray before = dir.readFile(DbFileName);
  QVERIFY(!before.isEmpty());

  // A refused file must not raise OpenCount. Comparing after both failed calls shows that neither
  // counted as an open.
  const int opens = TSQLiteDatabase::OpenCount();
  try {
    Data::Query(QStringLiteral("select * from tb_Name"));
    QFAIL("the file was opened");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), 26);
    QVERIFY2(e.Message().contains(QStringLiteral("file is encrypted or is not a database")), qPrintable(e.Message()));
  }
  // The short form raises open errors like any other.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::RunSql(QStringLiteral("delete from tb_Name")));
  QCOMPARE(TSQLiteDatabase::OpenCount(), opens);
  QCOMPARE(dir.readFile(DbFileName), before);
  // Only the database file may be in the folder, with no journal or copy left beside it.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({DbFileName}));
}

// Without Config.ini, the built-in phrase is 48 printable, non-blank ASCII characters. Once
// Config.ini sets PassPhrase under [Database], that value is returned and is the one that keys a
// newly created file.
void TestSqliteHelper::passPhraseFromSettings() {
  TTempWorkDir dir;
  const QByteArray defaultPhrase = Data::DatabasePassPhrase();
  QCOMPARE(defaultPhrase.size(), 48);
  // c > ' ' and c < 127 excludes control characters, the blank and DEL.
  for (char c : defaultPhrase) QVERIFY(c > ' ' && c < 127);

  // Config.ini is written after the default was read, so the next check shows DatabasePassPhrase
  // reads the setting on each call.
  dir.writeFile(QStringLiteral("Config.ini"), "[Main]\r\nMainTitle=x\r\n[Database]\r\nPassPhrase=site key 42\r\n");
  QVERIFY(Data::DatabasePassPhrase() == QByteArray("site key 42"));
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("Ann")});
  // The file is keyed with the setting, not the built-in value.
  TSQLiteDatabase withSetting(Data::DbPath(DbFileName), "site key 42");
  QCOMPARE(withSetting.GetTable(QStringLiteral("select count(*) from tb_Name"))->FieldAsInteger(0), 1);
  // Opening with the built-in phrase throws from the TSQLiteDatabase constructor with code 26,
  // just as a foreign file does.
  try {
    TSQLiteDatabase withDefault(Data::DbPath(DbFileName), defaultPhrase);
    QFAIL("the built-in pass phrase opened a file keyed with the setting");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), 26);
  }
}

// A name inside a folder that does not exist cannot be opened. The error carries SQLITE_CANTOPEN
// and a message naming the full DbPath in quotes, and the default database file is not created
// along the way.
void TestSqliteHelper::openFailureNamesThePath() {
  TTempWorkDir dir;
  const QString name = QStringLiteral("no such folder/other.db");
  try {
    Data::QueryTable(name, QStringLiteral("select 1"));
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), SQLITE_CANTOPEN);
    QVERIFY2(e.Message().startsWith(QStringLiteral("Failed to open database \"") + Data::DbPath(name) +
                                    QStringLiteral("\" : ")),
             qPrintable(e.Message()));
  }
  QVERIFY(!QFile::exists(dir.file(DbFileName)));
}

// The On forms open the named file, not the session's. The insert, query and max all go to
// Other.db, while GetNextValue without a name still sees an empty tb_Prize in the default file.
void TestSqliteHelper::longFormsUseTheNamedFile() {
  TTempWorkDir dir;
  const QString other = QStringLiteral("Other.db");
  TDbSession session; // on Kalvandra.dll; the other file still gets its own connection
  Data::RunSqlOn(other, QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("A"), 4});
  QCOMPARE(
      Data::QueryTable(other, QStringLiteral("select Title from tb_Prize"))->FieldAsString(QStringLiteral("Title")),
      QStringLiteral("A"));
  QCOMPARE(Data::GetMaxValueOn(other, QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 4);
  // 1 is the max of an empty table (0) plus one, which shows the row landed only in Other.db.
  QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 1);
  QVERIFY(QFile::exists(dir.file(other)));
}

// Single quotes, double quotes and a CJK character go in as a bound value and come back unchanged.
// RecordExists finds the title whether it compares exactly or case-folded. A query with CR LF
// breaks and leading blanks still binds its one parameter.
void TestSqliteHelper::quotedTitleRoundTrip() {
  TTempWorkDir dir;
  const QString title = QStringLiteral("O'Brien's \"best\" 奖");
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)\r\n"), {title});
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), title, false));
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), title, true));
  auto table = Data::Query(QStringLiteral(" select Title\r\n from tb_Name\r\n where Title = ?\r\n"), {title});
  QCOMPARE(table->Count(), 1);
  QCOMPARE(table->FieldAsString(QStringLiteral("Title")), title);
}

// RecordExists with ignoreCase folds only ASCII letters: ä and Ä stay different, while the ASCII
// tail of Äbc matches ÄBC. This is the same rule as SQLite's built-in lower(), the function the
// title index is built on.
void TestSqliteHelper::recordExistsCaseRules_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("ignoreCase");
  QTest::addColumn<bool>("found");
  QTest::newRow("ascii folded") << "abc"
                                << "ABC" << true << true;
  QTest::newRow("ascii exact only") << "abc"
                                    << "ABC" << false << false;
  QTest::newRow("ascii same") << "abc"
                              << "abc" << false << true;
  QTest::newRow("stored upper, folded") << "ABC"
                                        << "abc" << true << true;
  QTest::newRow("non-ascii capital vs small") << QStringLiteral("ä") << QStringLiteral("Ä") << true << false;
  QTest::newRow("non-ascii small vs capital") << QStringLiteral("Ä") << QStringLiteral("ä") << true << false;
  QTest::newRow("non-ascii same capital") << QStringLiteral("Ä") << QStringLiteral("Ä") << true << true;
  QTest::newRow("mixed, ascii part folded") << QStringLiteral("Äbc") << QStringLiteral("ÄBC") << true << true;
  QTest::newRow("mixed, non-ascii differs") << QStringLiteral("äbc") << QStringLiteral("ÄBC") << true << false;
  QTest::newRow("chinese") << QStringLiteral("张三") << QStringLiteral("张三") << true << true;
  QTest::newRow("absent") << "abc"
                          << "abd" << true << false;
}

// Each row stores a single title in a fresh database, so found depends only on the comparison
// rule.
void TestSqliteHelper::recordExistsCaseRules() {
  QFETCH(QString, stored);
  QFETCH(QString, value);
  QFETCH(bool, ignoreCase);
  QFETCH(bool, found);
  TTempWorkDir dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {stored});
  QCOMPARE(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), value, ignoreCase), found);
}

// explain query plan returns rows whose detail column describes each step. Finding the index name
// there shows a lower(Title) = ? lookup searches the index rather than scanning the table.
void TestSqliteHelper::titleLookupUsesIndex() {
  TTempWorkDir dir;
  auto plan = Data::Query(QStringLiteral("explain query plan select Title from tb_Name where lower(Title) = ?"),
                          {QStringLiteral("abc")});
  QString details;
  for (; !plan->Eof(); plan->Next()) details += plan->FieldAsString(QStringLiteral("detail"));
  QVERIFY2(details.contains(QStringLiteral("ix_tb_Name_LowerTitle")), qPrintable(details));
}

// position is the moved row's current Sort, as text. Up swaps with the row whose Sort is position
// - 1; if no row has that value, it just decrements, and position 1 or below does nothing. Down
// mirrors this and stops at the table's max. Example: in {1, 3, 4}, moving id 2 up from 3 finds no
// Sort 2 and gives {1, 2, 4}.
void TestSqliteHelper::moveRecord_data() {
  QTest::addColumn<QList<int>>("sorts");
  QTest::addColumn<bool>("up");
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("position");
  QTest::addColumn<QList<int>>("expected");
  QTest::newRow("up at 1") << QList<int>{1, 2, 3} << true << 1 << "1" << QList<int>{1, 2, 3};
  QTest::newRow("up below 1") << QList<int>{0, 2, 3} << true << 1 << "0" << QList<int>{0, 2, 3};
  QTest::newRow("up swaps") << QList<int>{1, 2, 3} << true << 3 << "3" << QList<int>{1, 3, 2};
  QTest::newRow("up into a gap") << QList<int>{1, 3, 4} << true << 2 << "3" << QList<int>{1, 2, 4};
  QTest::newRow("down at max") << QList<int>{1, 2, 3} << false << 3 << "3" << QList<int>{1, 2, 3};
  QTest::newRow("down swaps") << QList<int>{1, 2, 3} << false << 1 << "1" << QList<int>{2, 1, 3};
  QTest::newRow("down into a gap") << QList<int>{1, 2, 5} << false << 2 << "2" << QList<int>{1, 3, 5};
}

// Seeds rows with ids from 1 in list order, performs one move with id and position given as text,
// then compares every Sort by id.
void TestSqliteHelper::moveRecord() {
  QFETCH(QList<int>, sorts);
  QFETCH(bool, up);
  QFETCH(int, id);
  QFETCH(QString, position);
  QFETCH(QList<int>, expected);
  TTempWorkDir dir;
  AddPrizes(sorts);
  if (up)
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QString::number(id), position);
  else
    Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QString::number(id), position);
  QCOMPARE(PrizeSorts(), expected);
}

// Each row has an id or a position that is not plain integer text. Both moves must throw EAppError
// and leave the sorts untouched.
void TestSqliteHelper::moveRecordBadText_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("position");
  QTest::newRow("letters") << "2"
                           << "abc";
  QTest::newRow("empty") << "2"
                         << "";
  QTest::newRow("fraction") << "2"
                            << "1.5";
  QTest::newRow("expression") << "2"
                              << "2-1";
  QTest::newRow("bad id") << "2 or 1=1"
                          << "2";
  // The one rule for the program's own integer text: no sign but '-', no blanks.
  QTest::newRow("plus sign") << "2"
                             << "+2";
  QTest::newRow("blank around") << "2"
                                << " 2 ";
  QTest::newRow("id with plus") << "+2"
                                << "2";
}

// Both directions are tried on the same rows. The final check shows that neither wrote anything
// before refusing.
void TestSqliteHelper::moveRecordBadText() {
  QFETCH(QString, id);
  QFETCH(QString, position);
  TTempWorkDir dir;
  AddPrizes({1, 2, 3});
  QVERIFY_THROWS_EXCEPTION(EAppError,
                           Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, position));
  QVERIFY_THROWS_EXCEPTION(EAppError,
                           Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, position));
  QCOMPARE(PrizeSorts(), QList<int>({1, 2, 3}));
}

// Table and field must name a real column of the program's own tables. A system table, names
// carrying extra SQL, a column of the other table and empty names are all refused.
void TestSqliteHelper::unknownNamesAreRefused_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("field");
  QTest::newRow("system table") << "sqlite_master"
                                << "name";
  QTest::newRow("injected table") << "tb_Name; drop table tb_Name"
                                  << "Title";
  QTest::newRow("injected field") << "tb_Name"
                                  << "Title) or (1";
  QTest::newRow("column of the other table") << "tb_Name"
                                             << "Sort";
  QTest::newRow("empty") << ""
                         << "";
}

// Every name-taking call throws EAppError before touching data, so tb_Name stays empty and
// tb_Prize keeps {1, 2}. The last check shows the name lookup ignores case.
void TestSqliteHelper::unknownNamesAreRefused() {
  QFETCH(QString, table);
  QFETCH(QString, field);
  TTempWorkDir dir;
  AddPrizes({1, 2});
  QVERIFY(!Data::IsKnownColumn(table, field));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::RecordExists(table, field, QStringLiteral("x"), true));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::MoveRecordUp(table, field, QStringLiteral("2"), QStringLiteral("2")));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::MoveRecordDown(table, field, QStringLiteral("1"), QStringLiteral("1")));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::GetMaxValue(table, field));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::GetNextValue(table, field));
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
  QCOMPARE(PrizeSorts(), QList<int>({1, 2}));
  QVERIFY(Data::IsKnownColumn(QStringLiteral("TB_NAME"), QStringLiteral("prizeid")));
}

// max is the largest Sort, or 0 for an empty table, and the next value is max + 1 in every row. So
// {7, 3} gives 8 whatever the insert order.
void TestSqliteHelper::nextValue_data() {
  QTest::addColumn<QList<int>>("sorts");
  QTest::addColumn<qint64>("max");
  QTest::newRow("empty") << QList<int>{} << qint64(0);
  QTest::newRow("gap") << QList<int>{1, 2, 5} << qint64(5);
  QTest::newRow("unordered") << QList<int>{7, 3} << qint64(7);
}

void TestSqliteHelper::nextValue() {
  QFETCH(QList<int>, sorts);
  QFETCH(qint64, max);
  TTempWorkDir dir;
  AddPrizes(sorts);
  QCOMPARE(Data::GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max);
  QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max + 1);
  // The On form, given the default name, must agree with the short form.
  QCOMPARE(Data::GetNextValueOn(DbFileName, QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max + 1);
}

// The message joins a fixed heading, the code with SQLite's text for it, and the SQL exactly as
// passed (blanks and CR LF kept) in double quotes. SQLite's detail follows, and CR separates the
// parts.
void TestSqliteHelper::errorMessageForm() {
  TTempWorkDir dir;
  const QString sql = QStringLiteral(" select Title\r\n from tb_Nope\r\n");
  try {
    Data::Query(sql);
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), 1);
    QCOMPARE(e.Message(), QStringLiteral("Error executing SQL.\rError [1]: SQL logic error or missing database.\r\"") +
                              sql + QStringLiteral("\": no such table: tb_Nope"));
  }
}

// Empty or blank SQL fails at prepare. A value count that differs from the number of ? marks, in
// either direction, fails at binding. A QDate has no bound type and fails on its own parameter,
// hence the singular heading.
void TestSqliteHelper::statementErrors_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QVariantList>("params");
  QTest::addColumn<QString>("start");
  QTest::newRow("empty") << "" << QVariantList{} << "Could not prepare SQL statement";
  QTest::newRow("blank") << "  \r\n" << QVariantList{} << "Could not prepare SQL statement";
  QTest::newRow("too few values") << "select ? + ?" << QVariantList{1} << "Error binding SQL parameters.\r";
  QTest::newRow("too many values") << "select 1" << QVariantList{1} << "Error binding SQL parameters.\r";
  QTest::newRow("unsupported value") << "select ?" << QVariantList{QVariant(QDate(2024, 1, 1))}
                                     << "Error binding SQL parameter.\r";
}

// Only the start of the message is compared; the rest carries the detail.
void TestSqliteHelper::statementErrors() {
  QFETCH(QString, sql);
  QFETCH(QVariantList, params);
  QFETCH(QString, start);
  TTempWorkDir dir;
  try {
    Data::Query(sql, params);
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QVERIFY2(e.Message().startsWith(start), qPrintable(e.Message()));
  }
}

// Two names, one with PrizeID 7 and one with NULL, are left-joined to an empty tb_Prize. The
// result is read both by case-insensitive column name and by row and column index. NULL reads as
// an empty string and as 0, and a real keeps its decimal text.
void TestSqliteHelper::resultTableAccess() {
  TTempWorkDir dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title, PrizeID) values (?, ?)"), {QStringLiteral("Ann"), 7});
  Data::RunSql(QStringLiteral("insert into tb_Name (Title, PrizeID) values (?, ?)"),
               {QStringLiteral("Bob"), QVariant()});
  auto table = Data::Query(QStringLiteral(" select n.Title as Winner, n.PrizeID, p.Title as Prize, 2.5 as Half\r\n"
                                          " from tb_Name n left join tb_Prize p on p.id = n.PrizeID\r\n"
                                          " order by n.id\r\n"));
  QCOMPARE(table->Count(), 2);
  QCOMPARE(table->ColumnCount(), 4);
  // ColumnIndex matches "prizeid" to PrizeID, and an unknown name gives -1 rather than throwing.
  QCOMPARE(table->ColumnIndex(QStringLiteral("prizeid")), 1);
  QCOMPARE(table->ColumnIndex(QStringLiteral("nothing")), -1);
  QVERIFY(!table->Eof());
  QCOMPARE(table->FieldAsString(QStringLiteral("WINNER")), QStringLiteral("Ann"));
  QCOMPARE(table->FieldAsString(QStringLiteral("PrizeID")), QStringLiteral("7"));
  QCOMPARE(table->FieldAsInteger(1), 7);
  // The left join finds no prize, so Prize is NULL: FieldAsString gives a null QString and
  // FieldIsNull is true.
  QCOMPARE(table->FieldAsString(QStringLiteral("Prize")), QString());
  QVERIFY(table->FieldIsNull(QStringLiteral("Prize")));
  QCOMPARE(table->FieldAsInteger(2), 0);
  QCOMPARE(table->FieldAsString(QStringLiteral("Half")), QStringLiteral("2.5"));
  table->Next();
  QCOMPARE(table->FieldAsString(QStringLiteral("Winner")), QStringLiteral("Bob"));
  QCOMPARE(table->FieldAsString(QStringLiteral("PrizeID")), QString());
  QCOMPARE(table->FieldAsInteger(1), 0);
  // Value(row, col) reads any row directly, whatever row the cursor is on (row 1 here).
  QCOMPARE(table->Value(0, 0), QStringLiteral("Ann"));
  QCOMPARE(table->Value(1, 0), QStringLiteral("Bob"));
  QVERIFY(table->IsNull(1, 1));
  table->Next();
  QVERIFY(table->Eof());
}

// Each row names a failing read: an unknown column, a cursor past the last row, an empty result,
// text read as an integer, a column index beyond the single column, and an integer read past the
// end. col -1 selects the by-name string read.
void TestSqliteHelper::resultTableErrors_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<int>("steps");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("col");
  QTest::newRow("unknown column") << "select Title from tb_Name" << 0 << "Titel" << -1;
  QTest::newRow("past the end") << "select Title from tb_Name" << 1 << "Title" << -1;
  QTest::newRow("empty result") << "select Title from tb_Name where 0" << 0 << "Title" << -1;
  // Unlike NULL, which reads as 0, the text "Ann" is refused as an integer.
  QTest::newRow("text as integer") << "select Title from tb_Name" << 0 << "" << 0;
  QTest::newRow("column out of range") << "select Title from tb_Name" << 0 << "" << 1;
  QTest::newRow("integer past the end") << "select id from tb_Name" << 1 << "" << 0;
}

// One row "Ann" is stored, and steps moves the cursor before the read. Each bad read must raise
// ESQLiteException rather than return a default.
void TestSqliteHelper::resultTableErrors() {
  QFETCH(QString, sql);
  QFETCH(int, steps);
  QFETCH(QString, name);
  QFETCH(int, col);
  TTempWorkDir dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values ('Ann')"));
  auto table = Data::Query(sql);
  for (int i = 0; i < steps; ++i) table->Next();
  if (col < 0)
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, table->FieldAsString(name));
  else
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, table->FieldAsInteger(col));
}

// Binds values of seven QVariant types and asks SQLite for typeof each. A null QString still binds
// as empty text, not NULL, and bool binds as integer. A quint32 above the signed 32-bit range
// comes back as 4000000000, so it is widened rather than wrapped.
void TestSqliteHelper::parameterTypes() {
  TTempWorkDir dir;
  TDbSession session;
  TSQLiteDatabase &db = session.Db();
  auto table = db.GetTable(QStringLiteral("select typeof(?) as a, typeof(?) as b, typeof(?) as c, typeof(?) as d, "
                                          "typeof(?) as e, typeof(?) as f, ? as g"),
                           {QStringLiteral("x"), qint64(1) << 40, QVariant(), QString(), true, 1.5,
                            QVariant::fromValue(quint32(4000000000u))});
  QCOMPARE(table->FieldAsString(QStringLiteral("a")), QStringLiteral("text"));
  QCOMPARE(table->FieldAsString(QStringLiteral("b")), QStringLiteral("integer"));
  QCOMPARE(table->FieldAsString(QStringLiteral("c")), QStringLiteral("null"));
  QCOMPARE(table->FieldAsString(QStringLiteral("d")), QStringLiteral("text"));
  QCOMPARE(table->FieldAsString(QStringLiteral("e")), QStringLiteral("integer"));
  QCOMPARE(table->FieldAsString(QStringLiteral("f")), QStringLiteral("real"));
  QCOMPARE(table->FieldAsString(QStringLiteral("g")), QStringLiteral("4000000000"));
}

// A transaction left without Commit rolls back, including a row written by Data::RunSql inside it.
// An exception thrown before Commit also rolls back the earlier insert. A committed transaction
// keeps its row and reports no open transaction.
void TestSqliteHelper::transactionRollsBackWhenNotCommitted() {
  TTempWorkDir dir;
  {
    TDbTransaction tx;
    QVERIFY(tx.Db().InTransaction());
    tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("a")});
    // RunSql uses the open transaction's connection, so its row joins the same transaction and the
    // count is 2.
    Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("b")});
    QCOMPARE(CountRows(QStringLiteral("tb_Name")), 2);
  }
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
  try {
    TDbTransaction tx;
    tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("a")});
    tx.Db().ExecSQL(QStringLiteral("insert into tb_Nope (Title) values (?)"), {QStringLiteral("b")});
    tx.Commit();
    QFAIL("no error");
  } catch (const ESQLiteException &) {}
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
  {
    TDbTransaction tx;
    tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("kept")});
    tx.Commit();
    QVERIFY(!tx.Db().InTransaction());
  }
  QCOMPARE(Column(QStringLiteral("select Title from tb_Name"), QStringLiteral("Title")), QStringList({u"kept"_s}));
}

// An inner TDbTransaction on the same connection acts as a savepoint. Leaving it without Commit
// drops only its own row; committing it keeps the row pending. Only the outer Commit writes
// "outer" and "inner".
void TestSqliteHelper::nestedTransactionIsSavepoint() {
  TTempWorkDir dir;
  {
    TDbTransaction outer;
    outer.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('outer')"));
    {
      TDbTransaction inner;
      QCOMPARE(&inner.Db(), &outer.Db());
      inner.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('dropped')"));
    }
    {
      TDbTransaction inner;
      inner.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('inner')"));
      inner.Commit();
    }
    // The outer transaction is still open after the inner Commit, so that Commit only released a
    // savepoint.
    QVERIFY(outer.Db().InTransaction());
    outer.Commit();
  }
  QCOMPARE(Column(QStringLiteral("select Title from tb_Name order by id"), QStringLiteral("Title")),
           QStringList({u"outer"_s, u"inner"_s}));
}

// Within a session, every Data call, nested session and transaction uses the one connection the
// session exposes through Current, and no further open happens. After the session ends, Current is
// null again.
void TestSqliteHelper::sessionReusesOneConnection() {
  TTempWorkDir dir;
  QCOMPARE(TDbSession::Current(), nullptr);
  Data::Query(QStringLiteral("select 1")); // creates the file
  const int before = TSQLiteDatabase::OpenCount();
  {
    TDbSession session;
    QCOMPARE(TDbSession::Current(), &session.Db());
    Data::RunSql(QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("A"), 1});
    Data::RunSql(QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("B"), 2});
    QCOMPARE(Data::Query(QStringLiteral("select count(*) from tb_Prize"))->FieldAsInteger(0), 2);
    QVERIFY(!Data::RecordExists(QStringLiteral("tb_Prize"), QStringLiteral("Title"), QStringLiteral("c"), true));
    // Moving id 2 up from 2 swaps it with id 1, giving {2, 1}. Moving id 2 down from 1 swaps them
    // back to {1, 2}.
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("2"));
    Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("1"));
    QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 3);
    {
      TDbSession nested;
      QCOMPARE(&nested.Db(), &session.Db());
      TDbTransaction tx;
      QCOMPARE(&tx.Db(), &session.Db());
      tx.Commit();
    }
    QCOMPARE(TDbSession::Current(), &session.Db());
    // The connection kept since the first query serves the whole session.
    QCOMPARE(TSQLiteDatabase::OpenCount(), before);
  }
  QCOMPARE(TDbSession::Current(), nullptr);
  QCOMPARE(PrizeSorts(), QList<int>({1, 2}));
  QCOMPARE(TSQLiteDatabase::OpenCount(), before);
}

// Follows the kept connection through its life. It is reused across plain calls and survives a
// refused statement. It is reopened after a failed query, fails under another connection's
// exclusive lock, and follows a file swapped in at its path. It opens again after CloseKept.
void TestSqliteHelper::keptConnectionSurvivesErrors() {
  TTempWorkDir dir;
  AddPrizes({1, 2});
  const int before = TSQLiteDatabase::OpenCount();
  // Many actions, one key derivation.
  for (int i = 0; i < 20; ++i) QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), before);
  // A statement the database refuses is reported; the connection stays.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::RunSql(QStringLiteral("insert into no_such_table values (1)")));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), before);
  // An error that leaves an action: the next action opens and checks afresh, and works.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::Query(QStringLiteral("select * from no_such_table")));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), before + 1);
  // A locked database fails the action; once the lock is gone the program goes on.
  TSQLiteDatabase::SetBusyTimeout(100);
  {
    // A second connection with the same phrase takes an exclusive lock, so the move is refused
    // with ESQLiteException.
    TSQLiteDatabase locker(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    locker.ExecSQL(QStringLiteral("begin exclusive"));
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"),
                                                                  QStringLiteral("2"), QStringLiteral("2")));
    locker.Rollback();
  }
  TSQLiteDatabase::SetBusyTimeout(5000);
  Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("2"));
  // The move swapped ids 1 and 2, so the sorts read by id are {2, 1}.
  QCOMPARE(PrizeSorts(), QList<int>({2, 1}));
  // A file put in the database's place is the one read next.
  QVERIFY(QFile::rename(Data::DbPath(DbFileName), dir.file(QStringLiteral("old.dll"))));
  {
    // Inside other, DbPath points at a fresh folder. AddPrizes builds a one-row database there,
    // which is then copied into dir under the database name.
    TTempWorkDir other;
    AddPrizes({7});
    QVERIFY(QFile::copy(Data::DbPath(DbFileName), dir.file(DbFileName)));
  }
  // One row: the read went to the copy now at the path, not to the renamed file.
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 1);
  QVERIFY(QFile::remove(Data::DbPath(DbFileName)));
  QVERIFY(QFile::rename(dir.file(QStringLiteral("old.dll")), Data::DbPath(DbFileName)));
  // Putting the old file back brings back its two rows.
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  // Closing it on purpose: the next action opens it again.
  const int opens = TSQLiteDatabase::OpenCount();
  TDbSession::CloseKept();
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), opens + 1);
}

// While another connection holds an exclusive lock, a single statement fails with "database is
// locked". A move fails with SQLITE_BUSY, and constructing a new connection fails the same way.
// After the lock is released, nothing has changed.
void TestSqliteHelper::lockedDatabaseFailsAtOnce() {
  TTempWorkDir dir;
  AddPrizes({1, 2, 3});
  TDbSession session;
  TSQLiteDatabase locker(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
  locker.ExecSQL(QStringLiteral("begin exclusive"));

  // A single statement: refused, saying why.
  try {
    Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("x")});
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QVERIFY2(e.Message().contains(QStringLiteral("database is locked")), qPrintable(e.Message()));
  }

  // A two-statement action: refused before anything is written.
  try {
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("3"), QStringLiteral("3"));
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), SQLITE_BUSY);
  }
  // The failed move left no open transaction on the session's connection.
  QVERIFY(!session.Db().InTransaction());

  // A new connection cannot even read.
  try {
    // The failure comes from the constructor, with SQLITE_BUSY rather than a key error.
    TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    QFAIL("opened a locked database");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.Code(), SQLITE_BUSY);
  }

  // After the locker rolls back, the three sorts are unchanged and tb_Name is empty, so none of
  // the refused actions wrote.
  locker.Rollback();
  QCOMPARE(PrizeSorts(), QList<int>({1, 2, 3}));
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
}

// Writes 100000 rows in one transaction through a reused prepared statement, then reads them all
// into one result table and checks the ends and the NULL pattern. A second prepared statement then
// steps through a lookup row by row.
void TestSqliteHelper::bulkInsertAndRead() {
  TTempWorkDir dir;
  const int rows = 100000;
  {
    TDbTransaction tx;
    TSQLiteStatement insert(tx.Db(), QStringLiteral("insert into tb_Name (Title, PicName, PrizeID) values (?, ?, ?)"));
    for (int i = 0; i < rows; ++i)
      insert.Exec(
          {QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')), QString(), i % 10 == 0 ? QVariant(i % 7) : QVariant()});
    tx.Commit();
  }
  auto table = Data::Query(QStringLiteral("select id, Title, PicName, PrizeID from tb_Name order by id"));
  QCOMPARE(table->Count(), rows);
  QCOMPARE(table->ColumnCount(), 4);
  const int titleCol = table->ColumnIndex(QStringLiteral("Title"));
  QCOMPARE(table->Value(0, titleCol), QStringLiteral("000000"));
  QCOMPARE(table->Value(rows - 1, titleCol), QStringLiteral("099999"));
  // ids start at 1 in the fresh file, so the last row's id is 100000.
  QCOMPARE(table->Value(rows - 1, 0), QString::number(rows));
  // Row 70 is a tenth row and 70 mod 7 = 0, so its PrizeID is "0". Row 71's PrizeID is NULL and
  // reads as an empty string.
  QCOMPARE(table->Value(70, 3), QStringLiteral("0"));
  QCOMPARE(table->Value(71, 3), QString());
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), QStringLiteral("054321"), true));

  // A prepared statement answers row by row as well.
  TDbSession session;
  // The titles are digits only, so lower(Title) equals Title and the bound text matches exactly
  // one row.
  TSQLiteStatement find(session.Db(), QStringLiteral("select id, Title from tb_Name where lower(Title) = ?"));
  find.BindAll({QStringLiteral("000010")});
  QVERIFY(find.Step());
  // Title 000010 is row index 10, so its id is 11. A second Step finds no other row, and Reset
  // readies the statement for reuse.
  QCOMPARE(find.ColumnInt64(0), 11);
  QCOMPARE(find.ColumnText(1), QStringLiteral("000010"));
  QVERIFY(!find.Step());
  find.Reset();
}

// Expands to a main that runs the slots with a core application object and no GUI. The moc include
// below supplies the Q_OBJECT code for the class defined here.
QTEST_GUILESS_MAIN(TestSqliteHelper)
#include "test_sqlitehelper.moc"

void TestSqliteHelper::textBoundOneByOne() {
  // Each text reads back as written, whatever was bound before it (an
  // unpaired surrogate leaves nothing behind for the next text), and a
  // statement with another number of parameters is refused.
  TTempWorkDir dir;
  // Six texts in insert order: CJK, a null QString, quotes, a lone high surrogate, an emoji
  // outside the BMP, and 400 characters. ExecText binds a single text to a one-parameter
  // statement.
  const QStringList texts{QStringLiteral("张三"),         QString(),
                          QStringLiteral("O'Neil \"x\""), QString(QChar(0xD83D)),
                          QStringLiteral("😀 Emoji"),      QStringLiteral("a").repeated(400)};
  {
    TDbTransaction tx;
    TSQLiteStatement insert(tx.Db(), QStringLiteral("insert into tb_Name (Title) values (?)"));
    for (const QString &t : texts) insert.ExecText(t);
    // A two-parameter statement given one text must throw. The transaction still commits the six
    // earlier rows.
    TSQLiteStatement two(tx.Db(), QStringLiteral("insert into tb_Name (Title, PicName) values (?, ?)"));
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, two.ExecText(QStringLiteral("x")));
    tx.Commit();
  }
  auto table = Data::Query(QStringLiteral("select Title from tb_Name order by id"));
  // The count equals the number of texts, so the refused two-parameter insert added nothing.
  QCOMPARE(table->Count(), int(texts.size()));
  for (int i = 0; i < texts.size(); ++i) {
    if (i == 3) continue; // an unpaired surrogate is no text: stored as a replacement
    // A null QString reads back as an empty string, so it is compared with an empty literal.
    QCOMPARE(table->Value(i, 0), texts.at(i).isNull() ? QStringLiteral("") : texts.at(i));
  }
  QVERIFY(!table->IsNull(1, 0)); // an empty text is a text, not NULL
  // Row 4 directly follows the surrogate row, so its exact text shows nothing from the lone
  // surrogate leaked into the emoji's pair.
  QCOMPARE(table->Value(4, 0), QStringLiteral("😀 Emoji"));
}
