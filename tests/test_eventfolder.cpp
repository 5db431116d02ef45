// The event folder: the folder named on the command line, the per-user
// default, a new folder's own pictures, and the stage's menu items that open
// the folder in the file manager and switch to another one.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

#include "AppError.h"
#include "EventFolder.h"
#include "MessageHelper.h"
#include "ShellHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmMain.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The four folders every prepared event folder must hold. The two music entries are nested paths,
// so each names a folder inside 抽奖音乐, and the tests check each one is a folder after preparing,
// switching or starting the program.
const QStringList KMediaFolders{u"奖品图片"_s, u"背景图片"_s, u"抽奖音乐/Start"_s, u"抽奖音乐/end"_s};

// Lists plain files only, sorted by name, so two listings of an unchanged folder compare equal;
// sub-folders are left out, and hidden files too, since QDir::Hidden is not asked for.
QStringList FilesIn(const QString &Folder) { return QDir(Folder).entryList(QDir::Files, QDir::Name); }

// HOME and XDG_CONFIG_HOME of a test, as they were again afterwards.
class TFakeHome {
public:
  // Keeps the old values as raw bytes, and whether XDG_CONFIG_HOME was set at all, because an
  // unset variable and an empty one are restored differently. An empty ConfigHome unsets the
  // variable for the test.
  explicit TFakeHome(const QString &Home, const QString &ConfigHome = QString())
      : FHome(qgetenv("HOME")), FConfigHome(qgetenv("XDG_CONFIG_HOME")),
        FHadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(Home));
    if (ConfigHome.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome));
  }
  // Puts both variables back, so the object must live until every call that reads the fake home is
  // done; in defaultEventFolder it lives to the end of the function.
  ~TFakeHome() {
    qputenv("HOME", FHome);
    if (FHadConfigHome)
      qputenv("XDG_CONFIG_HOME", FConfigHome);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }

private:
  QByteArray FHome, FConfigHome;
  bool FHadConfigHome;
};

// Writes Bytes to the file Path, making its folder.
void WriteFile(const QString &Path, const QByteArray &Bytes) {
  // Makes the parent folders first, so nested paths such as Start/worldcup.mp3 can be written into
  // a folder that does not exist yet.
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile file(Path);
  // A short write counts as a failure too; qFatal ends the whole run, since a half-made fixture
  // would make every later check meaningless.
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
    qFatal("cannot write %s", qPrintable(Path));
}

QByteArray ReadFile(const QString &Path) {
  QFile file(Path);
  // The "(missing)" marker differs from any content the tests write, including an empty one, so a
  // missing file never passes for a zero-byte file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A folder standing for the installed music: the three files, each holding its own name.
void MakeInstalledMusic(const QString &Folder) {
  // Each file holds its own relative path as UTF-8, e.g. end/end.mp3 holds the bytes
  // "end/end.mp3"; checkMusic tells a copied file from the event's own by this content.
  for (const QString &file : {u"Start/worldcup.mp3"_s, u"end/end.mp3"_s, u"背景音乐1.mp3"_s})
    WriteFile(Folder + u'/' + file, file.toUtf8());
}

// Types Text into a field as key events carrying their text.
void TypeText(QWidget *W, const QString &Text) {
  // Sends each character as event text with Qt::Key_unknown, so characters without a key code,
  // such as Chinese ones, still reach the line edit.
  for (QChar c : Text) QTest::sendKeyEvent(QTest::Click, W, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
} // namespace

class TestEventFolder : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() {
    UseQuietStage();
    // Keeps the prize edit window from blocking the test when it is shown, so the clicks that
    // follow can run.
    TFrmPrizeEdit::GNonBlockingModal = true;
  }
  void init() {
    // Runs before every test, so message and shell logs count only what that test caused.
    MessageSeam::Clear();
    ShellSeam::Opened().clear();
    ShellSeam::Started().clear();
  }

  void folderFromArguments_data();
  void folderFromArguments();
  void newFolderIsSeeded();
  void existingMediaFoldersKeepTheirFiles();
  void fileInPlaceOfFolderRefused();
  void seededFolderTakesAPrizeAtOnce();
  void menuOpensEventFolder();
  void menuSwitchesEventFolder();
  void programStartsInFolderArgument();
  void defaultEventFolder_data();
  void defaultEventFolder();
  void missingMusicFilesCopied_data();
  void missingMusicFilesCopied();
  void noInstalledMusicNoCopy();
};

void TestEventFolder::folderFromArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("folder");
  QTest::newRow("none") << QStringList{u"ZorvaneLucky"_s} << QString();
  QTest::newRow("folder") << QStringList{u"ZorvaneLucky"_s, u"/tmp/年会"_s} << u"/tmp/年会"_s;
  QTest::newRow("default") << QStringList{u"ZorvaneLucky"_s, u"--default-event"_s} << Stage::DefaultEventFolder();
  // The desktop entry's `--default-event %f`: a folder given wins.
  QTest::newRow("folder wins over default")
      << QStringList{u"ZorvaneLucky"_s, u"--default-event"_s, u"/tmp/年会"_s} << u"/tmp/年会"_s;
  // -platform takes the next word as its value, so "offscreen" is skipped with it and "party" is
  // the folder.
  QTest::newRow("Qt's option skipped") << QStringList{u"ZorvaneLucky"_s, u"-platform"_s, u"offscreen"_s, u"party"_s}
                                       << u"party"_s;
  // Refused before the application starts: no folder.
  QTest::newRow("unknown option") << QStringList{u"ZorvaneLucky"_s, u"-x"_s, u"party"_s} << QString();
  // --help also ends before the application starts, so the folder after it is not taken.
  QTest::newRow("help") << QStringList{u"ZorvaneLucky"_s, u"--help"_s, u"party"_s} << QString();
}

void TestEventFolder::folderFromArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, folder);
  QCOMPARE(Stage::EventFolderFromArguments(arguments), folder);
  // Whatever the arguments, the default folder is absolute and ends in Zorvane抽奖.
  QVERIFY(Stage::DefaultEventFolder().endsWith(u"/Zorvane抽奖"_s));
  QVERIFY(QDir::isAbsolutePath(Stage::DefaultEventFolder()));
}

void TestEventFolder::newFolderIsSeeded() {
  TTempWorkDir dir;
  // Neither 年会 nor 2027 exists yet; preparing makes both levels.
  const QString event = dir.file(u"年会/2027"_s);
  Stage::PrepareEventFolder(event);
  for (const QString &sub : KMediaFolders) QVERIFY2(QFileInfo(event + u'/' + sub).isDir(), qPrintable(sub));
  const QStringList prizes = FilesIn(event + u"/奖品图片"_s);
  QCOMPARE(prizes.size(), 4);
  for (const QString &file : prizes) QVERIFY(!QImage(event + u"/奖品图片/"_s + file).isNull());
  const QStringList backgrounds = FilesIn(event + u"/背景图片"_s);
  QCOMPARE(backgrounds.size(), 1);
  const QFileInfo background(event + u"/背景图片/"_s + backgrounds.first());
  // Example: a background of 210 KiB would fail here, since the limit is 200 × 1024 = 204800
  // bytes.
  QVERIFY(background.size() <= qint64(200) * 1024); // what the settings window accepts
  QCOMPARE(QImage(background.filePath()).size(), QSize(1600, 900));
  // Prepared again, nothing changes.
  Stage::PrepareEventFolder(event);
  // The second pass must not add or replace prize pictures.
  QCOMPARE(FilesIn(event + u"/奖品图片"_s), prizes);
}

void TestEventFolder::existingMediaFoldersKeepTheirFiles() {
  TTempWorkDir dir;
  // A prize folder that already exists gets no seeded pictures, while the background folder, made
  // here, still gets its one picture.
  dir.writeFile(u"奖品图片/own.png"_s, PngBytes(QSize(8, 8), Qt::red));
  Stage::PrepareEventFolder(dir.path());
  QCOMPARE(FilesIn(dir.file(u"奖品图片"_s)), QStringList{u"own.png"_s});
  QCOMPARE(FilesIn(dir.file(u"背景图片"_s)).size(), 1); // this one was made here
}

void TestEventFolder::fileInPlaceOfFolderRefused() {
  TTempWorkDir dir;
  dir.writeFile(u"event"_s, QByteArray("x"));
  const QString expected = u"活动文件夹不是文件夹：%1"_s.arg(QDir::toNativeSeparators(dir.file(u"event"_s)));
  // Both functions must refuse the file the same way, with the same message.
  for (const auto &open : {&Stage::PrepareEventFolder, &Stage::OpenEventFolder}) {
    try {
      open(dir.file(u"event"_s));
      QFAIL("a file in the folder's place was taken");
    } catch (const EAppError &e) {
      QCOMPARE(e.Message(), expected);
    }
  }
  // The refusal leaves the file in place as a file.
  QCOMPARE(QFileInfo(dir.file(u"event"_s)).isFile(), true);
}

void TestEventFolder::seededFolderTakesAPrizeAtOnce() {
  TTempWorkDir dir;
  const QString old = QDir::currentPath();
  Stage::OpenEventFolder(dir.file(u"新活动"_s));
  // Opening makes the folder and makes it the current folder.
  QCOMPARE(QDir::currentPath(), QFileInfo(dir.file(u"新活动"_s)).absoluteFilePath());
  {
    QWidget stage;
    auto *prize = new TFrmPrize(&stage);
    auto *edit = new TFrmPrizeEdit(prize);
    prize->ShowWindow();
    QVERIFY(QTest::qWaitForWindowExposed(prize));
    QTest::mouseClick(Child<QPushButton>(prize, u"btnAdd"_s), Qt::LeftButton);
    QVERIFY(edit->isVisible());
    // The four seeded prize pictures are offered at once, with no pictures added by hand.
    QCOMPARE(Child<QComboBox>(edit, u"cbbPicName"_s)->count(), 4); // the pictures of the new folder
    TypeText(Child<QLineEdit>(edit, u"edtTitle"_s), u"特等奖"_s);
    TypeText(Child<QLineEdit>(edit, u"edtPrizeTitle"_s), u"笔记本电脑"_s);
    // Moves the combo box off its first state so a picture is chosen before saving.
    QTest::keyClick(Child<QComboBox>(edit, u"cbbPicName"_s), Qt::Key_Down);
    QTest::mouseClick(Child<QPushButton>(edit, u"btnSave"_s), Qt::LeftButton);
    QCOMPARE(Child<QLabel>(edit, u"lblMsg"_s)->text(), u"新增成功！"_s);
    // The save reached the database made in the new folder: exactly one prize row.
    QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 1);
    edit->close();
  }
  // Puts back the current folder that OpenEventFolder changed, so later tests start where they
  // expect.
  QDir::setCurrent(old);
}

void TestEventFolder::menuOpensEventFolder() {
  TTempWorkDir dir;
  TFrmMain stage;
  QCOMPARE(stage.windowTitle(), u"Zorvane抽奖软件  V1.2 - "_s + QDir(dir.path()).dirName());
  // The action must be reachable from the pmMain menu, not only exist on the window.
  QVERIFY(Child<QMenu>(&stage, u"pmMain"_s)->actions().contains(Child<QAction>(&stage, u"NOpenEventFolder"_s)));
  Child<QAction>(&stage, u"NOpenEventFolder"_s)->trigger();
  // Triggering it asks the shell seam to open exactly one path, the current folder.
  QCOMPARE(ShellSeam::Opened(), QStringList{QDir::currentPath()});
}

void TestEventFolder::menuSwitchesEventFolder() {
  TTempWorkDir dir;
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // Cancelled folder dialog: nothing happens.
  Child<QAction>(&stage, u"NSwitchEvent"_s)->trigger();
  // No file name is queued, so the folder dialog ends as cancelled; the one logged entry shows it
  // opened at the current folder.
  QCOMPARE(MessageSeam::Log().size(), 1);
  QCOMPARE(MessageSeam::Log().first().Kind, MessageSeam::TKind::OpenFolder);
  QCOMPARE(MessageSeam::Log().first().Text, QDir::currentPath());
  // The folder already open: said so.
  MessageSeam::Clear();
  MessageSeam::PushFileName(dir.path());
  // Choosing the folder already open gives one information message and no question.
  Child<QAction>(&stage, u"NSwitchEvent"_s)->trigger();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info).size(), 1);
  // The question answered No: nothing is made, nothing started.
  const QString other = dir.file(u"其他活动"_s);
  MessageSeam::Clear();
  MessageSeam::PushFileName(other);
  // The answer queued for the question; No must leave no folder and start no program.
  MessageSeam::PushConfirm(false);
  Child<QAction>(&stage, u"NSwitchEvent"_s)->trigger();
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm).size(), 1);
  QVERIFY(!QFileInfo::exists(other));
  QVERIFY(ShellSeam::Started().isEmpty());
  QVERIFY(stage.isVisible());
  // Yes: the folder is made and the program started there; this one closes.
  MessageSeam::Clear();
  MessageSeam::PushFileName(other);
  MessageSeam::PushConfirm(true);
  Child<QAction>(&stage, u"NSwitchEvent"_s)->trigger();
  // One start is recorded: this program's path with the new folder as its only argument, and the
  // folder is already seeded by then.
  QCOMPARE(ShellSeam::Started(), (QList<QStringList>{{QCoreApplication::applicationFilePath(), other}}));
  for (const QString &sub : KMediaFolders) QVERIFY(QFileInfo(other + u'/' + sub).isDir());
  QVERIFY(!stage.isVisible());
}

void TestEventFolder::programStartsInFolderArgument() {
  const QString program = qEnvironmentVariable("LUCKY_PROGRAM");
  // Needs the built program's path from the environment; without it the test is skipped, not
  // failed.
  if (program.isEmpty()) QSKIP("LUCKY_PROGRAM (the built program) is not set");
  TTempWorkDir dir;
  const QString event = dir.file(u"年会 2027"_s);
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With this variable set, the checks below expect the program to print "first-frame" and exit
  // with code 0.
  env.insert(u"ZORVANE_FIRST_FRAME_PROBE"_s, u"1"_s);
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(dir.path());
  // The folder does not exist yet and its name has a space; it is passed as one argument.
  run.start(program, {event});
  QVERIFY(run.waitForFinished(120000));
  QCOMPARE(run.exitCode(), 0);
  // On failure, the program's error output becomes the message.
  QVERIFY2(run.readAllStandardOutput().contains("first-frame"), run.readAllStandardError().constData());
  for (const QString &sub : KMediaFolders) QVERIFY(QFileInfo(event + u'/' + sub).isDir());
  QCOMPARE(FilesIn(event + u"/奖品图片"_s).size(), 4);
  QVERIFY(QFileInfo(event + u"/Kalvandra.dll"_s).isFile()); // the database is made there, not in the working folder
  QVERIFY(!QFileInfo::exists(dir.file(u"Kalvandra.dll"_s)));
}

void TestEventFolder::defaultEventFolder_data() {
  // Folders are relative to the fake home; "~" is the home itself.
  QTest::addColumn<QStringList>("folders");  // made before
  QTest::addColumn<QString>("userDirs");     // the line of user-dirs.dirs; empty: no such file
  QTest::addColumn<bool>("configElsewhere"); // XDG_CONFIG_HOME set to a folder beside the home
  QTest::addColumn<QString>("base");         // where the event folder is expected
  QTest::newRow("no documents folder") << QStringList() << QString() << false << u"~"_s;
  QTest::newRow("~/Documents") << QStringList{u"Documents"_s} << QString() << false << u"Documents"_s;
  QTest::newRow("user-dirs names 文档") << QStringList{u"Documents"_s, u"文档"_s}
                                        << u"XDG_DOCUMENTS_DIR=\"$HOME/文档\""_s << false << u"文档"_s;
  // The named folder is missing, so the event folder goes in the home itself, even though
  // Documents exists.
  QTest::newRow("user-dirs names a folder that is not there")
      << QStringList{u"Documents"_s} << u"XDG_DOCUMENTS_DIR=\"$HOME/文档\""_s << false << u"~"_s;
  QTest::newRow("user-dirs names the home")
      << QStringList{u"Documents"_s} << u"XDG_DOCUMENTS_DIR=\"$HOME/\""_s << false << u"~"_s;
  QTest::newRow("user-dirs in XDG_CONFIG_HOME")
      << QStringList{u"Papers"_s} << u"XDG_DOCUMENTS_DIR=\"$HOME/Papers\""_s << true << u"Papers"_s;
}

void TestEventFolder::defaultEventFolder() {
  QFETCH(QStringList, folders);
  QFETCH(QString, userDirs);
  QFETCH(bool, configElsewhere);
  QFETCH(QString, base);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString home = dir.filePath(u"home"_s);
  // Without configElsewhere, user-dirs.dirs is written under the home's .config and
  // XDG_CONFIG_HOME is unset; with it, e.g. the Papers row, the file goes to dir/config and the
  // variable points there.
  const QString configHome = configElsewhere ? dir.filePath(u"config"_s) : home + u"/.config"_s;
  QVERIFY(QDir().mkpath(home));
  for (const QString &folder : folders) QVERIFY(QDir(home).mkpath(folder));
  if (!userDirs.isEmpty()) WriteFile(configHome + u"/user-dirs.dirs"_s, (userDirs + u'\n').toUtf8());
  // Taken before the fake home is set, so it includes the .config written above.
  const QStringList before = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  TFakeHome fake(home, configElsewhere ? configHome : QString());
  // Example: base "~" gives home/Zorvane抽奖, base "文档" gives home/文档/Zorvane抽奖.
  const QString expected = (base == u"~"_s ? home : home + u'/' + base) + u"/Zorvane抽奖"_s;
  QCOMPARE(Stage::DefaultEventFolder(), expected);
  QCOMPARE(Stage::EventFolderFromArguments({u"ZorvaneLucky"_s, u"--default-event"_s}), expected);
  // Asking made nothing; opening makes the event folder only, never ~/Documents.
  QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  const QString old = QDir::currentPath();
  Stage::OpenEventFolder(Stage::DefaultEventFolder());
  // Opening changed the current folder; it is put back before the checks.
  QDir::setCurrent(old);
  QVERIFY(QFileInfo(expected).isDir());
  // Documents exists afterwards only in rows that made it before.
  QCOMPARE(QFileInfo::exists(home + u"/Documents"_s), folders.contains(u"Documents"_s));
}

void TestEventFolder::missingMusicFilesCopied_data() {
  // The event's music files before (path = content; an empty content is a zero-byte file).
  QTest::addColumn<QStringList>("own");
  QTest::addColumn<int>("copied");
  QTest::newRow("new event") << QStringList() << 3;
  QTest::newRow("demo event: empty music folders") << QStringList{u"Start/"_s, u"end/"_s} << 3;
  QTest::newRow("own rolling music") << QStringList{u"Start/worldcup.mp3=own"_s} << 2;
  QTest::newRow("an empty file stays") << QStringList{u"end/end.mp3="_s} << 2;
  QTest::newRow("all there") << QStringList{u"Start/worldcup.mp3=a"_s, u"end/end.mp3=b"_s, u"背景音乐1.mp3=c"_s} << 0;
}

void TestEventFolder::missingMusicFilesCopied() {
  QFETCH(QStringList, own);
  QFETCH(int, copied);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString installed = dir.filePath(u"share/zorvane-lucky/music"_s);
  MakeInstalledMusic(installed);
  const QString event = dir.filePath(u"年会"_s);
  const QString music = event + u"/抽奖音乐/"_s;
  QHash<QString, QByteArray> kept; // the event's own files and what they hold
  const auto makeOwn = [&] {
    // Each pass starts from the listed files only; kept is not cleared, but refilling it writes
    // the same entries again.
    QDir(event).removeRecursively();
    for (const QString &entry : own) {
      // A trailing slash makes an empty folder and no file.
      if (entry.endsWith(u'/')) {
        QDir().mkpath(music + entry);
        continue;
      }
      const QString file = entry.section(u'=', 0, 0);
      kept.insert(file, entry.section(u'=', 1).toUtf8());
      // An empty content makes a zero-byte file, which counts as present: in "an empty file stays"
      // only two files are copied.
      WriteFile(music + file, kept.value(file));
    }
  };
  const auto checkMusic = [&] {
    for (const QString &file : {u"Start/worldcup.mp3"_s, u"end/end.mp3"_s, u"背景音乐1.mp3"_s})
      QCOMPARE(ReadFile(music + file), kept.contains(file) ? kept.value(file) : file.toUtf8());
  };
  MusicSeam::SetInstalledFolder(installed);
  // Resets the installed folder even when a failed QCOMPARE returns early, so later tests see the
  // default.
  const auto restore = qScopeGuard([] { MusicSeam::SetInstalledFolder(QString()); });
  QCOMPARE(Stage::InstalledMusicFolder(), installed);
  // As at every start on a folder: the missing files are the program's, the event's own stay.
  makeOwn();
  Stage::PrepareEventFolder(event);
  checkMusic();
  // File by file: what was missing is counted, and a second copy finds nothing missing.
  makeOwn();
  // Returns the number of files copied, e.g. in "own rolling music" worldcup.mp3 exists, so
  // end.mp3 and 背景音乐1.mp3 make 2.
  QCOMPARE(Stage::AddInstalledMusic(event), copied);
  checkMusic();
  QCOMPARE(Stage::AddInstalledMusic(event), 0);
  // Copying straight from the installed folder also finds nothing missing after the pass above.
  QCOMPARE(Stage::CopyMissingFiles(installed, music), 0);
  checkMusic();
}

void TestEventFolder::noInstalledMusicNoCopy() {
  TTempWorkDir dir;
  // The installed folder does not exist: adding music copies nothing and raises no error.
  MusicSeam::SetInstalledFolder(dir.file(u"nowhere"_s));
  const auto restore = qScopeGuard([] { MusicSeam::SetInstalledFolder(QString()); });
  QCOMPARE(Stage::AddInstalledMusic(dir.path()), 0);
  Stage::PrepareEventFolder(dir.file(u"event"_s));
  // Preparing still makes the Start folder, but it stays empty.
  QCOMPARE(FilesIn(dir.file(u"event/抽奖音乐/Start"_s)), QStringList());
}

QTEST_MAIN(TestEventFolder)
#include "test_eventfolder.moc"
