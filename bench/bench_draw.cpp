// Figures of the draw: candidates, one tick, recording a round, the results
// text, and the program's start-up to its first painted frame.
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

namespace {
void MakeParticipants(int n) {
  TDbTransaction tx;
  TSQLiteStatement st(tx.Db(), QStringLiteral("insert into tb_Name(Title) values(?)"));
  for (int i = 0; i < n; ++i) st.Exec({QStringLiteral("参与者%1").arg(i, 6, 10, QLatin1Char('0'))});
  tx.Commit();
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication app(argc, argv);
  MessageSeam::setAutomatic(true);
  QTemporaryDir dir;
  QDir::setCurrent(dir.path());
  MakeParticipants(100000);
  RunSql(QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values('大奖',100000,0,500,'礼品','',1)"));

  // Loading the candidates against a bare select of the same rows, both on an open connection.
  {
    TDbSession session;
    const double ref = MedianMs(5, [] { Query(QStringLiteral("select id, Title from tb_Name where PrizeID is null or PrizeID = ''")); });
    const double ms = MedianMs(5, [] { LoadCandidates(true); });
    Report("load_candidates_100k", ms, "ms", ref);
  }

  // One tick of a 500-place roll over 100,000 candidates, painted.
  {
    TFrmMain::SetSlideInEnabled(false);
    TFrmMain::SetMusicEnabled(false);
    TFrmMain stage;
    stage.show();
    if (!QTest::qWaitForWindowExposed(&stage)) return 1;
    QTest::keyClick(&stage, Qt::Key_Space); // load the prize
    QTest::keyClick(&stage, Qt::Key_Space); // start the roll
    stage.tmrPreview->stop();               // ticks are driven by hand below
    const double ms = MedianMs(30, [&] {
      stage.tmrPreviewTimer();
      stage.repaint();
    });
    Report("tick_100k_500", ms, "ms");
  }

  // Recording a round of 500 winners (one transaction), each on fresh rows.
  {
    const QStringList c = LoadCandidates(true);
    int next = 0;
    const double ms = MedianMs(5, [&] {
      RecordRound(QStringLiteral("1"), c.mid(next, 500), true);
      next += 500;
    });
    Report("record_round_500", ms, "ms");
  }

  // The results text of 50 prizes with 100 winners each.
  {
    TDbTransaction tx;
    TSQLiteStatement prize(tx.Db(), QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,100,100,10,'礼品','',?)"));
    for (int p = 0; p < 50; ++p) prize.Exec({QStringLiteral("奖项%1").arg(p), p + 2});
    tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = null"));
    tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = 2 + (id % 50) where id <= 5000"));
    tx.Commit();
    const double ms = MedianMs(5, [] { BuildResultsText(QStringLiteral("Zorvane抽奖软件")); });
    Report("results_50x100", ms, "ms");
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
      while (!p.readAllStandardOutput().contains("first-frame") && p.state() == QProcess::Running) p.waitForReadyRead(100);
      times.push_back(t.nsecsElapsed() / 1e6);
      p.waitForFinished(10000);
    }
    Report("startup_first_frame", MedianOf(times), "ms");
  }
  return 0;
}
