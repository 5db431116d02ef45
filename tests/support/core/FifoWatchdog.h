#pragma once
// A guard for tests that hand a named pipe to code that must not open it:
// should the code open it for reading anyway (and so wait for a writer),
// the guard opens it for writing after a while and closes it again, so the
// reader sees the end of the data and the test goes on to fail instead of
// hanging.
#include <QString>

#include <atomic>
#include <thread>

class TFifoWatchdog {
public:
  TFifoWatchdog(const QString &Path, int DelayMs);
  ~TFifoWatchdog(); // stops waiting and joins
  TFifoWatchdog(const TFifoWatchdog &) = delete;
  TFifoWatchdog &operator=(const TFifoWatchdog &) = delete;

  // True when a reader was found waiting and was let go.
  bool Fired() const { return FFired.load(); }

private:
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFired{false};
  std::thread FThread;
};
