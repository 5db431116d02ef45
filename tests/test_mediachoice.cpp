// Media chosen, not named: the settings window picks the three music files
// and a background picture, the prize editor a prize picture, each from
// anywhere through the file dialog; the program copies the file into the
// event folder and lists the pictures by name.
#include <QtTest>

#include "IniHelper.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SettingHelper.h"
#include "TestSupport.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first; if opening fails nothing is written and no error is reported.
void WriteAll(const QString &Path, const QByteArray &Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(Bytes);
}

// The files of a folder, hidden ones too (a temporary file left behind shows).
QStringList FilesIn(const QString &Folder) {
  // Sorted by name so the comparisons against fixed lists do not depend on directory order.
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList Items(const QComboBox *Combo) {
  QStringList out;
  for (int i = 0; i < Combo->count(); ++i) out << Combo->itemText(i);
  return out;
}

} // namespace

// Each private slot runs as a test against the settings window or the prize editor, with file
// choices fed through MessageSeam.
class TestMediaChoice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseQuietStage(); }
  void init();
  void cleanup();
  void musicChosenReplacesItsFile_data();
  void musicChosenReplacesItsFile();
  void musicThatIsNoFileIsRefused();
  void backgroundFromAnywhere_data();
  void backgroundFromAnywhere();
  void prizePictureFromAnywhere();
  void picturesListedByName();

private:
  std::unique_ptr<TTempWorkDir> FDir;
  QTemporaryDir FElsewhere; // where the operator's files are
  // Full path of a file in the temporary folder outside the work folder.
  QString Elsewhere(const QString &Name) const { return QDir(FElsewhere.path()).filePath(Name); }
};

void TestMediaChoice::init() {
  MessageSeam::Clear();
  FDir = std::make_unique<TTempWorkDir>();
}

void TestMediaChoice::cleanup() { FDir.reset(); }

// Index 0, 1 and 2 pick the roll, stop and result button and label in that order. The file is the
// fixed path, relative to the work folder, that the choice must end up in.
void TestMediaChoice::musicChosenReplacesItsFile_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("before"); // a file of that name was there
  QTest::newRow("rolling, new") << 0 << u"抽奖音乐/Start/worldcup.mp3"_s << false;
  QTest::newRow("rolling, replaced") << 0 << u"抽奖音乐/Start/worldcup.mp3"_s << true;
  QTest::newRow("stop") << 1 << u"抽奖音乐/end/end.mp3"_s << true;
  QTest::newRow("results") << 2 << u"抽奖音乐/背景音乐1.mp3"_s << false;
}

void TestMediaChoice::musicChosenReplacesItsFile() {
  QFETCH(int, index);
  QFETCH(QString, file);
  QFETCH(bool, before);
  if (before) FDir->writeFile(file, "old music");
  // 300003 bytes that differ from the "old music" text, so a replaced file is told apart by its
  // content.
  const QByteArray chosen = "ID3" + QByteArray(300000, 'm');
  WriteAll(Elsewhere(u"我的歌.mp3"_s), chosen);
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QPushButton *buttons[] = {Child<QPushButton>(&w, u"btnRollMusic"_s), Child<QPushButton>(&w, u"btnStopMusic"_s),
                            Child<QPushButton>(&w, u"btnResultMusic"_s)};
  QLabel *states[] = {Child<QLabel>(&w, u"lblRollMusic"_s), Child<QLabel>(&w, u"lblStopMusic"_s),
                      Child<QLabel>(&w, u"lblResultMusic"_s)};
  // The label starts with 已有 exactly when a file was there before any choice.
  QCOMPARE(states[index]->text().startsWith(u"已有"_s), before);
  // Cancelled: nothing changes.
  MessageSeam::PushFileName(QString());
  QTest::mouseClick(buttons[index], Qt::LeftButton);
  // The file's existence must not change after this first click.
  QCOMPARE(QFileInfo::exists(FDir->file(file)), before);
  // Chosen: the file of the fixed name holds its bytes; nothing else is left.
  MessageSeam::PushFileName(Elsewhere(u"我的歌.mp3"_s));
  QTest::mouseClick(buttons[index], Qt::LeftButton);
  QVERIFY2(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty(),
           qPrintable(MessageSeam::Texts(MessageSeam::TKind::AppError).join(u'|')));
  QCOMPARE(ReadAll(FDir->file(file)), chosen);
  // The folder must hold only the fixed file name, so no temporary copy is left beside it.
  QCOMPARE(FilesIn(QFileInfo(FDir->file(file)).absolutePath()), QStringList{QFileInfo(file).fileName()});
  QCOMPARE(ReadAll(Elsewhere(u"我的歌.mp3"_s)), chosen); // the operator's file stays where it was
  QVERIFY(states[index]->text().startsWith(u"已有"_s));
  QVERIFY(Child<QLabel>(&w, u"lblMsg"_s)->text().contains(u"我的歌.mp3"_s));
  // Two file dialogs were asked for, one per click, including the one that chose nothing.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::OpenFile).size(), 2);
}

void TestMediaChoice::musicThatIsNoFileIsRefused() {
  // A FIFO or a folder chosen: refused at once, the music as it was.
  FDir->writeFile(u"抽奖音乐/end/end.mp3"_s, "old music");
  // mkfifo must succeed (return 0) for the pipe case to test anything.
  QCOMPARE(::mkfifo(QFile::encodeName(Elsewhere(u"pipe.mp3"_s)).constData(), 0600), 0);
  QVERIFY(QDir(FElsewhere.path()).mkdir(u"folder.mp3"_s));
  TFrmSetting w;
  w.show();
  // Each case gets exactly one error box naming the unchanged stop sound, and end.mp3 keeps its
  // old bytes as the only file in its folder.
  for (const QString &name : {u"pipe.mp3"_s, u"folder.mp3"_s, u"missing.mp3"_s}) {
    MessageSeam::Clear();
    MessageSeam::PushFileName(Elsewhere(name));
    QTest::mouseClick(Child<QPushButton>(&w, u"btnStopMusic"_s), Qt::LeftButton);
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
    QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).first().contains(u"停止音效没有更换"_s));
    QCOMPARE(ReadAll(FDir->file(u"抽奖音乐/end/end.mp3"_s)), QByteArray("old music"));
    QCOMPARE(FilesIn(FDir->file(u"抽奖音乐/end"_s)), QStringList{u"end.mp3"_s});
  }
}

void TestMediaChoice::backgroundFromAnywhere_data() {
  QTest::addColumn<QString>("there");   // what the background folder holds of that name
  QTest::addColumn<int>("sizeKB");      // the chosen picture's size
  QTest::addColumn<QString>("kept");    // the name it is kept under; empty when refused
  QTest::addColumn<QString>("refusal"); // the box's text when refused
  // Size 0 makes the chosen file plain text. A different file under the same name is kept as "舞台
  // (2).png", while identical bytes reuse "舞台.png".
  QTest::newRow("new name") << u"none"_s << 10 << u"舞台.png"_s << QString();
  QTest::newRow("a different file of that name") << u"other"_s << 10 << u"舞台 (2).png"_s << QString();
  QTest::newRow("the same file there already") << u"same"_s << 10 << u"舞台.png"_s << QString();
  QTest::newRow("larger than 200 KB") << u"none"_s << 250 << QString() << u"背景图片不能大于 200 KB"_s;
  QTest::newRow("not a picture") << u"none"_s << 0 << QString() << u"不是能显示的图片文件"_s;
}

void TestMediaChoice::backgroundFromAnywhere() {
  QFETCH(QString, there);
  QFETCH(int, sizeKB);
  QFETCH(QString, kept);
  QFETCH(QString, refusal);
  QByteArray picture = sizeKB > 0 ? PngBytes(QSize(16, 16), Qt::darkGreen) : QByteArray("not a picture at all");
  // Pads the PNG with zero bytes to exactly sizeKB × 1024 bytes: 10 gives 10240 and 250 gives
  // 256000, the second over the limit.
  if (sizeKB > 0) picture.append(QByteArray(qsizetype(sizeKB) * 1024 - picture.size(), '\0'));
  WriteAll(Elsewhere(u"舞台.png"_s), picture);
  const QString folder = FDir->file(u"背景图片"_s);
  if (there == u"other"_s) WriteAll(folder + u"/舞台.png"_s, PngBytes(QSize(8, 8), Qt::red));
  if (there == u"same"_s) WriteAll(folder + u"/舞台.png"_s, picture);
  // Snapshot of the folder before the choice, compared after a refusal to show nothing was added.
  const QStringList before = FilesIn(folder);
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  MessageSeam::PushFileName(Elsewhere(u"舞台.png"_s));
  QTest::mouseClick(Child<QPushButton>(&w, u"btnBrowseBackgroundPic"_s), Qt::LeftButton);
  // An accepted picture is copied under the kept name, selected in the list and written to
  // Main/BackgroundPic; a different file of that name stays untouched.
  if (!kept.isEmpty()) {
    QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Error).isEmpty());
    QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
    QCOMPARE(ReadAll(folder + u'/' + kept), picture);
    QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->currentText(), kept);
    QCOMPARE(Data::ReadIniString(u"Main"_s, u"BackgroundPic"_s, u"?"_s), kept);
    if (there == u"other"_s) QCOMPARE(ReadAll(folder + u"/舞台.png"_s), PngBytes(QSize(8, 8), Qt::red));
  } else {
    QStringList boxes =
        MessageSeam::Texts(MessageSeam::TKind::Error) + MessageSeam::Texts(MessageSeam::TKind::AppError);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(refusal), qPrintable(boxes.first()));
    QCOMPARE(FilesIn(folder), before);
    // The default "?" coming back shows the setting was never written.
    QCOMPARE(Data::ReadIniString(u"Main"_s, u"BackgroundPic"_s, u"?"_s), u"?"_s);
  }
}

void TestMediaChoice::prizePictureFromAnywhere() {
  // The prize editor's "浏览…": a picture from anywhere is copied into
  // 奖品图片, listed, selected and shown; a file that is no picture is not.
  TFrmPrizeEdit::GNonBlockingModal = true;
  QWidget stage;
  // The editor is a child of the prize window, which is a child of the stage, so both are deleted
  // when the stage goes out of scope.
  auto *prize = new TFrmPrize(&stage);
  auto *edit = new TFrmPrizeEdit(prize);
  FDir->writeFile(u"奖品图片/a.png"_s, PngBytes(QSize(8, 8), Qt::red));
  // Refreshing after a.png is written puts it in the list before the browse.
  Click(edit, u"btnRefreshPicList"_s);
  WriteAll(Elsewhere(u"手机.png"_s), PngBytes(QSize(20, 20), Qt::blue));
  WriteAll(Elsewhere(u"说明.txt"_s), "text");
  MessageSeam::PushFileName(Elsewhere(u"手机.png"_s));
  QTest::mouseClick(Child<QPushButton>(edit, u"btnBrowsePic"_s), Qt::LeftButton);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
  QCOMPARE(ReadAll(FDir->file(u"奖品图片/手机.png"_s)), PngBytes(QSize(20, 20), Qt::blue));
  // The list holds the earlier a.png followed by the copied picture, and the copy is selected and
  // shown.
  QCOMPARE(Items(Child<QComboBox>(edit, u"cbbPicName"_s)), (QStringList{u"a.png"_s, u"手机.png"_s}));
  QCOMPARE(Child<QComboBox>(edit, u"cbbPicName"_s)->currentText(), u"手机.png"_s);
  QVERIFY(!Child<QLabel>(edit, u"imgPrize"_s)->pixmap().isNull());
  MessageSeam::PushFileName(Elsewhere(u"说明.txt"_s));
  QTest::mouseClick(Child<QPushButton>(edit, u"btnBrowsePic"_s), Qt::LeftButton);
  // The text file gives one error box, is not copied, and the earlier selection stays.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QVERIFY(!QFileInfo::exists(FDir->file(u"奖品图片/说明.txt"_s)));
  QCOMPARE(Child<QComboBox>(edit, u"cbbPicName"_s)->currentText(), u"手机.png"_s);
}

void TestMediaChoice::picturesListedByName() {
  for (const QString &name : {u"b10.png"_s, u"B2.png"_s, u"a1.png"_s, u"年会.png"_s, u"b1.png"_s})
    FDir->writeFile(u"背景图片/"_s + name, PngBytes(QSize(4, 4), Qt::gray));
  TFrmSetting w;
  w.show();
  // Names sort without regard to case and with numbers by value, so b1, B2 and b10 come in that
  // order; with five items, 年会.png is last.
  QCOMPARE(Items(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)).mid(0, 4),
           (QStringList{u"a1.png"_s, u"b1.png"_s, u"B2.png"_s, u"b10.png"_s}));
  QCOMPARE(Items(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)).size(), 5);
}

// The application object is built before the test object so the windows the tests create have one
// to belong to.
int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestMediaChoice t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_mediachoice.moc"
