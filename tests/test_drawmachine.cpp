// The draw's state table and the draw log, without a window.
#include <QtTest>

#include "Clock.h"
#include "CoreTestSupport.h"
#include "DrawLog.h"
#include "DrawMachine.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TDrawState)
Q_DECLARE_METATYPE(TDrawInput)
Q_DECLARE_METATYPE(TDrawStep)
Q_DECLARE_METATYPE(TStageKey)

namespace {
// A machine brought into a state through the outcomes the stage reports.
TDrawMachine MachineIn(TDrawState State, bool ResultsBeforeEnd = false) {
  TDrawMachine m;
  switch (State) {
  case dsIdle: break;
  case dsReady: m.PrizeLoaded(true); break;
  case dsRolling:
    m.PrizeLoaded(true);
    m.RollStarted();
    break;
  case dsAllDrawn: m.PrizeLoaded(false); break;
  case dsShowingResults: m.ResultsShown(ResultsBeforeEnd); break;
  }
  return m;
}
} // namespace

class TestDrawMachine : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void stageKeys_data();
  void stageKeys();
  void steps_data();
  void steps();
  void blackScreenNeverDraws();
  void busyIgnoresAllButBlack();
  void outcomesMoveTheState();
  void logLines();
  void logKeepsWhatItHad();
  void logThatCannotBeWritten();
  void logWriteErrorOnlyTakesTheLogs();
};

void TestDrawMachine::stageKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<TStageKey>("meaning");
  QTest::newRow("space") << int(Qt::Key_Space) << TStageKey::Draw;
  QTest::newRow("page down") << int(Qt::Key_PageDown) << TStageKey::Draw;
  QTest::newRow("right") << int(Qt::Key_Right) << TStageKey::Draw;
  QTest::newRow("b") << int(Qt::Key_B) << TStageKey::Black;
  QTest::newRow("period") << int(Qt::Key_Period) << TStageKey::Black;
  QTest::newRow("escape") << int(Qt::Key_Escape) << TStageKey::FullScreen;
  // What a presenter sends besides: none of it draws, wipes, resets or exits.
  QTest::newRow("page up") << int(Qt::Key_PageUp) << TStageKey::None;
  QTest::newRow("left") << int(Qt::Key_Left) << TStageKey::None;
  QTest::newRow("f5") << int(Qt::Key_F5) << TStageKey::None;
  QTest::newRow("enter") << int(Qt::Key_Return) << TStageKey::None;
  QTest::newRow("delete") << int(Qt::Key_Delete) << TStageKey::None;
}

void TestDrawMachine::stageKeys() {
  QFETCH(int, key);
  QFETCH(TStageKey, meaning);
  QCOMPARE(Stage::StageKeyOf(key), meaning);
}

void TestDrawMachine::steps_data() {
  QTest::addColumn<TDrawState>("state");
  QTest::addColumn<bool>("resultsBeforeEnd");
  QTest::addColumn<TDrawInput>("input");
  QTest::addColumn<int>("context"); // 1: somebody won, 2: revealing, 4: a page is due
  QTest::addColumn<TDrawStep>("step");
  using TI = TDrawInput;
  using TS = TDrawStep;
  const int won = 1, revealing = 2, pageDue = 4;
  QTest::newRow("idle draw loads") << dsIdle << false << TI::DrawKey << 0 << TS::LoadPrize;
  QTest::newRow("ready draw rolls") << dsReady << false << TI::DrawKey << won << TS::StartRoll;
  QTest::newRow("rolling draw stops") << dsRolling << false << TI::DrawKey << won << TS::StopRoll;
  QTest::newRow("rolling tick") << dsRolling << false << TI::Tick << 0 << TS::Frame;
  QTest::newRow("tick beside a roll") << dsReady << false << TI::Tick << 0 << TS::None;
  // The winners of the last round are seen before the next roll.
  QTest::newRow("ready while revealing") << dsReady << false << TI::DrawKey << (won | revealing) << TS::None;
  QTest::newRow("ready, next page due") << dsReady << false << TI::DrawKey << (won | revealing | pageDue)
                                        << TS::NextPage;
  QTest::newRow("all drawn while revealing") << dsAllDrawn << false << TI::DrawKey << (won | revealing) << TS::None;
  // The end of the event: the next draw key shows the results, no question.
  QTest::newRow("all drawn draw shows results") << dsAllDrawn << false << TI::DrawKey << won << TS::ShowResults;
  QTest::newRow("all drawn, nobody won") << dsAllDrawn << false << TI::DrawKey << 0 << TS::LoadPrize;
  QTest::newRow("results draw does nothing") << dsShowingResults << false << TI::DrawKey << won << TS::None;
  QTest::newRow("early results draw goes on") << dsShowingResults << true << TI::DrawKey << won << TS::LoadPrize;
  QTest::newRow("page timer") << dsReady << false << TI::PageTimer << won << TS::NextPage;
  QTest::newRow("page timer under results") << dsShowingResults << false << TI::PageTimer << won << TS::None;
  QTest::newRow("start menu loads") << dsReady << false << TI::MenuStart << won << TS::LoadPrize;
  QTest::newRow("results menu early") << dsReady << false << TI::MenuResults << won << TS::ShowResults;
  QTest::newRow("results menu nobody won") << dsReady << false << TI::MenuResults << 0 << TS::LoadPrize;
  QTest::newRow("results menu all drawn") << dsAllDrawn << false << TI::MenuResults << won << TS::ShowResults;
  QTest::newRow("absent menu") << dsReady << false << TI::MenuAbsent << won << TS::AskAbsent;
  QTest::newRow("absent menu from results") << dsShowingResults << false << TI::MenuAbsent << won << TS::AskAbsent;
  QTest::newRow("absent menu nobody won") << dsReady << false << TI::MenuAbsent << 0 << TS::None;
  QTest::newRow("reset menu") << dsReady << false << TI::MenuReset << won << TS::Reset;
  QTest::newRow("prizes menu") << dsIdle << false << TI::MenuPrizes << 0 << TS::Open;
  QTest::newRow("close menu") << dsAllDrawn << false << TI::MenuClose << 0 << TS::Open;
  QTest::newRow("escape") << dsReady << false << TI::FullScreenKey << 0 << TS::FullScreen;
  QTest::newRow("double-click") << dsIdle << false << TI::DoubleClick << 0 << TS::FullScreen;
  // While names roll only the draw key acts (and the black screen, and full
  // screen, which change nothing of the draw): no menu item loads, opens or
  // resets anything under a roll.
  QTest::newRow("escape while rolling") << dsRolling << false << TI::FullScreenKey << 0 << TS::FullScreen;
  QTest::newRow("full screen item while rolling") << dsRolling << false << TI::MenuFullScreen << 0 << TS::FullScreen;
  for (const TI in :
       {TI::MenuPrizes, TI::MenuNames, TI::MenuStart, TI::MenuResults, TI::MenuExport, TI::MenuAbsent, TI::MenuReset,
        TI::MenuSettings, TI::MenuOpenFolder, TI::MenuOpenLog, TI::MenuSwitchEvent, TI::MenuClose, TI::PageTimer})
    QTest::addRow("input %d while rolling", int(in)) << dsRolling << false << in << won << TS::None;
}

void TestDrawMachine::steps() {
  QFETCH(TDrawState, state);
  QFETCH(bool, resultsBeforeEnd);
  QFETCH(TDrawInput, input);
  QFETCH(int, context);
  QFETCH(TDrawStep, step);
  TDrawMachine m = MachineIn(state, resultsBeforeEnd);
  QCOMPARE(m.State(), state);
  QCOMPARE(m.Step(input, {(context & 1) != 0, (context & 2) != 0, (context & 4) != 0}), step);
  QCOMPARE(m.State(), state); // a step changes no state; outcomes do
}

void TestDrawMachine::blackScreenNeverDraws() {
  const TDrawContext won{true, false, false};
  for (TDrawState state : {dsIdle, dsReady, dsRolling, dsAllDrawn, dsShowingResults}) {
    TDrawMachine m = MachineIn(state);
    QCOMPARE(m.Step(TDrawInput::BlackKey, won), TDrawStep::ShowBlack);
    QVERIFY(m.Black());
    // The first draw key only brings the stage back.
    QCOMPARE(m.Step(TDrawInput::DrawKey, won), TDrawStep::HideBlack);
    QVERIFY(!m.Black());
    QCOMPARE(m.State(), state);
    // The black key toggles back as well.
    QCOMPARE(m.Step(TDrawInput::BlackKey, won), TDrawStep::ShowBlack);
    QCOMPARE(m.Step(TDrawInput::BlackKey, won), TDrawStep::HideBlack);
    // A menu item chosen on a black screen acts and brings the stage back.
    m.Step(TDrawInput::BlackKey, won);
    QCOMPARE(m.Step(TDrawInput::MenuStart, won), state == dsRolling ? TDrawStep::None : TDrawStep::LoadPrize);
    QCOMPARE(m.Black(), state == dsRolling);
  }
}

void TestDrawMachine::busyIgnoresAllButBlack() {
  const TDrawContext won{true, false, false};
  TDrawMachine m = MachineIn(dsReady);
  {
    TDrawMachine::TBusyScope busy(m);
    QVERIFY(m.Busy());
    for (TDrawInput in : {TDrawInput::DrawKey, TDrawInput::MenuStart, TDrawInput::MenuResults, TDrawInput::MenuAbsent,
                          TDrawInput::MenuReset, TDrawInput::MenuPrizes, TDrawInput::Tick, TDrawInput::PageTimer})
      QCOMPARE(m.Step(in, won), TDrawStep::None);
    QCOMPARE(m.Step(TDrawInput::BlackKey, won), TDrawStep::ShowBlack);
    QCOMPARE(m.Step(TDrawInput::DrawKey, won), TDrawStep::HideBlack);
  }
  QVERIFY(!m.Busy());
  QCOMPARE(m.Step(TDrawInput::DrawKey, won), TDrawStep::StartRoll);
}

void TestDrawMachine::outcomesMoveTheState() {
  TDrawMachine m;
  QCOMPARE(m.State(), dsIdle);
  m.PrizeLoaded(true);
  m.RollStarted();
  QCOMPARE(m.State(), dsRolling);
  m.RoundRecorded();
  QCOMPARE(m.State(), dsIdle);
  m.PrizeLoaded(true);
  m.LoadFailed(); // nothing stays "ready" that was not loaded
  QCOMPARE(m.State(), dsIdle);
  m.PrizeLoaded(false);
  QCOMPARE(m.State(), dsAllDrawn);
  m.ResultsShown(true);
  QVERIFY(m.ResultsBeforeEnd());
  m.PrizeLoaded(true);
  QVERIFY(!m.ResultsBeforeEnd());
  // A failed load during a roll leaves the roll as it was.
  m.RollStarted();
  m.LoadFailed();
  QCOMPARE(m.State(), dsRolling);
  m.RoundRecorded();
  m.PrizeLoaded(true, true);
  QVERIFY(m.IsRedrawRound());
  m.RoundRecorded();
  QVERIFY(!m.IsRedrawRound());
  QCOMPARE(Stage::RedrawStatusLine(u"一等奖"_s, 2), u"补抽 一等奖 2 名"_s);
}

void TestDrawMachine::logLines() {
  TTempWorkDir dir;
  ClockSeam::SetFixed(QDateTime(QDate(2026, 12, 31), QTime(20, 5, 9)));
  const Stage::TDrawLog log(dir.path());
  log.Append(
      {Stage::DrawLogEvent::Round, u"一等奖"_s, u"笔记本, 14\""_s, Stage::DrawLogRound(1, 4), {u"张三"_s, u"李四"_s}});
  log.Append({Stage::DrawLogEvent::Reset, {}, {}, {}, {}});
  ClockSeam::SetFixed(QDateTime());
  const QByteArray bytes = dir.readFile(Stage::TDrawLog::FileName());
  QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // Excel and WPS take it as UTF-8
  const QString text = QString::fromUtf8(bytes.mid(3));
  QCOMPARE(text.count(u"\r\n"_s), text.count(QLatin1Char('\n'))); // every line ends in CRLF
  const QStringList lines = text.split(u"\r\n"_s);
  QCOMPARE(lines, QStringList({u"时间,事件,奖项,奖品,轮次,姓名"_s,
                               u"2026-12-31 20:05:09,抽奖,一等奖,\"笔记本, 14\"\"\",第1轮 / 共4轮,张三"_s,
                               u"2026-12-31 20:05:09,抽奖,一等奖,\"笔记本, 14\"\"\",第1轮 / 共4轮,李四"_s,
                               u"2026-12-31 20:05:09,重新开始抽奖,,,,"_s, QString()}));
}

void TestDrawMachine::logKeepsWhatItHad() {
  // Appended, never rewritten: a file from an earlier run keeps its lines and
  // gets no second caption.
  TTempWorkDir dir;
  dir.writeFile(Stage::TDrawLog::FileName(), "\xEF\xBB\xBF"
                                             "old line\r\n");
  Stage::TDrawLog(dir.path()).Append({Stage::DrawLogEvent::Absent, u"二等奖"_s, u"手机"_s, {}, {u"王五"_s}});
  const QByteArray bytes = dir.readFile(Stage::TDrawLog::FileName());
  QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                           "old line\r\n"));
  const QString text = QString::fromUtf8(bytes);
  QCOMPARE(text.count(u"时间"_s), 0);
  QVERIFY(text.endsWith(u",未到场,二等奖,手机,,王五\r\n"_s));
}

void TestDrawMachine::logThatCannotBeWritten() {
  // A folder where the file should be: no user, root included, can append.
  TTempWorkDir dir;
  QVERIFY(QDir(dir.path()).mkdir(Stage::TDrawLog::FileName()));
  const QString error = Stage::LogWriteError([&] {
    Stage::TDrawLog(dir.path()).Append({Stage::DrawLogEvent::Round, u"一等奖"_s, u"x"_s, {}, {u"张三"_s}});
  });
  QVERIFY2(error.contains(Stage::TDrawLog::FileName()), qPrintable(error));
}

void TestDrawMachine::logWriteErrorOnlyTakesTheLogs() {
  // A log that cannot be written is a message for the operator; any other
  // failure (the database's) still stops the action.
  QCOMPARE(Stage::LogWriteError([] {}), QString());
  QCOMPARE(Stage::LogWriteError([] { throw EDrawLogError(u"无法写入：x.csv"_s); }), u"无法写入：x.csv"_s);
  QVERIFY_THROWS_EXCEPTION(EAppError, Stage::LogWriteError([] { throw EAppError(u"数据库"_s); }));
}

QTEST_GUILESS_MAIN(TestDrawMachine)
#include "test_drawmachine.moc"
