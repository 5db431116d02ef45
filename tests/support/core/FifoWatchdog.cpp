/*
 * A background thread waits DelayMs, then every 20 ms tries to open the pipe for writing without
 * blocking; each open that succeeds is closed at once and sets FFired. It keeps trying until the
 * destructor sets FStop and joins it.
 */
#include "FifoWatchdog.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

TFifoWatchdog::TFifoWatchdog(const QString &Path, int DelayMs) {
  const QByteArray name = QFile::encodeName(Path);
  FThread = std::thread([this, name, DelayMs] {
    const auto start = std::chrono::steady_clock::now();
    while (!FStop.load()) {
      if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(DelayMs)) {
        // Succeeds only while a reader has the pipe open (ENXIO otherwise).
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::close(fd);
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
