#pragma once
// Paces the progress reports of a long loop: a window repaints its progress
// (and lets events in) a few dozen times a second, however fast the loop runs.
#include <QElapsedTimer>
#include <QtGlobal>

class TProgressPace {
public:
  explicit TProgressPace(int IntervalMs = 50) : FIntervalMs(IntervalMs) {}
  // True for the first report, the last one (Done >= Total) and whenever
  // IntervalMs have passed since the last report that was due.
  bool Due(qint64 Done, qint64 Total) {
    if (FTimer.isValid() && Done < Total && FTimer.elapsed() < FIntervalMs) return false;
    FTimer.start();
    return true;
  }

private:
  int FIntervalMs;
  QElapsedTimer FTimer;
};
