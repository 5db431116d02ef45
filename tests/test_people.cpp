// People behind the names: same-name colleagues told apart by their 工号 and
// 部门 through the import, the draw, the absences and the results; prizes
// limited to groups; an event of an earlier version brought up to date.
#include <QtTest>

#include "Absences.h"
#include "CoreTestSupport.h"
#include "DrawSeal.h"
#include "PreShowCheck.h"
#include "DrawController.h"
#include "DrawEngine.h"
#include "IniHelper.h"
#include "NameImportHelper.h"
#include "People.h"
#include "RecordHelper.h"
#include "SheetReader.h"
#include "SqliteHelper.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KMain = u"Main"_s;

// Imports a CSV text (caption row first) with its 工号, 姓名 and 部门 columns.
Names::TImportCounts ImportCsv(TTempWorkDir &Dir, const QString &Text) {
  Dir.writeFile(u"list.csv"_s, Text.toUtf8());
  const Names::TSheetBook book = Names::ReadSheetFile(Dir.file(u"list.csv"_s));
  const Names::TNameColumnGuess guess = Names::GuessNameColumn(book.Table);
  return Names::ImportSheetPeople(book.Table, {guess.Column, guess.NumberColumn, guess.DeptColumn}, guess.FirstRow);
}

// Participants' (Title, EmpNo, Dept) in list order.
QList<QStringList> People() { return QueryRows(u"select Title, EmpNo, Dept from tb_Name order by id"_s); }

QStringList Sorted(QStringList List) {
  List.sort();
  return List;
}

// Rolls every round of every prize through the controller; the winners of each round.
QList<QStringList> DrawAll(TDrawController &Draw) {
  QList<QStringList> rounds;
  for (int guard = 0; guard < 1000; ++guard) {
    TDrawOutcome out = Draw.Input(TDrawInput::DrawKey);
    if (out.Step == TDrawStep::Announce || out.Step == TDrawStep::LoadPrize) out = Draw.Input(TDrawInput::DrawKey);
    if (out.Step != TDrawStep::StartRoll) break;
    Draw.Input(TDrawInput::Tick);
    out = Draw.Input(TDrawInput::DrawKey);
    if (out.Step != TDrawStep::StopRoll) break;
    rounds << Draw.Winners();
  }
  return rounds;
}
} // namespace

class TestPeople : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void sameNameColleaguesBothImported();
  void labelsTellPeopleApart_data();
  void labelsTellPeopleApart();
  void sameNameColleaguesDrawnAndRecordedApart();
  void absenceOfOneColleagueLeavesTheOther();
  void limitedPrizeNeverDrawsOutsideItsGroups_data();
  void limitedPrizeNeverDrawsOutsideItsGroups();
  void noRepeatAcrossGroups();
  void groupWithNobodyLeftSaysSo();
  void statusLineSaysWhoCanWin();
  void olderEventGetsTheColumnsInPlace();
  void readOnlyOlderEventReadsAsBefore();

private:
  TTempWorkDir *FDir = nullptr;
};

void TestPeople::init() {
  FDir = new TTempWorkDir;
  TDrawController::SetRevealMs(0);
  QVERIFY(Data::WriteIniString(KMain, u"PrizeSort"_s, u"asc"_s));
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"1"_s));
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
}

void TestPeople::cleanup() {
  TDbSession::CloseKept();
  delete FDir;
  FDir = nullptr;
}

void TestPeople::sameNameColleaguesBothImported() {
  const Names::TImportCounts counts = ImportCsv(*FDir, u"工号,姓名,部门\n"
                                                       "0451,王伟,研发部\n"
                                                       "0452,王伟,市场部\n"
                                                       "0453,李娜,研发部\n"
                                                       "0451,王伟二,研发部\n" // the 工号 again: left out
                                                       "0454,李娜,研发部\n"
                                                       ",,\n"
                                                       ",张伟,\n"
                                                       ",张伟,行政部\n"_s); // a name again without a 工号: left out
  QCOMPARE(counts.Imported, 5);
  QCOMPARE(counts.Repeated, 2);
  QCOMPARE(counts.Empty, 1);
  QCOMPARE(People(), (QList<QStringList>{{u"王伟"_s, u"0451"_s, u"研发部"_s},
                                         {u"王伟"_s, u"0452"_s, u"市场部"_s},
                                         {u"李娜"_s, u"0453"_s, u"研发部"_s},
                                         {u"李娜"_s, u"0454"_s, u"研发部"_s},
                                         {u"张伟"_s, QString(), QString()}}));
  // Every entry left out is named with its row and why.
  QCOMPARE(counts.LeftOut.size(), 2);
  QCOMPARE(counts.LeftOut.at(0).Line, 5);
  QCOMPARE(counts.LeftOut.at(0).Text, u"王伟二 0451"_s);
  QCOMPARE(counts.LeftOut.at(0).Reason, u"工号重复"_s);
  QCOMPARE(counts.LeftOut.at(1).Line, 9);
  QCOMPARE(counts.LeftOut.at(1).Text, u"张伟"_s);
  QVERIFY(counts.LeftOut.at(1).Reason.startsWith(u"姓名重复"_s));
  QVERIFY(Names::ImportResultText(counts).contains(u"第 5 行 王伟二 0451：工号重复"_s));
  QVERIFY(Names::LeftOutCsv(counts.LeftOut)
              .startsWith("\xEF\xBB\xBF" + u"行,内容,原因\r\n5,\"王伟二 0451\",\"工号重复\"\r\n"_s.toUtf8()));
  // The same file again: everybody is there already.
  const Names::TImportCounts again = ImportCsv(*FDir, u"工号,姓名,部门\n0451,王伟,研发部\n0452,王伟,市场部\n"_s);
  QCOMPARE(again.Imported, 0);
  QCOMPARE(again.Repeated, 2);
}

void TestPeople::labelsTellPeopleApart_data() {
  QTest::addColumn<QList<QStringList>>("Rows"); // Title, EmpNo, Dept
  QTest::addColumn<QStringList>("Labels");      // in row order
  QTest::newRow("departments differ") << QList<QStringList>{{u"王伟"_s, u"0451"_s, u"研发部"_s},
                                                            {u"王伟"_s, u"0452"_s, u"市场部"_s}}
                                      << QStringList{u"王伟（研发部）"_s, u"王伟（市场部）"_s};
  QTest::newRow("same department") << QList<QStringList>{{u"李娜"_s, u"0453"_s, u"研发部"_s},
                                                         {u"李娜"_s, u"0454"_s, u"研发部"_s}}
                                   << QStringList{u"李娜（研发部 0453）"_s, u"李娜（研发部 0454）"_s};
  QTest::newRow("no departments") << QList<QStringList>{{u"张伟"_s, u"0001"_s, QString()},
                                                        {u"张伟"_s, u"0002"_s, QString()}}
                                  << QStringList{u"张伟 0001"_s, u"张伟 0002"_s};
  QTest::newRow("one without a 工号") << QList<QStringList>{{u"刘洋"_s, QString(), QString()},
                                                            {u"刘洋"_s, u"0009"_s, u"销售部"_s}}
                                      << QStringList{u"刘洋"_s, u"刘洋（销售部）"_s};
  QTest::newRow("names of their own stay plain")
      << QList<QStringList>{{u"陈静"_s, u"0010"_s, u"研发部"_s}, {u"赵磊"_s, u"0011"_s, u"研发部"_s}}
      << QStringList{u"陈静"_s, u"赵磊"_s};
}

void TestPeople::labelsTellPeopleApart() {
  QFETCH(QList<QStringList>, Rows);
  QFETCH(QStringList, Labels);
  for (const QStringList &r : Rows)
    Data::RunSql(u"insert into tb_Name (Title, EmpNo, Dept) values (?, ?, ?)"_s,
                 {r.at(0), r.at(1).isEmpty() ? QVariant() : QVariant(r.at(1)), r.at(2)});
  const TPersonLabels read = TPersonLabels::Read();
  QStringList shown;
  for (const QStringList &row : QueryRows(u"select id, Title from tb_Name order by id"_s))
    shown << read.Label(row.at(0).toLongLong(), row.at(1));
  QCOMPARE(shown, Labels);
  // The candidates are the shown texts, each once.
  QCOMPARE(Sorted(Stage::LoadCandidates(true).Names()), Sorted(Labels));
}

void TestPeople::sameNameColleaguesDrawnAndRecordedApart() {
  ImportCsv(*FDir, u"工号,姓名,部门\n0451,王伟,研发部\n0452,王伟,市场部\n0453,李娜,研发部\n"_s);
  const qint64 prize = AddPrize(u"一等奖"_s, 1, 1, 0, 1);
  // The one in 市场部 wins: only that row holds the win.
  Stage::RecordRound(QString::number(prize), {u"王伟（市场部）"_s}, true);
  QCOMPARE(QueryRows(u"select EmpNo from tb_Name where PrizeID is not null"_s), QList<QStringList>{{u"0452"_s}});
  QCOMPARE(Scalar(u"select count(*) from tb_Win w join tb_Name n on n.id = w.NameID where n.EmpNo = '0452'"_s), 1);
  // The other 王伟 is still a candidate, under their own shown text.
  QVERIFY(Stage::LoadCandidates(true).Contains(u"王伟（研发部）"_s));
  QVERIFY(!Stage::LoadCandidates(true).Contains(u"王伟（市场部）"_s));
  // Results and wins show who won, with their columns.
  const QList<TWinRow> wins = Records::Wins();
  QCOMPARE(wins.size(), 1);
  QCOMPARE(wins.first().Title, u"王伟（市场部）"_s);
  QCOMPARE(wins.first().Name, u"王伟"_s);
  QCOMPARE(wins.first().EmpNo, u"0452"_s);
  QCOMPARE(wins.first().Dept, u"市场部"_s);
  QVERIFY(Stage::BuildResultsText(u"年会"_s).contains(u"王伟（市场部）"_s));
  // The same person again without repeats is refused; the other is not.
  const qint64 second = AddPrize(u"二等奖"_s, 2, 2, 0, 2);
  QVERIFY_THROWS_EXCEPTION(EAppError, Stage::RecordRound(QString::number(second), {u"王伟（市场部）"_s}, true));
  Stage::RecordRound(QString::number(second), {u"王伟（研发部）"_s}, true);
  QCOMPARE(Scalar(u"select count(*) from tb_Name where PrizeID is not null"_s), 2);
}

void TestPeople::absenceOfOneColleagueLeavesTheOther() {
  ImportCsv(*FDir, u"工号,姓名,部门\n0451,王伟,研发部\n0452,王伟,市场部\n"_s);
  const qint64 prize = AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  Stage::RecordRound(QString::number(prize), {u"王伟（研发部）"_s, u"王伟（市场部）"_s}, true);
  const QList<TRedraw> redraws = Stage::MarkAbsent({u"王伟（研发部）"_s});
  QCOMPARE(redraws.size(), 1);
  QCOMPARE(QueryRows(u"select EmpNo from tb_Name where PrizeID is not null"_s), QList<QStringList>{{u"0452"_s}});
  QCOMPARE(Stage::AbsentTitles(), QStringList{u"王伟（研发部）"_s});
  const QList<TWinRow> wins = Records::Wins();
  QCOMPARE(wins.size(), 1);
  QCOMPARE(wins.first().Title, u"王伟（市场部）"_s);
}

void TestPeople::limitedPrizeNeverDrawsOutsideItsGroups_data() {
  QTest::addColumn<int>("Mode");
  QTest::addColumn<QStringList>("Groups");
  QTest::addColumn<QStringList>("Allowed"); // departments a winner may come from
  QTest::newRow("only one") << 1 << QStringList{u"研发部"_s} << QStringList{u"研发部"_s};
  QTest::newRow("only two") << 1 << QStringList{u"研发部"_s, u"市场部"_s} << QStringList{u"研发部"_s, u"市场部"_s};
  QTest::newRow("all but one") << 2 << QStringList{u"高管"_s}
                               << QStringList{u"研发部"_s, u"市场部"_s, u"行政部"_s, QString()};
}

void TestPeople::limitedPrizeNeverDrawsOutsideItsGroups() {
  QFETCH(int, Mode);
  QFETCH(QStringList, Groups);
  QFETCH(QStringList, Allowed);
  const QStringList depts{u"研发部"_s, u"市场部"_s, u"行政部"_s, u"高管"_s, QString()};
  QString csv = u"工号,姓名,部门\n"_s;
  QHash<QString, QString> deptOf;
  for (int i = 0; i < 100; ++i) {
    const QString number = u"%1"_s.arg(i, 3, 10, QChar(u'0'));
    deptOf.insert(u"P"_s + number, depts.at(i % depts.size()));
    csv += number + u",P"_s + number + u","_s + depts.at(i % depts.size()) + u"\n"_s;
  }
  ImportCsv(*FDir, csv);
  // Many rounds, with repeats allowed: every winner is of an allowed group.
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"0"_s));
  const qint64 prize = AddPrize(u"特别奖"_s, 1600, 4, 0, 1);
  Records::SetPrizeGroups(QString::number(prize), Mode, Groups);
  TDrawController draw;
  const QList<QStringList> rounds = DrawAll(draw);
  QCOMPARE(rounds.size(), 400);
  QSet<QString> seen;
  for (const QStringList &round : rounds)
    for (const QString &winner : round) {
      QVERIFY2(Allowed.contains(deptOf.value(winner)), qPrintable(winner));
      seen.insert(winner);
    }
  // Everybody allowed can win (400 rounds of 4 out of at most 80: a miss is
  // about one in a million).
  QCOMPARE(seen.size(), 20 * int(Allowed.size()));
}

void TestPeople::noRepeatAcrossGroups() {
  ImportCsv(*FDir, u"工号,姓名,部门\n1,A,研发部\n2,B,研发部\n3,C,市场部\n4,D,市场部\n"_s);
  const qint64 first = AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  const qint64 second = AddPrize(u"二等奖"_s, 2, 2, 0, 2);
  Records::SetPrizeGroups(QString::number(first), 2, {u"市场部"_s}); // 研发部 only, by exclusion
  Records::SetPrizeGroups(QString::number(second), 1, {u"研发部"_s, u"市场部"_s});
  TDrawController draw;
  const QList<QStringList> rounds = DrawAll(draw);
  QCOMPARE(rounds.size(), 2);
  QCOMPARE(Sorted(rounds.at(0)), (QStringList{u"A"_s, u"B"_s}));
  // The 研发部 already won: the second prize goes to the others.
  QCOMPARE(Sorted(rounds.at(1)), (QStringList{u"C"_s, u"D"_s}));
}

void TestPeople::groupWithNobodyLeftSaysSo() {
  ImportCsv(*FDir, u"工号,姓名,部门\n1,A,研发部\n2,B,市场部\n"_s);
  const qint64 first = AddPrize(u"一等奖"_s, 1, 1, 0, 1);
  const qint64 second = AddPrize(u"二等奖"_s, 1, 1, 0, 2);
  Records::SetPrizeGroups(QString::number(first), 1, {u"研发部"_s});
  Records::SetPrizeGroups(QString::number(second), 1, {u"研发部"_s});
  TDrawController draw;
  QCOMPARE(DrawAll(draw), QList<QStringList>{{u"A"_s}});
  // The second prize's group has nobody left: it says so and does not roll.
  TDrawOutcome out = draw.Input(TDrawInput::DrawKey);
  if (out.Step == TDrawStep::Announce || out.Step == TDrawStep::LoadPrize) out = draw.Input(TDrawInput::DrawKey);
  QCOMPARE(out.Step, TDrawStep::None);
  QCOMPARE(out.Message, u"“二等奖”（仅限：研发部）已没有可以抽取的人员：请在奖项设置中修改它的分组"_s);
  QCOMPARE(draw.State(), dsReady);
}

void TestPeople::statusLineSaysWhoCanWin() {
  ImportCsv(*FDir, u"工号,姓名,部门\n1,A,研发部\n2,B,市场部\n3,C,高管\n"_s);
  const qint64 prize = AddPrize(u"一等奖"_s, 1, 1, 0, 1);
  Records::SetPrizeGroups(QString::number(prize), 1, {u"研发部"_s, u"市场部"_s});
  TDrawController draw;
  draw.Input(TDrawInput::DrawKey);
  QVERIFY2(draw.StatusLine().endsWith(u"仅限：研发部、市场部"_s), qPrintable(draw.StatusLine()));
  QVERIFY2(draw.Announcement().endsWith(u"仅限：研发部、市场部"_s), qPrintable(draw.Announcement()));
  QCOMPARE(Stage::GroupsText({TGroupMode::Except, {u"高管"_s}}), u"不含：高管"_s);
  QCOMPARE(Records::GroupCounts(), (QList<QPair<QString, int>>{{u"市场部"_s, 1}, {u"研发部"_s, 1}, {u"高管"_s, 1}}));
}

namespace {
// Makes the event's database as an earlier version left it: no 工号, 部门 or groups.
void MakeOlderDatabase() {
  for (const QString &sql :
       {u"drop table tb_Name"_s, u"drop table tb_Prize"_s, u"drop table tb_Win"_s, u"drop table tb_PendingLog"_s,
        u"create table tb_Prize (id integer primary key autoincrement, Title text, AllNum integer, PerNum integer,"
        " HadNum integer, PrizeTitle text, PicName text, Sort integer)"_s,
        u"create table tb_Name (id integer primary key autoincrement, Title text, PicName text, PrizeID integer)"_s,
        u"create index ix_tb_Name_LowerTitle on tb_Name (lower(Title))"_s})
    Data::RunSql(sql);
  Data::RunSql(u"insert into tb_Prize (Title, AllNum, PerNum, HadNum, PrizeTitle, Sort) values"
               " ('一等奖', 3, 3, 1, '电脑', 1)"_s);
  Data::RunSql(u"insert into tb_Name (Title, PrizeID) values ('王伟', 1), ('李娜', null), ('张伟', null),"
               " ('刘洋', null)"_s);
  TDbSession::CloseKept();
}
} // namespace

void TestPeople::olderEventGetsTheColumnsInPlace() {
  MakeOlderDatabase();
  // Opened, drawn and exported as before.
  TDrawController draw;
  const QList<QStringList> rounds = DrawAll(draw);
  QCOMPARE(rounds.size(), 1);
  QCOMPARE(rounds.first().size(), 2);
  QCOMPARE(Records::Wins().size(), 3);
  QCOMPARE(Records::Wins().first().Title, u"王伟"_s);
  // The columns are there, empty; the rows and their ids kept.
  QCOMPARE(QueryRows(u"select id, Title, EmpNo, Dept from tb_Name order by id"_s, u"NULL"_s).first(),
           (QStringList{u"1"_s, u"王伟"_s, u"NULL"_s, u"NULL"_s}));
  // The new import works on it: a same-name colleague with a 工号 comes in.
  const Names::TImportCounts counts = ImportCsv(*FDir, u"工号,姓名,部门\n0451,王伟,研发部\n,李娜,\n"_s);
  QCOMPARE(counts.Imported, 1);
  QCOMPARE(counts.Repeated, 1);
  QCOMPARE(Sorted(QStringList{Records::Wins().first().Title}), QStringList{u"王伟"_s});
}

void TestPeople::readOnlyOlderEventReadsAsBefore() {
  MakeOlderDatabase();
  // A file that cannot be written keeps its old tables and reads as before.
  // (A dangling link where the journal goes: every write fails, even for root.)
  const QString journal = Data::DbPath(DbFileName) + u"-journal"_s;
  QVERIFY(QFile::link(FDir->file(u"no-such-folder/journal"_s), journal));
  const auto unlink = qScopeGuard([&] { QFile::remove(journal); });
  QCOMPARE(Sorted(Stage::LoadCandidates(true).Names()), (QStringList{u"刘洋"_s, u"张伟"_s, u"李娜"_s}));
  QCOMPARE(Records::Wins().size(), 1);
  QCOMPARE(Records::Wins().first().EmpNo, QString());
  QCOMPARE(Records::GroupCounts(), (QList<QPair<QString, int>>{}));
  TPrizeRow prize;
  QVERIFY(Stage::LoadNextPrize(u"asc"_s, prize));
  QVERIFY(!prize.Groups.IsLimited());
  QVERIFY(!Stage::PlanText().isEmpty());
  QCOMPARE(QueryRows(u"pragma table_info(tb_Name)"_s).size(), 4);
  // And it says so before the show: no roll starts that could not be recorded.
  QVERIFY(!Stage::CanSaveResults(FDir->path()));
  TDrawController draw;
  TDrawOutcome out = draw.Input(TDrawInput::DrawKey);
  for (int i = 0; i < 3 && (out.Step == TDrawStep::LoadPrize || out.Step == TDrawStep::Announce); ++i)
    out = draw.Input(TDrawInput::DrawKey);
  QCOMPARE(out.Step, TDrawStep::None);
  QCOMPARE(out.Message, Stage::ReadOnlyEventText());
  QCOMPARE(draw.State(), dsReady);
}

QTEST_GUILESS_MAIN(TestPeople)
#include "test_people.moc"
