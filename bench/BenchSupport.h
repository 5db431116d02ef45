#pragma once
// Shared by the benchmark programs: medians and the fixed output line
//   <name> <median> <unit> ref=<reference median> ratio=<median/reference>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

inline double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs Body Runs times (after Setup each time, not timed) and returns the median in ms.
inline double MedianMs(int Runs, const std::function<void()> &Body, const std::function<void()> &Setup = {}) {
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) {
    if (Setup) Setup();
    QElapsedTimer t;
    t.start();
    Body();
    times.push_back(t.nsecsElapsed() / 1e6);
  }
  return MedianOf(times);
}

inline void Report(const char *Name, double Median, const char *Unit, double Ref = -1) {
  if (Ref > 0) std::printf("%s %.1f %s ref=%.1f ratio=%.2f\n", Name, Median, Unit, Ref, Median / Ref);
  else std::printf("%s %.1f %s\n", Name, Median, Unit);
  std::fflush(stdout);
}
