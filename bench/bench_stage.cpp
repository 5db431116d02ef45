// Figures of the stage as the audience and the operator meet it, at
// 1,000,000 participants:
//   tick_1m_500_x11, tick_1m_500_x11_p95  one tick of a 500-place roll on a
//                    1920 x 1080 screen of a real X server (Xvfb), the window
//                    maximized: the tick, its paint and the flush to the
//                    server, until the server has handled it (median, 95th
//                    percentile)
//   tick_4k_500_x11, tick_4k_500_x11_p95  the same on a 3840 x 2160 screen
//   load_prize_1m    the SPACE that loads a prize, until it has been handled
//                    and painted (median over fresh stages)
//   load_prize_1m_unsealed  the same on an event without a seal in force
//                    (the first, and after a seal was made public)
//   stall_1m         the longest time the stage's event loop did not run
//                    during a whole round: the loading SPACE, the
//                    announcement, the SPACE that starts the roll, ten ticks
//                    of the roll's own timer, the SPACE that stops it and
//                    records 500 winners, and what follows (median over runs)
// Without Xvfb the x11 figures are left out (said on the standard error) and
// the others are measured on the platform the program was started on.
// BENCH_FIGURES (names parted by spaces or commas) runs only the parts that
// measure the figures it names.
#include "BenchSupport.h"
#include "DrawController.h"
#include "DrawEngine.h"
#include "DrawSeal.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define BENCH_HAS_XCB 1
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
constexpr int Million = 1000000;

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Processor time of the calling thread, in ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Waits until the X server has handled every request sent so far (a round
// trip): the flush of a paint is then on the screen.
void SyncWithServer() {
#ifdef BENCH_HAS_XCB
  if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    if (xcb_connection_t *c = x11->connection())
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
}

// An event of a million participants and one prize of 500 places a round.
bool MakeMillionEvent(const TBenchEvent &Event) {
  if (!MakeBenchParticipants(Event, Million)) return false;
  // The program's first connection completes the bare file's schema (its
  // tables of wins and absences) once, here rather than in a figure.
  Data::RunSql(QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                              "values('大奖',?,0,500,'礼品','',1)"),
               {Million});
  Stage::PendingRedraws();
  return true;
}

// Shows the stage over the whole screen (maximized; without a window
// manager the geometry is set by hand).
bool ShowOnWholeScreen(TFrmMain &Stage) {
  Stage.showMaximized();
  if (!QTest::qWaitForWindowExposed(&Stage)) return false;
  const QRect avail = Stage.screen()->availableGeometry();
  if (Stage.size() != avail.size()) Stage.setGeometry(avail);
  QTest::qWait(300);
  Settle();
  return true;
}

// Ticks of a 500-place roll over a million names, each painted and flushed
// to the server.
void TickFigures(const char *Name) {
  TBenchEvent event;
  if (!MakeMillionEvent(event)) return;
  TFrmMain stage;
  if (!ShowOnWholeScreen(stage)) return;
  QTest::keyClick(&stage, Qt::Key_Space); // load the prize
  QTest::qWait(3000);                     // the candidates are made ready meanwhile
  QTest::keyClick(&stage, Qt::Key_Space); // start the roll
  while (stage.DrawState() != dsRolling) QTest::qWait(50);
  stage.findChild<QTimer *>(u"tmrPreview"_s)->stop(); // ticks are driven by hand here, as the timer would
  std::vector<double> ticks, cpu;
  const int count = qEnvironmentVariableIntValue("BENCH_TICKS") > 0 ? qEnvironmentVariableIntValue("BENCH_TICKS") : 80;
  for (int i = 0; i < count; ++i) {
    const double cpuBefore = ThreadCpuMs();
    ticks.push_back(ElapsedMs([&] {
      stage.tmrPreviewTimer();
      QCoreApplication::processEvents(); // the paint the tick set off and its flush
      SyncWithServer();
    }));
    cpu.push_back(ThreadCpuMs() - cpuBefore);
    QTest::qWait(20); // the server and the machine breathe between ticks, as at 100 ms
  }
  ticks.erase(ticks.begin(), ticks.begin() + 5); // the first frames lay the block out
  Report(QByteArray(Name).constData(), MedianOf(ticks), "ms");
  Report((QByteArray(Name) + "_p95").constData(), PercentileOf(ticks, 95), "ms");
  // The stage's own share (its thread's processor time), less sensitive to a busy machine.
  std::fprintf(stderr, "%s_cpu %.1f ms\n", Name, MedianOf(cpu));
  // The names on the server's screen after the ticks, against a whole new
  // paint of the stage: the pixels that differ (0 when each tick painted all
  // it had to).
  const QRect block = stage.findChild<QLabel *>(u"lblLucky"_s)->geometry();
  const QImage onScreen = stage.screen()
                              ->grabWindow(stage.winId(), block.x(), block.y(), block.width(), block.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  const QImage painted = stage.grab(block).toImage().convertToFormat(QImage::Format_RGB32);
  qint64 differ = onScreen.size() == painted.size() ? 0 : -1;
  for (int y = 0; differ >= 0 && y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) differ += onScreen.pixel(x, y) != painted.pixel(x, y);
  std::fprintf(stderr, "%s_names_pixels_differ %lld of %lld\n", Name, static_cast<long long>(differ),
               static_cast<long long>(painted.width()) * painted.height());
}

// The event loop's longest pause: a timer of the stage's thread that fires
// as often as it can, and the longest time between two of its runs.
class TStallProbe {
public:
  TStallProbe() {
    FTimer.setInterval(1);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.nsecsElapsed();
      if (now - FLast > FLongest) {
        FLongest = now - FLast;
        FLongestEnd = now;
      }
      FLast = now;
    });
  }
  void Start() {
    FClock.start();
    FLast = 0;
    FLongest = 0;
    FTimer.start();
  }
  // When the longest pause ended, in ms since Start.
  double LongestEndMs() const { return double(FLongestEnd) / 1e6; }
  double NowMs() const { return double(FClock.nsecsElapsed()) / 1e6; }
  double StopMs() {
    FTimer.stop();
    FLongest = std::max(FLongest, FClock.nsecsElapsed() - FLast);
    return double(FLongest) / 1e6;
  }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FLongest = 0;
  qint64 FLongestEnd = 0;
};

// Whole rounds on fresh stages over one event of a million participants.
void RoundFigures() {
  TBenchEvent event;
  if (!MakeMillionEvent(event)) return;
  std::vector<double> load, loadUnsealed, stall;
  for (int run = 0; run < 4; ++run) {
    // Every other run loads on an event whose seal was made public: that
    // SPACE makes a new seal (its list of a million names).
    if (run % 2 == 1) {
      TDrawSeal seal;
      seal.SetFolder(event.Path());
      seal.Reveal(nullptr);
    }
    const bool unsealed = run % 2 == 1 || run == 0;
    TFrmMain stage;
    if (!ShowOnWholeScreen(stage)) return;
    TStallProbe probe;
    probe.Start();
    QTest::qWait(100);
    const double loadAt = probe.NowMs();
    load.push_back(ElapsedMs([&] {
      QTest::keyClick(&stage, Qt::Key_Space);
      Settle();
    }));
    QTest::qWait(2500); // the prize is announced
    const double startAt = probe.NowMs();
    QTest::keyClick(&stage, Qt::Key_Space);
    // A start that waits for the candidates rolls once they are ready.
    for (int i = 0; i < 400 && stage.DrawState() != dsRolling; ++i) QTest::qWait(10);
    int frames = 0;
    QStringList last;
    while (frames < 10) {
      QTest::qWait(5);
      if (stage.Picked() != last) {
        last = stage.Picked();
        ++frames;
      }
    }
    const double stopAt = probe.NowMs();
    const double stop = ElapsedMs([&] { QTest::keyClick(&stage, Qt::Key_Space); }); // stop and record
    QTest::qWait(1500); // the winners, and the next round made ready
    stall.push_back(probe.StopMs());
    if (unsealed) loadUnsealed.push_back(load.back());
    std::fprintf(stderr,
                 "run %d%s: load %.1f ms, stop %.1f ms, stall %.1f ms (ended at %.0f ms; load at %.0f, start at %.0f, "
                 "stop at %.0f)\n",
                 run, unsealed ? " (unsealed)" : "", load.back(), stop, stall.back(), probe.LongestEndMs(), loadAt,
                 startAt, stopAt);
    if (stage.Draw().Winners().size() != 500) std::fprintf(stderr, "unexpected round: no 500 winners\n");
  }
  Report("load_prize_1m", MedianOf(load), "ms");
  Report("load_prize_1m_unsealed", MedianOf(loadUnsealed), "ms");
  Report("stall_1m", MedianOf(stall), "ms");
}

// Xvfb on a display it chooses itself, with a screen of Size; the display
// number, or -1.
int StartXvfb(QProcess &Server, const QString &Size) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (exe.isEmpty()) return -1;
  Server.start(exe, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     Size + QStringLiteral("x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!Server.waitForStarted(5000)) return -1;
  QByteArray out;
  while (!out.contains('\n') && Server.state() == QProcess::Running && Server.waitForReadyRead(10000))
    out += Server.readAllStandardOutput();
  bool ok = false;
  const int display = out.trimmed().toInt(&ok);
  return ok ? display : -1;
}

// Runs this program again as Part on a fresh X server with a screen of Size;
// its figures go to the standard output. False without Xvfb.
bool RunOnXServer(const QString &Size, const QString &Part) {
  QProcess server;
  const int display = StartXvfb(server, Size);
  if (display < 0) return false;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {Part});
  child.waitForFinished(-1);
  server.terminate();
  if (!server.waitForFinished(5000)) server.kill();
  return true;
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray part = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  TLuckyApplication app(argc, argv);
  MessageSeam::SetAutomatic(true);
  TFrmMain::SetSlideInEnabled(false);
  TFrmMain::SetMusicEnabled(false);
  TFrmMain::SetPreShowOfferEnabled(false);
  if (part == "--tick-1m") {
    TickFigures("tick_1m_500_x11");
    return 0;
  }
  if (part == "--tick-4k") {
    TickFigures("tick_4k_500_x11");
    return 0;
  }
  if (part == "--rounds") {
    RoundFigures();
    return 0;
  }
  // BENCH_FIGURES names the figures wanted (all when empty): a part runs
  // when one of its figures is named.
  const QStringList wanted =
      qEnvironmentVariable("BENCH_FIGURES").split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
  auto want = [&](std::initializer_list<const char *> Figures) {
    if (wanted.isEmpty()) return true;
    for (const char *f : Figures)
      if (wanted.contains(QLatin1String(f)) || wanted.contains(QLatin1String(f) + QStringLiteral("_p95"))) return true;
    return false;
  };
  bool x11 = !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
  if (want({"tick_1m_500_x11"})) x11 = RunOnXServer(QStringLiteral("1920x1080"), QStringLiteral("--tick-1m"));
  if (x11 && want({"tick_4k_500_x11"})) x11 = RunOnXServer(QStringLiteral("3840x2160"), QStringLiteral("--tick-4k"));
  if (!x11) std::fprintf(stderr, "no Xvfb: the x11 tick figures are left out\n");
  if (want({"load_prize_1m", "stall_1m"}) &&
      (!x11 || !RunOnXServer(QStringLiteral("1920x1080"), QStringLiteral("--rounds"))))
    RoundFigures();
  return 0;
}
