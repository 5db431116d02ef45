// The files the program writes in the event folder: the draw log and
// Config.ini are opened as regular files only (a FIFO, a link to a file
// elsewhere or a folder of their name is refused at once), names that a
// spreadsheet would run as formulas are written as text, and the temporary
// files of writes killed midway are cleared.
#include <QtTest>

#include "AppError.h"
#include "CoreTestSupport.h"
#include "DrawLog.h"
#include "IniHelper.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <optional>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString KMain = u"Main"_s;

// Should the code under test open a FIFO for writing anyway (and so wait for
// a reader), this opens it for reading after a while, so the test goes on to
// fail instead of hanging.
class TReaderWatchdog {
public:
  explicit TReaderWatchdog(const QString &Path) : FName(QFile::encodeName(Path)) {
    FThread = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      while (!FStop.load()) {
        if (FFd < 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(3))
          FFd = ::open(FName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TReaderWatchdog() {
    FStop.store(true);
    FThread.join();
    if (FFd >= 0) ::close(FFd);
  }

private:
  QByteArray FName;
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Sets a file's modification time Seconds into the past.
void Age(const QString &Path, int Seconds) {
  struct timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= Seconds;
  times[1] = times[0];
  QCOMPARE(::lutimes(QFile::encodeName(Path).constData(), times), 0);
}

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEventFiles : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void drawLogOpensRegularFilesOnly_data();
  void drawLogOpensRegularFilesOnly();
  void drawLogCheckWritable();
  void drawLogTextCells_data();
  void drawLogTextCells();
  void settingsNeverFollowLinks_data();
  void settingsNeverFollowLinks();
  void readRegularFileTellsMissingFromRefused_data();
  void readRegularFileTellsMissingFromRefused();
  void writeKeepsTheMode();
  void safeWriteFailures_data();
  void safeWriteFailures();
  void leftoverTempFiles_data();
  void leftoverTempFiles();
  void copyIntoFolder_data();
  void copyIntoFolder();
  void copyNeverWaitsOrFollows();
};

void TestEventFiles::drawLogOpensRegularFilesOnly_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("FIFO nobody reads") << u"fifo"_s;
  QTest::newRow("FIFO with a reader") << u"fifo-read"_s;
  QTest::newRow("link to a file elsewhere") << u"link"_s;
  QTest::newRow("link to nowhere") << u"dangling"_s;
  QTest::newRow("folder") << u"folder"_s;
}

void TestEventFiles::drawLogOpensRegularFilesOnly() {
  // A round is committed, then the log is written: in none of these cases
  // may the window wait, or the winners land in a file outside the folder.
  QFETCH(QString, kind);
  TTempWorkDir dir;
  QTemporaryDir elsewhere;
  const QString outside = QDir(elsewhere.path()).filePath(u"other.csv"_s);
  const QByteArray outsideBytes = "not the log\r\n";
  {
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(outsideBytes);
  }
  const Stage::TDrawLog log(dir.path());
  const QString path = log.FilePath();
  int reader = -1;
  if (kind.startsWith(u"fifo"_s)) {
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == u"fifo-read"_s) reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  } else if (kind == u"link"_s) {
    QVERIFY(QFile::link(outside, path));
  } else if (kind == u"dangling"_s) {
    QVERIFY(QFile::link(QDir(elsewhere.path()).filePath(u"new.csv"_s), path));
  } else {
    QVERIFY(QDir(dir.path()).mkdir(Stage::TDrawLog::FileName()));
  }
  std::unique_ptr<TReaderWatchdog> watchdog;
  if (kind == u"fifo"_s) watchdog = std::make_unique<TReaderWatchdog>(path);

  const QString error = Stage::LogWriteError([&] {
    log.Append({Stage::DrawLogEvent::Round, u"一等奖"_s, u"手机"_s, Stage::DrawLogRound(1, 1), {u"张三"_s}});
  });
  QVERIFY2(error.contains(Stage::TDrawLog::FileName()), qPrintable(error));
  const QString why = Stage::LogWriteError([&] { log.CheckWritable(); });
  QVERIFY2(why.contains(Stage::TDrawLog::FileName()), qPrintable(why));
  watchdog.reset();

  // Nothing went anywhere.
  QCOMPARE(ReadAll(outside), outsideBytes);
  QVERIFY(!QFileInfo::exists(QDir(elsewhere.path()).filePath(u"new.csv"_s)));
  if (reader >= 0) {
    char buffer[16];
    QCOMPARE(::read(reader, buffer, sizeof buffer), ssize_t(0));
    ::close(reader);
  }
  if (kind == u"link"_s || kind == u"dangling"_s) QVERIFY(QFileInfo(path).isSymLink());
}

void TestEventFiles::drawLogCheckWritable() {
  TTempWorkDir dir;
  const Stage::TDrawLog log(dir.path());
  // No log yet: it can be made, and the check leaves no empty file behind.
  const auto check = [&] { return Stage::LogWriteError([&] { log.CheckWritable(); }); };
  QCOMPARE(check(), QString());
  QVERIFY(!QFileInfo::exists(log.FilePath()));
  // A log with entries: the check changes none of its bytes.
  log.Append({Stage::DrawLogEvent::Reset, {}, {}, {}, {}});
  const QByteArray before = ReadAll(log.FilePath());
  QCOMPARE(check(), QString());
  QCOMPARE(ReadAll(log.FilePath()), before);
  // A folder that cannot be written (not for root, who writes anywhere).
  if (::geteuid() != 0) {
    QFile::remove(log.FilePath());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!check().isEmpty());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
}

void TestEventFiles::drawLogTextCells_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("cell");
  QTest::newRow("plain") << u"张三"_s << QByteArray("张三");
  QTest::newRow("equals") << u"=1+2"_s << QByteArray("'=1+2");
  QTest::newRow("plus") << u"+86 138 0000"_s << QByteArray("'+86 138 0000");
  QTest::newRow("minus") << u"-5"_s << QByteArray("'-5");
  QTest::newRow("at") << u"@SUM(A1)"_s << QByteArray("'@SUM(A1)");
  QTest::newRow("formula with quotes and comma")
      << u"=HYPERLINK(\"http://x\",\"y\")"_s << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
  QTest::newRow("sign inside") << u"a=b-c"_s << QByteArray("a=b-c");
  QTest::newRow("apostrophe first") << u"'quoted"_s << QByteArray("'quoted");
}

void TestEventFiles::drawLogTextCells() {
  // The same text as the prize level, the gift and the name: each cell reads
  // as text in a spreadsheet.
  QFETCH(QString, text);
  QFETCH(QByteArray, cell);
  TTempWorkDir dir;
  const Stage::TDrawLog log(dir.path());
  log.Append({Stage::DrawLogEvent::Round, text, text, {}, {text}});
  const QList<QByteArray> lines = ReadAll(log.FilePath()).split('\n');
  QCOMPARE(lines.size(), 3); // caption, the name, and the empty rest after the last line end
  QByteArray line = lines.at(1);
  QVERIFY(line.endsWith('\r'));
  line.chop(1);
  QVERIFY2(line.endsWith(",抽奖," + cell + "," + cell + ",," + cell), line.constData());
  QCOMPARE(Stage::TextCell(text).toUtf8(),
           cell.startsWith('"') ? cell.mid(1, cell.size() - 2).replace("\"\"", "\"") : cell);
}

void TestEventFiles::settingsNeverFollowLinks_data() {
  QTest::addColumn<bool>("dangling");
  QTest::newRow("link to a file elsewhere") << false;
  QTest::newRow("link to nowhere") << true;
}

void TestEventFiles::settingsNeverFollowLinks() {
  // Config.ini as a link: the settings window would rewrite the target
  // outside the event folder. It reads as a file that cannot be read, and
  // every write is refused.
  QFETCH(bool, dangling);
  TTempWorkDir dir;
  QTemporaryDir elsewhere;
  const QString target = QDir(elsewhere.path()).filePath(u"Config.ini"_s);
  const QByteArray targetBytes = "[Main]\r\nMainTitle=Outside\r\nMainTitleTop=7\r\n";
  if (!dangling) {
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(targetBytes);
  }
  QVERIFY(QFile::link(target, Data::IniPath()));
  QCOMPARE(Data::ReadIniString(KMain, u"MainTitle"_s, u"d"_s), QString());
  QCOMPARE(Data::ReadIniInteger(KMain, u"MainTitleTop"_s, 5), -1);
  QVERIFY(!Data::IniKeyExists(KMain, u"MainTitle"_s));
  QVERIFY(!Data::WriteIniString(KMain, u"MainTitle"_s, u"Inside"_s));
  QVERIFY(!Data::WriteIniStrings(KMain, {{u"MainTitle"_s, u"Inside"_s}, {u"SubTitle"_s, u"x"_s}}));
  try {
    Data::WriteFileSafely(Data::IniPath(), "[Main]\r\n");
    QFAIL("a write followed the link");
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(),
             u"这是一个符号链接（指向别处的文件），不会被打开："_s + QDir::toNativeSeparators(Data::IniPath()));
  }
  QVERIFY(QFileInfo(Data::IniPath()).isSymLink());
  if (dangling)
    QVERIFY(!QFileInfo::exists(target));
  else
    QCOMPARE(ReadAll(target), targetBytes);
  // No temporary file stays behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           QStringList{u"Config.ini"_s});
}

void TestEventFiles::readRegularFileTellsMissingFromRefused_data() {
  QTest::addColumn<QString>("kind");    // what is at the path
  QTest::addColumn<QString>("refusal"); // the error's message; empty: none
  QTest::newRow("nothing") << u"none"_s << QString();
  QTest::newRow("regular file") << u"file"_s << QString();
  QTest::newRow("link to a file") << u"link"_s << u"这是一个符号链接（指向别处的文件），不会被打开"_s;
  QTest::newRow("FIFO") << u"fifo"_s << u"这是一个管道（FIFO），不是普通文件"_s;
  QTest::newRow("folder") << u"folder"_s << u"这是一个文件夹，不是普通文件"_s;
}

void TestEventFiles::readRegularFileTellsMissingFromRefused() {
  QFETCH(QString, kind);
  QFETCH(QString, refusal);
  TTempWorkDir dir;
  dir.writeFile(u"a.txt"_s, "abc");
  const QString path = dir.file(u"x"_s);
  if (kind == u"file"_s)
    dir.writeFile(u"x"_s, "abc");
  else if (kind == u"link"_s)
    QVERIFY(QFile::link(dir.file(u"a.txt"_s), path));
  else if (kind == u"fifo"_s)
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  else if (kind == u"folder"_s)
    QVERIFY(QDir(dir.path()).mkdir(u"x"_s));
  try {
    const std::optional<QByteArray> bytes = Data::ReadRegularFile(path);
    QVERIFY2(refusal.isEmpty(), "no refusal");
    QCOMPARE(bytes.has_value(), kind == u"file"_s);
    if (bytes) QCOMPARE(*bytes, QByteArray("abc"));
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), refusal);
  }
}

void TestEventFiles::writeKeepsTheMode() {
  // A written file keeps the mode of the regular file it replaces.
  TTempWorkDir dir;
  dir.writeFile(u"a.txt"_s, "abc");
  QVERIFY(QFile::setPermissions(dir.file(u"a.txt"_s), QFile::ReadOwner | QFile::WriteOwner));
  QVERIFY_THROWS_NO_EXCEPTION(Data::WriteFileSafely(dir.file(u"a.txt"_s), "new"));
  QCOMPARE(QFile::permissions(dir.file(u"a.txt"_s)) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
  QCOMPARE(dir.readFile(u"a.txt"_s), QByteArray("new"));
}

void TestEventFiles::safeWriteFailures_data() {
  // The safe write and the safe copy where they cannot be done: the error
  // says why, the old file keeps its bytes and no temporary file stays.
  QTest::addColumn<QString>("action"); // write, copy
  QTest::addColumn<QString>("fault");
  // The error's message, empty when it is done: {target}, {folder} and
  // {source} stand for those paths, {system} for the system's words of Code.
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("code");
  for (const QString &action : {u"write"_s, u"copy"_s}) {
    const auto row = [&action](const char *Name) -> QTestData & {
      return QTest::newRow(qPrintable(action + u", "_s + QLatin1StringView(Name)));
    };
    row("a folder in the file's place") << action << u"folder"_s << u"这是一个文件夹，不是普通文件：{target}"_s << 0;
    row("a read-only folder") << action << u"read-only folder"_s
                              << u"文件夹不能写入：{folder}，没有写入权限（{system}）"_s << EACCES;
  }
  // A file in the folder's place: the write cannot make its file there, the
  // copy cannot make the folder.
  QTest::newRow("write, a file in the folder's place")
      << u"write"_s << u"file as folder"_s << u"文件夹不能写入：{folder}，{system}"_s << ENOTDIR;
  QTest::newRow("copy, a file in the folder's place")
      << u"copy"_s << u"file as folder"_s << u"文件夹不能建立：{folder}"_s << 0;
  // A missing folder: the write refuses, the copy makes the folder.
  QTest::newRow("write, a missing folder")
      << u"write"_s << u"missing folder"_s << u"文件夹不能写入：{folder}，文件或文件夹不存在（{system}）"_s << ENOENT;
  QTest::newRow("copy, a missing folder") << u"copy"_s << u"missing folder"_s << QString() << 0;
  QTest::newRow("copy, no source") << u"copy"_s << u"no source"_s << u"文件不存在：{source}"_s << 0;
}

void TestEventFiles::safeWriteFailures() {
  QFETCH(QString, action);
  QFETCH(QString, fault);
  QFETCH(QString, message);
  QFETCH(int, code);
  TTempWorkDir dir;
  const QString source = dir.file(u"source.txt"_s);
  if (fault != u"no source"_s) dir.writeFile(u"source.txt"_s, "new");
  const QString folder = dir.file(u"event"_s);
  const QString target = folder + u"/a.txt"_s;
  if (fault == u"folder"_s)
    QVERIFY(QDir().mkpath(target));
  else if (fault == u"file as folder"_s)
    dir.writeFile(u"event"_s, "a file");
  else if (fault != u"missing folder"_s)
    dir.writeFile(u"event/a.txt"_s, "old");
  const QFileDevice::Permissions mode = QFileInfo(folder).permissions();
  if (fault == u"read-only folder"_s) {
    if (::geteuid() == 0) QSKIP("this user writes into read-only folders (root)");
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  }
  QString raised;
  try {
    if (action == u"write"_s)
      Data::WriteFileSafely(target, "new");
    else
      Data::CopyFileSafely(source, target);
  } catch (const EAppError &e) {
    raised = e.Message();
  }
  if (fault == u"read-only folder"_s) QVERIFY(QFile::setPermissions(folder, mode));
  const QString expected = QString(message)
                               .replace(u"{target}"_s, QDir::toNativeSeparators(target))
                               .replace(u"{folder}"_s, QDir::toNativeSeparators(folder))
                               .replace(u"{source}"_s, QDir::toNativeSeparators(source))
                               .replace(u"{system}"_s, QString::fromLocal8Bit(std::strerror(code)));
  QCOMPARE(raised, expected);
  // The old file (or folder) is as it was, or holds the new bytes; nothing
  // else is left in the folder.
  if (fault == u"folder"_s) {
    QVERIFY(QFileInfo(target).isDir());
  } else if (fault == u"file as folder"_s) {
    QCOMPARE(dir.readFile(u"event"_s), QByteArray("a file"));
  } else if (QFileInfo::exists(folder)) {
    QCOMPARE(dir.readFile(u"event/a.txt"_s), QByteArray(expected.isEmpty() ? "new" : "old"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"a.txt"_s});
  } else {
    QVERIFY(!expected.isEmpty());
  }
}

void TestEventFiles::leftoverTempFiles_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind"); // file, link, folder
  QTest::addColumn<int>("age");      // seconds since it was last written
  QTest::addColumn<bool>("removed");
  QTest::newRow("killed .xlsx export") << u".名单.xlsx.0123456789abcdef.tmp"_s << u"file"_s << 3600 << true;
  QTest::newRow("killed .xls export") << u".winners.xls.fedcba9876543210.tmp"_s << u"file"_s << 120 << true;
  QTest::newRow("killed settings write") << u".Config.ini.00000000000000ff.tmp"_s << u"file"_s << 600 << true;
  QTest::newRow("a write under way") << u".名单.xlsx.0123456789abcdef.tmp"_s << u"file"_s << 0 << false;
  QTest::newRow("capital hex digits") << u".名单.xlsx.0123456789ABCDEF.tmp"_s << u"file"_s << 3600 << false;
  QTest::newRow("15 digits") << u".名单.xlsx.0123456789abcde.tmp"_s << u"file"_s << 3600 << false;
  QTest::newRow("no leading dot") << u"名单.xlsx.0123456789abcdef.tmp"_s << u"file"_s << 3600 << false;
  QTest::newRow("someone's .tmp") << u".draft.tmp"_s << u"file"_s << 3600 << false;
  QTest::newRow("a workbook") << u"名单.xlsx"_s << u"file"_s << 3600 << false;
  QTest::newRow("a link of that name") << u".x.xls.0123456789abcdef.tmp"_s << u"link"_s << 3600 << false;
  QTest::newRow("a folder of that name") << u".x.xls.0123456789abcdef.tmp"_s << u"folder"_s << 3600 << false;
}

void TestEventFiles::leftoverTempFiles() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(int, age);
  QFETCH(bool, removed);
  TTempWorkDir dir;
  QTemporaryDir elsewhere;
  const QString path = dir.file(name);
  const QString target = QDir(elsewhere.path()).filePath(u"target.xlsx"_s);
  {
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("target");
  }
  if (kind == u"file"_s)
    dir.writeFile(name, "PK");
  else if (kind == u"link"_s)
    QVERIFY(QFile::link(target, path));
  else
    QVERIFY(QDir(dir.path()).mkpath(name));
  Age(path, age);
  // The same name in a subfolder is not the folder written to.
  dir.writeFile(u"sub/"_s + name, "PK");
  Age(dir.file(u"sub/"_s + name), 3600);

  QCOMPARE(Data::IsSafeWriteTempName(name), removed || age == 0 || kind != u"file"_s);
  QCOMPARE(Data::RemoveLeftoverTempFiles(dir.path()), removed ? 1 : 0);
  QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
  QVERIFY(QFileInfo::exists(dir.file(u"sub/"_s + name)));
  QCOMPARE(ReadAll(target), QByteArray("target"));
}

void TestEventFiles::copyIntoFolder_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("there"); // files in the folder before: "name=bytes"
  QTest::addColumn<QString>("kept");
  QTest::newRow("new") << u"gift.png"_s << QStringList{} << u"gift.png"_s;
  QTest::newRow("same bytes there") << u"gift.png"_s << QStringList{u"gift.png=chosen"_s} << u"gift.png"_s;
  QTest::newRow("other bytes there") << u"gift.png"_s << QStringList{u"gift.png=other"_s} << u"gift (2).png"_s;
  QTest::newRow("(2) taken too") << u"gift.png"_s << QStringList{u"gift.png=a"_s, u"gift (2).png=b"_s}
                                 << u"gift (3).png"_s;
  QTest::newRow("(2) holds the same bytes")
      << u"gift.png"_s << QStringList{u"gift.png=a"_s, u"gift (2).png=chosen"_s} << u"gift (2).png"_s;
  QTest::newRow("no extension") << u"README"_s << QStringList{u"README=x"_s} << u"README (2)"_s;
  QTest::newRow("two dots") << u"a.b.jpg"_s << QStringList{u"a.b.jpg=x"_s} << u"a.b (2).jpg"_s;
  QTest::newRow("Chinese name") << u"一等奖 手机.jpg"_s << QStringList{} << u"一等奖 手机.jpg"_s;
}

void TestEventFiles::copyIntoFolder() {
  QFETCH(QString, name);
  QFETCH(QStringList, there);
  QFETCH(QString, kept);
  TTempWorkDir dir;
  QTemporaryDir elsewhere;
  const QString source = QDir(elsewhere.path()).filePath(name);
  {
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("chosen");
  }
  QMap<QString, QByteArray> before;
  for (const QString &entry : there) {
    const QString file = entry.section(u'=', 0, 0);
    before[file] = entry.section(u'=', 1).toUtf8();
    dir.writeFile(u"pics/"_s + file, before[file]);
  }
  QCOMPARE(Data::CopyIntoFolder(source, dir.file(u"pics"_s)), kept);
  QCOMPARE(dir.readFile(u"pics/"_s + kept), QByteArray("chosen"));
  for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(dir.readFile(u"pics/"_s + it.key()), it.value());
  // Nothing else: no temporary file, no second copy.
  QStringList expected = before.keys();
  if (!expected.contains(kept)) expected << kept;
  expected.sort();
  QStringList files = QDir(dir.file(u"pics"_s)).entryList(QDir::Files | QDir::Hidden);
  files.sort();
  QCOMPARE(files, expected);
  // A file already in the folder, chosen again: kept as it is.
  QCOMPARE(Data::CopyIntoFolder(dir.file(u"pics/"_s + kept), dir.file(u"pics"_s)), kept);
}

void TestEventFiles::copyNeverWaitsOrFollows() {
  TTempWorkDir dir;
  QTemporaryDir elsewhere;
  const QString outside = QDir(elsewhere.path()).filePath(u"outside.mp3"_s);
  dir.writeFile(u"song.mp3"_s, "song");
  // A FIFO as the source is refused at once (no writer will ever come).
  const QString fifo = dir.file(u"pipe.mp3"_s);
  QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  try {
    Data::CopyFileSafely(fifo, dir.file(u"music/end.mp3"_s));
    QFAIL("a FIFO was copied");
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), u"这是一个管道（FIFO），不是普通文件："_s + QDir::toNativeSeparators(fifo));
  }
  QVERIFY(!QFileInfo::exists(dir.file(u"music/end.mp3"_s)));
  QVERIFY_THROWS_EXCEPTION(EAppError, Data::CopyIntoFolder(fifo, dir.file(u"pics"_s)));
  // A link at the target is replaced, its target outside untouched; the folder is made.
  {
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("outside");
  }
  QVERIFY(QDir().mkpath(dir.file(u"music"_s)));
  QVERIFY(QFile::link(outside, dir.file(u"music/end.mp3"_s)));
  QVERIFY_THROWS_NO_EXCEPTION(Data::CopyFileSafely(dir.file(u"song.mp3"_s), dir.file(u"music/end.mp3"_s)));
  QVERIFY(!QFileInfo(dir.file(u"music/end.mp3"_s)).isSymLink());
  QCOMPARE(dir.readFile(u"music/end.mp3"_s), QByteArray("song"));
  QCOMPARE(ReadAll(outside), QByteArray("outside"));
  // A source chosen through a link is followed.
  QVERIFY(QFile::link(dir.file(u"song.mp3"_s), dir.file(u"link.mp3"_s)));
  QVERIFY_THROWS_NO_EXCEPTION(Data::CopyFileSafely(dir.file(u"link.mp3"_s), dir.file(u"deep/new/x.mp3"_s)));
  QCOMPARE(dir.readFile(u"deep/new/x.mp3"_s), QByteArray("song"));
}

QTEST_GUILESS_MAIN(TestEventFiles)
#include "test_eventfiles.moc"
