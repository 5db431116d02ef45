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
const QStringList KMediaFolders{u"奖品图片"_s, u"背景图片"_s, u"抽奖音乐/Start"_s, u"抽奖音乐/end"_s};

QStringList FilesIn(const QString &Folder) { return QDir(Folder).entryList(QDir::Files, QDir::Name); }

// HOME and XDG_CONFIG_HOME of a test, as they were again afterwards.
class TFakeHome {
public:
  explicit TFakeHome(const QString &Home, const QString &ConfigHome = QString())
      : FHome(qgetenv("HOME")), FConfigHome(qgetenv("XDG_CONFIG_HOME")),
        FHadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(Home));
    if (ConfigHome.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome));
  }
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
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
    qFatal("cannot write %s", qPrintable(Path));
}

QByteArray ReadFile(const QString &Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(missing)");
}

// A folder standing for the installed music: the three files, each holding its own name.
void MakeInstalledMusic(const QString &Folder) {
  for (const QString &File : {u"Start/worldcup.mp3"_s, u"end/end.mp3"_s, u"背景音乐1.mp3"_s})
    WriteFile(Folder + u'/' + File, File.toUtf8());
}

// Types Text into a field as key events carrying their text.
void TypeText(QWidget *W, const QString &Text) {
  for (QChar c : Text) QTest::sendKeyEvent(QTest::Click, W, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
} // namespace

class TestEventFolder : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() {
    UseQuietStage();
    TFrmPrizeEdit::NonBlockingModal = true;
  }
  void init() {
    MessageSeam::clear();
    ShellSeam::opened().clear();
    ShellSeam::started().clear();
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
  QTest::newRow("Qt's option skipped") << QStringList{u"ZorvaneLucky"_s, u"-platform"_s, u"offscreen"_s, u"party"_s}
                                       << u"party"_s;
  // Refused before the application starts: no folder.
  QTest::newRow("unknown option") << QStringList{u"ZorvaneLucky"_s, u"-x"_s, u"party"_s} << QString();
  QTest::newRow("help") << QStringList{u"ZorvaneLucky"_s, u"--help"_s, u"party"_s} << QString();
}

void TestEventFolder::folderFromArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, folder);
  QCOMPARE(Stage::EventFolderFromArguments(arguments), folder);
  QVERIFY(Stage::DefaultEventFolder().endsWith(u"/Zorvane抽奖"_s));
  QVERIFY(QDir::isAbsolutePath(Stage::DefaultEventFolder()));
}

void TestEventFolder::newFolderIsSeeded() {
  TempWorkDir Dir;
  const QString Event = Dir.file(u"年会/2027"_s);
  Stage::PrepareEventFolder(Event);
  for (const QString &Sub : KMediaFolders) QVERIFY2(QFileInfo(Event + u'/' + Sub).isDir(), qPrintable(Sub));
  const QStringList Prizes = FilesIn(Event + u"/奖品图片"_s);
  QCOMPARE(Prizes.size(), 4);
  for (const QString &File : Prizes) QVERIFY(!QImage(Event + u"/奖品图片/"_s + File).isNull());
  const QStringList Backgrounds = FilesIn(Event + u"/背景图片"_s);
  QCOMPARE(Backgrounds.size(), 1);
  const QFileInfo Background(Event + u"/背景图片/"_s + Backgrounds.first());
  QVERIFY(Background.size() <= 200 * 1024); // what the settings window accepts
  QCOMPARE(QImage(Background.filePath()).size(), QSize(1600, 900));
  // Prepared again, nothing changes.
  Stage::PrepareEventFolder(Event);
  QCOMPARE(FilesIn(Event + u"/奖品图片"_s), Prizes);
}

void TestEventFolder::existingMediaFoldersKeepTheirFiles() {
  TempWorkDir Dir;
  Dir.writeFile(u"奖品图片/own.png"_s, PngBytes(QSize(8, 8), Qt::red));
  Stage::PrepareEventFolder(Dir.path());
  QCOMPARE(FilesIn(Dir.file(u"奖品图片"_s)), QStringList{u"own.png"_s});
  QCOMPARE(FilesIn(Dir.file(u"背景图片"_s)).size(), 1); // this one was made here
}

void TestEventFolder::fileInPlaceOfFolderRefused() {
  TempWorkDir Dir;
  Dir.writeFile(u"event"_s, QByteArray("x"));
  const QString Expected = u"活动文件夹不是文件夹：%1"_s.arg(QDir::toNativeSeparators(Dir.file(u"event"_s)));
  for (const auto &Open : {&Stage::PrepareEventFolder, &Stage::OpenEventFolder}) {
    try {
      Open(Dir.file(u"event"_s));
      QFAIL("a file in the folder's place was taken");
    } catch (const EAppError &E) {
      QCOMPARE(E.message(), Expected);
    }
  }
  QCOMPARE(QFileInfo(Dir.file(u"event"_s)).isFile(), true);
}

void TestEventFolder::seededFolderTakesAPrizeAtOnce() {
  TempWorkDir Dir;
  const QString Old = QDir::currentPath();
  Stage::OpenEventFolder(Dir.file(u"新活动"_s));
  QCOMPARE(QDir::currentPath(), QFileInfo(Dir.file(u"新活动"_s)).absoluteFilePath());
  {
    QWidget Stage;
    auto *Prize = new TFrmPrize(&Stage);
    auto *Edit = new TFrmPrizeEdit(Prize);
    Prize->ShowWindow();
    QVERIFY(QTest::qWaitForWindowExposed(Prize));
    QTest::mouseClick(Prize->btnAdd, Qt::LeftButton);
    QVERIFY(Edit->isVisible());
    QCOMPARE(Edit->cbbPicName->count(), 4); // the pictures of the new folder
    TypeText(Edit->edtTitle, u"特等奖"_s);
    TypeText(Edit->edtPrizeTitle, u"笔记本电脑"_s);
    QTest::keyClick(Edit->cbbPicName, Qt::Key_Down);
    QTest::mouseClick(Edit->btnSave, Qt::LeftButton);
    QCOMPARE(Edit->lblMsg->text(), u"新增成功！"_s);
    QCOMPARE(Data::Query(u"select count(*) from tb_Prize"_s)->FieldAsInteger(0), 1);
    Edit->close();
  }
  QDir::setCurrent(Old);
}

void TestEventFolder::menuOpensEventFolder() {
  TempWorkDir Dir;
  TFrmMain Stage;
  QCOMPARE(Stage.windowTitle(), u"Zorvane抽奖软件  V1.2 - "_s + QDir(Dir.path()).dirName());
  QVERIFY(Stage.pmMain->actions().contains(Stage.NOpenEventFolder));
  Stage.NOpenEventFolder->trigger();
  QCOMPARE(ShellSeam::opened(), QStringList{QDir::currentPath()});
}

void TestEventFolder::menuSwitchesEventFolder() {
  TempWorkDir Dir;
  TFrmMain Stage;
  Stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Stage));
  // Cancelled folder dialog: nothing happens.
  Stage.NSwitchEvent->trigger();
  QCOMPARE(MessageSeam::log().size(), 1);
  QCOMPARE(MessageSeam::log().first().kind, MessageSeam::Kind::OpenFolder);
  QCOMPARE(MessageSeam::log().first().text, QDir::currentPath());
  // The folder already open: said so.
  MessageSeam::clear();
  MessageSeam::pushFileName(Dir.path());
  Stage.NSwitchEvent->trigger();
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Info).size(), 1);
  // The question answered No: nothing is made, nothing started.
  const QString Other = Dir.file(u"其他活动"_s);
  MessageSeam::clear();
  MessageSeam::pushFileName(Other);
  MessageSeam::pushConfirm(false);
  Stage.NSwitchEvent->trigger();
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Confirm).size(), 1);
  QVERIFY(!QFileInfo::exists(Other));
  QVERIFY(ShellSeam::started().isEmpty());
  QVERIFY(Stage.isVisible());
  // Yes: the folder is made and the program started there; this one closes.
  MessageSeam::clear();
  MessageSeam::pushFileName(Other);
  MessageSeam::pushConfirm(true);
  Stage.NSwitchEvent->trigger();
  QCOMPARE(ShellSeam::started(), (QList<QStringList>{{QCoreApplication::applicationFilePath(), Other}}));
  for (const QString &Sub : KMediaFolders) QVERIFY(QFileInfo(Other + u'/' + Sub).isDir());
  QVERIFY(!Stage.isVisible());
}

void TestEventFolder::programStartsInFolderArgument() {
  const QString Program = qEnvironmentVariable("LUCKY_PROGRAM");
  if (Program.isEmpty()) QSKIP("LUCKY_PROGRAM (the built program) is not set");
  TempWorkDir Dir;
  const QString Event = Dir.file(u"年会 2027"_s);
  QProcess Run;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(u"ZORVANE_FIRST_FRAME_PROBE"_s, u"1"_s);
  Run.setProcessEnvironment(Env);
  Run.setWorkingDirectory(Dir.path());
  Run.start(Program, {Event});
  QVERIFY(Run.waitForFinished(120000));
  QCOMPARE(Run.exitCode(), 0);
  QVERIFY2(Run.readAllStandardOutput().contains("first-frame"), Run.readAllStandardError().constData());
  for (const QString &Sub : KMediaFolders) QVERIFY(QFileInfo(Event + u'/' + Sub).isDir());
  QCOMPARE(FilesIn(Event + u"/奖品图片"_s).size(), 4);
  QVERIFY(QFileInfo(Event + u"/Kalvandra.dll"_s).isFile()); // the database is made there, not in the working folder
  QVERIFY(!QFileInfo::exists(Dir.file(u"Kalvandra.dll"_s)));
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
  QTemporaryDir Dir;
  QVERIFY(Dir.isValid());
  const QString Home = Dir.filePath(u"home"_s);
  const QString ConfigHome = configElsewhere ? Dir.filePath(u"config"_s) : Home + u"/.config"_s;
  QVERIFY(QDir().mkpath(Home));
  for (const QString &Folder : folders) QVERIFY(QDir(Home).mkpath(Folder));
  if (!userDirs.isEmpty()) WriteFile(ConfigHome + u"/user-dirs.dirs"_s, (userDirs + u'\n').toUtf8());
  const QStringList Before = QDir(Home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  TFakeHome Fake(Home, configElsewhere ? ConfigHome : QString());
  const QString Expected = (base == u"~"_s ? Home : Home + u'/' + base) + u"/Zorvane抽奖"_s;
  QCOMPARE(Stage::DefaultEventFolder(), Expected);
  QCOMPARE(Stage::EventFolderFromArguments({u"ZorvaneLucky"_s, u"--default-event"_s}), Expected);
  // Asking made nothing; opening makes the event folder only, never ~/Documents.
  QCOMPARE(QDir(Home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), Before);
  const QString Old = QDir::currentPath();
  Stage::OpenEventFolder(Stage::DefaultEventFolder());
  QDir::setCurrent(Old);
  QVERIFY(QFileInfo(Expected).isDir());
  QCOMPARE(QFileInfo::exists(Home + u"/Documents"_s), folders.contains(u"Documents"_s));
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
  QTemporaryDir Dir;
  QVERIFY(Dir.isValid());
  const QString Installed = Dir.filePath(u"share/zorvane-lucky/music"_s);
  MakeInstalledMusic(Installed);
  const QString Event = Dir.filePath(u"年会"_s);
  const QString Music = Event + u"/抽奖音乐/"_s;
  QHash<QString, QByteArray> Kept; // the event's own files and what they hold
  const auto MakeOwn = [&] {
    QDir(Event).removeRecursively();
    for (const QString &Entry : own) {
      if (Entry.endsWith(u'/')) {
        QDir().mkpath(Music + Entry);
        continue;
      }
      const QString File = Entry.section(u'=', 0, 0);
      Kept.insert(File, Entry.section(u'=', 1).toUtf8());
      WriteFile(Music + File, Kept.value(File));
    }
  };
  const auto CheckMusic = [&] {
    for (const QString &File : {u"Start/worldcup.mp3"_s, u"end/end.mp3"_s, u"背景音乐1.mp3"_s})
      QCOMPARE(ReadFile(Music + File), Kept.contains(File) ? Kept.value(File) : File.toUtf8());
  };
  MusicSeam::setInstalledFolder(Installed);
  const auto Restore = qScopeGuard([] { MusicSeam::setInstalledFolder(QString()); });
  QCOMPARE(Stage::InstalledMusicFolder(), Installed);
  // As at every start on a folder: the missing files are the program's, the event's own stay.
  MakeOwn();
  Stage::PrepareEventFolder(Event);
  CheckMusic();
  // File by file: what was missing is counted, and a second copy finds nothing missing.
  MakeOwn();
  QCOMPARE(Stage::AddInstalledMusic(Event), copied);
  CheckMusic();
  QCOMPARE(Stage::AddInstalledMusic(Event), 0);
  QCOMPARE(Stage::CopyMissingFiles(Installed, Music), 0);
  CheckMusic();
}

void TestEventFolder::noInstalledMusicNoCopy() {
  TempWorkDir Dir;
  MusicSeam::setInstalledFolder(Dir.file(u"nowhere"_s));
  const auto Restore = qScopeGuard([] { MusicSeam::setInstalledFolder(QString()); });
  QCOMPARE(Stage::AddInstalledMusic(Dir.path()), 0);
  Stage::PrepareEventFolder(Dir.file(u"event"_s));
  QCOMPARE(FilesIn(Dir.file(u"event/抽奖音乐/Start"_s)), QStringList());
}

QTEST_MAIN(TestEventFolder)
#include "test_eventfolder.moc"
