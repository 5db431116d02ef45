#include "EventLock.h"

#include "AppError.h"
#include "Clock.h"
#include "DrawLog.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString KWhatLockIs =
    QStringLiteral("Kalvandra.lock 是抽奖程序放在活动文件夹里的锁文件：程序打开活动时建立它，记下是哪台电脑、哪个进程、"
                   "什么时候打开的，程序关闭时删除它。有了它，两个抽奖程序不会同时抽同一个活动。");

QString Shown(const QString &Path) { return QDir::toNativeSeparators(Path); }

QString TimeText(const QDateTime &Time) {
  return Time.isValid() ? Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QStringLiteral("时间不详");
}

// The lock file's lines: process id, program, computer name, computer id,
// boot id (the order Qt's QLockFile writes, so that both read each other's
// files), then the time in UTC.
QByteArray LockBytes(const TLockInfo &Holder) {
  return QByteArray::number(Holder.Pid) + '\n' + Holder.App.toUtf8() + '\n' + Holder.Host.toUtf8() + '\n' +
         Holder.MachineId + '\n' + Holder.BootId + '\n' + Holder.Since.toUTC().toString(Qt::ISODate).toUtf8() + '\n';
}

// False when the bytes are no lock of a process (empty, cut short, garbage).
bool ParseLock(const QByteArray &Bytes, TLockInfo *Holder) {
  const QList<QByteArray> lines = Bytes.split('\n');
  if (lines.size() < 3) return false;
  bool ok = false;
  const qint64 pid = lines.at(0).trimmed().toLongLong(&ok);
  if (!ok || pid <= 0) return false;
  Holder->Pid = pid;
  Holder->App = QString::fromUtf8(lines.at(1).trimmed());
  Holder->Host = QString::fromUtf8(lines.at(2).trimmed());
  Holder->MachineId = lines.value(3).trimmed();
  Holder->BootId = lines.value(4).trimmed();
  Holder->Since = QDateTime::fromString(QString::fromUtf8(lines.value(5).trimmed()), Qt::ISODate);
  return true;
}

bool SameComputer(const TLockInfo &A, const TLockInfo &B) {
  if (A.Host != B.Host) return false;
  return A.MachineId.isEmpty() || B.MachineId.isEmpty() || A.MachineId == B.MachineId;
}

// Whether process Pid of this computer runs the program App. A process that
// exists but does not tell its name counts as one.
bool RunsProgram(qint64 Pid, const QString &App) {
  if (Pid <= 0 || Pid > INT_MAX) return false;
  if (::kill(pid_t(Pid), 0) != 0 && errno == ESRCH) return false;
  QFile comm(QStringLiteral("/proc/%1/comm").arg(Pid));
  if (!comm.open(QIODevice::ReadOnly)) return true;
  // The system keeps the first 15 bytes of the program's name.
  return QString::fromUtf8(comm.readAll().trimmed()) == QString::fromUtf8(App.toUtf8().left(15));
}

QByteArray ReadFd(int Fd) {
  QByteArray bytes;
  char buffer[4096];
  off_t at = 0;
  // A lock file is a few lines; anything past 64 KB is not one.
  while (bytes.size() < 65536) {
    const ssize_t n = ::pread(Fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, n);
    at += n;
  }
  return bytes;
}

} // namespace

TEventLock::TEventLock() : FPath(QDir::current().filePath(FileName())) {}

TEventLock::~TEventLock() { Release(); }

QString TEventLock::FileName() { return QStringLiteral("Kalvandra.lock"); }

TLockInfo TEventLock::ThisCopy() {
  TLockInfo holder;
  holder.Pid = QCoreApplication::applicationPid();
  holder.App = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  holder.Host = QSysInfo::machineHostName();
  holder.MachineId = QSysInfo::machineUniqueId();
  holder.BootId = QSysInfo::bootUniqueId();
  holder.Since = Common::Now();
  return holder;
}

TLockState TEventLock::Acquire() {
  if (FLocked) return TLockState::Locked;
  FState = Judge();
  return FState;
}

TLockState TEventLock::Judge() {
  Release();
  FHolder = TLockInfo();
  FProblem.clear();
  const QByteArray path = QFile::encodeName(FPath);
  const auto noLockFile = [this](const QString &Why) {
    FProblem = Why;
    return TLockState::NoLockFile;
  };
  // A few rounds: what stands in the lock file's place is cleared, and a file
  // that another copy removed between the open and the lock is opened again.
  for (int round = 0; round < 4; ++round) {
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
      const int code = errno;
      if (code == EINTR) continue;
      // A link or a folder in its place is no lock: the link goes (its target stays), an empty folder goes.
      if (code == ELOOP || code == EMLINK) {
        if (::unlink(path.constData()) == 0) continue;
        return noLockFile(QStringLiteral("它是一个符号链接，不能删除：") + Data::SystemErrorText(errno));
      }
      if (code == EISDIR) {
        if (::rmdir(path.constData()) == 0) continue;
        return noLockFile(QStringLiteral("它是一个文件夹，里面还有文件"));
      }
      return noLockFile(Data::SystemErrorText(code));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // A FIFO or device node of that name: it goes like a link.
      ::close(fd);
      if (::unlink(path.constData()) == 0) continue;
      return noLockFile(QStringLiteral("它不是普通文件，不能删除：") + Data::SystemErrorText(errno));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The system's lock on the file is let go when its process ends, however it ends.
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) {
      ParseLock(ReadFd(fd), &FHolder); // a copy starting right now may not have written it yet
      ::close(fd);
      return TLockState::HeldHere;
    }
    const bool systemLocks = rc == 0; // some file systems have no such locks: the process id decides
    // The file may have been removed (a copy closing) between the open and the lock.
    struct stat atPath {};
    if (::lstat(path.constData(), &atPath) != 0 || atPath.st_ino != st.st_ino || atPath.st_dev != st.st_dev) {
      ::close(fd);
      continue;
    }
    FFd = fd;
    const QByteArray bytes = ReadFd(fd);
    const TLockInfo self = ThisCopy();
    if (ParseLock(bytes, &FHolder) && !SameComputer(FHolder, self)) {
      // Kept open and locked while the operator is asked.
      return TLockState::HeldElsewhere;
    }
    const bool stale = FHolder.Pid == 0 || systemLocks ||
                       (!FHolder.BootId.isEmpty() && !self.BootId.isEmpty() && FHolder.BootId != self.BootId) ||
                       FHolder.Pid == self.Pid || !RunsProgram(FHolder.Pid, FHolder.App);
    if (!stale) {
      Release();
      return TLockState::HeldHere;
    }
    try {
      WriteOwnLock();
    } catch (const EAppError &e) {
      Release();
      return noLockFile(e.Message());
    }
    return TLockState::Locked;
  }
  return noLockFile(QStringLiteral("锁文件不断被其他程序替换"));
}

void TEventLock::WriteOwnLock() {
  FOwnBytes = LockBytes(ThisCopy());
  qsizetype done = 0;
  bool ok = ::ftruncate(FFd, 0) == 0;
  while (ok && done < FOwnBytes.size()) {
    const ssize_t n = ::pwrite(FFd, FOwnBytes.constData() + done, size_t(FOwnBytes.size() - done), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += n;
  }
  if (ok) ok = ::fsync(FFd) == 0;
  if (!ok) throw EAppError(QStringLiteral("锁文件不能写入：") + Data::SystemErrorText(errno));
  FLocked = true;
}

void TEventLock::Release() {
  if (FFd < 0) return;
  if (FLocked) {
    // Removed only while it is this copy's file and says what this copy wrote.
    struct stat mine {
    }, atPath{};
    if (::fstat(FFd, &mine) == 0 && ::lstat(QFile::encodeName(FPath).constData(), &atPath) == 0 &&
        mine.st_ino == atPath.st_ino && mine.st_dev == atPath.st_dev && ReadFd(FFd) == FOwnBytes)
      ::unlink(QFile::encodeName(FPath).constData());
  }
  // Closing lets go of the system's lock.
  ::close(FFd);
  FFd = -1;
  FLocked = false;
}

QString TEventLock::TakeOver() {
  if (FLocked) return QString();
  // No lock file can be made: the operator opens the event without one.
  if (FState == TLockState::NoLockFile) return QString();
  if (FState != TLockState::HeldElsewhere || FFd < 0)
    throw EAppError(QStringLiteral("这个活动文件夹由正在运行的抽奖程序打开着，不能接管"));
  const TLockInfo before = FHolder;
  try {
    WriteOwnLock();
  } catch (...) {
    Release();
    throw;
  }
  // The lines a program killed after an action left waiting in the database
  // come before the takeover's line.
  try {
    Stage::AppendPendingLog(QFileInfo(FPath).absolutePath());
  } catch (const std::exception &) {
    // A log that cannot be written is reported by the takeover's own line
    // below; an unreadable database once the stage is up.
  }
  const Stage::TDrawLogEntry entry{
      QStringLiteral("接管活动（原来在电脑 %1 上打开，%2 起）").arg(before.Host, TimeText(before.Since)),
      QString(),
      QString(),
      QString(),
      {}};
  return Stage::LogWriteError([&] { Stage::TDrawLog(QFileInfo(FPath).absolutePath()).Append(entry); });
}

QString TEventLock::Message(TLockState State) const {
  const QString folder = Shown(QFileInfo(FPath).absolutePath());
  switch (State) {
  case TLockState::Locked: break;
  case TLockState::HeldHere: {
    QString who = FHolder.Pid > 0 ? QStringLiteral("进程 %1").arg(FHolder.Pid) : QStringLiteral("进程不详");
    if (!FHolder.Host.isEmpty() && FHolder.Host != QSysInfo::machineHostName())
      who = QStringLiteral("电脑 %1，").arg(FHolder.Host) + who;
    if (FHolder.Since.isValid()) who += QStringLiteral("，%1 起").arg(TimeText(FHolder.Since));
    return QStringLiteral("这个活动文件夹已经由另一个抽奖程序打开（%1）：\n%2\n\n同一个活动只能由一个抽奖程序抽奖，"
                          "否则中奖结果会互相覆盖。请切换到已经打开的抽奖程序，或者先关闭它。\n\n%3")
        .arg(who, folder, KWhatLockIs);
  }
  case TLockState::HeldElsewhere:
    return QStringLiteral("这个活动在另一台电脑上打开过，锁文件还在：\n电脑：%1\n打开时间：%2\n活动文件夹：%3\n\n"
                          "如果那台电脑上的抽奖程序已经关闭，或者这个文件夹是从那台电脑复制过来的（例如复制到"
                          "备用电脑上），可以在这台电脑上打开它；两台电脑的抽奖结果各自保存，不会合并。如果两台"
                          "电脑用的是同一个共享文件夹，请不要在这里打开，否则中奖结果会互相覆盖。\n\n%4\n\n"
                          "要在这台电脑上打开这个活动吗？")
        .arg(FHolder.Host.isEmpty() ? QStringLiteral("名称不详") : FHolder.Host, TimeText(FHolder.Since), folder,
             KWhatLockIs);
  case TLockState::NoLockFile:
    return QStringLiteral("活动文件夹里不能建立锁文件 Kalvandra.lock（%1）：\n%2\n\n没有锁文件，就不能防止另一个"
                          "抽奖程序同时打开这个活动，两个程序的中奖结果会互相覆盖。\n\n%3\n\n仍然在这台电脑上打开"
                          "这个活动吗？")
        .arg(FProblem, folder, KWhatLockIs);
  }
  return QString();
}
