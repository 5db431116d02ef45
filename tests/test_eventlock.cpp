// The event folder's lock at start-up: a stale lock (empty, garbage, a
// folder, a link, a process that has ended) is taken over without a word; a
// lock of another computer and a folder where no lock can be made are a
// question whose default is not to open; a copy running on this computer is
// refused. The lock names this computer and the time.
#include <QtTest>

#include "Clock.h"
#include "DrawLog.h"
#include "AppError.h"
#include "EventLock.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime KStart(QDate(2026, 1, 23), QTime(18, 30, 5));

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A lock file as a copy with these particulars writes it.
QByteArray LockOf(qint64 Pid, const QString &Host, const QByteArray &MachineId, const QByteArray &BootId,
                  const QString &Since) {
  return QByteArray::number(Pid) + "\nZorvaneLucky\n" + Host.toUtf8() + '\n' + MachineId + '\n' + BootId + '\n' +
         Since.toUtf8() + '\n';
}

// A process id that no process has (above the system's largest).
constexpr qint64 KNoProcess = 99999999;

} // namespace

class TestEventLock : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void startUp_data();
  void startUp();
  void lockNamesComputerAndTime();
  void runningCopyRefused();
  void releasedLockKeepsAnotherCopysTakeover();
  void readOnlyFolderIsAsked();
  void startClearsLeftoverTempFiles();
  void waitingLinesComeBeforeTheTakeover();

private:
  std::unique_ptr<TTempWorkDir> FDir;
};

void TestEventLock::init() {
  UseAutomaticSeams();
  ClockSeam::SetFixed(KStart);
  FDir = std::make_unique<TTempWorkDir>();
}

void TestEventLock::cleanup() {
  FDir.reset();
  ClockSeam::SetFixed(QDateTime());
  MessageSeam::Clear();
}

void TestEventLock::startUp_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("answer");  // the operator's answer to a question; "" when none is asked
  QTest::addColumn<bool>("opens");      // the program goes on
  QTest::addColumn<bool>("lockIsOurs"); // the lock file then names this copy
  QTest::newRow("no lock") << u"none"_s << QString() << true << true;
  QTest::newRow("empty file (power cut after a start)") << u"empty"_s << QString() << true << true;
  QTest::newRow("garbage") << u"garbage"_s << QString() << true << true;
  QTest::newRow("empty folder") << u"folder"_s << QString() << true << true;
  QTest::newRow("link to a file elsewhere") << u"link"_s << QString() << true << true;
  QTest::newRow("FIFO") << u"fifo"_s << QString() << true << true;
  QTest::newRow("this computer, process ended") << u"ended"_s << QString() << true << true;
  QTest::newRow("this computer, before its last start") << u"boot"_s << QString() << true << true;
  QTest::newRow("QLockFile's lock, process ended") << u"qlockfile"_s << QString() << true << true;
  QTest::newRow("another computer, not opened") << u"foreign"_s << u"no"_s << false << false;
  QTest::newRow("another computer, opened here") << u"foreign"_s << u"yes"_s << true << true;
  QTest::newRow("folder with files, not opened") << u"full-folder"_s << u"no"_s << false << false;
  QTest::newRow("folder with files, opened anyway") << u"full-folder"_s << u"yes"_s << true << false;
}

void TestEventLock::startUp() {
  QFETCH(QString, kind);
  QFETCH(QString, answer);
  QFETCH(bool, opens);
  QFETCH(bool, lockIsOurs);
  const QString path = FDir->file(TEventLock::FileName());
  const QString here = QSysInfo::machineHostName();
  const QByteArray machineId = QSysInfo::machineUniqueId();
  const QByteArray bootId = QSysInfo::bootUniqueId();
  QTemporaryDir elsewhere;
  const QString outside = QDir(elsewhere.path()).filePath(u"other.lock"_s);
  const QByteArray outsideBytes = "4242\nsomething else\n";
  QByteArray before;
  if (kind == u"empty"_s) {
    FDir->writeFile(TEventLock::FileName(), QByteArray());
  } else if (kind == u"garbage"_s) {
    FDir->writeFile(TEventLock::FileName(), "\x00\x01 not a lock\n\n");
  } else if (kind == u"folder"_s) {
    QVERIFY(QDir(FDir->path()).mkdir(TEventLock::FileName()));
  } else if (kind == u"full-folder"_s) {
    FDir->writeFile(TEventLock::FileName() + u"/keep.txt"_s, "keep");
  } else if (kind == u"link"_s) {
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(outsideBytes);
    f.close();
    QVERIFY(QFile::link(outside, path));
  } else if (kind == u"fifo"_s) {
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else if (kind == u"ended"_s) {
    FDir->writeFile(TEventLock::FileName(), LockOf(KNoProcess, here, machineId, bootId, u"2026-01-23T08:00:00Z"_s));
  } else if (kind == u"boot"_s) {
    // The process id is this test's parent, which runs; but on another boot of this computer.
    FDir->writeFile(TEventLock::FileName(), LockOf(::getppid(), here, machineId, "another-boot", QString()));
  } else if (kind == u"qlockfile"_s) {
    FDir->writeFile(TEventLock::FileName(), QByteArray::number(KNoProcess) + "\nZorvaneLucky\n" + here.toUtf8() + "\n" +
                                                machineId + "\n" + bootId + "\n");
  } else if (kind == u"foreign"_s) {
    FDir->writeFile(TEventLock::FileName(), LockOf(4242, u"party-laptop-1"_s, "0123456789abcdef0123456789abcdef", "b",
                                                   u"2026-01-23T10:15:00Z"_s));
  }
  if (QFileInfo(path).isFile()) before = ReadAll(path);
  if (!answer.isEmpty()) PushConfirmAnswer(answer);

  bool opened = false;
  {
    TEventLock lock;
    opened = Stage::TakeEventFolder(lock);
    QCOMPARE(opened, opens);
    // A question only where one is due; never a silent refusal.
    const QStringList asked = MessageSeam::Texts(MessageSeam::TKind::Confirm);
    QCOMPARE(asked.size(), answer.isEmpty() ? 0 : 1);
    QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Error).isEmpty());
    if (!asked.isEmpty()) {
      // It says what the lock file is, and what it found.
      QVERIFY2(asked.first().contains(u"Kalvandra.lock 是抽奖程序放在活动文件夹里的锁文件"_s),
               qPrintable(asked.first()));
      if (kind == u"foreign"_s) {
        QVERIFY(asked.first().contains(u"party-laptop-1"_s));
        const QString when =
            QDateTime(QDate(2026, 1, 23), QTime(10, 15), Qt::UTC).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QVERIFY2(asked.first().contains(when), qPrintable(asked.first()));
      } else {
        QVERIFY(asked.first().contains(u"文件夹"_s));
      }
    }
    if (lockIsOurs) {
      QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
      const QList<QByteArray> lines = ReadAll(path).split('\n');
      QCOMPARE(lines.value(0).toLongLong(), QCoreApplication::applicationPid());
      QCOMPARE(QString::fromUtf8(lines.value(2)), here);
    } else if (!before.isEmpty()) {
      QCOMPARE(ReadAll(path), before); // a lock not taken over is left as it was
    }
    // The takeover from another computer is in the draw log.
    const QByteArray log = ReadAll(FDir->file(Stage::TDrawLog::FileName()));
    QCOMPARE(log.contains("party-laptop-1"), kind == u"foreign"_s && opens);
  }
  // Whatever was in the lock's place: a link's target and a folder's files stay.
  if (kind == u"link"_s) QCOMPARE(ReadAll(outside), outsideBytes);
  if (kind == u"full-folder"_s)
    QCOMPARE(ReadAll(FDir->file(TEventLock::FileName() + u"/keep.txt"_s)), QByteArray("keep"));
  // The program's own lock goes when it ends.
  if (lockIsOurs) QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
}

void TestEventLock::lockNamesComputerAndTime() {
  // The lock says which computer, which process and since when; the
  // message of a second copy names them.
  TEventLock lock;
  QCOMPARE(lock.Acquire(), TLockState::Locked);
  const QList<QByteArray> lines = ReadAll(lock.FilePath()).split('\n');
  QCOMPARE(lines.value(0).toLongLong(), QCoreApplication::applicationPid());
  QCOMPARE(QString::fromUtf8(lines.value(2)), QSysInfo::machineHostName());
  QCOMPARE(QDateTime::fromString(QString::fromUtf8(lines.value(5)), Qt::ISODate), KStart);
  // A second lock of the same folder, in this process too, is refused.
  TEventLock second;
  QCOMPARE(second.Acquire(), TLockState::HeldHere);
  QCOMPARE(second.Holder().Pid, QCoreApplication::applicationPid());
  const QString message = second.Message(TLockState::HeldHere);
  QVERIFY(message.contains(u"另一个抽奖程序"_s));
  QVERIFY(message.contains(QString::number(QCoreApplication::applicationPid())));
  QVERIFY(message.contains(u"2026-01-23 18:30:05"_s));
  QVERIFY(message.contains(u"Kalvandra.lock"_s));
  // Taking it over is refused with an error that says why.
  try {
    (void)second.TakeOver(); // raises: what it would answer is never reached
    QFAIL("a running copy's folder was taken over");
  } catch (const EAppError &e) {
    QVERIFY(e.Message().contains(u"不能接管"_s));
  }
}

// Child mode of runningCopyRefused: holds the folder until killed.
static int HoldingChild() {
  TEventLock lock;
  if (lock.Acquire() != TLockState::Locked) return 4;
  std::puts("holding");
  std::fflush(stdout);
  for (;;) QThread::sleep(1);
}

void TestEventLock::runningCopyRefused() {
  QProcess holder;
  holder.setWorkingDirectory(FDir->path());
  holder.start(QCoreApplication::applicationFilePath(), {u"--hold-event"_s});
  QVERIFY(holder.waitForReadyRead(20000));
  {
    TEventLock lock;
    QVERIFY(!Stage::TakeEventFolder(lock));
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm).size(), 0);
    const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(u"进程 %1"_s.arg(holder.processId())));
  }
  // Killed, it leaves its file; the next copy takes it over without a word.
  QCOMPARE(holder.state(), QProcess::Running);
  QVERIFY(holder.processId() > 0);
  ::kill(pid_t(holder.processId()), SIGKILL);
  QVERIFY(holder.waitForFinished(10000));
  QVERIFY(QFileInfo::exists(FDir->file(TEventLock::FileName())));
  MessageSeam::Clear();
  TEventLock lock;
  QVERIFY(Stage::TakeEventFolder(lock));
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestEventLock::releasedLockKeepsAnotherCopysTakeover() {
  // The first computer ends after the spare one took the folder over: its
  // end leaves the spare one's lock in place.
  const QString path = FDir->file(TEventLock::FileName());
  auto lock = std::make_unique<TEventLock>();
  QCOMPARE(lock->Acquire(), TLockState::Locked);
  const QByteArray other = LockOf(4242, u"spare-laptop"_s, "ffff", "b", u"2026-01-23T10:15:00Z"_s);
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(other);
  }
  lock.reset();
  QCOMPARE(ReadAll(path), other);
}

void TestEventLock::readOnlyFolderIsAsked() {
  // No lock file can be made: the operator is told and asked, never passed by silently.
  if (::geteuid() == 0) QSKIP("root writes into any folder");
  QVERIFY(QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::ExeOwner));
  bool opened = true;
  {
    TEventLock lock;
    opened = Stage::TakeEventFolder(lock);
  }
  QVERIFY(QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QVERIFY(!opened);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm).size(), 1);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Confirm).first().contains(u"不能建立锁文件"_s));
}

void TestEventLock::startClearsLeftoverTempFiles() {
  // A settings write or an export killed midway left its temporary file in
  // the event folder: the next start clears it, and only it.
  const QStringList names = {u".Config.ini.0123456789abcdef.tmp"_s, u".名单.xlsx.fedcba9876543210.tmp"_s,
                             u"notes.tmp"_s, u"名单.xlsx"_s};
  for (const QString &name : names) {
    FDir->writeFile(name, "x");
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    QCOMPARE(::utimes(QFile::encodeName(FDir->file(name)).constData(), times), 0);
  }
  TEventLock lock;
  QVERIFY(Stage::TakeEventFolder(lock));
  QStringList left = QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden);
  left.removeAll(TEventLock::FileName());
  left.sort();
  QCOMPARE(left, (QStringList{u"notes.tmp"_s, u"名单.xlsx"_s}));
}

void TestEventLock::waitingLinesComeBeforeTheTakeover() {
  // The first computer's program was killed after an action, before its log
  // line; the event was copied to the spare one with its lock. The waiting
  // line comes first, then the takeover's, and the start writes nothing twice.
  {
    TDbTransaction tx;
    Stage::KeepPendingLog({{Stage::DrawLogEvent::Reset, QString(), QString(), QString(), {}}});
    tx.Commit();
  }
  TDbSession::CloseKept();
  FDir->writeFile(TEventLock::FileName(), LockOf(4242, u"party-laptop-1"_s, "0123456789abcdef0123456789abcdef", "b",
                                                 u"2026-01-23T10:15:00Z"_s));
  PushConfirmAnswer(u"yes"_s);
  TEventLock lock;
  QVERIFY(Stage::TakeEventFolder(lock));
  Stage::CheckEventDatabase();
  const QByteArray log = ReadAll(FDir->file(Stage::TDrawLog::FileName()));
  const qsizetype reset = log.indexOf(Stage::DrawLogEvent::Reset.toUtf8());
  QVERIFY(reset > 0);
  QVERIFY(log.indexOf("party-laptop-1") > reset);
  QCOMPARE(log.count(Stage::DrawLogEvent::Reset.toUtf8()), 1);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Error).isEmpty());
  TDbSession::CloseKept();
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--hold-event") return HoldingChild();
  TestEventLock t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_eventlock.moc"
