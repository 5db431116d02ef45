#include <QtTest>

#include "DrawEngine.h"
#include "IniHelper.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "StretchImage.h"
#include "StageText.h"
#include "TestSupport.h"
#include "ufrmMain.h"

#include <QLabel>
#include <QProcess>
#include <QAction>
#include <QTimer>
#include <csignal>
#include <set>

using namespace Qt::StringLiterals;

namespace {
QStringList WinnersOf(qint64 PrizeId) {
  auto t = Data::Query(QStringLiteral("select Title from tb_Name where PrizeID = ? order by Title"), {PrizeId});
  QStringList out;
  for (; !t->Eof(); t->Next()) out << t->FieldAsString(QStringLiteral("Title"));
  return out;
}

QStringList Lines(const QString &LabelText) {
  QStringList l = LabelText.split(QLatin1Char('\n'));
  while (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}
} // namespace

class TestDraw : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void roundArithmetic_data();
  void roundArithmetic();
  void pickerIsFairAndDistinct();
  void tenPlacesInRoundsOfThree();
  void drawOrder_data();
  void drawOrder();
  void noRepeatWinners();
  void repeatsWhenAllowed();
  void fewerCandidatesThanPlaces();
  void singleQuoteName();
  void duplicateTitleWinsOnce();
  void winnerDeletedDuringRoll();
  void earlyStopIsIgnored();
  void spaceDuringActionIsIgnored();
  void emptyPrizeTable();
  void noCandidates();
  void hostilePrizeSortRefused();
  void zeroPerRoundPrize();
  void missingMusicIsANotice();
  void resultsText();
  void resultsScrollAndSpace();
  void creditsWorthWatching();
  void resetClearsEverything();
  void killedWhileRecording();
  void heldSpaceActsOnce();
  void habitualKeyOnResetChangesNothing_data();
  void habitualKeyOnResetChangesNothing();
  void noRepeatInForceAtNextRoll();
  void nobodyLeftIsSaid_data();
  void nobodyLeftIsSaid();
  void resultsReachableOnceSomebodyWon();
  void winnersStayWithTheirPrize();
  void resultsQuestionWaitsForTheLastWinners();
  void failedLoadAfterStopLeavesNoPrizeReady();
  void roundRefusedBeyondPlacesOrRepeat_data();
  void roundRefusedBeyondPlacesOrRepeat();
  void candidatesKeptButCurrent();
  void candidatesReadByTheWorker_data();
  void candidatesReadByTheWorker();
  void rollDrawsFromTheCurrentList();

private:
  TTempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  void Space() { QTest::keyClick(FStage, Qt::Key_Space); }
  // The key that starts the roll: a new prize is announced by the first press.
  void StartRoll() {
    Space();
    if (FStage->DrawState() == dsReady) Space();
  }
  void RollAndStop() {
    Space();
    if (FStage->DrawState() == dsReady) Space(); // a new prize is announced first
    QTRY_VERIFY(!FStage->Picked().isEmpty() || !Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
    Space();
  }
};

void TestDraw::init() {
  UseQuietStage();
  FDir = new TTempWorkDir;
  // These tests draw from the top of the prize list.
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("PrizeSort"), QStringLiteral("asc")));
  Data::Query(QStringLiteral("select count(*) from tb_Prize")); // creates the keyed file
  FStage = new TFrmMain;
  FStage->show();
  QVERIFY(QTest::qWaitForWindowExposed(FStage));
}

void TestDraw::cleanup() {
  delete FStage;
  FStage = nullptr;
  delete FDir;
  FDir = nullptr;
}

void TestDraw::roundArithmetic_data() {
  QTest::addColumn<int>("all");
  QTest::addColumn<int>("had");
  QTest::addColumn<int>("per");
  QTest::addColumn<int>("thisNum");
  QTest::addColumn<int>("roundNo");
  QTest::addColumn<int>("total");
  QTest::newRow("first of four") << 10 << 0 << 3 << 3 << 1 << 4;
  QTest::newRow("third of four") << 10 << 6 << 3 << 3 << 3 << 4;
  QTest::newRow("last of four") << 10 << 9 << 3 << 1 << 4 << 4;
  QTest::newRow("exact") << 6 << 3 << 3 << 3 << 2 << 2;
  QTest::newRow("one round") << 5 << 0 << 5 << 5 << 1 << 1;
  QTest::newRow("per above all") << 3 << 0 << 10 << 3 << 1 << 1;
  QTest::newRow("per zero: one round of all") << 7 << 2 << 0 << 5 << 1 << 1;
  QTest::newRow("per negative") << 4 << 0 << -2 << 4 << 1 << 1;
}

void TestDraw::roundArithmetic() {
  QFETCH(int, all);
  QFETCH(int, had);
  QFETCH(int, per);
  const TRoundPlan p = Stage::PlanRound(all, had, per);
  QTEST(p.ThisNum, "thisNum");
  QTEST(p.RoundNo, "roundNo");
  QTEST(p.RoundTotal, "total");
  QCOMPARE(p.LeftNum, all - had);
}

void TestDraw::pickerIsFairAndDistinct() {
  TPicker picker(12345);
  QVector<int> hits(10, 0);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::vector<int> pick = picker.Pick(3, 10);
    QCOMPARE(int(pick.size()), 3);
    QCOMPARE(int(std::set<int>(pick.begin(), pick.end()).size()), 3);
    for (int i : pick) {
      QVERIFY(i >= 0 && i < 10);
      ++hits[i];
    }
  }
  // Each index is expected 6000 times; 5 standard deviations is about 320.
  for (int h : hits) QVERIFY2(qAbs(h - 6000) < 400, qPrintable(QString::number(h)));
  QCOMPARE(int(picker.Pick(5, 2).size()), 2);
  QVERIFY(picker.Pick(3, 0).empty());
}

void TestDraw::tenPlacesInRoundsOfThree() {
  const qint64 id = AddPrize(QStringLiteral("一等奖"), 10, 3, 0, 1, QStringLiteral("电视机"));
  AddNameTitles(NumberedTitles(30));
  Space();
  QCOMPARE(FStage->DrawState(), dsReady);
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(),
           QStringLiteral("准备抽取 一等奖，本轮抽取 3 名（第1轮 / 总4轮，已抽0名 / 共 10名）"));
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：一等奖\n奖品：电视机"));
  QVERIFY(!Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
  const QStringList expected{QStringLiteral("准备抽取 一等奖，本轮抽取 3 名（第2轮 / 总4轮，已抽3名 / 共 10名）"),
                             QStringLiteral("准备抽取 一等奖，本轮抽取 3 名（第3轮 / 总4轮，已抽6名 / 共 10名）"),
                             QStringLiteral("准备抽取 一等奖，本轮抽取 1 名（第4轮 / 总4轮，已抽9名 / 共 10名）")};
  QStringList all;
  const int sizes[4] = {3, 3, 3, 1};
  for (int round = 0; round < 4; ++round) {
    Space();
    QCOMPARE(FStage->DrawState(), dsRolling);
    QTRY_COMPARE(FStage->Picked().size(), sizes[round]);
    Space();
    // The winners drawn at the stop are what the stage shows, in the order drawn.
    const QStringList shown = Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text());
    QCOMPARE(shown, FStage->Picked());
    QCOMPARE(shown.size(), sizes[round]);
    all += shown;
    QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize where id = ?"), {id}), all.size());
    QCOMPARE(WinnersOf(id), [&] {
      QStringList s = all;
      s.sort();
      return s;
    }());
    if (round < 3) QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), expected[round]);
  }
  QCOMPARE(FStage->DrawState(), dsAllDrawn);
  QVERIFY(Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
  // The end asks nothing on the stage: the status line says what the next key does.
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(),
           QStringLiteral("全部奖项已抽取完毕，按空格键显示所有抽奖结果"));
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Confirm).isEmpty());
  QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 10);
}

void TestDraw::drawOrder_data() {
  QTest::addColumn<QString>("sort");
  QTest::addColumn<QString>("first");
  QTest::newRow("no key: as the prize list shows") << QString() << "C";
  QTest::newRow("asc") << "asc"
                       << "A";
  QTest::newRow("ASC") << "ASC"
                       << "A";
  QTest::newRow("desc") << "desc"
                        << "C";
  QTest::newRow("Desc") << "Desc"
                        << "C";
}

void TestDraw::drawOrder() {
  QFETCH(QString, sort);
  QFETCH(QString, first);
  if (sort.isNull())
    QFile::remove(QStringLiteral("Config.ini"));
  else
    QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("PrizeSort"), sort));
  AddPrize(QStringLiteral("A"), 2, 1, 0, 1);
  AddPrize(QStringLiteral("Full"), 2, 1, 2, 0); // drawn already: skipped
  AddPrize(QStringLiteral("B"), 2, 1, 0, 2);
  AddPrize(QStringLiteral("C"), 2, 1, 0, 3);
  AddPrize(QStringLiteral("Full2"), 1, 1, 1, 9);
  Space();
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)
              ->text()
              .startsWith(QStringLiteral("准备抽取 ") + first + QStringLiteral("，")));
}

void TestDraw::noRepeatWinners() {
  const qint64 a = AddPrize(QStringLiteral("A"), 4, 2, 0, 1);
  const qint64 b = AddPrize(QStringLiteral("B"), 4, 2, 0, 2);
  AddNameTitles(NumberedTitles(8));
  Space();
  for (int i = 0; i < 4; ++i) {
    if (i == 3) MessageSeam::PushConfirm(false);
    RollAndStop();
  }
  QStringList winners = WinnersOf(a) + WinnersOf(b);
  QCOMPARE(winners.size(), 8);
  QCOMPARE(QSet<QString>(winners.begin(), winners.end()).size(), 8);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is null")), 0);
}

void TestDraw::repeatsWhenAllowed() {
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("NotAllowRepeat"), QStringLiteral("False")));
  FStage->ApplyStageSettings();
  QVERIFY(!FStage->NotAllowRepeat());
  AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddPrize(QStringLiteral("B"), 2, 2, 0, 2);
  AddNameTitles(NumberedTitles(3));
  Space();
  RollAndStop();
  // The next roll has all three participants as candidates, winners included.
  StartRoll();
  QCOMPARE(FStage->Candidates().size(), 3);
  QTRY_COMPARE(FStage->Picked().size(), 2);
  MessageSeam::PushConfirm(false);
  Space();
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("NotAllowRepeat"), QStringLiteral("True")));
  FStage->ApplyStageSettings();
  QVERIFY(FStage->NotAllowRepeat());
}

void TestDraw::fewerCandidatesThanPlaces() {
  const qint64 id = AddPrize(QStringLiteral("A"), 5, 5, 0, 1);
  AddNameTitles({QStringLiteral("张三"), QStringLiteral("张三丰")});
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 2);
  for (int i = 0; i < 3; ++i) { // every tick shows both names
    QTest::qWait(110);
    const QStringList picked = FStage->Picked();
    QCOMPARE(QSet<QString>(picked.begin(), picked.end()),
             QSet<QString>({QStringLiteral("张三"), QStringLiteral("张三丰")}));
  }
  Space();
  QCOMPARE(WinnersOf(id).size(), 2);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(),
           QStringLiteral("准备抽取 A，本轮抽取 3 名（第1轮 / 总1轮，已抽2名 / 共 5名）"));
}

void TestDraw::singleQuoteName() {
  const qint64 id = AddPrize(QStringLiteral("A"), 1, 1, 0, 1);
  AddNameTitles({QStringLiteral("O'Neil")});
  Space();
  MessageSeam::PushConfirm(false);
  RollAndStop();
  QCOMPARE(WinnersOf(id), QStringList{QStringLiteral("O'Neil")});
}

void TestDraw::duplicateTitleWinsOnce() {
  // A database edited by other means holds one title twice: it is one
  // candidate, and when it wins, both rows are marked, so it cannot win again.
  const qint64 a = AddPrize(QStringLiteral("A"), 1, 1, 0, 1);
  AddPrize(QStringLiteral("B"), 5, 5, 0, 2);
  AddNameTitles({QStringLiteral("Twin"), QStringLiteral("Twin")});
  Space();
  Space();
  QCOMPARE(FStage->Candidates(), QStringList{QStringLiteral("Twin")});
  QTRY_COMPARE(FStage->Picked(), QStringList{QStringLiteral("Twin")});
  Space();
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID = ?"), {a}), 2);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize where id = ?"), {a}), 1);
  StartRoll(); // prize B: nobody is left
  QVERIFY(FStage->Candidates().isEmpty());
}

void TestDraw::winnerDeletedDuringRoll() {
  AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddNameTitles({QStringLiteral("x"), QStringLiteral("y")});
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 2);
  Child<QTimer>(FStage, u"tmrPreview"_s)->stop();
  Data::RunSql(QStringLiteral("delete from tb_Name where Title = 'y'")); // from the participant window, say
  Space();
  // Nothing of the round is written, and the operator is told why.
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  QVERIFY(errors[0].contains(QStringLiteral("y")));
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 0);
  // The same happens when the prize itself is deleted.
  Data::RunSql(QStringLiteral("delete from tb_Name where Title = 'x'"));
  AddNameTitles({QStringLiteral("x"), QStringLiteral("y")});
  Data::RunSql(QStringLiteral("delete from tb_Prize"));
  MessageSeam::Clear();
  Space();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 0);
}

void TestDraw::earlyStopIsIgnored() {
  const qint64 a = AddPrize(QStringLiteral("A"), 2, 1, 0, 1);
  AddNameTitles(NumberedTitles(5));
  Space();
  RollAndStop();
  const QStringList first = WinnersOf(a);
  QCOMPARE(first.size(), 1);
  // Two presses within one tick: the second must not record the last roll's names again.
  Space();
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 1);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  MessageSeam::PushConfirm(false);
  Space();
  const QStringList both = WinnersOf(a);
  QCOMPARE(both.size(), 2);
  QVERIFY(both.contains(first.first()));
}

void TestDraw::spaceDuringActionIsIgnored() {
  AddPrize(QStringLiteral("A"), 3, 3, 0, 1);
  AddNameTitles(NumberedTitles(4));
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 3);
  // A key press that arrives while the confirmation box of the stop is open
  // (the stop's own nested event loop) is not a second stop.
  bool nestedRan = false;
  QTimer::singleShot(0, FStage, [&] {
    QTest::keyClick(FStage, Qt::Key_Space);
    nestedRan = true;
  });
  MessageSeam::PushConfirm(false);
  Space();
  QCoreApplication::processEvents();
  QVERIFY(nestedRan);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 3);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 3);
}

void TestDraw::emptyPrizeTable() {
  // A new event says what is missing and where to set it, and asks nothing.
  Space();
  QCOMPARE(FStage->DrawState(), dsIdle);
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(),
           QStringLiteral("还没有设置奖项：请右键单击舞台，选择“第一步：设置奖项”"));
  QVERIFY(!Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().contains(QStringLiteral("抽取完毕")));
  QVERIFY(MessageSeam::Log().isEmpty());
  QVERIFY(!Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
}

void TestDraw::noCandidates() {
  AddPrize(QStringLiteral("A"), 3, 3, 0, 1);
  Space();
  Space();
  // Nobody to draw: no roll, no music, and the stage says why.
  QVERIFY(!Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(FStage->MusicRequests().isEmpty());
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(),
           QStringLiteral("还没有设置名单：请右键单击舞台，选择“第二步：设置名单”"));
  Space();
  // Nobody was drawn, so no place counts as drawn.
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 0);
  QCOMPARE(FStage->DrawState(), dsReady);
}

void TestDraw::hostilePrizeSortRefused() {
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("PrizeSort"),
                               QStringLiteral("asc; drop table tb_Name")));
  AddPrize(QStringLiteral("A"), 3, 3, 0, 1);
  AddNameTitles(NumberedTitles(3));
  const QString before = Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text();
  Space();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(FStage->DrawState(), dsIdle);
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), before);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name")), 3);
}

void TestDraw::zeroPerRoundPrize() {
  const qint64 id = AddPrize(QStringLiteral("A"), 3, 0, 0, 1);
  AddNameTitles(NumberedTitles(5));
  Space();
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(),
           QStringLiteral("准备抽取 A，本轮抽取 3 名（第1轮 / 总1轮，已抽0名 / 共 3名）"));
  MessageSeam::PushConfirm(false);
  RollAndStop();
  QCOMPARE(WinnersOf(id).size(), 3);
  QCOMPARE(FStage->DrawState(), dsAllDrawn);
}

void TestDraw::missingMusicIsANotice() {
  AddPrize(QStringLiteral("A"), 2, 1, 0, 1);
  AddNameTitles(NumberedTitles(3));
  Space();
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
  // The audience sees only a small mark; the operator the file's name (not its path).
  QVERIFY(Child<QLabel>(FStage, u"lblNotice"_s)->isVisible());
  QCOMPARE(Child<QLabel>(FStage, u"lblNotice"_s)->text(), QStringLiteral("●"));
  QVERIFY(FStage->Notices().join(u'\n').contains(QStringLiteral("worldcup.mp3")));
  QVERIFY(!FStage->Notices().join(u'\n').contains(QDir::currentPath()));
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Space();
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 1);
  QCOMPARE(FStage->MusicRequests(), QStringList({QStringLiteral("Start/worldcup.mp3"), QStringLiteral("end/end.mp3")}));
  // The same missing file is not announced again in this run.
  const QStringList notices = FStage->Notices();
  QVERIFY(notices.join(u'\n').contains(QStringLiteral("end.mp3")));
  Space();
  QCOMPARE(FStage->Notices(), notices);
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestDraw::resultsText() {
  const qint64 a = AddPrize(QStringLiteral("一等奖"), 3, 3, 0, 1, QStringLiteral("电视机"));
  AddPrize(QStringLiteral("二等奖"), 2, 2, 0, 2, QStringLiteral("手机")); // no winners: left out
  const qint64 c = AddPrize(QStringLiteral("三等奖"), 5, 5, 0, 3, QStringLiteral("红包"));
  AddNameTitles({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("赵六")});
  SeedWins(QStringLiteral("Title in ('张三','王五')"), a);
  SeedWins(QStringLiteral("Title = '赵六'"), c);
  Data::RunSql(QStringLiteral("update tb_Name set PrizeID = '' where Title = '李四'"));
  const QString sep(26, QChar(0x00A8));
  const QString expected = QStringLiteral("Zorvane抽奖软件\r抽奖结果\r") + sep +
                           QStringLiteral("\r一等奖（3名）\r（奖品：电视机）\r张三\r王五\r"
                                          "\r三等奖（5名）\r（奖品：红包）\r赵六\r");
  QCOMPARE(Stage::BuildResultsText(QStringLiteral("Zorvane抽奖软件")), expected);
  Stage::ResetResults();
  QCOMPARE(Stage::BuildResultsText(QStringLiteral("T")), QStringLiteral("T\r抽奖结果\r") + sep);
}

void TestDraw::resultsScrollAndSpace() {
  const qint64 a = AddPrize(QStringLiteral("一等奖"), 1, 1, 0, 1, QStringLiteral("电视机"));
  AddNameTitles({QStringLiteral("张三")});
  Space();
  RollAndStop();
  QCOMPARE(FStage->DrawState(), dsAllDrawn);
  Space(); // the results, without a question
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Confirm).isEmpty());
  QVERIFY(Child<QTimer>(FStage, u"tmrLucky"_s)->isActive());
  QVERIFY(Child<QLabel>(FStage, u"lblMainTitle"_s)->isHidden());
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->isHidden());
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(),
           QStringLiteral("Zorvane抽奖软件\n抽奖结果\n") + QString(26, QChar(0x00A8)) +
               QStringLiteral("\n一等奖（1名）\n（奖品：电视机）\n张三\n"));
  QCOMPARE(FStage->MusicRequests().last(), QStringLiteral("背景音乐1.mp3"));
  // It scrolls up at about 60 px a second.
  const int y0 = Child<QLabel>(FStage, u"lblLucky"_s)->y();
  QTest::qWait(500);
  const int moved = y0 - Child<QLabel>(FStage, u"lblLucky"_s)->y();
  QVERIFY2(moved >= 15 && moved <= 45, qPrintable(QString::number(moved)));
  // SPACE during the credits opens nothing; the menu item rebuilds the text with late changes.
  Data::RunSql(QStringLiteral("update tb_Prize set Title = '特等奖' where id = ?"), {a});
  Space();
  QVERIFY(MessageSeam::Log().isEmpty());
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->text().contains(QStringLiteral("一等奖（1名）")));
  Child<QAction>(FStage, u"NShowLuckyName"_s)->trigger();
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->text().contains(QStringLiteral("特等奖（1名）")));
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  // The menu item is enabled once everything is drawn.
  QVERIFY(Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
}

void TestDraw::creditsWorthWatching() {
  // 1,300 winners of five prizes: the headings stand out, the names fill
  // columns, and the whole scroll takes about two minutes at most.
  QStringList titles;
  for (int i = 0; i < 1300; ++i) titles << QStringLiteral("获奖者%1").arg(i, 4, 10, QLatin1Char('0'));
  AddNameTitles(titles);
  for (int p = 0; p < 5; ++p) {
    const qint64 id = AddPrize(QStringLiteral("奖项%1").arg(p), 260, 260, 260, p + 1, QStringLiteral("礼品%1").arg(p));
    SeedWins(QStringLiteral("id > %1 and id <= %2").arg(p * 260).arg((p + 1) * 260), id);
  }
  FStage->resize(1920, 1080);
  QTRY_COMPARE(FStage->size(), QSize(1920, 1080));
  Space(); // every place is drawn: the last winners' moment
  Space(); // the credits
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  // In columns: far fewer lines than names.
  const int line = TStageText::LineHeightOf(Child<QLabel>(FStage, u"lblLucky"_s)->font());
  QVERIFY2(Child<QLabel>(FStage, u"lblLucky"_s)->height() < 1300 * line / 2,
           qPrintable(QStringLiteral("%1 x %2, line %3")
                          .arg(Child<QLabel>(FStage, u"lblLucky"_s)->width())
                          .arg(Child<QLabel>(FStage, u"lblLucky"_s)->height())
                          .arg(line)));
  const int y0 = Child<QLabel>(FStage, u"lblLucky"_s)->y();
  QTest::qWait(1000);
  const int perSecond = y0 - Child<QLabel>(FStage, u"lblLucky"_s)->y();
  QVERIFY(perSecond > 0);
  const double seconds = double(Child<QLabel>(FStage, u"lblLucky"_s)->height() + FStage->height()) / perSecond;
  QVERIFY2(seconds <= 130, qPrintable(QString::number(seconds)));
}

void TestDraw::resetClearsEverything() {
  AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddPrize(QStringLiteral("B"), 1, 1, 0, 2);
  AddNameTitles(NumberedTitles(5));
  Space();
  RollAndStop();
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 2);
  // No: nothing changes.
  MessageSeam::PushConfirm(false);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 2);
  // During a roll the reset is refused: nothing is asked, the roll goes on.
  StartRoll();
  QCOMPARE(FStage->DrawState(), dsRolling);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  MessageSeam::Clear();
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QVERIFY(MessageSeam::Log().isEmpty());
  QVERIFY(Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
  Space(); // stopped and recorded
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 3);
  MessageSeam::PushConfirm(true);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QVERIFY(!Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 0);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm),
           QStringList{QStringLiteral("执行此操作将清除所有中奖数据，且不能恢复！是否继续执行？")});
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info),
           QStringList{QStringLiteral("已经清空所有中奖数据，请重新抽奖！")});
  // The first round is announced again.
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(), QStringLiteral("A · 礼品 · 本轮 2 名"));
  QVERIFY(qAbs(Child<QLabel>(FStage, u"lblLucky"_s)->geometry().center().x() - FStage->width() / 2) <= 1);
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->isVisible());
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().contains(QStringLiteral("已抽0名")));
}

void TestDraw::killedWhileRecording() {
  // A child process records rounds of 200 winners as fast as it can; it is
  // killed at random moments. Afterwards every prize's drawn count must equal
  // its recorded winners: a round is wholly on disk or not at all.
  QTemporaryDir dir;
  {
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    AddPrize(QStringLiteral("A"), 1000000, 200, 0, 1);
    AddPrize(QStringLiteral("B"), 1000000, 200, 0, 2);
    AddNameTitles(NumberedTitles(999) + QStringList([] {
                    QStringList l;
                    for (int i = 0; i < 20000; ++i) l << QStringLiteral("N%1").arg(i);
                    return l;
                  }()));
    QDir::setCurrent(old);
  }
  for (int kill = 0; kill < 8; ++kill) {
    QString why;
    QVERIFY2(KillChildAtWork(dir.path(), QStringLiteral("--record-rounds"), &why), qPrintable(why));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    auto t =
        Data::Query(QStringLiteral("select p.id, p.HadNum, (select count(*) from tb_Name n where n.PrizeID = p.id) "
                                   "from tb_Prize p"));
    for (; !t->Eof(); t->Next()) QCOMPARE(t->FieldAsInteger(1), t->FieldAsInteger(2));
    QDir::setCurrent(old);
  }
}

namespace {
void SendSpace(QWidget *W, QEvent::Type Type, bool AutoRepeat, quint64 Timestamp = 0) {
  QKeyEvent e(Type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), AutoRepeat);
  e.setTimestamp(Timestamp);
  QApplication::sendEvent(W, &e);
}
// A key held down as a keyboard sends it: a fresh press, then repeats of
// release and press, then the last release.
void HoldSpace(QWidget *W, int Repeats) {
  SendSpace(W, QEvent::KeyPress, false);
  for (int i = 0; i < Repeats; ++i) {
    QTest::qWait(40);
    SendSpace(W, QEvent::KeyRelease, true);
    SendSpace(W, QEvent::KeyPress, true);
  }
  SendSpace(W, QEvent::KeyRelease, false);
}
int Recorded() {
  return Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"));
}
} // namespace

void TestDraw::heldSpaceActsOnce() {
  for (int p = 1; p <= 5; ++p) AddPrize(QStringLiteral("P%1").arg(p), 10, 10, 0, p);
  AddNameTitles(NumberedTitles(60));
  Space(); // the first prize is loaded
  // A press held for about 2.5 s (60 repeats) starts one roll and nothing else.
  HoldSpace(FStage, 60);
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Recorded(), 0);
  QCOMPARE(FStage->MusicRequests(), QStringList{QStringLiteral("Start/worldcup.mp3")});
  // One fresh press stops it: exactly one round is recorded.
  HoldSpace(FStage, 30);
  QCOMPARE(Recorded(), 10);
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 10);
  QCOMPARE(FStage->DrawState(), dsReady);
  Space(); // the next prize is announced
  // An X server repeats a held key as a release and a press with one
  // timestamp; while the stage is busy the toolkit cannot always mark them as
  // repeats. They still do not act.
  quint64 t = 100000;
  SendSpace(FStage, QEvent::KeyPress, false, t);
  QCOMPARE(FStage->DrawState(), dsRolling);
  for (int i = 0; i < 60; ++i) {
    t += 40;
    QTest::qWait(5);
    SendSpace(FStage, QEvent::KeyRelease, false, t);
    SendSpace(FStage, QEvent::KeyPress, false, t);
  }
  SendSpace(FStage, QEvent::KeyRelease, false, t + 40);
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Recorded(), 10);
  // A fresh press, a moment after the release, stops the roll.
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  SendSpace(FStage, QEvent::KeyPress, false, t + 250);
  SendSpace(FStage, QEvent::KeyRelease, false, t + 330);
  QCOMPARE(Recorded(), 20);
}

void TestDraw::habitualKeyOnResetChangesNothing_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("space") << int(Qt::Key_Space);
  QTest::newRow("enter") << int(Qt::Key_Return);
  QTest::newRow("escape") << int(Qt::Key_Escape);
}

void TestDraw::habitualKeyOnResetChangesNothing() {
  QFETCH(int, key);
  AddPrize(QStringLiteral("A"), 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(6));
  Space();
  RollAndStop();
  QCOMPARE(Recorded(), 2);
  // The real question box, answered by a key pressed out of habit.
  MessageSeam::PushConfirmKey(key);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm),
           QStringList{QStringLiteral("执行此操作将清除所有中奖数据，且不能恢复！是否继续执行？")});
  QCOMPARE(Recorded(), 2);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
  // A question that destroys nothing keeps Yes as its default answer.
  MessageSeam::PushConfirmKey(key);
  QCOMPARE(Common::AskConfirm(QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？")), key != Qt::Key_Escape);
}

void TestDraw::noRepeatInForceAtNextRoll() {
  const qint64 a = AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddPrize(QStringLiteral("B"), 10, 4, 0, 2);
  AddNameTitles(NumberedTitles(4));
  Space();
  RollAndStop(); // A: two winners
  QCOMPARE(WinnersOf(a).size(), 2);
  // The prize list writes the option; the very next roll obeys it, with no restart.
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("NotAllowRepeat"), QStringLiteral("False")));
  StartRoll();
  QCOMPARE(FStage->Candidates().size(), 4);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Space(); // B: one winner, perhaps one of A's
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("NotAllowRepeat"), QStringLiteral("True")));
  Space();
  const int won = Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null"));
  QCOMPARE(FStage->Candidates().size(), 4 - won);
  for (const QString &w : WinnersOf(a)) QVERIFY(!FStage->Candidates().contains(w));
}

void TestDraw::nobodyLeftIsSaid_data() {
  QTest::addColumn<int>("names");
  QTest::addColumn<QString>("line");
  QTest::newRow("empty list") << 0 << QStringLiteral("还没有设置名单：请右键单击舞台，选择“第二步：设置名单”");
  QTest::newRow("everybody has won") << 2 << QStringLiteral("所有人员都已中奖，没有可以抽取的人员");
}

void TestDraw::nobodyLeftIsSaid() {
  QFETCH(int, names);
  QFETCH(QString, line);
  AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddPrize(QStringLiteral("B"), 3, 3, 0, 2);
  AddNameTitles(NumberedTitles(names));
  Space();
  if (names > 0) {
    RollAndStop(); // A takes everybody
    Space();       // B is announced
  }
  const QStringList musicBefore = FStage->MusicRequests();
  for (int press = 0; press < 3; ++press) {
    Space();
    QCOMPARE(FStage->DrawState(), dsReady);
    QVERIFY(!Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
    QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(), line);
    QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->isVisible());
    QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)
                ->text()
                .startsWith(QStringLiteral("准备抽取 ") + (names > 0 ? u'B' : u'A')));
  }
  QCOMPARE(FStage->MusicRequests(), musicBefore);
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), names);
  QCOMPARE(Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled(), names > 0);
}

void TestDraw::resultsReachableOnceSomebodyWon() {
  const qint64 a = AddPrize(QStringLiteral("A"), 1, 1, 0, 1, QStringLiteral("电脑"));
  AddPrize(QStringLiteral("B"), 3, 3, 0, 2);
  AddNameTitles(NumberedTitles(2));
  Space();
  QVERIFY(!Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
  RollAndStop();
  QVERIFY(Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
  Child<QAction>(FStage, u"NShowLuckyName"_s)->trigger();
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->text().contains(WinnersOf(a).first()));
  QVERIFY(Child<QTimer>(FStage, u"tmrLucky"_s)->isActive());
  // SPACE goes back to the draw where it stood.
  Space();
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(!Child<QTimer>(FStage, u"tmrLucky"_s)->isActive());
  QVERIFY(Child<QLabel>(FStage, u"lblMainTitle"_s)->isVisible());
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().startsWith(QStringLiteral("准备抽取 B")));
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
}

void TestDraw::winnersStayWithTheirPrize() {
  const qint64 a = AddPrize(QStringLiteral("一等奖"), 1, 1, 0, 1, QStringLiteral("笔记本电脑"));
  const qint64 b = AddPrize(QStringLiteral("二等奖"), 2, 2, 0, 2, QStringLiteral("手机"));
  AddNameTitles(NumberedTitles(5));
  Space();
  RollAndStop();
  // The winner stands beside the laptop; the status line may announce the next prize.
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：一等奖\n奖品：笔记本电脑"));
  QCOMPARE(FStage->ShownPrizeId(), QString::number(a));
  QCOMPARE(Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text()), WinnersOf(a));
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().startsWith(QStringLiteral("准备抽取 二等奖")));
  // The next prize is announced in the centre of the stage, with its picture box beside.
  Space();
  QCOMPARE(FStage->DrawState(), dsReady);
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(), QStringLiteral("二等奖 · 手机 · 本轮 2 名"));
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：二等奖\n奖品：手机"));
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF() >
          Child<QLabel>(FStage, u"lblCurrentPrize"_s)->font().pointSizeF() * 1.5);
  // The next key rolls it.
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：二等奖\n奖品：手机"));
  QCOMPARE(FStage->ShownPrizeId(), QString::number(b));
}

void TestDraw::resultsQuestionWaitsForTheLastWinners() {
  AddPrize(QStringLiteral("特等奖"), 1, 1, 0, 1, QStringLiteral("汽车"));
  AddNameTitles(NumberedTitles(3));
  Space();
  Space();
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Space();
  // The grand prize's winner stays on screen with the car: no question ever covers it.
  QCOMPARE(FStage->DrawState(), dsAllDrawn);
  const QStringList winner = Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text());
  QTest::qWait(3500);
  QVERIFY(MessageSeam::Log().isEmpty());
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：特等奖\n奖品：汽车"));
  QCOMPARE(Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text()), winner);
  // The presenter's next key starts the closing credits.
  QTest::keyClick(FStage, Qt::Key_PageDown);
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestDraw::failedLoadAfterStopLeavesNoPrizeReady() {
  AddPrize(QStringLiteral("A"), 2, 2, 0, 1);
  AddNameTitles(NumberedTitles(5));
  Space();
  Space();
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  // The draw order is broken by hand while the last round of A rolls.
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("PrizeSort"), QStringLiteral("sideways")));
  Space();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  QCOMPARE(FStage->DrawState(), dsIdle);
  // Further presses try to load again; none draws more winners for the full prize.
  for (int i = 0; i < 3; ++i) Space();
  QCOMPARE(FStage->DrawState(), dsIdle);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  QCOMPARE(Recorded(), 2);
}

void TestDraw::roundRefusedBeyondPlacesOrRepeat_data() {
  QTest::addColumn<int>("had");
  QTest::addColumn<bool>("noRepeat");
  QTest::addColumn<bool>("winnerHasWon");
  QTest::addColumn<bool>("refused");
  QTest::addColumn<QString>("reason");
  QTest::newRow("fits") << 1 << true << false << false << QString();
  QTest::newRow("beyond the places") << 2 << true << false << true << QStringLiteral("名额");
  QTest::newRow("winner already won") << 0 << true << true << true << QStringLiteral("已经中过奖");
  QTest::newRow("repeat allowed") << 0 << false << true << false << QString();
}

void TestDraw::roundRefusedBeyondPlacesOrRepeat() {
  QFETCH(int, had);
  QFETCH(bool, noRepeat);
  QFETCH(bool, winnerHasWon);
  QFETCH(bool, refused);
  QFETCH(QString, reason);
  const qint64 a = AddPrize(QStringLiteral("A"), 3, 2, had, 1);
  const qint64 other = AddPrize(QStringLiteral("Other"), 5, 5, 0, 2);
  AddNameTitles({QStringLiteral("x"), QStringLiteral("y")});
  if (winnerHasWon) SeedWins(QStringLiteral("Title = 'y'"), other);
  QString error;
  try {
    Stage::RecordRound(QString::number(a), {QStringLiteral("x"), QStringLiteral("y")}, noRepeat);
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  QCOMPARE(!error.isEmpty(), refused);
  QVERIFY2(error.contains(reason), qPrintable(error));
  // All or nothing.
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize where id = ?"), {a}), refused ? had : had + 2);
  QCOMPARE(WinnersOf(a).size(), refused ? 0 : 2);
}

void TestDraw::candidatesKeptButCurrent() {
  const qint64 a = AddPrize(QStringLiteral("A"), 10, 2, 0, 1);
  AddNameTitles(NumberedTitles(6));
  TCandidatePool pool;
  QVERIFY(pool.IsStale(true));
  QCOMPARE(pool.ForRoll(true).Count(), 6);
  QVERIFY(!pool.IsStale(true));
  QVERIFY(pool.IsStale(false)); // the other option needs the other list
  // A round recorded through the pool keeps it current, without its winners.
  pool.RecordRound(QString::number(a), {QStringLiteral("P001"), QStringLiteral("P004")}, true);
  QVERIFY(!pool.IsStale(true));
  const QStringList left = pool.ForRoll(true).Names();
  QCOMPARE(QSet<QString>(left.begin(), left.end()), QSet<QString>({QStringLiteral("P002"), QStringLiteral("P003"),
                                                                   QStringLiteral("P005"), QStringLiteral("P006")}));
  // With the places where the winners stand, they leave the list the same
  // way; a place that holds another title is not trusted.
  {
    const QStringList now = pool.ForRoll(true).Names();
    pool.RecordRound(QString::number(a), {QStringLiteral("P005")}, true, {int(now.indexOf(QStringLiteral("P005")))});
    const QStringList after = pool.ForRoll(true).Names();
    pool.RecordRound(QString::number(a), {QStringLiteral("P003")}, true, {int(after.indexOf(QStringLiteral("P002")))});
    QVERIFY(!pool.IsStale(true));
    const QStringList rest = pool.ForRoll(true).Names();
    QCOMPARE(QSet<QString>(rest.begin(), rest.end()), QSet<QString>({QStringLiteral("P002"), QStringLiteral("P006")}));
    QCOMPARE(WinnersOf(a).size(), 4);
  }
  // Any other change makes it stale: a name added here, or a commit by another connection.
  Data::RunSql(QStringLiteral("insert into tb_Name(Title) values('New')"));
  QVERIFY(pool.IsStale(true));
  QCOMPARE(pool.ForRoll(true).Count(), 3);
  {
    TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    other.ExecSQL(QStringLiteral("delete from tb_Name where Title = 'P002'"));
  }
  QVERIFY(pool.IsStale(true));
  QVERIFY(!pool.ForRoll(true).Contains(QStringLiteral("P002")));
  // A reset is a change too.
  Stage::ResetResults();
  QCOMPARE(pool.ForRoll(true).Count(), 6);
}

void TestDraw::candidatesReadByTheWorker_data() {
  QTest::addColumn<QString>("change");    // what is written: "" nothing, "add", "delete", "win"
  QTest::addColumn<bool>("otherProgram"); // written through another connection
  QTest::addColumn<bool>("whileReading"); // written before the worker's read is taken
  QTest::addColumn<bool>("noRepeat");
  QTest::newRow("nothing") << QString() << false << true << true;
  QTest::newRow("nothing, repeats allowed") << QString() << false << true << false;
  QTest::newRow("added while reading") << QStringLiteral("add") << false << true << true;
  QTest::newRow("deleted while reading") << QStringLiteral("delete") << false << true << true;
  QTest::newRow("won while reading") << QStringLiteral("win") << false << true << true;
  QTest::newRow("won while reading, repeats allowed") << QStringLiteral("win") << false << true << false;
  QTest::newRow("another program adds while reading") << QStringLiteral("add") << true << true << true;
  QTest::newRow("another program deletes while reading") << QStringLiteral("delete") << true << true << true;
  QTest::newRow("added after the read") << QStringLiteral("add") << false << false << true;
  QTest::newRow("another program deletes after the read") << QStringLiteral("delete") << true << false << true;
}

void TestDraw::candidatesReadByTheWorker() {
  QFETCH(QString, change);
  QFETCH(bool, otherProgram);
  QFETCH(bool, whileReading);
  QFETCH(bool, noRepeat);
  const qint64 a = AddPrize(QStringLiteral("A"), 10, 2, 0, 1);
  AddNameTitles(NumberedTitles(3000));
  TCandidatePool pool;
  pool.Prepare(noRepeat);
  QVERIFY(pool.IsStale(noRepeat)); // nothing is taken before the read is done
  if (!whileReading) {
    QTRY_VERIFY(!pool.IsStale(noRepeat)); // the stage's events run: the read is taken
    QVERIFY(!pool.Preparing());
  }
  QSet<QString> expected;
  for (const QString &t : NumberedTitles(3000)) expected.insert(t);
  const auto write = [&](const QString &Sql) {
    if (otherProgram) {
      TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
      other.ExecSQL(Sql);
    } else {
      Data::RunSql(Sql);
    }
  };
  if (change == QLatin1String("add")) {
    write(QStringLiteral("insert into tb_Name(Title) values('Late')"));
    expected.insert(QStringLiteral("Late"));
  } else if (change == QLatin1String("delete")) {
    write(QStringLiteral("delete from tb_Name where Title = 'P007'"));
    expected.remove(QStringLiteral("P007"));
  } else if (change == QLatin1String("win")) {
    write(QStringLiteral("update tb_Name set PrizeID = %1 where Title = 'P009'").arg(a));
    if (noRepeat) expected.remove(QStringLiteral("P009"));
  }
  // Whenever the change came, the roll gets the list as it is now, whole.
  const QStringList list = pool.ForRoll(noRepeat).Names();
  QCOMPARE(list.size(), expected.size());
  QCOMPARE(QSet<QString>(list.begin(), list.end()), expected);
  QVERIFY(!pool.IsStale(noRepeat));
  QVERIFY(!pool.Preparing());
  // A read for the other option is not taken for this one.
  pool.Prepare(!noRepeat);
  const QStringList again = pool.ForRoll(noRepeat).Names();
  QCOMPARE(QSet<QString>(again.begin(), again.end()), expected);
}

void TestDraw::rollDrawsFromTheCurrentList() {
  AddPrize(QStringLiteral("A"), 20, 3, 0, 1);
  AddNameTitles(NumberedTitles(4));
  Space();
  Space();
  QCOMPARE(FStage->Candidates().size(), 4);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Space(); // three winners
  // The participant window adds two names and deletes one between the rolls.
  Data::RunSql(QStringLiteral("insert into tb_Name(Title) values('Late1'),('Late2')"));
  const QString left = [] {
    auto t = Data::Query(QStringLiteral("select Title from tb_Name where PrizeID is null and Title like 'P%'"));
    return t->FieldAsString(QStringLiteral("Title"));
  }();
  Data::RunSql(QStringLiteral("delete from tb_Name where Title = ?"), {left});
  Space();
  const QStringList now = FStage->Candidates();
  QCOMPARE(QSet<QString>(now.begin(), now.end()), QSet<QString>({QStringLiteral("Late1"), QStringLiteral("Late2")}));
}

// Child mode of killedWhileRecording: records rounds until killed.
static int RecordRoundsForever() {
  bool announced = false;
  for (;;) {
    for (const QString &prize : {QStringLiteral("1"), QStringLiteral("2")}) {
      const QStringList winners = Stage::LoadCandidates(true).Names().mid(0, 200);
      // Everybody has won: start again, so that the child is still recording when it is killed.
      if (winners.isEmpty()) {
        Stage::ResetResults();
        continue;
      }
      Stage::RecordRound(prize, winners, true);
      if (!announced) {
        announced = true;
        fputs("recording\n", stdout);
        fflush(stdout);
      }
    }
  }
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--record-rounds") return RecordRoundsForever();
  TestDraw t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_draw.moc"
