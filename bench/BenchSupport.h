#pragma once
// Shared by the benchmark programs: medians, percentiles, the fixed output line
//   <name> <median> <unit> [ref=<reference median> ratio=<median/reference>]
// event folders keyed with the benchmark's own pass phrase, and the bare
// reference program (bench_ref, written against the SQLCipher C API only).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

inline double MedianOf(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n == 0 ? 0 : (n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2);
}

// The nearest-rank percentile P (0..100) of v.
inline double PercentileOf(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t rank = static_cast<size_t>(std::ceil(P / 100.0 * static_cast<double>(V.size())));
  return V[std::clamp<size_t>(rank, 1, V.size()) - 1];
}

inline double ElapsedMs(const std::function<void()> &Body) {
  QElapsedTimer t;
  t.start();
  Body();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Runs Body Runs times (after Setup each time, not timed) and returns the median in ms.
inline double MedianMs(int Runs, const std::function<void()> &Body, const std::function<void()> &Setup = {}) {
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) {
    if (Setup) Setup();
    times.push_back(ElapsedMs(Body));
  }
  return MedianOf(times);
}

inline void Report(const char *Name, double Median, const char *Unit, double Ref = -1) {
  if (Ref > 0)
    std::printf("%s %.1f %s ref=%.1f ratio=%.2f\n", Name, Median, Unit, Ref, Median / Ref);
  else
    std::printf("%s %.1f %s\n", Name, Median, Unit);
  std::fflush(stdout);
}

// The pass phrase of every event folder the benchmarks make (the key
// derivation costs the same for any phrase).
inline const char *BenchPassPhrase() { return "bench pass phrase 0123456789"; }

// An empty event folder, made the working directory while it lives. Its
// Config.ini names the benchmark's pass phrase.
class TBenchEvent {
public:
  TBenchEvent() : FOld(QDir::currentPath()) {
    QFile ini(FDir.filePath(QStringLiteral("Config.ini")));
    if (ini.open(QIODevice::WriteOnly)) ini.write(QByteArray("[Database]\r\nPassPhrase=") + BenchPassPhrase() + "\r\n");
    QDir::setCurrent(FDir.path());
  }
  ~TBenchEvent() { QDir::setCurrent(FOld); }
  TBenchEvent(const TBenchEvent &) = delete;
  TBenchEvent &operator=(const TBenchEvent &) = delete;
  QString Path() const { return FDir.path(); }
  QString DatabaseFile() const { return FDir.filePath(QStringLiteral("Kalvandra.dll")); }

private:
  QTemporaryDir FDir;
  QString FOld;
};

// Writes Titles, one a line (UTF-8, CR LF), to File.
inline bool WriteTitleFile(const QString &File, const QStringList &Titles) {
  QFile f(File);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes;
  for (const QString &t : Titles) bytes += t.toUtf8() + "\r\n";
  return f.write(bytes) == bytes.size();
}

// Runs the bare reference: inserts every line of TitlesFile into a new keyed
// DatabaseFile. Returns its own figure (open to close) in ms; -1 on failure.
inline double RunBareInsert(const QString &DatabaseFile, const QString &TitlesFile) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BENCH_PASS_PHRASE"), QString::fromLatin1(BenchPassPhrase()));
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ref"), {DatabaseFile, TitlesFile});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) {
    std::fprintf(stderr, "bench_ref failed: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  bool ok = false;
  const double ms = p.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? ms : -1;
}

// Program and reference runs interleaved (A B A B ...), each in a fresh event
// folder, so that load on the machine hits both alike. Prints the medians
// and their ratio. Setup runs in the program's event folder before the
// program is timed.
inline void ReportAgainstBareInsert(const char *Name, int Runs, const QString &TitlesFile,
                                    const std::function<void()> &Program, const std::function<void()> &Setup = {}) {
  std::vector<double> program, reference;
  for (int i = 0; i < Runs; ++i) {
    {
      TBenchEvent event;
      if (Setup) Setup();
      program.push_back(ElapsedMs(Program));
    }
    TBenchEvent event;
    const double ref = RunBareInsert(event.DatabaseFile(), TitlesFile);
    if (ref > 0) reference.push_back(ref);
  }
  Report(Name, MedianOf(program), "ms", reference.empty() ? -1 : MedianOf(reference));
}

// Participants for the draw and the list figures: zero-padded ticket numbers
// mixed with Chinese names, all distinct.
inline QStringList BenchTitles(int Count) {
  static const char16_t *Families[] = {u"张", u"王", u"李", u"赵", u"陈", u"刘", u"杨", u"黄"};
  QStringList titles;
  titles.reserve(Count);
  for (int i = 0; i < Count; ++i)
    titles << (i % 3 ? QString::fromUtf16(Families[i % 8]) + QString::number(i)
                     : QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')));
  return titles;
}

// Fills the current event folder's database with Count participants through
// the bare reference (fast, and no project code involved).
inline bool MakeBenchParticipants(const TBenchEvent &Event, int Count) {
  const QString file = Event.Path() + QStringLiteral("/participants.txt");
  const bool ok = WriteTitleFile(file, BenchTitles(Count)) && RunBareInsert(Event.DatabaseFile(), file) > 0;
  QFile::remove(file);
  return ok;
}

// Whether figure Name is to be measured: every figure when the program was
// given no names, else only those named on its command line.
inline bool Wanted(const char *Name) {
  const QStringList names = QCoreApplication::arguments().mid(1);
  return names.isEmpty() || names.contains(QString::fromLatin1(Name));
}

// Peak resident set size (VmHWM) of process Pid ("self" for this one) in MB; 0 when unknown.
inline double PeakRssMb(const QString &Pid = QStringLiteral("self")) {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}
