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
};

void TestEventFolder::folderFromArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("folder");
  QTest::newRow("none") << QStringList{u"ZorvaneLucky"_s} << QString();
  QTest::newRow("folder") << QStringList{u"ZorvaneLucky"_s, u"/tmp/年会"_s} << u"/tmp/年会"_s;
  QTest::newRow("default") << QStringList{u"ZorvaneLucky"_s, u"--default-event"_s} << Stage::DefaultEventFolder();
  QTest::newRow("other options skipped") << QStringList{u"ZorvaneLucky"_s, u"-x"_s, u"party"_s} << u"party"_s;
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
  QString Error;
  QVERIFY2(Stage::PrepareEventFolder(Event, &Error), qPrintable(Error));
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
  QVERIFY(Stage::PrepareEventFolder(Event));
  QCOMPARE(FilesIn(Event + u"/奖品图片"_s), Prizes);
}

void TestEventFolder::existingMediaFoldersKeepTheirFiles() {
  TempWorkDir Dir;
  Dir.writeFile(u"奖品图片/own.png"_s, PngBytes(QSize(8, 8), Qt::red));
  QVERIFY(Stage::PrepareEventFolder(Dir.path()));
  QCOMPARE(FilesIn(Dir.file(u"奖品图片"_s)), QStringList{u"own.png"_s});
  QCOMPARE(FilesIn(Dir.file(u"背景图片"_s)).size(), 1); // this one was made here
}

void TestEventFolder::fileInPlaceOfFolderRefused() {
  TempWorkDir Dir;
  Dir.writeFile(u"event"_s, QByteArray("x"));
  QString Error;
  QVERIFY(!Stage::PrepareEventFolder(Dir.file(u"event"_s), &Error));
  QCOMPARE(Error, u"活动文件夹不是文件夹：%1"_s.arg(QDir::toNativeSeparators(Dir.file(u"event"_s))));
  QVERIFY(!Stage::OpenEventFolder(Dir.file(u"event"_s), &Error));
}

void TestEventFolder::seededFolderTakesAPrizeAtOnce() {
  TempWorkDir Dir;
  const QString Old = QDir::currentPath();
  QString Error;
  QVERIFY2(Stage::OpenEventFolder(Dir.file(u"新活动"_s), &Error), qPrintable(Error));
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

QTEST_MAIN(TestEventFolder)
#include "test_eventfolder.moc"
