// Figures of the draw: candidates, one tick, recording a round, the results
// text, and the program's start-up to its first painted frame; and, through
// the stage itself (maximized on a 1920 x 1080 screen, SPACE pressed on it,
// each press timed until what it set off has been handled and painted):
//   start_roll_10k, start_roll_100k, start_roll_1m  the SPACE that starts a roll, the prize
//                    announced a moment before (median over rounds)
//   tick_1m_500      one tick of a 500-place roll over 1,000,000 candidates and the
//                    paint it sets off (the changed part of the stage),
//   tick_1m_500_p95  painted: the median and the 95th percentile
//   space_100k       the worst single SPACE of seven rounds at 100,000 (the one
//                    that loads the prize, starts, stops and records)
#include "BenchSupport.h"
#include "DrawEngine.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Lets the stage handle whatever a press set off, and paint.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One SPACE on the stage, timed until it has been handled and painted.
double PressSpace(TFrmMain &Stage) {
  return ElapsedMs([&] {
    QTest::keyClick(&Stage, Qt::Key_Space);
    Settle();
  });
}

// The stage of an event of Count participants with one prize of 500 places a
// round. Rounds: load (SPACE), pause, start (SPACE), stop (SPACE). The figures
// of each round's presses are appended to Load, Start and Stop.
struct TStageRun {
  std::vector<double> Load, Start, Stop;
};
TStageRun RunRounds(int Count, int Rounds, const std::function<void(TFrmMain &)> &WhileRolling = {}) {
  TBenchEvent event;
  TStageRun run;
  if (!MakeBenchParticipants(event, Count)) return run;
  Data::RunSql(QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                              "values('大奖',?,0,500,'礼品','',1)"),
               {Count});
  TFrmMain stage;
  stage.showMaximized();
  if (!QTest::qWaitForWindowExposed(&stage)) return run;
  Settle();
  for (int r = 0; r < Rounds; ++r) {
    // The first round's prize is loaded by a SPACE; after a round the next one is ready at once.
    if (r == 0) run.Load.push_back(PressSpace(stage));
    QTest::qWait(200); // the prize is announced
    run.Start.push_back(PressSpace(stage));
    if (WhileRolling)
      WhileRolling(stage);
    else
      QTest::qWait(300);
    run.Stop.push_back(PressSpace(stage));
  }
  return run;
}

void MakeParticipants(int N) {
  TDbTransaction tx;
  TSQLiteStatement st(tx.Db(), QStringLiteral("insert into tb_Name(Title) values(?)"));
  for (int i = 0; i < N; ++i) st.Exec({QStringLiteral("参与者%1").arg(i, 6, 10, QLatin1Char('0'))});
  tx.Commit();
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication app(argc, argv);
  MessageSeam::SetAutomatic(true);
  QTemporaryDir dir;
  QDir::setCurrent(dir.path());
  MakeParticipants(100000);
  Data::RunSql(QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                              "values('大奖',100000,0,500,'礼品','',1)"));

  // Loading the candidates against a bare select of the same rows, both on an open connection.
  {
    TDbSession session;
    const double ref = MedianMs(
        5, [] { Data::Query(QStringLiteral("select id, Title from tb_Name where PrizeID is null or PrizeID = ''")); });
    const double ms = MedianMs(5, [] { Stage::LoadCandidates(true); });
    Report("load_candidates_100k", ms, "ms", ref);
  }

  // One tick of a 500-place roll over 100,000 candidates, painted.
  {
    TFrmMain::SetSlideInEnabled(false);
    TFrmMain::SetMusicEnabled(false);
    TFrmMain stage;
    stage.show();
    if (!QTest::qWaitForWindowExposed(&stage)) return 1;
    QTest::keyClick(&stage, Qt::Key_Space);             // load the prize
    QTest::keyClick(&stage, Qt::Key_Space);             // start the roll
    stage.findChild<QTimer *>(u"tmrPreview"_s)->stop(); // ticks are driven by hand below
    const double ms = MedianMs(30, [&] {
      stage.tmrPreviewTimer();
      QCoreApplication::processEvents(); // the paint the tick set off, as under the timer
    });
    Report("tick_100k_500", ms, "ms");
  }

  // Recording a round of 500 winners (one transaction), each on fresh rows.
  {
    const QStringList c = Stage::LoadCandidates(true).Names();
    int next = 0;
    const double ms = MedianMs(5, [&] {
      Stage::RecordRound(QStringLiteral("1"), c.mid(next, 500), true);
      next += 500;
    });
    Report("record_round_500", ms, "ms");
  }

  // The results text of 50 prizes with 100 winners each.
  {
    TDbTransaction tx;
    TSQLiteStatement prize(tx.Db(),
                           QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                                          "values(?,100,100,10,'礼品','',?)"));
    for (int p = 0; p < 50; ++p) prize.Exec({QStringLiteral("奖项%1").arg(p), p + 2});
    tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = null"));
    tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = 2 + (id % 50) where id <= 5000"));
    tx.Commit();
    const double ms = MedianMs(5, [] { Stage::BuildResultsText(QStringLiteral("Zorvane抽奖软件")); });
    Report("results_50x100", ms, "ms");
  }

  // Through the stage at 10,000, 100,000 and 1,000,000 participants.
  Report("start_roll_10k", MedianOf(RunRounds(10000, 7).Start), "ms");
  {
    const TStageRun run = RunRounds(100000, 7);
    // The worst SPACE of the rounds, the one that loads the prize included.
    double worst = 0;
    for (const std::vector<double> *presses : {&run.Load, &run.Start, &run.Stop})
      for (const double ms : *presses) worst = std::max(worst, ms);
    Report("start_roll_100k", MedianOf(run.Start), "ms");
    Report("space_100k", worst, "ms");
  }
  {
    std::vector<double> ticks;
    const TStageRun run = RunRounds(1000000, 5, [&](TFrmMain &Stage) {
      Stage.findChild<QTimer *>(u"tmrPreview"_s)->stop(); // ticks are driven by hand here, as the timer would
      for (int i = 0; i < 40; ++i)
        ticks.push_back(ElapsedMs([&] {
          Stage.tmrPreviewTimer();
          QCoreApplication::processEvents(); // the paint the tick set off, as under the timer
        }));
    });
    Report("start_roll_1m", MedianOf(run.Start), "ms");
    Report("tick_1m_500", MedianOf(ticks), "ms");
    Report("tick_1m_500_p95", PercentileOf(ticks, 95), "ms");
  }

  // From process start to the stage's first painted frame (no slide-in).
  {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/ZorvaneLucky");
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("ZORVANE_FIRST_FRAME_PROBE"), QStringLiteral("1"));
      p.setProcessEnvironment(env);
      p.setWorkingDirectory(dir.path());
      QElapsedTimer t;
      t.start();
      p.start(exe, {});
      if (!p.waitForStarted(10000)) break;
      while (!p.readAllStandardOutput().contains("first-frame") && p.state() == QProcess::Running)
        p.waitForReadyRead(100);
      times.push_back(t.nsecsElapsed() / 1e6);
      p.waitForFinished(10000);
    }
    Report("startup_first_frame", MedianOf(times), "ms");
  }
  return 0;
}
