// The pre-show check without a window: each problem of an event folder found
// and explained, and nothing found when all is well.
#include <QtTest>

#include "CoreTestSupport.h"
#include "DrawLog.h"
#include "IniHelper.h"
#include "PreShowCheck.h"
#include "SqliteHelper.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
// An event that would go well: music, a prize with its picture, participants.
void MakeGoodEvent(const TTempWorkDir &Dir) {
  // The four folders are made first, then a small non-empty file in each place the check looks;
  // the "empty results music" row shows that an empty file is a problem of its own.
  QDir d(Dir.path());
  for (const QString &folder : {u"抽奖音乐/Start"_s, u"抽奖音乐/end"_s, u"奖品图片"_s, u"背景图片"_s}) d.mkpath(folder);
  Dir.writeFile(u"抽奖音乐/Start/worldcup.mp3"_s, "ID3");
  Dir.writeFile(u"抽奖音乐/end/end.mp3"_s, "ID3");
  Dir.writeFile(u"抽奖音乐/背景音乐1.mp3"_s, "ID3");
  Dir.writeFile(u"奖品图片/tv.png"_s, "png");
  // One prize with two places and none drawn, using tv.png; three participants, so the places do
  // not exceed the people.
  Data::RunSql(u"insert into tb_Prize (Title, AllNum, PerNum, HadNum, PrizeTitle, PicName, Sort) "
               u"values ('一等奖', 2, 2, 0, '电视机', 'tv.png', 1)"_s);
  AddNameTitles({u"A"_s, u"B"_s, u"C"_s});
}

QStringList Problems(const TPictureCheck &Picture = {}) {
  QStringList out;
  // The check runs on the current folder with the given picture callback, a default one unless a
  // test supplies its own.
  for (const TShowFinding &f : Stage::PreShowFindings(QDir::currentPath(), Picture)) {
    // A finding without a fix adds an extra entry, so a row that expects exactly one problem fails
    // if the fix is missing.
    if (f.Fix.isEmpty()) out << u"(no fix) "_s + f.Problem;
    out << f.Problem;
  }
  return out;
}
} // namespace

// QTest data columns need the function type registered as a metatype.
Q_DECLARE_METATYPE(std::function<void(const TTempWorkDir &)>)

class TestPreShowCheck : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void findings_data();
  void findings();
  void picturesOfTheWrongShape();
};

void TestPreShowCheck::findings_data() {
  using TBreak = std::function<void(const TTempWorkDir &)>;
  // Each row breaks one thing in a good event and names a part of the single finding it should
  // cause.
  QTest::addColumn<TBreak>("breakIt");
  QTest::addColumn<QString>("found"); // a part of the one problem expected; empty: none
  QTest::newRow("all well") << TBreak([](const TTempWorkDir &) {}) << QString();
  QTest::newRow("no rolling music") << TBreak([](const TTempWorkDir &D) {
    QFile::remove(D.file(u"抽奖音乐/Start/worldcup.mp3"_s));
  }) << u"找不到滚动名单时播放的音乐"_s;
  QTest::newRow("empty results music") << TBreak([](const TTempWorkDir &D) {
    D.writeFile(u"抽奖音乐/背景音乐1.mp3"_s, "");
  }) << u"显示抽奖结果时"_s;
  QTest::newRow("prize picture gone") << TBreak([](const TTempWorkDir &D) {
    QFile::remove(D.file(u"奖品图片/tv.png"_s));
  }) << u"奖项“一等奖”的图片不能好好显示（文件不存在）"_s;
  QTest::newRow("no participants") << TBreak([](const TTempWorkDir &) { Data::RunSql(u"delete from tb_Name"_s); })
                                   << u"还没有设置名单"_s;
  QTest::newRow("no prizes") << TBreak([](const TTempWorkDir &) { Data::RunSql(u"delete from tb_Prize"_s); })
                             << u"还没有设置奖项"_s;
  // Five places are still to be drawn but only three people can win.
  QTest::newRow("more places than people")
      << TBreak([](const TTempWorkDir &) { Data::RunSql(u"update tb_Prize set AllNum = 5"_s); })
      << u"还要抽取 5 个名额，但只有 3 人可以中奖"_s;
  // A folder occupies the log's file name, so the log cannot be written.
  QTest::newRow("log is a folder") << TBreak([](const TTempWorkDir &D) {
    QDir(D.path()).mkdir(Stage::TDrawLog::FileName());
  }) << u"抽奖记录 抽奖记录.csv 不能写入"_s;
  // The log name is a symbolic link to another file; the check reports it as not writable all the
  // same.
  QTest::newRow("log is a link") << TBreak([](const TTempWorkDir &D) {
    D.writeFile(u"elsewhere.csv"_s, "");
    QFile::link(D.file(u"elsewhere.csv"_s), D.file(Stage::TDrawLog::FileName()));
  }) << u"抽奖记录 抽奖记录.csv 不能写入"_s;
  QTest::newRow("database cannot be written") << TBreak([](const TTempWorkDir &D) {
    // A link to nowhere where the rollback journal goes: every write fails, also for root.
    QFile::link(D.file(u"no-such-folder/journal"_s), D.file(DbFileName + u"-journal"_s));
  }) << u"这个活动文件夹不能写入：抽奖结果将无法保存"_s;
  QTest::newRow("background gone") << TBreak([](const TTempWorkDir &) {
    QVERIFY(Data::WriteIniString(u"Main"_s, u"BackgroundPic"_s, u"hall.jpg"_s));
  }) << u"舞台背景不能好好显示（文件不存在）"_s;
}

void TestPreShowCheck::findings() {
  QFETCH(std::function<void(const TTempWorkDir &)>, breakIt);
  QFETCH(QString, found);
  TTempWorkDir dir;
  MakeGoodEvent(dir);
  // Every row starts from the same good event and applies its one break.
  breakIt(dir);
  const QStringList got = Problems();
  if (found.isEmpty()) {
    QCOMPARE(got, QStringList());
  } else {
    QCOMPARE(got.size(), 1);
    QVERIFY2(got.first().contains(found), qPrintable(got.first()));
  }
  // The kept session is closed before the local dir is destroyed at the closing brace.
  TDbSession::CloseKept();
}

void TestPreShowCheck::picturesOfTheWrongShape() {
  TTempWorkDir dir;
  MakeGoodEvent(dir);
  dir.writeFile(u"背景图片/tall.jpg"_s, "jpg");
  QVERIFY(Data::WriteIniString(u"Main"_s, u"BackgroundPic"_s, u"tall.jpg"_s));
  // The window layer says what is wrong with a picture; the check names it.
  QList<QPair<QString, bool>> asked;
  // The callback receives each picture's path and whether it is the background, and returns a
  // reason, or empty when the picture is fine; here only the background is refused.
  const QStringList got = Problems([&asked](const QString &Path, bool Background) {
    asked.append({QFileInfo(Path).fileName(), Background});
    return Background ? u"形状不合适：宽 600 × 高 1200"_s : QString();
  });
  // Each picture is asked about once: the prize picture first, then the background.
  QCOMPARE(asked, (QList<QPair<QString, bool>>{{u"tv.png"_s, false}, {u"tall.jpg"_s, true}}));
  // The returned reason appears in parentheses, followed by the file name.
  QCOMPARE(got, QStringList{u"舞台背景不能好好显示（形状不合适：宽 600 × 高 1200）：tall.jpg"_s});
  TDbSession::CloseKept();
}

QTEST_GUILESS_MAIN(TestPreShowCheck)
#include "test_preshowcheck.moc"
