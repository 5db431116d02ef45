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
  const QList<QByteArray> Lines = Bytes.split('\n');
  if (Lines.size() < 3) return false;
  bool Ok = false;
  const qint64 Pid = Lines.at(0).trimmed().toLongLong(&Ok);
  if (!Ok || Pid <= 0) return false;
  Holder->Pid = Pid;
  Holder->App = QString::fromUtf8(Lines.at(1).trimmed());
  Holder->Host = QString::fromUtf8(Lines.at(2).trimmed());
  Holder->MachineId = Lines.value(3).trimmed();
  Holder->BootId = Lines.value(4).trimmed();
  Holder->Since = QDateTime::fromString(QString::fromUtf8(Lines.value(5).trimmed()), Qt::ISODate);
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
  QFile Comm(QStringLiteral("/proc/%1/comm").arg(Pid));
  if (!Comm.open(QIODevice::ReadOnly)) return true;
  // The system keeps the first 15 bytes of the program's name.
  return QString::fromUtf8(Comm.readAll().trimmed()) == QString::fromUtf8(App.toUtf8().left(15));
}

QByteArray ReadFd(int Fd) {
  QByteArray Bytes;
  char Buffer[4096];
  off_t At = 0;
  // A lock file is a few lines; anything past 64 KB is not one.
  while (Bytes.size() < 65536) {
    const ssize_t n = ::pread(Fd, Buffer, sizeof Buffer, At);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Bytes.append(Buffer, n);
    At += n;
  }
  return Bytes;
}

} // namespace

TEventLock::TEventLock() : FPath(QDir::current().filePath(FileName())) {}

TEventLock::~TEventLock() { Release(); }

QString TEventLock::FileName() { return QStringLiteral("Kalvandra.lock"); }

TLockInfo TEventLock::ThisCopy() {
  TLockInfo Holder;
  Holder.Pid = QCoreApplication::applicationPid();
  Holder.App = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  Holder.Host = QSysInfo::machineHostName();
  Holder.MachineId = QSysInfo::machineUniqueId();
  Holder.BootId = QSysInfo::bootUniqueId();
  Holder.Since = Common::Now();
  return Holder;
}

TLockState TEventLock::Acquire() {
  if (FLocked) return TLockState::lsLocked;
  FState = Judge();
  return FState;
}

TLockState TEventLock::Judge() {
  Release();
  FHolder = TLockInfo();
  FProblem.clear();
  const QByteArray Path = QFile::encodeName(FPath);
  const auto NoLockFile = [this](const QString &Why) {
    FProblem = Why;
    return TLockState::lsNoLockFile;
  };
  // A few rounds: what stands in the lock file's place is cleared, and a file
  // that another copy removed between the open and the lock is opened again.
  for (int Round = 0; Round < 4; ++Round) {
    int Fd = ::open(Path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (Fd < 0) {
      const int Code = errno;
      if (Code == EINTR) continue;
      // A link or a folder in its place is no lock: the link goes (its target stays), an empty folder goes.
      if (Code == ELOOP || Code == EMLINK) {
        if (::unlink(Path.constData()) == 0) continue;
        return NoLockFile(QStringLiteral("它是一个符号链接，不能删除：") + Data::SystemErrorText(errno));
      }
      if (Code == EISDIR) {
        if (::rmdir(Path.constData()) == 0) continue;
        return NoLockFile(QStringLiteral("它是一个文件夹，里面还有文件"));
      }
      return NoLockFile(Data::SystemErrorText(Code));
    }
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
      // A FIFO or device node of that name: it goes like a link.
      ::close(Fd);
      if (::unlink(Path.constData()) == 0) continue;
      return NoLockFile(QStringLiteral("它不是普通文件，不能删除：") + Data::SystemErrorText(errno));
    }
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags != -1) ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
    // The system's lock on the file is let go when its process ends, however it ends.
    int Rc;
    do {
      Rc = ::flock(Fd, LOCK_EX | LOCK_NB);
    } while (Rc != 0 && errno == EINTR);
    if (Rc != 0 && errno == EWOULDBLOCK) {
      ParseLock(ReadFd(Fd), &FHolder); // a copy starting right now may not have written it yet
      ::close(Fd);
      return TLockState::lsHeldHere;
    }
    const bool SystemLocks = Rc == 0; // some file systems have no such locks: the process id decides
    // The file may have been removed (a copy closing) between the open and the lock.
    struct stat AtPath {};
    if (::lstat(Path.constData(), &AtPath) != 0 || AtPath.st_ino != St.st_ino || AtPath.st_dev != St.st_dev) {
      ::close(Fd);
      continue;
    }
    FFd = Fd;
    const QByteArray Bytes = ReadFd(Fd);
    const TLockInfo Self = ThisCopy();
    if (ParseLock(Bytes, &FHolder) && !SameComputer(FHolder, Self)) {
      // Kept open and locked while the operator is asked.
      return TLockState::lsHeldElsewhere;
    }
    const bool Stale = FHolder.Pid == 0 || SystemLocks ||
                       (!FHolder.BootId.isEmpty() && !Self.BootId.isEmpty() && FHolder.BootId != Self.BootId) ||
                       FHolder.Pid == Self.Pid || !RunsProgram(FHolder.Pid, FHolder.App);
    if (!Stale) {
      Release();
      return TLockState::lsHeldHere;
    }
    try {
      WriteOwnLock();
    } catch (const EAppError &E) {
      Release();
      return NoLockFile(E.message());
    }
    return TLockState::lsLocked;
  }
  return NoLockFile(QStringLiteral("锁文件不断被其他程序替换"));
}

void TEventLock::WriteOwnLock() {
  FOwnBytes = LockBytes(ThisCopy());
  qsizetype Done = 0;
  bool Ok = ::ftruncate(FFd, 0) == 0;
  while (Ok && Done < FOwnBytes.size()) {
    const ssize_t n = ::pwrite(FFd, FOwnBytes.constData() + Done, size_t(FOwnBytes.size() - Done), off_t(Done));
    if (n < 0 && errno == EINTR) continue;
    Ok = n > 0;
    if (Ok) Done += n;
  }
  if (Ok) Ok = ::fsync(FFd) == 0;
  if (!Ok) throw EAppError(QStringLiteral("锁文件不能写入：") + Data::SystemErrorText(errno));
  FLocked = true;
}

void TEventLock::Release() {
  if (FFd < 0) return;
  if (FLocked) {
    // Removed only while it is this copy's file and says what this copy wrote.
    struct stat Mine {
    }, AtPath{};
    if (::fstat(FFd, &Mine) == 0 && ::lstat(QFile::encodeName(FPath).constData(), &AtPath) == 0 &&
        Mine.st_ino == AtPath.st_ino && Mine.st_dev == AtPath.st_dev && ReadFd(FFd) == FOwnBytes)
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
  if (FState == TLockState::lsNoLockFile) return QString();
  if (FState != TLockState::lsHeldElsewhere || FFd < 0)
    throw EAppError(QStringLiteral("这个活动文件夹由正在运行的抽奖程序打开着，不能接管"));
  const TLockInfo Before = FHolder;
  try {
    WriteOwnLock();
  } catch (...) {
    Release();
    throw;
  }
  // The lines a program killed after an action left waiting in the database
  // come before the takeover's line.
  try {
    [[maybe_unused]] const bool Appended = Stage::AppendPendingLog(QFileInfo(FPath).absolutePath());
  } catch (const std::exception &) {
    // An unreadable database is reported once the stage is up.
  }
  const Stage::TDrawLogEntry Entry{
      QStringLiteral("接管活动（原来在电脑 %1 上打开，%2 起）").arg(Before.Host, TimeText(Before.Since)),
      QString(),
      QString(),
      QString(),
      {}};
  QString Why;
  if (Stage::TDrawLog(QFileInfo(FPath).absolutePath()).Append(Entry, &Why)) return QString();
  return Why;
}

QString TEventLock::Message(TLockState State) const {
  const QString Folder = Shown(QFileInfo(FPath).absolutePath());
  switch (State) {
  case TLockState::lsLocked: break;
  case TLockState::lsHeldHere: {
    QString Who = FHolder.Pid > 0 ? QStringLiteral("进程 %1").arg(FHolder.Pid) : QStringLiteral("进程不详");
    if (!FHolder.Host.isEmpty() && FHolder.Host != QSysInfo::machineHostName())
      Who = QStringLiteral("电脑 %1，").arg(FHolder.Host) + Who;
    if (FHolder.Since.isValid()) Who += QStringLiteral("，%1 起").arg(TimeText(FHolder.Since));
    return QStringLiteral("这个活动文件夹已经由另一个抽奖程序打开（%1）：\n%2\n\n同一个活动只能由一个抽奖程序抽奖，"
                          "否则中奖结果会互相覆盖。请切换到已经打开的抽奖程序，或者先关闭它。\n\n%3")
        .arg(Who, Folder, KWhatLockIs);
  }
  case TLockState::lsHeldElsewhere:
    return QStringLiteral("这个活动在另一台电脑上打开过，锁文件还在：\n电脑：%1\n打开时间：%2\n活动文件夹：%3\n\n"
                          "如果那台电脑上的抽奖程序已经关闭，或者这个文件夹是从那台电脑复制过来的（例如复制到"
                          "备用电脑上），可以在这台电脑上打开它；两台电脑的抽奖结果各自保存，不会合并。如果两台"
                          "电脑用的是同一个共享文件夹，请不要在这里打开，否则中奖结果会互相覆盖。\n\n%4\n\n"
                          "要在这台电脑上打开这个活动吗？")
        .arg(FHolder.Host.isEmpty() ? QStringLiteral("名称不详") : FHolder.Host, TimeText(FHolder.Since), Folder,
             KWhatLockIs);
  case TLockState::lsNoLockFile:
    return QStringLiteral("活动文件夹里不能建立锁文件 Kalvandra.lock（%1）：\n%2\n\n没有锁文件，就不能防止另一个"
                          "抽奖程序同时打开这个活动，两个程序的中奖结果会互相覆盖。\n\n%3\n\n仍然在这台电脑上打开"
                          "这个活动吗？")
        .arg(FProblem, Folder, KWhatLockIs);
  }
  return QString();
}
