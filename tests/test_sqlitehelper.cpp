#include <QtTest>
#include <sqlite3.h>

#include "SqliteHelper.h"
#include "CoreTestSupport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray KSqliteHeader("SQLite format 3", 16);

QStringList Column(const QString &Sql, const QString &Name) {
  QStringList Result;
  auto Table = Data::Query(Sql);
  for (; !Table->Eof(); Table->Next()) Result << Table->FieldAsString(Name);
  return Result;
}

// Prizes with the given list positions; their ids are 1, 2, 3, ...
void AddPrizes(const QList<int> &Sorts) {
  TDbTransaction Tx;
  TSQLiteStatement Insert(Tx.Db(), QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)\r\n"));
  for (int Sort : Sorts) Insert.Exec({QStringLiteral("P%1").arg(Sort), Sort});
  Tx.Commit();
}

QList<int> PrizeSorts() {
  QList<int> Result;
  auto Table = Data::Query(QStringLiteral("select Sort from tb_Prize order by id"));
  for (; !Table->Eof(); Table->Next()) Result << int(Table->FieldAsInteger(0));
  return Result;
}

qint64 CountRows(const QString &Table) {
  return Data::Query(QStringLiteral("select count(*) from ") + Table)->FieldAsInteger(0);
}

// A plain (unkeyed) SQLite database made directly with the library.
void WritePlainDatabase(const QString &Path) {
  sqlite3 *Db = nullptr;
  QCOMPARE(sqlite3_open(Path.toUtf8().constData(), &Db), SQLITE_OK);
  QCOMPARE(sqlite3_exec(Db, "create table t(x); insert into t values (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(Db);
}

} // namespace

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

void TestSqliteHelper::dbPathFollowsWorkingDirectory() {
  TempWorkDir A;
  QCOMPARE(Data::DbPath(DbFileName), QDir::current().filePath(QStringLiteral("Kalvandra.dll")));
  QCOMPARE(Data::DbPath(DbFileName), A.file(QStringLiteral("Kalvandra.dll")));
  QVERIFY(!Data::DbPath(DbFileName).contains(u'\\'));
  {
    TempWorkDir B;
    QCOMPARE(Data::DbPath(DbFileName), B.file(QStringLiteral("Kalvandra.dll")));
  }
  QCOMPARE(Data::DbPath(DbFileName), A.file(QStringLiteral("Kalvandra.dll")));
}

void TestSqliteHelper::missingFileIsCreatedKeyed() {
  TempWorkDir Dir;
  QVERIFY(!QFile::exists(Dir.file(DbFileName)));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 0);
  QVERIFY(QFile::exists(Dir.file(DbFileName)));
  const QByteArray Bytes = Dir.readFile(DbFileName);
  QVERIFY(Bytes.size() > 0);
  QVERIFY(!Bytes.startsWith(KSqliteHeader));
  QVERIFY(!Bytes.contains("tb_Prize"));
  const QStringList Names =
      Column(QStringLiteral("select name from sqlite_master where type in ('table', 'index') order by name"),
             QStringLiteral("name"));
  QVERIFY(Names.contains(QStringLiteral("tb_Prize")));
  QVERIFY(Names.contains(QStringLiteral("tb_Name")));
  QVERIFY(Names.contains(QStringLiteral("ix_tb_Name_LowerTitle")));
  const QStringList PrizeColumns = Column(QStringLiteral("pragma table_info(tb_Prize)"), QStringLiteral("name"));
  QCOMPARE(PrizeColumns, QStringList({u"id"_s, u"Title"_s, u"AllNum"_s, u"PerNum"_s, u"HadNum"_s, u"PrizeTitle"_s,
                                      u"PicName"_s, u"Sort"_s, u"GroupMode"_s, u"Groups"_s}));
  const QStringList NameColumns = Column(QStringLiteral("pragma table_info(tb_Name)"), QStringLiteral("name"));
  QCOMPARE(NameColumns, QStringList({u"id"_s, u"Title"_s, u"PicName"_s, u"PrizeID"_s, u"EmpNo"_s, u"Dept"_s}));
}

void TestSqliteHelper::zeroByteFileGetsSchema() {
  TempWorkDir Dir;
  Dir.writeFile(DbFileName, QByteArray());
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)\r\n"), {QStringLiteral("Ann")});
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 1);
  QVERIFY(!Dir.readFile(DbFileName).startsWith(KSqliteHeader));
}

void TestSqliteHelper::foreignFileIsRefusedUntouched_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("other key") << "other key";
  QTest::newRow("plain text") << "plain text";
  QTest::newRow("plain database") << "plain database";
}

void TestSqliteHelper::foreignFileIsRefusedUntouched() {
  QFETCH(QString, kind);
  TempWorkDir Dir;
  const QString Path = Dir.file(DbFileName);
  if (kind == u"other key"_s) {
    TSQLiteDatabase Other(Path, QByteArray("a different pass phrase"));
    Other.ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('x')"));
  } else if (kind == u"plain text"_s) {
    Dir.writeFile(DbFileName, QByteArray("Zhang San\r\nLi Si\r\n").repeated(200));
  } else {
    WritePlainDatabase(Path);
  }
  const QByteArray Before = Dir.readFile(DbFileName);
  QVERIFY(!Before.isEmpty());

  const int Opens = TSQLiteDatabase::OpenCount();
  try {
    Data::Query(QStringLiteral("select * from tb_Name"));
    QFAIL("the file was opened");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), 26);
    QVERIFY2(e.message().contains(QStringLiteral("file is encrypted or is not a database")), qPrintable(e.message()));
  }
  // The short form raises open errors like any other.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::RunSql(QStringLiteral("delete from tb_Name")));
  QCOMPARE(TSQLiteDatabase::OpenCount(), Opens);
  QCOMPARE(Dir.readFile(DbFileName), Before);
  QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList({DbFileName}));
}

void TestSqliteHelper::passPhraseFromSettings() {
  TempWorkDir Dir;
  const QByteArray Default = Data::DatabasePassPhrase();
  QCOMPARE(Default.size(), 48);
  for (char c : Default) QVERIFY(c > ' ' && c < 127);

  Dir.writeFile(QStringLiteral("Config.ini"), "[Main]\r\nMainTitle=x\r\n[Database]\r\nPassPhrase=site key 42\r\n");
  QVERIFY(Data::DatabasePassPhrase() == QByteArray("site key 42"));
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("Ann")});
  // The file is keyed with the setting, not the built-in value.
  TSQLiteDatabase WithSetting(Data::DbPath(DbFileName), "site key 42");
  QCOMPARE(WithSetting.GetTable(QStringLiteral("select count(*) from tb_Name"))->FieldAsInteger(0), 1);
  try {
    TSQLiteDatabase WithDefault(Data::DbPath(DbFileName), Default);
    QFAIL("the built-in pass phrase opened a file keyed with the setting");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), 26);
  }
}

void TestSqliteHelper::openFailureNamesThePath() {
  TempWorkDir Dir;
  const QString Name = QStringLiteral("no such folder/other.db");
  try {
    Data::QueryTable(Name, QStringLiteral("select 1"));
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), SQLITE_CANTOPEN);
    QVERIFY2(e.message().startsWith(QStringLiteral("Failed to open database \"") + Data::DbPath(Name) +
                                    QStringLiteral("\" : ")),
             qPrintable(e.message()));
  }
  QVERIFY(!QFile::exists(Dir.file(DbFileName)));
}

void TestSqliteHelper::longFormsUseTheNamedFile() {
  TempWorkDir Dir;
  const QString Other = QStringLiteral("Other.db");
  TDbSession Session; // on Kalvandra.dll; the other file still gets its own connection
  Data::RunSqlOn(Other, QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("A"), 4});
  QCOMPARE(
      Data::QueryTable(Other, QStringLiteral("select Title from tb_Prize"))->FieldAsString(QStringLiteral("Title")),
      QStringLiteral("A"));
  QCOMPARE(Data::GetMaxValueOn(Other, QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 4);
  QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 1);
  QVERIFY(QFile::exists(Dir.file(Other)));
}

void TestSqliteHelper::quotedTitleRoundTrip() {
  TempWorkDir Dir;
  const QString Title = QStringLiteral("O'Brien's \"best\" 奖");
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)\r\n"), {Title});
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), Title, false));
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), Title, true));
  auto Table = Data::Query(QStringLiteral(" select Title\r\n from tb_Name\r\n where Title = ?\r\n"), {Title});
  QCOMPARE(Table->Count(), 1);
  QCOMPARE(Table->FieldAsString(QStringLiteral("Title")), Title);
}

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

void TestSqliteHelper::recordExistsCaseRules() {
  QFETCH(QString, stored);
  QFETCH(QString, value);
  QFETCH(bool, ignoreCase);
  QFETCH(bool, found);
  TempWorkDir Dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {stored});
  QCOMPARE(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), value, ignoreCase), found);
}

void TestSqliteHelper::titleLookupUsesIndex() {
  TempWorkDir Dir;
  auto Plan = Data::Query(QStringLiteral("explain query plan select Title from tb_Name where lower(Title) = ?"),
                          {QStringLiteral("abc")});
  QString Details;
  for (; !Plan->Eof(); Plan->Next()) Details += Plan->FieldAsString(QStringLiteral("detail"));
  QVERIFY2(Details.contains(QStringLiteral("ix_tb_Name_LowerTitle")), qPrintable(Details));
}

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

void TestSqliteHelper::moveRecord() {
  QFETCH(QList<int>, sorts);
  QFETCH(bool, up);
  QFETCH(int, id);
  QFETCH(QString, position);
  QFETCH(QList<int>, expected);
  TempWorkDir Dir;
  AddPrizes(sorts);
  if (up)
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QString::number(id), position);
  else
    Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QString::number(id), position);
  QCOMPARE(PrizeSorts(), expected);
}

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

void TestSqliteHelper::moveRecordBadText() {
  QFETCH(QString, id);
  QFETCH(QString, position);
  TempWorkDir Dir;
  AddPrizes({1, 2, 3});
  QVERIFY_THROWS_EXCEPTION(EAppError,
                           Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, position));
  QVERIFY_THROWS_EXCEPTION(EAppError,
                           Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), id, position));
  QCOMPARE(PrizeSorts(), QList<int>({1, 2, 3}));
}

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

void TestSqliteHelper::unknownNamesAreRefused() {
  QFETCH(QString, table);
  QFETCH(QString, field);
  TempWorkDir Dir;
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
  TempWorkDir Dir;
  AddPrizes(sorts);
  QCOMPARE(Data::GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max);
  QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max + 1);
  QCOMPARE(Data::GetNextValueOn(DbFileName, QStringLiteral("tb_Prize"), QStringLiteral("Sort")), max + 1);
}

void TestSqliteHelper::errorMessageForm() {
  TempWorkDir Dir;
  const QString Sql = QStringLiteral(" select Title\r\n from tb_Nope\r\n");
  try {
    Data::Query(Sql);
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), 1);
    QCOMPARE(e.message(), QStringLiteral("Error executing SQL.\rError [1]: SQL logic error or missing database.\r\"") +
                              Sql + QStringLiteral("\": no such table: tb_Nope"));
  }
}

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

void TestSqliteHelper::statementErrors() {
  QFETCH(QString, sql);
  QFETCH(QVariantList, params);
  QFETCH(QString, start);
  TempWorkDir Dir;
  try {
    Data::Query(sql, params);
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
  }
}

void TestSqliteHelper::resultTableAccess() {
  TempWorkDir Dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title, PrizeID) values (?, ?)"), {QStringLiteral("Ann"), 7});
  Data::RunSql(QStringLiteral("insert into tb_Name (Title, PrizeID) values (?, ?)"),
               {QStringLiteral("Bob"), QVariant()});
  auto Table = Data::Query(QStringLiteral(" select n.Title as Winner, n.PrizeID, p.Title as Prize, 2.5 as Half\r\n"
                                          " from tb_Name n left join tb_Prize p on p.id = n.PrizeID\r\n"
                                          " order by n.id\r\n"));
  QCOMPARE(Table->Count(), 2);
  QCOMPARE(Table->ColumnCount(), 4);
  QCOMPARE(Table->ColumnIndex(QStringLiteral("prizeid")), 1);
  QCOMPARE(Table->ColumnIndex(QStringLiteral("nothing")), -1);
  QVERIFY(!Table->Eof());
  QCOMPARE(Table->FieldAsString(QStringLiteral("WINNER")), QStringLiteral("Ann"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("PrizeID")), QStringLiteral("7"));
  QCOMPARE(Table->FieldAsInteger(1), 7);
  QCOMPARE(Table->FieldAsString(QStringLiteral("Prize")), QString());
  QVERIFY(Table->FieldIsNull(QStringLiteral("Prize")));
  QCOMPARE(Table->FieldAsInteger(2), 0);
  QCOMPARE(Table->FieldAsString(QStringLiteral("Half")), QStringLiteral("2.5"));
  Table->Next();
  QCOMPARE(Table->FieldAsString(QStringLiteral("Winner")), QStringLiteral("Bob"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("PrizeID")), QString());
  QCOMPARE(Table->FieldAsInteger(1), 0);
  QCOMPARE(Table->Value(0, 0), QStringLiteral("Ann"));
  QCOMPARE(Table->Value(1, 0), QStringLiteral("Bob"));
  QVERIFY(Table->IsNull(1, 1));
  Table->Next();
  QVERIFY(Table->Eof());
}

void TestSqliteHelper::resultTableErrors_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<int>("steps");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("col");
  QTest::newRow("unknown column") << "select Title from tb_Name" << 0 << "Titel" << -1;
  QTest::newRow("past the end") << "select Title from tb_Name" << 1 << "Title" << -1;
  QTest::newRow("empty result") << "select Title from tb_Name where 0" << 0 << "Title" << -1;
  QTest::newRow("text as integer") << "select Title from tb_Name" << 0 << "" << 0;
  QTest::newRow("column out of range") << "select Title from tb_Name" << 0 << "" << 1;
  QTest::newRow("integer past the end") << "select id from tb_Name" << 1 << "" << 0;
}

void TestSqliteHelper::resultTableErrors() {
  QFETCH(QString, sql);
  QFETCH(int, steps);
  QFETCH(QString, name);
  QFETCH(int, col);
  TempWorkDir Dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values ('Ann')"));
  auto Table = Data::Query(sql);
  for (int i = 0; i < steps; ++i) Table->Next();
  if (col < 0)
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, Table->FieldAsString(name));
  else
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, Table->FieldAsInteger(col));
}

void TestSqliteHelper::parameterTypes() {
  TempWorkDir Dir;
  TDbSession Session;
  TSQLiteDatabase &Db = Session.Db();
  auto Table = Db.GetTable(QStringLiteral("select typeof(?) as a, typeof(?) as b, typeof(?) as c, typeof(?) as d, "
                                          "typeof(?) as e, typeof(?) as f, ? as g"),
                           {QStringLiteral("x"), qint64(1) << 40, QVariant(), QString(), true, 1.5,
                            QVariant::fromValue(quint32(4000000000u))});
  QCOMPARE(Table->FieldAsString(QStringLiteral("a")), QStringLiteral("text"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("b")), QStringLiteral("integer"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("c")), QStringLiteral("null"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("d")), QStringLiteral("text"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("e")), QStringLiteral("integer"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("f")), QStringLiteral("real"));
  QCOMPARE(Table->FieldAsString(QStringLiteral("g")), QStringLiteral("4000000000"));
}

void TestSqliteHelper::transactionRollsBackWhenNotCommitted() {
  TempWorkDir Dir;
  {
    TDbTransaction Tx;
    QVERIFY(Tx.Db().InTransaction());
    Tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("a")});
    Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("b")});
    QCOMPARE(CountRows(QStringLiteral("tb_Name")), 2);
  }
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
  try {
    TDbTransaction Tx;
    Tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("a")});
    Tx.Db().ExecSQL(QStringLiteral("insert into tb_Nope (Title) values (?)"), {QStringLiteral("b")});
    Tx.Commit();
    QFAIL("no error");
  } catch (const ESQLiteException &) {}
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
  {
    TDbTransaction Tx;
    Tx.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("kept")});
    Tx.Commit();
    QVERIFY(!Tx.Db().InTransaction());
  }
  QCOMPARE(Column(QStringLiteral("select Title from tb_Name"), QStringLiteral("Title")), QStringList({u"kept"_s}));
}

void TestSqliteHelper::nestedTransactionIsSavepoint() {
  TempWorkDir Dir;
  {
    TDbTransaction Outer;
    Outer.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('outer')"));
    {
      TDbTransaction Inner;
      QCOMPARE(&Inner.Db(), &Outer.Db());
      Inner.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('dropped')"));
    }
    {
      TDbTransaction Inner;
      Inner.Db().ExecSQL(QStringLiteral("insert into tb_Name (Title) values ('inner')"));
      Inner.Commit();
    }
    QVERIFY(Outer.Db().InTransaction());
    Outer.Commit();
  }
  QCOMPARE(Column(QStringLiteral("select Title from tb_Name order by id"), QStringLiteral("Title")),
           QStringList({u"outer"_s, u"inner"_s}));
}

void TestSqliteHelper::sessionReusesOneConnection() {
  TempWorkDir Dir;
  QCOMPARE(TDbSession::Current(), nullptr);
  Data::Query(QStringLiteral("select 1")); // creates the file
  const int Before = TSQLiteDatabase::OpenCount();
  {
    TDbSession Session;
    QCOMPARE(TDbSession::Current(), &Session.Db());
    Data::RunSql(QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("A"), 1});
    Data::RunSql(QStringLiteral("insert into tb_Prize (Title, Sort) values (?, ?)"), {QStringLiteral("B"), 2});
    QCOMPARE(Data::Query(QStringLiteral("select count(*) from tb_Prize"))->FieldAsInteger(0), 2);
    QVERIFY(!Data::RecordExists(QStringLiteral("tb_Prize"), QStringLiteral("Title"), QStringLiteral("c"), true));
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("2"));
    Data::MoveRecordDown(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("1"));
    QCOMPARE(Data::GetNextValue(QStringLiteral("tb_Prize"), QStringLiteral("Sort")), 3);
    {
      TDbSession Nested;
      QCOMPARE(&Nested.Db(), &Session.Db());
      TDbTransaction Tx;
      QCOMPARE(&Tx.Db(), &Session.Db());
      Tx.Commit();
    }
    QCOMPARE(TDbSession::Current(), &Session.Db());
    // The connection kept since the first query serves the whole session.
    QCOMPARE(TSQLiteDatabase::OpenCount(), Before);
  }
  QCOMPARE(TDbSession::Current(), nullptr);
  QCOMPARE(PrizeSorts(), QList<int>({1, 2}));
  QCOMPARE(TSQLiteDatabase::OpenCount(), Before);
}

void TestSqliteHelper::keptConnectionSurvivesErrors() {
  TempWorkDir Dir;
  AddPrizes({1, 2});
  const int Before = TSQLiteDatabase::OpenCount();
  // Many actions, one key derivation.
  for (int i = 0; i < 20; ++i) QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), Before);
  // A statement the database refuses is reported; the connection stays.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::RunSql(QStringLiteral("insert into no_such_table values (1)")));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), Before);
  // An error that leaves an action: the next action opens and checks afresh, and works.
  QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::Query(QStringLiteral("select * from no_such_table")));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), Before + 1);
  // A locked database fails the action; once the lock is gone the program goes on.
  TSQLiteDatabase::SetBusyTimeout(100);
  {
    TSQLiteDatabase Locker(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    Locker.ExecSQL(QStringLiteral("begin exclusive"));
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"),
                                                                  QStringLiteral("2"), QStringLiteral("2")));
    Locker.Rollback();
  }
  TSQLiteDatabase::SetBusyTimeout(5000);
  Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("2"), QStringLiteral("2"));
  QCOMPARE(PrizeSorts(), QList<int>({2, 1}));
  // A file put in the database's place is the one read next.
  QVERIFY(QFile::rename(Data::DbPath(DbFileName), Dir.file(QStringLiteral("old.dll"))));
  {
    TempWorkDir Other;
    AddPrizes({7});
    QVERIFY(QFile::copy(Data::DbPath(DbFileName), Dir.file(DbFileName)));
  }
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 1);
  QVERIFY(QFile::remove(Data::DbPath(DbFileName)));
  QVERIFY(QFile::rename(Dir.file(QStringLiteral("old.dll")), Data::DbPath(DbFileName)));
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  // Closing it on purpose: the next action opens it again.
  const int Opens = TSQLiteDatabase::OpenCount();
  TDbSession::CloseKept();
  QCOMPARE(CountRows(QStringLiteral("tb_Prize")), 2);
  QCOMPARE(TSQLiteDatabase::OpenCount(), Opens + 1);
}

void TestSqliteHelper::lockedDatabaseFailsAtOnce() {
  TempWorkDir Dir;
  AddPrizes({1, 2, 3});
  TDbSession Session;
  TSQLiteDatabase Locker(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
  Locker.ExecSQL(QStringLiteral("begin exclusive"));

  // A single statement: refused, saying why.
  try {
    Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("x")});
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QVERIFY2(e.message().contains(QStringLiteral("database is locked")), qPrintable(e.message()));
  }

  // A two-statement action: refused before anything is written.
  try {
    Data::MoveRecordUp(QStringLiteral("tb_Prize"), QStringLiteral("Sort"), QStringLiteral("3"), QStringLiteral("3"));
    QFAIL("no error");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), SQLITE_BUSY);
  }
  QVERIFY(!Session.Db().InTransaction());

  // A new connection cannot even read.
  try {
    TSQLiteDatabase Other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    QFAIL("opened a locked database");
  } catch (const ESQLiteException &e) {
    QCOMPARE(e.code(), SQLITE_BUSY);
  }

  Locker.Rollback();
  QCOMPARE(PrizeSorts(), QList<int>({1, 2, 3}));
  QCOMPARE(CountRows(QStringLiteral("tb_Name")), 0);
}

void TestSqliteHelper::bulkInsertAndRead() {
  TempWorkDir Dir;
  const int Rows = 100000;
  {
    TDbTransaction Tx;
    TSQLiteStatement Insert(Tx.Db(), QStringLiteral("insert into tb_Name (Title, PicName, PrizeID) values (?, ?, ?)"));
    for (int i = 0; i < Rows; ++i)
      Insert.Exec(
          {QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')), QString(), i % 10 == 0 ? QVariant(i % 7) : QVariant()});
    Tx.Commit();
  }
  auto Table = Data::Query(QStringLiteral("select id, Title, PicName, PrizeID from tb_Name order by id"));
  QCOMPARE(Table->Count(), Rows);
  QCOMPARE(Table->ColumnCount(), 4);
  const int TitleCol = Table->ColumnIndex(QStringLiteral("Title"));
  QCOMPARE(Table->Value(0, TitleCol), QStringLiteral("000000"));
  QCOMPARE(Table->Value(Rows - 1, TitleCol), QStringLiteral("099999"));
  QCOMPARE(Table->Value(Rows - 1, 0), QString::number(Rows));
  QCOMPARE(Table->Value(70, 3), QStringLiteral("0"));
  QCOMPARE(Table->Value(71, 3), QString());
  QVERIFY(Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), QStringLiteral("054321"), true));

  // A prepared statement answers row by row as well.
  TDbSession Session;
  TSQLiteStatement Find(Session.Db(), QStringLiteral("select id, Title from tb_Name where lower(Title) = ?"));
  Find.BindAll({QStringLiteral("000010")});
  QVERIFY(Find.Step());
  QCOMPARE(Find.ColumnInt64(0), 11);
  QCOMPARE(Find.ColumnText(1), QStringLiteral("000010"));
  QVERIFY(!Find.Step());
  Find.Reset();
}

QTEST_GUILESS_MAIN(TestSqliteHelper)
#include "test_sqlitehelper.moc"

void TestSqliteHelper::textBoundOneByOne() {
  // Each text reads back as written, whatever was bound before it (an
  // unpaired surrogate leaves nothing behind for the next text), and a
  // statement with another number of parameters is refused.
  TempWorkDir Dir;
  const QStringList Texts{QStringLiteral("张三"),         QString(),
                          QStringLiteral("O'Neil \"x\""), QString(QChar(0xD83D)),
                          QStringLiteral("😀 Emoji"),      QStringLiteral("a").repeated(400)};
  {
    TDbTransaction Tx;
    TSQLiteStatement Insert(Tx.Db(), QStringLiteral("insert into tb_Name (Title) values (?)"));
    for (const QString &T : Texts) Insert.ExecText(T);
    TSQLiteStatement Two(Tx.Db(), QStringLiteral("insert into tb_Name (Title, PicName) values (?, ?)"));
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, Two.ExecText(QStringLiteral("x")));
    Tx.Commit();
  }
  auto Table = Data::Query(QStringLiteral("select Title from tb_Name order by id"));
  QCOMPARE(Table->Count(), int(Texts.size()));
  for (int i = 0; i < Texts.size(); ++i) {
    if (i == 3) continue; // an unpaired surrogate is no text: stored as a replacement
    QCOMPARE(Table->Value(i, 0), Texts.at(i).isNull() ? QStringLiteral("") : Texts.at(i));
  }
  QVERIFY(!Table->IsNull(1, 0)); // an empty text is a text, not NULL
  QCOMPARE(Table->Value(4, 0), QStringLiteral("😀 Emoji"));
}
