// Faults from outside: a locked database, damaged or foreign database files,
// a read-only event folder, pictures that are not pictures, broken music and
// a huge participant file. Each ends with the data checked.
#include <QtTest>

#include "DrawEngine.h"
#include "EventLock.h"
#include "IniHelper.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "NameImportHelper.h"
#include "SqliteHelper.h"
#include "StretchImage.h"
#include "TestSupport.h"
#include "DbFaults.h"
#include "DrawController.h"
#include "DrawLog.h"
#include "Guard.h"
#include "RecordHelper.h"
#include "ufrmMain.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void Seed(int Prizes, int Names) {
  TDbTransaction tx;
  TSQLiteStatement p(
      tx.Db(),
      QStringLiteral(
          "insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,?,0,?,'g','',?)"));
  for (int i = 1; i <= Prizes; ++i) p.Exec({QStringLiteral("P%1").arg(i), 10, 5, i});
  TSQLiteStatement n(tx.Db(), QStringLiteral("insert into tb_Name(Title) values(?)"));
  for (int i = 1; i <= Names; ++i) n.Exec({QStringLiteral("N%1").arg(i)});
  tx.Commit();
}

// Another program holding the database's write lock.
struct TLockHolder {
  TSQLiteDatabase Db{Data::DbPath(DbFileName), Data::DatabasePassPhrase()};
  TLockHolder() { Db.ExecSQL(QStringLiteral("begin exclusive")); }
  void release() { Db.ExecSQL(QStringLiteral("rollback")); }
};

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestFaults : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void lockedDuringRound();
  void lockedDuringImport();
  void lockedDuringReset();
  void damagedDatabaseFiles_data();
  void damagedDatabaseFiles();
  void secondCopyRefused();
  void shortLockIsWaitedFor();
  void fifosAreNeverOpened();
  void readOnlyEventFolder();
  void readOnlyEventSaidBeforeTheShow();
  void picturesThatAreNotPictures();
  void brokenMusicFile();
  void hugeOneLineParticipantFile();
  void coreWriteFailureShownByGuard_data();
  void coreWriteFailureShownByGuard();
  void stopThatCannotBeWritten_data();
  void stopThatCannotBeWritten();
  void keysWhileTheStopIsWritten();

private:
  TTempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  void NewStage() {
    FStage = new TFrmMain;
    FStage->show();
    QVERIFY(QTest::qWaitForWindowExposed(FStage));
  }
  void Space() { QTest::keyClick(FStage, Qt::Key_Space); }
};

void TestFaults::init() {
  UseQuietStage();
  FDir = new TTempWorkDir;
  // A lock that stays is waited for only briefly here.
  TSQLiteDatabase::SetBusyTimeout(200);
}

void TestFaults::cleanup() {
  delete FStage;
  FStage = nullptr;
  delete FDir;
  FDir = nullptr;
}

void TestFaults::lockedDuringRound() {
  Seed(1, 20);
  NewStage();
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 5);
  const QStringList shown = FStage->Picked();
  {
    TLockHolder lock;
    Space(); // the stop cannot write
    const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("database is locked")), qPrintable(errors[0]));
    lock.release();
  }
  // Nothing of the round is on disk, and the roll goes on.
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 0);
  QCOMPARE(FStage->DrawState(), dsRolling);
  Q_UNUSED(shown);
  // Once the lock is gone the next stop records the winners drawn for the
  // round (never a second draw), and shows them.
  Space();
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
  auto t = Data::Query(QStringLiteral("select Title from tb_Name where PrizeID is not null"));
  QStringList winners;
  for (; !t->Eof(); t->Next()) winners << t->FieldAsString(QStringLiteral("Title"));
  const QStringList onScreen = FStage->Picked();
  QCOMPARE(QSet<QString>(winners.begin(), winners.end()), QSet<QString>(onScreen.begin(), onScreen.end()));
  QCOMPARE(FStage->DrawState(), dsReady);
}

void TestFaults::lockedDuringImport() {
  Seed(0, 3);
  QStringList lines;
  for (int i = 0; i < 5000; ++i) lines << QStringLiteral("Import%1").arg(i);
  {
    TLockHolder lock;
    bool failed = false;
    try {
      Names::ImportNameLines(lines);
    } catch (const ESQLiteException &e) {
      failed = true;
      QVERIFY(e.Message().contains(QStringLiteral("database is locked")));
    }
    QVERIFY(failed);
    lock.release();
  }
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name")), 3);
  const Names::TImportCounts c = Names::ImportNameLines(lines);
  QCOMPARE(c.Imported, 5000);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name")), 5003);
}

void TestFaults::lockedDuringReset() {
  Seed(2, 10);
  SeedWins(QStringLiteral("id <= 4"), 1);
  Data::RunSql(QStringLiteral("update tb_Prize set HadNum = 4 where id = 1"));
  NewStage();
  {
    TLockHolder lock;
    MessageSeam::PushConfirm(true);
    // A menu item's slot goes through the guard: the error is shown in the
    // standard error box and does not leave the slot.
    QVERIFY(RunGuarded([&] { Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger(); }));
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
    QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty()); // no false success
    lock.release();
  }
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 4);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 4);
  MessageSeam::PushConfirm(true);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QCOMPARE(Scalar(QStringLiteral("select sum(HadNum) from tb_Prize")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 0);
}

void TestFaults::damagedDatabaseFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("other key") << "key";
  QTest::newRow("plain text") << "text";
  QTest::newRow("truncated") << "truncated";
  QTest::newRow("plain sqlite") << "sqlite";
  QTest::newRow("locked by another program") << "locked";
  QTest::newRow("a folder") << "folder";
}

void TestFaults::damagedDatabaseFiles() {
  QFETCH(QString, kind);
  const QString path = Data::DbPath(DbFileName);
  if (kind == QLatin1String("key") || kind == QLatin1String("truncated")) {
    {
      TSQLiteDatabase db(path,
                         kind == QLatin1String("key") ? QByteArray("another pass phrase") : Data::DatabasePassPhrase());
      db.BeginTransaction();
      {
        TSQLiteStatement n(db, QStringLiteral("insert into tb_Name(Title) values(?)"));
        for (int i = 0; i < 3000; ++i) n.Exec({QStringLiteral("Participant %1").arg(i)});
      }
      db.Commit();
    }
    if (kind == QLatin1String("truncated")) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.resize(f.size() / 3));
    }
  } else if (kind == QLatin1String("text")) {
    FDir->writeFile(DbFileName, "This is not a database.\nJust some notes.\n");
  } else if (kind == QLatin1String("locked")) {
    Seed(1, 5);
  } else if (kind == QLatin1String("folder")) {
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
  } else {
    // An unkeyed SQLite file with the same tables.
    QProcess p;
    p.start(QStringLiteral("sqlcipher"),
            {path, QStringLiteral("create table tb_Prize(id integer); create table tb_Name(id integer);")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) QSKIP("sqlcipher shell not available");
  }
  std::unique_ptr<TLockHolder> lock;
  if (kind == QLatin1String("locked")) lock = std::make_unique<TLockHolder>();
  const QByteArray before = ReadAll(path);
  QVERIFY(!before.isEmpty() || kind == QLatin1String("folder"));
  // Start-up: the stage and every window are made whatever the file holds;
  // the check that follows shows one box saying what is wrong and what to do.
  NewStage();
  const Stage::TLuckyWindows windows = Stage::CreateLuckyWindows(FStage);
  QVERIFY(windows.frmPrize && windows.frmName);
  QVERIFY(MessageSeam::Log().isEmpty());
  QVERIFY(!RunGuarded(Stage::CheckEventDatabase));
  QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  // The explanation first, the library's own text below it.
  const QString library = kind == QLatin1String("locked")   ? QStringLiteral("database is locked")
                          : kind == QLatin1String("folder") ? QStringLiteral("unable to open")
                                                            : QStringLiteral("not a database");
  const qsizetype at = qMax(errors[0].indexOf(library), errors[0].indexOf(QStringLiteral("malformed")));
  QVERIFY2(at > 0, qPrintable(errors[0]));
  QVERIFY2(errors[0].left(at).contains(QStringLiteral("Kalvandra.dll")) &&
               errors[0].left(at).contains(QStringLiteral("请")),
           qPrintable(errors[0]));
  // Each later action that needs the database says so, and the program goes on.
  Space(); // loading the first prize reads the database
  errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 2);
  QCOMPARE(FStage->DrawState(), dsIdle);
  QVERIFY(FStage->isVisible());
  // The other windows' statements fail the same way and change nothing.
  QVERIFY(!RunGuarded([] {
    if (!Data::ExecSql(QStringLiteral("insert into tb_Name(Title) values(?)"), {QStringLiteral("x")}))
      throw EAppError(QStringLiteral("refused"));
  }));
  QVERIFY(!RunGuarded([] { Stage::ResetResults(); }));
  QVERIFY(!RunGuarded([] { Names::ImportNameLines({QStringLiteral("y")}); }));
  lock.reset();
  QCOMPARE(ReadAll(path), before);
  if (kind == QLatin1String("folder"))
    QVERIFY(QFileInfo(path).isDir() && QFileInfo::exists(path + QStringLiteral("/inside")));
  delete FStage; // the windows go with the stage
  FStage = nullptr;
}

void TestFaults::secondCopyRefused() {
  Seed(1, 5);
  const QByteArray db = ReadAll(Data::DbPath(DbFileName));
  const auto runChild = [this](const QStringList &Args) {
    QProcess child;
    child.setWorkingDirectory(FDir->path());
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--event-lock-child")} + Args);
    child.waitForFinished(20000);
    return child.exitCode();
  };
  // This copy holds the event folder: another one is refused, with a message.
  {
    TEventLock lock;
    QCOMPARE(lock.Acquire(), TLockState::Locked);
    QCOMPARE(runChild({}), 3);
  }
  // Once it is closed, the next copy gets the folder.
  QCOMPARE(runChild({}), 0);
  // A copy killed while it held the folder leaves a lock that the next takes over.
  QProcess holder;
  holder.setWorkingDirectory(FDir->path());
  holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--event-lock-child"), QStringLiteral("hold")});
  QVERIFY(holder.waitForReadyRead(20000));
  QCOMPARE(runChild({}), 3);
  // Only a running child is killed (kill(0) would end this whole process group).
  QCOMPARE(holder.state(), QProcess::Running);
  QVERIFY(holder.processId() > 0);
  ::kill(pid_t(holder.processId()), SIGKILL);
  QVERIFY(holder.waitForFinished(10000));
  QVERIFY(QFile::exists(QStringLiteral("Kalvandra.lock")));
  QCOMPARE(runChild({}), 0);
  QCOMPARE(ReadAll(Data::DbPath(DbFileName)), db);
}

void TestFaults::shortLockIsWaitedFor() {
  // Another program commits for a second while a round stops: the round
  // waits for it and is recorded, with no error.
  TSQLiteDatabase::SetBusyTimeout(5000);
  Seed(1, 20);
  NewStage();
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 5);
  std::atomic<bool> locked{false};
  std::thread other([&locked] {
    TLockHolder lock;
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    lock.release();
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  QElapsedTimer waited;
  waited.start();
  Space();
  other.join();
  QVERIFY(waited.elapsed() >= 500);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
}

void TestFaults::fifosAreNeverOpened() {
  // A FIFO in place of a picture, the music or Config.ini: opening one would
  // block the program for good. None is read; the draw goes on.
  const auto fifo = [this](const QString &Name) {
    QDir().mkpath(QFileInfo(FDir->file(Name)).path());
    QCOMPARE(mkfifo(QFile::encodeName(FDir->file(Name)).constData(), 0600), 0);
  };
  fifo(QStringLiteral("背景图片/bg.jpg"));
  fifo(QStringLiteral("奖品图片/gift.png"));
  fifo(QStringLiteral("抽奖音乐/Start/worldcup.mp3"));
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("BackgroundPic"), QStringLiteral("bg.jpg")));
  Seed(1, 10);
  Data::RunSql(QStringLiteral("update tb_Prize set PicName = 'gift.png'"));
  NewStage();
  Space();
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Space();
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
  // Config.ini itself a FIFO: it reads as a file that cannot be read (the
  // colour texts come back empty and are reported), and nothing blocks.
  QFile::remove(Data::IniPath());
  fifo(QStringLiteral("Config.ini"));
  RunGuarded([this] { FStage->ApplyStageSettings(); });
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->isVisible());
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
}

// Child mode of secondCopyRefused: 0 when the folder was got, 3 when refused;
// "hold" keeps it until killed.
static int EventLockChild(bool Hold) {
  TEventLock lock;
  const TLockState state = lock.Acquire();
  if (state != TLockState::Locked) return lock.Message(state).contains(QStringLiteral("另一个抽奖程序")) ? 3 : 4;
  if (Hold) {
    std::puts("holding");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
  }
  return 0;
}

void TestFaults::readOnlyEventFolder() {
  // Root writes anywhere, so the check runs in a child process that gives up
  // root first; without root the folder's mode alone is enough.
  Seed(1, 5);
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("MainTitle"), QStringLiteral("Before")));
  const QByteArray ini = ReadAll(Data::IniPath());
  const QByteArray db = ReadAll(Data::DbPath(DbFileName));
  QFile::setPermissions(Data::DbPath(DbFileName),
                        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  QFile::setPermissions(Data::IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
  QProcess child;
  child.setWorkingDirectory(FDir->path());
  child.setProcessChannelMode(QProcess::MergedChannels);
  if (geteuid() == 0) {
    child.setChildProcessModifier([] {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    });
  }
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-only-child")});
  const bool finished = child.waitForFinished(60000);
  if (child.error() == QProcess::FailedToStart) {
    QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSKIP("the test program cannot be started by an unprivileged user here");
  }
  QVERIFY(finished);
  const QString out = QString::fromUtf8(child.readAll());
  QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (child.exitCode() == 99) QSKIP("cannot give up root here");
  if (out.contains(QStringLiteral("cannot-read")))
    QSKIP("the test program is not readable by an unprivileged user here");
  QVERIFY2(child.exitCode() == 0, qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("ini-write-refused")), qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("told-at-start")), qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("no-roll")), qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("still-running")), qPrintable(out));
  QCOMPARE(ReadAll(Data::IniPath()), ini);
  QCOMPARE(ReadAll(Data::DbPath(DbFileName)), db);
}

// Child mode of readOnlyEventFolder.
static int ReadOnlyChild() {
  UseQuietStage();
  if (!QFileInfo(QDir::currentPath()).isReadable()) {
    std::puts("cannot-read");
    return 0;
  }
  if (!Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("MainTitle"), QStringLiteral("After")))
    std::puts("ini-write-refused");
  // Reading still works and gives the stored value.
  if (Data::ReadIniString(QStringLiteral("Main"), QStringLiteral("MainTitle"), QString()) != QLatin1String("Before"))
    return 3;
  TFrmMain stage;
  stage.show();
  // As the program starts: the operator is told before the show.
  RunGuarded(Stage::CheckEventDatabase);
  const QString readOnly = QStringLiteral("这个活动文件夹不能写入：抽奖结果将无法保存");
  if (MessageSeam::Texts(MessageSeam::TKind::Error) == QStringList{readOnly}) std::puts("told-at-start");
  QTest::keyClick(&stage, Qt::Key_Space); // the prize loads from the read-only file
  if (stage.DrawState() != dsReady) return 4;
  QTest::keyClick(&stage, Qt::Key_Space); // no roll whose winners could not be saved
  QTest::qWait(200);
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  if (stage.DrawState() == dsReady && stage.Picked().isEmpty() &&
      Child<QLabel>(&stage, u"lblLucky"_s)->text() == readOnly && errors.isEmpty())
    std::puts("no-roll");
  else
    std::printf("errors: %s\n", qPrintable(errors.join(QStringLiteral(" | "))));
  QTest::keyClick(&stage, Qt::Key_Escape);
  if (stage.IsFullScreenMode()) std::puts("still-running");
  std::fflush(stdout);
  return 0;
}

void TestFaults::readOnlyEventSaidBeforeTheShow() {
  // Every write of the database fails (root too): the start says so in one
  // box, and the draw key announces the prize but never rolls it.
  Seed(1, 5);
  const QString readOnly = QStringLiteral("这个活动文件夹不能写入：抽奖结果将无法保存");
  {
    TDbFault fault(QStringLiteral("journal cannot be created"));
    const QByteArray db = ReadAll(Data::DbPath(DbFileName));
    NewStage();
    QVERIFY(RunGuarded(Stage::CheckEventDatabase));
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), QStringList{readOnly});
    Space();
    QCOMPARE(FStage->DrawState(), dsReady);
    for (int i = 0; i < 2; ++i) {
      Space();
      QCOMPARE(FStage->DrawState(), dsReady);
      QVERIFY(!Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
      QVERIFY(FStage->Picked().isEmpty());
      QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(), readOnly);
    }
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList());
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error).size(), 1);
    QCOMPARE(ReadAll(Data::DbPath(DbFileName)), db);
  }
  // Writable again: nothing is said at a start, and the key rolls.
  MessageSeam::Clear();
  QVERIFY(RunGuarded(Stage::CheckEventDatabase));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), QStringList());
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
}

void TestFaults::picturesThatAreNotPictures() {
  FDir->writeFile(QStringLiteral("背景图片/bg.jpg"), "not a jpeg at all");
  FDir->writeFile(QStringLiteral("奖品图片/gift.png"), QByteArray(300, '\x01'));
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("BackgroundPic"), QStringLiteral("bg.jpg")));
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("MainTitle"), QStringLiteral("Changed title")));
  Data::RunSql(QStringLiteral(
      "insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values('A',2,0,1,'g','gift.png',1)"));
  Data::RunSql(QStringLiteral("insert into tb_Name(Title) values('n1'),('n2'),('n3')"));
  NewStage(); // the background is reported; everything else is applied
  QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  QVERIFY(errors[0].contains(QStringLiteral("bg.jpg")));
  QVERIFY(Child<TStretchImage>(FStage, u"imgBg"_s)->HasPicture()); // the built-in background stays
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->text(), QStringLiteral("Changed title"));
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->isVisible());
  // Told once: applying the settings again (each keystroke in the settings window) is quiet.
  FStage->ApplyStageSettings();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  // The prize picture: the box stays empty, the stage names the prize being
  // drawn, and the operator sees a notice instead of a box at every round.
  Space();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(FStage->DrawState(), dsReady);
  QCOMPARE(Child<QLabel>(FStage, u"lblPrizeTitle"_s)->text(), QStringLiteral("奖项：A\n奖品：g"));
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().startsWith(QStringLiteral("准备抽取 A")));
  QVERIFY(!Child<TStretchImage>(FStage, u"imgPrizePic"_s)->HasPicture());
  QVERIFY(Child<QLabel>(FStage, u"lblNotice"_s)->isVisible());
  QVERIFY(FStage->Notices().join(u'\n').contains(QStringLiteral("gift.png")));
  QVERIFY(!FStage->Notices().join(u'\n').contains(QLatin1Char('/'))); // the file's name, not its path
  // The draw goes on through every round of the prize.
  for (int round = 0; round < 2; ++round) {
    Space();
    QCOMPARE(FStage->DrawState(), dsRolling);
    QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->isVisible());
    QTRY_VERIFY(!FStage->Picked().isEmpty());
    Space();
  }
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 2);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
}

void TestFaults::brokenMusicFile() {
  // A 0-byte MP3 is reported once as a notice on the stage; the draw goes on.
  TFrmMain::SetMusicEnabled(true);
  FDir->writeFile(QStringLiteral("抽奖音乐/Start/worldcup.mp3"), QByteArray());
  Seed(1, 10);
  NewStage();
  Space();
  Space();
  QCOMPARE(FStage->DrawState(), dsRolling);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  QTRY_VERIFY_WITH_TIMEOUT(Child<QLabel>(FStage, u"lblNotice"_s)->isVisible() &&
                               FStage->Notices().join(u'\n').contains(QStringLiteral("worldcup.mp3")),
                           10000);
  Space();
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
  TFrmMain::SetMusicEnabled(false);
}

void TestFaults::hugeOneLineParticipantFile() {
  const QByteArray line(qsizetype(50) * 1024 * 1024, 'x');
  FDir->writeFile(QStringLiteral("huge.txt"), line);
  const QStringList lines = Names::ReadNameFile(FDir->file(QStringLiteral("huge.txt")));
  QCOMPARE(lines.size(), 1);
  // A line far beyond a participant title's length is refused and counted.
  const Names::TImportCounts c = Names::ImportNameLines(lines + QStringList{QStringLiteral("Normal name")});
  QCOMPARE(c.Imported, 1);
  QCOMPARE(c.TooLong, 1);
  QCOMPARE(Scalar(QStringLiteral("select max(length(Title)) from tb_Name")), 11);
  // The draw goes on with the others.
  Data::RunSql(QStringLiteral(
      "insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values('A',1,0,1,'g','',1)"));
  NewStage();
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 1);
  MessageSeam::PushConfirm(false);
  Space();
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null")), 1);
}

void TestFaults::coreWriteFailureShownByGuard_data() {
  QTest::addColumn<QString>("kind");
  for (const QString &kind :
       {u"journal cannot be created"_s, u"read-only folder"_s, u"read-only database file"_s, u"every insert refused"_s})
    QTest::newRow(qPrintable(kind)) << kind;
}

void TestFaults::coreWriteFailureShownByGuard() {
  // A write of the core that the database refuses raises; a signal's slot
  // connected through the window layer's guard shows it to the operator as
  // the standard error box (the advice above the innermost message), and
  // nothing else.
  QFETCH(QString, kind);
  AddNameTitles({u"Anna"_s});
  struct TWriter {
    void Write() { Records::InsertName(u"Bob"_s); }
  } writer;
  {
    TDbFault fault(kind);
    if (!fault.SkipReason.isEmpty()) QSKIP(qPrintable(fault.SkipReason));
    QString expected;
    try {
      writer.Write();
      QFAIL("the write went through");
    } catch (const ESQLiteException &e) {
      expected = Common::StandardErrorText(e.Message());
      if (!e.Advice().isEmpty()) expected = e.Advice() + u"\n\n"_s + expected;
    }
    MessageSeam::Clear();
    QAction action;
    connect(&action, &QAction::triggered, &action, GuardedSlot(&writer, &TWriter::Write));
    action.trigger(); // returns normally: the error stays inside the slot
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError), QStringList{expected});
    QCOMPARE(MessageSeam::Log().size(), 1);
  }
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

namespace {
// The round's lines of the draw log (its 事件 column "抽奖").
int RoundLines() {
  const QString log = QString::fromUtf8(ReadAll(QDir::current().filePath(Stage::TDrawLog::FileName())));
  return int(log.count(QStringLiteral(",抽奖,")));
}

QStringList WinnerTitles() {
  QStringList titles;
  auto t = Data::Query(QStringLiteral("select n.Title from tb_Win w join tb_Name n on n.id = w.NameID"));
  for (; !t->Eof(); t->Next()) titles << t->FieldAsString(0);
  titles.sort();
  return titles;
}

QStringList SortedList(QStringList List) {
  List.sort();
  return List;
}
} // namespace

void TestFaults::stopThatCannotBeWritten_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("said"); // part of the operator's box
  QTest::newRow("journal cannot be created") << u"journal cannot be created"_s << QString();
  QTest::newRow("locked by another connection") << u"locked by another connection"_s << u"database is locked"_s;
  // Refused by the core after the winners' rows were written.
  QTest::newRow("prize deleted meanwhile") << u"prize deleted"_s << u"当前奖项已被删除"_s;
}

void TestFaults::stopThatCannotBeWritten() {
  // The stop's round is written on the draw's worker: a round the database
  // refuses reaches the operator through the guard's box, leaves nothing of
  // it behind (rows, the seal's counter, the log's lines) and is not shown as
  // won: the names roll on, and the next stop records the same winners.
  QFETCH(QString, kind);
  QFETCH(QString, said);
  Seed(1, 20);
  NewStage();
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 5);
  const int sealRound = Scalar(QStringLiteral("select coalesce(max(LastRound), 0) from tb_Seal"));
  MessageSeam::Clear();
  {
    std::unique_ptr<TDbFault> fault;
    if (kind == QLatin1String("prize deleted")) {
      Data::RunSql(QStringLiteral("delete from tb_Prize"));
    } else {
      fault = std::make_unique<TDbFault>(kind);
      if (!fault->SkipReason.isEmpty()) QSKIP(qPrintable(fault->SkipReason));
    }
    Space(); // the stop
    const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(said), qPrintable(errors[0]));
  }
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Win")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''")), 0);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_PendingLog")), 0);
  QCOMPARE(Scalar(QStringLiteral("select coalesce(max(LastRound), 0) from tb_Seal")), sealRound);
  QCOMPARE(RoundLines(), 0);
  QCOMPARE(FStage->DrawState(), dsRolling);
  QVERIFY(FStage->Draw().Winners().isEmpty());
  if (kind == QLatin1String("prize deleted")) return;
  // Whole again: the next stop records the winners drawn for the round, shown as they are written.
  Space();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
  QCOMPARE(WinnerTitles(), SortedList(FStage->Picked()));
  QCOMPARE(SortedList(FStage->Draw().Winners()), WinnerTitles());
  QCOMPARE(RoundLines(), 5);
  QCOMPARE(Scalar(QStringLiteral("select max(LastRound) from tb_Seal")), sealRound + 1);
}

void TestFaults::keysWhileTheStopIsWritten() {
  // Another program holds the write lock while the stop's round waits to be
  // written: the stage goes on and takes its keys as during any wait of the
  // draw. A second SPACE, a held one, Esc: nothing; B blacks the stage out and
  // the next SPACE only brings it back. One round is written, once.
  TSQLiteDatabase::SetBusyTimeout(20000);
  Seed(1, 20);
  NewStage();
  Space();
  Space();
  QTRY_COMPARE(FStage->Picked().size(), 5);
  TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
  other.ExecSQL(QStringLiteral("begin immediate"));
  struct TSeen {
    bool Ran = false;
    int HadNum = -1;
    bool BlackAfterB = false;
    bool BlackAfterSpace = true;
    bool FullScreen = true;
    TDrawState State = dsIdle;
  } seen;
  const bool fullScreen = FStage->IsFullScreenMode();
  QTimer::singleShot(300, FStage, [&] {
    seen.Ran = true;
    seen.HadNum = Scalar(QStringLiteral("select HadNum from tb_Prize")); // a read goes on beside the lock
    Space();
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(FStage, &held);
    QTest::keyClick(FStage, Qt::Key_Escape);
    seen.FullScreen = FStage->IsFullScreenMode();
    QTest::keyClick(FStage, Qt::Key_B);
    seen.BlackAfterB = FStage->IsBlackedOut();
    Space();
    seen.BlackAfterSpace = FStage->IsBlackedOut();
    seen.State = FStage->DrawState();
    other.ExecSQL(QStringLiteral("rollback"));
  });
  Space(); // the stop: back once its round is written
  QVERIFY(seen.Ran);
  QCOMPARE(seen.HadNum, 0);
  QCOMPARE(seen.State, dsRolling);
  QCOMPARE(seen.FullScreen, fullScreen);
  QVERIFY(seen.BlackAfterB);
  QVERIFY(!seen.BlackAfterSpace);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
  QCOMPARE(Scalar(QStringLiteral("select HadNum from tb_Prize")), 5);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Win")), 5);
  QCOMPARE(RoundLines(), 5);
  QCOMPARE(WinnerTitles(), SortedList(FStage->Draw().Winners()));
  QCOMPARE(SortedList(FStage->Picked()), WinnerTitles());
  QVERIFY(!FStage->IsBlackedOut());
  QCOMPARE(FStage->IsFullScreenMode(), fullScreen);
  QCOMPARE(FStage->DrawState(), dsReady);
  // The keys pressed during the wait drew nothing afterwards either.
  QTest::qWait(50);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from tb_Win")), 5);
  TSQLiteDatabase::SetBusyTimeout(200);
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--read-only-child") return ReadOnlyChild();
  if (argc > 1 && QByteArray(argv[1]) == "--event-lock-child") return EventLockChild(argc > 2);
  TestFaults t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_faults.moc"
