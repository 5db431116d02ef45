// The draw controller without a window: who wins, what every input does in
// every state, the reveal of the winners, wins kept, redraws after a restart,
// no roll that cannot be saved, the log's lines committed with their action.
#include <QtTest>

#include "Absences.h"
#include "Clock.h"
#include "CoreTestSupport.h"
#include "DbFaults.h"
#include "DrawController.h"
#include "DrawFixture.h"
#include "DrawLog.h"
#include "IniHelper.h"
#include "LogChain.h"
#include "PreShowCheck.h"
#include "RecordHelper.h"
#include "SqliteHelper.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TDrawInput)

namespace {
const QString KMain = u"Main"_s;

// The log's lines of one event (its 事件 column), each as "name" (field 6),
// in file order.
QStringList LogNames(const QString &What) {
  QFile file(Stage::TDrawLog(QDir::currentPath()).FilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList names;
  for (const Stage::TLogRecord &r : Stage::SplitLogRecords(file.readAll()))
    if (r.Fields.value(1) == What) names << r.Fields.value(5);
  return names;
}

// The events of the log's lines, in file order (the caption line left out).
QStringList LogEvents() {
  QFile file(Stage::TDrawLog(QDir::currentPath()).FilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList events;
  const QList<Stage::TLogRecord> records = Stage::SplitLogRecords(file.readAll());
  for (qsizetype i = 1; i < records.size(); ++i) events << records.at(i).Fields.value(1);
  return events;
}

// The title of every win recorded, absent winners' too.
QStringList WinTitles() {
  QStringList titles;
  for (const QStringList &row : QueryRows(u"select n.Title from tb_Win w join tb_Name n on n.id = w.NameID"_s))
    titles << row.value(0);
  return titles;
}

int Waiting() { return Scalar(u"select count(*) from tb_PendingLog"_s); }

QStringList Sorted(QStringList List) {
  List.sort();
  return List;
}

int WinsOf(const QString &Title) {
  return Scalar(u"select count(*) from tb_Win w join tb_Name n on n.id = w.NameID where n.Title = ? and w.Absent = 0"_s,
                {Title});
}
} // namespace

class TestDrawController : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void winnersComeFromTheGeneratorAtTheStop();
  void watchingTheFramesWinsNoMoreThanChance();
  void menuWhileRollingChangesNothing_data();
  void menuWhileRollingChangesNothing();
  void winnersAreSeenBeforeTheNextRoll();
  void everyPageIsSeen();
  void secondWinKeptBesideTheFirst();
  void pendingRedrawSurvivesRestart();
  void editedPrizeReadBeforeItsRoll();
  void emptyEventSaysWhatIsMissing();
  void endOfEventShowsResultsWithoutAQuestion();
  void olderDatabaseOpensAndDraws();
  void setupRemovalsKeepCountsTrue();
  void readOnlyEventRollsNothing_data();
  void readOnlyEventRollsNothing();
  void logLinesWaitForAFailedAppend();
  void logLinesAppendedOnceAfterAKill();
  void sameLinesInOneSecondBothLogged();
  void waitingLinesOfAnOlderFile();
  void killedAtRandomLogsEveryAction();
  void roundWrittenOnTheWorkerKeepsThePool();

private:
  std::unique_ptr<TDrawEvent> FDir;
};

void TestDrawController::init() { FDir = std::make_unique<TDrawEvent>(2000); }

void TestDrawController::cleanup() {
  ClockSeam::SetFixed(QDateTime());
  LogSeam::FailAppends(0);
  LogSeam::SetAppended({});
  FDir.reset();
}

void TestDrawController::winnersComeFromTheGeneratorAtTheStop() {
  AddPrize(u"一等奖"_s, 20, 2, 0, 1);
  AddNameTitles(NumberedTitles(10));
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  TDrawFixture f;
  TPicker drawn(777), reference(777);
  f.Draw->SetWinnerPicker(&drawn);
  for (int round = 0; round < 10; ++round) {
    f.Later();
    if (f.Draw->State() != dsReady) f.Key();
    QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
    // However many frames ran and whatever the last one held...
    for (int i = 0; i < round * 3 + 1; ++i) f.Draw->Input(TDrawInput::Tick);
    const QStringList lastFrame = f.Draw->Frame();
    const QStringList candidates = f.Draw->Candidates().Names();
    QCOMPARE(f.Key().Step, TDrawStep::StopRoll);
    // ... the winners are those the generator gives at the stop.
    QStringList expected;
    for (int i : reference.Pick(2, int(candidates.size()))) expected << candidates.at(i);
    QCOMPARE(f.Draw->Winners(), expected);
    QCOMPARE(f.Draw->Frame(), expected); // and exactly those are shown
    Q_UNUSED(lastFrame);
  }
  QCOMPARE(Records::WinCount(), 20);
}

void TestDrawController::watchingTheFramesWinsNoMoreThanChance() {
  // A cheat watches the frames and stops the moment a chosen name shows.
  AddPrize(u"幸运奖"_s, 400, 1, 0, 1);
  AddNameTitles(NumberedTitles(10));
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  TDrawFixture f;
  TPicker drawn(2024);
  f.Draw->SetWinnerPicker(&drawn);
  const QString chosen = u"P007"_s;
  int hits = 0;
  const int rounds = 400;
  for (int round = 0; round < rounds; ++round) {
    f.Later();
    if (f.Draw->State() != dsReady) f.Key();
    QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
    int guard = 0;
    do f.Draw->Input(TDrawInput::Tick);
    while (f.Draw->Frame().value(0) != chosen && ++guard < 1000);
    QCOMPARE(f.Draw->Frame().value(0), chosen); // the stop comes exactly on the chosen frame
    f.Key();
    if (f.Draw->Winners().value(0) == chosen) ++hits;
  }
  // Chance is 1 in 10: 40 expected, about 6 standard deviation; the stop's
  // timing used to win every round.
  QVERIFY2(hits < 70, qPrintable(QString::number(hits)));
}

void TestDrawController::menuWhileRollingChangesNothing_data() {
  QTest::addColumn<TDrawInput>("input");
  for (const TDrawInput in :
       {TDrawInput::MenuPrizes, TDrawInput::MenuNames, TDrawInput::MenuStart, TDrawInput::MenuResults,
        TDrawInput::MenuExport, TDrawInput::MenuAbsent, TDrawInput::MenuReset, TDrawInput::MenuSettings,
        TDrawInput::MenuOpenFolder, TDrawInput::MenuOpenLog, TDrawInput::MenuSwitchEvent, TDrawInput::MenuClose,
        TDrawInput::PageTimer})
    QTest::addRow("input %d", int(in)) << in;
}

void TestDrawController::menuWhileRollingChangesNothing() {
  QFETCH(TDrawInput, input);
  AddPrize(u"一等奖"_s, 3, 3, 0, 1);
  AddPrize(u"二等奖"_s, 3, 3, 0, 2);
  AddNameTitles(NumberedTitles(10));
  TDrawFixture f;
  f.Round(); // somebody has won, so every item would act beside a roll
  f.Later();
  // The next prize is announced before it rolls.
  QCOMPARE(f.Key().Step, TDrawStep::Announce);
  QCOMPARE(f.Draw->Announcement(), u"二等奖 · 礼品 · 本轮 3 名"_s);
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  const QString prize = f.Draw->Prize().Id;
  QCOMPARE(f.Draw->Peek(input), TDrawStep::None);
  QCOMPARE(f.Draw->Input(input).Step, TDrawStep::None);
  QCOMPARE(f.Draw->State(), dsRolling);
  QCOMPARE(f.Draw->Prize().Id, prize);
  // The next draw key stops the roll it began.
  f.Draw->Input(TDrawInput::Tick);
  QCOMPARE(f.Key().Step, TDrawStep::StopRoll);
  QCOMPARE(Records::WinCount(), 6);
}

void TestDrawController::winnersAreSeenBeforeTheNextRoll() {
  AddPrize(u"一等奖"_s, 30, 10, 0, 1);
  AddNameTitles(NumberedTitles(40));
  TDrawFixture f;
  const QStringList winners = f.Round();
  QCOMPARE(winners.size(), 10);
  // A nervous double press right after the stop draws nothing.
  f.Now += 150;
  QCOMPARE(f.Key().Step, TDrawStep::None);
  QCOMPARE(f.Draw->State(), dsReady);
  QCOMPARE(f.Draw->Frame(), winners);
  f.Now += 1800;
  QCOMPARE(f.Key().Step, TDrawStep::None);
  f.Now += 100; // two seconds on screen
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  // With no reveal time the next key acts at once.
  TDrawController::SetRevealMs(0);
  f.Draw->Input(TDrawInput::Tick);
  f.Key();
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
}

void TestDrawController::everyPageIsSeen() {
  AddPrize(u"三等奖"_s, 500, 500, 0, 1);
  AddNameTitles(NumberedTitles(600));
  TDrawFixture f;
  QCOMPARE(f.Round().size(), 500);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  f.Draw->SetPages(3); // the stage laid the winners out in three pages
  QVERIFY(f.Draw->StatusLine().contains(u"第 1/3 页"_s));
  QCOMPARE(f.Key().Step, TDrawStep::None); // page 1 not seen long enough
  f.Now += 2000;
  QVERIFY(f.Draw->StatusLine().contains(u"按空格键看下一页"_s));
  QCOMPARE(f.Key().Step, TDrawStep::NextPage);
  QCOMPARE(f.Draw->Page(), 1);
  QVERIFY(f.Draw->StatusLine().contains(u"第 2/3 页"_s));
  QCOMPARE(f.Key().Step, TDrawStep::None);
  f.Now += 2000;
  QCOMPARE(f.Key().Step, TDrawStep::NextPage);
  QCOMPARE(f.Draw->Page(), 2);
  f.Now += 1999;
  QCOMPARE(f.Key().Step, TDrawStep::None);
  f.Now += 1;
  // Every page seen: the key goes on (here: the results, the event is drawn).
  QCOMPARE(f.Key().Step, TDrawStep::ShowResults);
}

void TestDrawController::secondWinKeptBesideTheFirst() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  const qint64 lucky = AddPrize(u"幸运奖"_s, 1, 1, 0, 1, u"红包"_s);
  const qint64 first = AddPrize(u"一等奖"_s, 1, 1, 0, 2, u"电视机"_s);
  AddNameTitles({u"张三"_s});
  TDrawFixture f;
  QCOMPARE(f.Round(), QStringList{u"张三"_s});
  QCOMPARE(f.Round(), QStringList{u"张三"_s});
  QCOMPARE(WinsOf(u"张三"_s), 2);
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = ?"_s, {lucky}), 1);
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = ?"_s, {first}), 1);
  const QList<TWinRow> wins = Records::Wins();
  QCOMPARE(wins.size(), 2);
  QCOMPARE(wins.at(0).PrizeLevel, u"幸运奖"_s);
  QCOMPARE(wins.at(1).PrizeLevel, u"一等奖"_s);
  QCOMPARE(wins.at(0).RoundNo, 1);
  QVERIFY(!wins.at(0).WinTime.isEmpty());
  const QString results = Stage::BuildResultsText(u"年会"_s);
  QVERIFY(results.contains(u"幸运奖（1名）\r（奖品：红包）\r张三"_s));
  QVERIFY(results.contains(u"一等奖（1名）\r（奖品：电视机）\r张三"_s));
  const QString log = QString::fromUtf8(FDir->readFile(Stage::TDrawLog::FileName()));
  QCOMPARE(log.count(u",张三,"_s), 2); // each line then proves the sealed draw
}

void TestDrawController::pendingRedrawSurvivesRestart() {
  const qint64 prize = AddPrize(u"三等奖"_s, 10, 5, 0, 1);
  AddNameTitles(NumberedTitles(30));
  TDrawFixture f;
  const QStringList first = f.Round();
  QCOMPARE(first.size(), 5);
  Stage::MarkAbsent({first.at(0), first.at(3)});
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = ?"_s, {prize}), 3);
  // The program is started again: the redraw is still pending, and comes first.
  f.Restart();
  f.Later();
  QCOMPARE(f.Key().Load, TLoadResult::Round);
  QVERIFY(f.Draw->IsRedraw());
  QCOMPARE(f.Draw->Plan().ThisNum, 2);
  QCOMPARE(f.Draw->StatusLine(), u"补抽 三等奖 2 名"_s);
  const QStringList redrawn = f.Round();
  QCOMPARE(redrawn.size(), 2);
  QVERIFY(!redrawn.contains(first.at(0)) && !redrawn.contains(first.at(3)));
  // The regular rounds keep their numbers: the second of two.
  QVERIFY(!f.Draw->IsRedraw());
  QCOMPARE(f.Draw->StatusLine(), u"准备抽取 三等奖，本轮抽取 5 名（第2轮 / 总2轮，已抽5名 / 共 10名）"_s);
  QCOMPARE(f.Round().size(), 5);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = ?"_s, {prize}), 10);
  QCOMPARE(Stage::PendingRedraws().size(), 0);
  const QString log = QString::fromUtf8(FDir->readFile(Stage::TDrawLog::FileName()));
  QVERIFY(log.contains(u",补抽,三等奖,"_s));
  QVERIFY(log.contains(u"第2轮 / 共2轮"_s));
}

void TestDrawController::editedPrizeReadBeforeItsRoll() {
  const qint64 prize = AddPrize(u"一等奖"_s, 10, 3, 0, 1);
  AddNameTitles(NumberedTitles(20));
  TDrawFixture f;
  f.Key();
  QCOMPARE(f.Draw->Plan().ThisNum, 3);
  Data::RunSql(u"update tb_Prize set PerNum = 5 where id = ?"_s, {prize});
  const TDrawOutcome out = f.Key();
  QCOMPARE(out.Step, TDrawStep::StartRoll);
  QCOMPARE(out.Load, TLoadResult::Round); // announced again
  QCOMPARE(f.Draw->Plan().ThisNum, 5);
  QVERIFY(f.Draw->StatusLine().contains(u"本轮抽取 5 名"_s));
  f.Draw->Input(TDrawInput::Tick);
  f.Key();
  QCOMPARE(f.Draw->Winners().size(), 5);
  // A prize deleted after it was announced gives way to the next one, unrolled.
  const qint64 second = AddPrize(u"二等奖"_s, 2, 2, 0, 2);
  f.Later();
  QCOMPARE(f.Draw->Prize().Id, QString::number(prize));
  Data::RunSql(u"delete from tb_Prize where id = ?"_s, {prize});
  const TDrawOutcome moved = f.Key();
  QCOMPARE(moved.Step, TDrawStep::LoadPrize);
  QCOMPARE(f.Draw->State(), dsReady);
  QCOMPARE(f.Draw->Prize().Id, QString::number(second));
}

void TestDrawController::emptyEventSaysWhatIsMissing() {
  TDrawFixture f;
  TDrawOutcome out = f.Key();
  QCOMPARE(out.Load, TLoadResult::NoPrizes);
  QCOMPARE(f.Draw->State(), dsIdle);
  QVERIFY(f.Draw->StatusLine().isEmpty());
  AddPrize(u"一等奖"_s, 1, 1, 0, 1);
  QCOMPARE(f.Key().Load, TLoadResult::Round);
  // Nobody to draw: the roll does not start, and the stage says where to add them.
  out = f.Key();
  QCOMPARE(out.Step, TDrawStep::None);
  QCOMPARE(out.Message, u"还没有设置名单：请右键单击舞台，选择“第二步：设置名单”"_s);
  QCOMPARE(f.Draw->State(), dsReady);
  AddNameTitles({u"A"_s});
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  // A stop before the first frame is ignored: the roll goes on.
  QCOMPARE(f.Key().Step, TDrawStep::None);
  QCOMPARE(f.Draw->State(), dsRolling);
}

void TestDrawController::endOfEventShowsResultsWithoutAQuestion() {
  AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  AddNameTitles(NumberedTitles(5));
  TDrawFixture f;
  f.Round();
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  QCOMPARE(f.Draw->StatusLine(), u"全部奖项已抽取完毕，按空格键显示所有抽奖结果"_s);
  QCOMPARE(f.Draw->Winners().size(), 2);   // the last winners stay
  QCOMPARE(f.Key().Step, TDrawStep::None); // still being seen
  f.Later();
  QCOMPARE(f.Key().Step, TDrawStep::ShowResults);
  QCOMPARE(f.Draw->State(), dsShowingResults);
  // During the credits a draw key opens nothing.
  QCOMPARE(f.Key().Step, TDrawStep::None);
  QCOMPARE(f.Draw->Input(TDrawInput::MenuResults).Step, TDrawStep::ShowResults);
}

void TestDrawController::olderDatabaseOpensAndDraws() {
  // A file of an earlier version: one prize per participant, no table of wins.
  const qint64 prize = AddPrize(u"二等奖"_s, 4, 2, 2, 1);
  AddNameTitles(NumberedTitles(6));
  Data::RunSql(u"drop table tb_Win"_s);
  Data::RunSql(u"update tb_Name set PrizeID = ? where Title in ('P001', 'P002')"_s, {prize});
  TDbSession::CloseKept();
  // Opened again, its wins are kept as before and it draws on.
  QCOMPARE(Records::WinCount(), 2);
  QCOMPARE(Scalar(u"select count(*) from tb_Win"_s), 2);
  TDrawFixture f;
  QCOMPARE(f.Round().size(), 2);
  QCOMPARE(Records::Wins(TWinScope::OfPrize, QString::number(prize)).size(), 4);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
}

void TestDrawController::setupRemovalsKeepCountsTrue() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  const qint64 a = AddPrize(u"一等奖"_s, 3, 3, 0, 1);
  const qint64 b = AddPrize(u"二等奖"_s, 3, 3, 0, 2);
  AddNameTitles(NumberedTitles(4));
  TDrawFixture f;
  const QStringList wa = f.Round();
  const QStringList wb = f.Round();
  QCOMPARE(Records::WinCount(), 6);
  // A participant deleted takes their wins with them, and the counts follow.
  const QString &who = wa.at(0);
  const QString id = QString::number(Scalar(u"select id from tb_Name where Title = ?"_s, {who}));
  const int theirs = Records::Wins(TWinScope::OfName, id).size();
  QVERIFY(theirs >= 1);
  Records::DeleteName(id);
  QCOMPARE(Records::WinCount(), 6 - theirs);
  QCOMPARE(Scalar(u"select sum(HadNum) from tb_Prize"_s), 6 - theirs);
  // A prize deleted: its winners keep their other win, or none.
  Records::DeletePrize(QString::number(a));
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = ?"_s, {b}), Records::WinCount());
  QCOMPARE(Scalar(u"select count(*) from tb_Name where PrizeID = ?"_s, {a}), 0);
  // Clearing the list leaves no winner and no drawn place.
  Records::ClearNames();
  QCOMPARE(Records::WinCount(), 0);
  QCOMPARE(Scalar(u"select sum(HadNum) from tb_Prize"_s), 0);
  Q_UNUSED(wb);
}

void TestDrawController::readOnlyEventRollsNothing_data() {
  QTest::addColumn<QString>("fault");
  QTest::newRow("journal cannot be created") << u"journal cannot be created"_s;
  QTest::newRow("read-only folder") << u"read-only folder"_s;
}

void TestDrawController::readOnlyEventRollsNothing() {
  // A round that could not be saved never rolls: the draw key says why instead.
  QFETCH(QString, fault);
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(10));
  TDrawFixture f;
  {
    TDbFault dbFault(fault);
    if (!dbFault.SkipReason.isEmpty()) QSKIP(qPrintable(dbFault.SkipReason));
    QVERIFY(!Stage::CanSaveResults(FDir->path()));
    QCOMPARE(f.Key().Step, TDrawStep::LoadPrize); // the prize is read and announced
    QCOMPARE(f.Draw->State(), dsReady);
    for (int i = 0; i < 2; ++i) {
      const TDrawOutcome out = f.Key();
      QCOMPARE(out.Step, TDrawStep::None);
      QCOMPARE(out.Message, u"这个活动文件夹不能写入：抽奖结果将无法保存"_s);
      QCOMPARE(f.Draw->State(), dsReady);
      QVERIFY(f.Draw->Frame().isEmpty());
    }
  }
  // Writable again, the same key rolls.
  QVERIFY(Stage::CanSaveResults(FDir->path()));
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  QCOMPARE(Records::WinCount(), 0);
  QCOMPARE(Waiting(), 0); // the trial write left nothing
}

void TestDrawController::logLinesWaitForAFailedAppend() {
  // The log cannot be written after a round was committed: its lines wait in
  // the database, and the program started again writes them, once, in order,
  // exactly as they would have been written at once.
  AddPrize(u"一等奖"_s, 6, 2, 0, 1);
  AddNameTitles(NumberedTitles(10));
  TDrawFixture f;
  TPicker picker(11);
  f.Draw->SetWinnerPicker(&picker);
  LogSeam::FailAppends(1);
  f.Later();
  f.Key();
  QCOMPARE(f.Roll().Step, TDrawStep::StartRoll);
  f.Draw->Input(TDrawInput::Tick);
  const TDrawOutcome out = f.Key();
  QCOMPARE(out.Step, TDrawStep::StopRoll);
  QVERIFY(!out.LogError.isEmpty());
  const QStringList first = f.Draw->Winners();
  QCOMPARE(Records::WinCount(), 2);
  QVERIFY(LogNames(Stage::DrawLogEvent::Round).isEmpty());
  QCOMPARE(Waiting(), 2);
  // Started again.
  TDbSession::CloseKept();
  f.Restart();
  Stage::AppendPendingLog(FDir->path());
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round), first);
  QCOMPARE(Waiting(), 0);
  const QByteArray log = FDir->readFile(Stage::TDrawLog::FileName());
  Stage::AppendPendingLog(FDir->path());
  QCOMPARE(FDir->readFile(Stage::TDrawLog::FileName()), log);
  // The bytes are those of the lines written at once, at the round's time.
  {
    QTemporaryDir other;
    const QString time = Stage::SplitLogRecords(log).value(1).Fields.value(0);
    Stage::TDrawLogEntry entry{
        Stage::DrawLogEvent::Round, u"一等奖"_s, u"礼品"_s, Stage::DrawLogRound(1, 3), first, {}, false, time};
    Stage::TDrawLog(other.path()).Append(entry);
    QFile written(Stage::TDrawLog(other.path()).FilePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), log);
  }
  // An absence whose lines cannot be written: they come before the reset's, at the next action.
  f.Draw->SetWinnerPicker(&picker);
  LogSeam::FailAppends(1);
  QVERIFY(!f.Draw->MarkAbsent({first.at(1)}).LogError.isEmpty());
  QCOMPARE(Waiting(), 1);
  QVERIFY(f.Draw->ResetResults().LogError.isEmpty());
  QCOMPARE(LogEvents(), (QStringList{Stage::DrawLogEvent::Round, Stage::DrawLogEvent::Round,
                                     Stage::DrawLogEvent::Absent, Stage::DrawLogEvent::Reset}));
  QCOMPARE(LogNames(Stage::DrawLogEvent::Absent), QStringList{first.at(1)});
  QCOMPARE(Waiting(), 0);
}

void TestDrawController::logLinesAppendedOnceAfterAKill() {
  // The program stops after the lines are in the log and before they are
  // crossed off (a test's exception stands for the kill here; the child
  // below is killed for real): started again, it writes them no second time.
  AddPrize(u"一等奖"_s, 6, 2, 0, 1);
  AddNameTitles(NumberedTitles(10));
  TDrawFixture f;
  TPicker picker(12);
  f.Draw->SetWinnerPicker(&picker);
  const QStringList first = f.Round();
  QCOMPARE(first.size(), 2);
  LogSeam::SetAppended([] { throw std::runtime_error("stopped"); });
  f.Later();
  if (f.Draw->State() != dsReady) f.Key();
  QCOMPARE(f.Roll().Step, TDrawStep::StartRoll);
  f.Draw->Input(TDrawInput::Tick);
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.Key());
  LogSeam::SetAppended({});
  QCOMPARE(Records::WinCount(), 4);
  QCOMPARE(Waiting(), 2);
  const QStringList logged = LogNames(Stage::DrawLogEvent::Round);
  QCOMPARE(logged.size(), 4);
  TDbSession::CloseKept();
  f.Restart();
  Stage::AppendPendingLog(FDir->path());
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round), logged);
  QCOMPARE(Waiting(), 0);

  // A child killed for real at the same moment.
  TDbSession::CloseKept();
  QProcess child;
  child.setWorkingDirectory(FDir->path());
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {u"--die-after-append"_s});
  QVERIFY(child.waitForFinished(30000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  QCOMPARE(Records::WinCount(), 6);
  QCOMPARE(Waiting(), 2);
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round).size(), 6);
  Stage::AppendPendingLog(FDir->path());
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round).size(), 6);
  QCOMPARE(Sorted(LogNames(Stage::DrawLogEvent::Round)), Sorted(WinTitles()));
  QCOMPARE(Waiting(), 0);
}

void TestDrawController::sameLinesInOneSecondBothLogged() {
  // Two resets within one second are two lines alike: each is written.
  AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  ClockSeam::SetFixed(QDateTime(QDate(2027, 1, 20), QTime(20, 0, 0)));
  TDrawFixture f;
  f.Draw->ResetResults();
  f.Draw->ResetResults();
  ClockSeam::SetFixed(QDateTime());
  QCOMPARE(LogEvents(), (QStringList{Stage::DrawLogEvent::Reset, Stage::DrawLogEvent::Reset}));
  QCOMPARE(Waiting(), 0);
}

void TestDrawController::waitingLinesOfAnOlderFile() {
  // A file of an earlier version gets the table as it opens, and draws with it.
  AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  AddNameTitles(NumberedTitles(4));
  Data::RunSql(u"drop table tb_PendingLog"_s);
  TDbSession::CloseKept();
  QCOMPARE(Scalar(u"select count(*) from sqlite_master where name = 'tb_PendingLog'"_s), 1);
  TDrawFixture f;
  QCOMPARE(f.Round().size(), 2);
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round).size(), 2);
  QCOMPARE(Waiting(), 0);
}

void TestDrawController::killedAtRandomLogsEveryAction() {
  // A child draws rounds, marks winners absent and draws their places again
  // as fast as it can, and is killed at random moments. Each time, the next
  // start writes what waits: the log then names every win and every absence
  // once, whatever moment the kill came at.
  AddPrize(u"一等奖"_s, 1000000, 20, 0, 1);
  AddNameTitles([] {
    QStringList l;
    for (int i = 0; i < 20000; ++i) l << u"N%1"_s.arg(i);
    return l;
  }());
  TDbSession::CloseKept();
  for (int kill = 0; kill < 8; ++kill) {
    QString why;
    QVERIFY2(KillChildAtWork(FDir->path(), u"--draw-and-mark"_s, &why), qPrintable(why));
    Stage::AppendPendingLog(FDir->path()); // started again
    QCOMPARE(Waiting(), 0);
    const QStringList wins = WinTitles();
    QStringList absent;
    for (const QStringList &row : QueryRows(u"select Title from tb_Absent"_s)) absent << row.value(0);
    QCOMPARE(Sorted(LogNames(Stage::DrawLogEvent::Round) + LogNames(Stage::DrawLogEvent::Redraw)), Sorted(wins));
    QCOMPARE(Sorted(LogNames(Stage::DrawLogEvent::Absent)), Sorted(absent));
    TDbSession::CloseKept();
  }
}

namespace {
// Child mode of logLinesAppendedOnceAfterAKill: one round, killed once its
// lines are in the log and before they are crossed off.
int DieAfterAppend() {
  LogSeam::SetAppended([] { ::raise(SIGKILL); });
  TDrawFixture f;
  TPicker picker(13);
  f.Draw->SetWinnerPicker(&picker);
  f.Round();
  return 2;
}

// Child mode of killedAtRandomLogsEveryAction: rounds, absences and redraws until killed.
int DrawAndMarkForever() {
  TDrawFixture f;
  TPicker picker(static_cast<int>(QCoreApplication::applicationPid()));
  f.Draw->SetWinnerPicker(&picker);
  bool announced = false;
  for (;;) {
    const QStringList winners = f.Round();
    if (winners.isEmpty()) return 3;
    // A regular round loses one winner, whose place is drawn again next.
    if (winners.size() > 1) f.Draw->MarkAbsent({winners.at(1)});
    if (!announced) {
      announced = true;
      std::fputs("drawing\n", stdout);
      std::fflush(stdout);
    }
  }
}
} // namespace

void TestDrawController::roundWrittenOnTheWorkerKeepsThePool() {
  // The stop's round is written by the worker's connection: the winners,
  // their log lines, and the candidates kept for the next roll, which stay
  // current less the winners: the next roll, its trial write included, reads
  // nothing again (a list read again comes in a new shuffled order). A write
  // of another connection afterwards still makes them be read again.
  AddPrize(u"一等奖"_s, 10, 2, 0, 1);
  AddNameTitles(NumberedTitles(12));
  TDrawFixture f;
  TPicker picker(5);
  f.Draw->SetWinnerPicker(&picker);
  f.Later();
  f.Key();
  QCOMPARE(f.Roll().Step, TDrawStep::StartRoll);
  QStringList expected = f.Draw->Candidates().Names();
  f.Draw->Input(TDrawInput::Tick);
  QCOMPARE(f.Key().Step, TDrawStep::StopRoll);
  const QStringList first = f.Draw->Winners();
  QCOMPARE(first.size(), 2);
  // The winners leave the list: each place taken by the last title, from the back.
  std::vector<int> places;
  for (const QString &w : first) places.push_back(int(expected.indexOf(w)));
  std::sort(places.begin(), places.end(), std::greater<int>());
  for (const int p : places) {
    expected[p] = expected.constLast();
    expected.removeLast();
  }
  QCOMPARE(f.Draw->State(), dsReady);
  QVERIFY(f.Draw->CandidatesReady());
  QCOMPARE(Sorted(WinTitles()), Sorted(first));
  QCOMPARE(LogNames(Stage::DrawLogEvent::Round), first);
  QCOMPARE(Waiting(), 0);
  QCOMPARE(Scalar(u"select HadNum from tb_Prize"_s), 2);
  f.Later();
  QCOMPARE(f.Roll().Step, TDrawStep::StartRoll);
  QCOMPARE(f.Draw->Candidates().Names(), expected);
  QCOMPARE(Sorted(f.Draw->Candidates().Names()), Sorted(Stage::LoadCandidates(true).Names()));
  f.Draw->Input(TDrawInput::Tick);
  QCOMPARE(f.Key().Step, TDrawStep::StopRoll);
  QVERIFY(f.Draw->CandidatesReady());
  {
    TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    other.ExecSQL(u"insert into tb_Name(Title) values('P999')"_s);
  }
  QVERIFY(!f.Draw->CandidatesReady());
  f.Later();
  QCOMPARE(f.Roll().Step, TDrawStep::StartRoll);
  QVERIFY(f.Draw->Candidates().Contains(u"P999"));
  QCOMPARE(f.Draw->Candidates().Count(), 9);
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--die-after-append") {
    TDrawController::SetRevealMs(0);
    return DieAfterAppend();
  }
  if (argc > 1 && QByteArray(argv[1]) == "--draw-and-mark") {
    TDrawController::SetRevealMs(0);
    return DrawAndMarkForever();
  }
  TestDrawController t;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&t, argc, argv);
}
#include "test_drawcontroller.moc"
