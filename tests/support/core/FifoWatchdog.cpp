#include "FifoWatchdog.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

TFifoWatchdog::TFifoWatchdog(const QString &Path, int DelayMs) {
  const QByteArray Name = QFile::encodeName(Path);
  FThread = std::thread([this, Name, DelayMs] {
    const auto Start = std::chrono::steady_clock::now();
    while (!FStop.load()) {
      if (std::chrono::steady_clock::now() - Start >= std::chrono::milliseconds(DelayMs)) {
        // Succeeds only while a reader has the pipe open (ENXIO otherwise).
        const int Fd = ::open(Name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (Fd >= 0) {
          ::close(Fd);
          FFired.store(true);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

TFifoWatchdog::~TFifoWatchdog() {
  FStop.store(true);
  FThread.join();
}
