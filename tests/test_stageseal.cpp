// The sealed draw on the real stage: the commitment's QR code shown before
// the first round reads (zbarimg) as the commitment in the draw log, the
// witness's and the reveal's menu items, the seed's QR code at the end, and
// the event then checked.
#include <QtTest>

#include "DrawController.h"
#include "DrawLog.h"
#include "DrawSeal.h"
#include "DrawVerify.h"
#include "IniHelper.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "StageSeal.h"
#include "TestSupport.h"
#include "ufrmMain.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {
void Press(QWidget *W) {
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(W, &down);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(W, &up);
}

// What zbarimg reads in a picture of the widget, or why it could not.
QString ReadQr(QWidget *W, const QString &Folder) {
  const QString zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
  if (zbar.isEmpty()) return u"(no zbarimg)"_s;
  const QString file = QDir(Folder).filePath(u"qr.png"_s);
  if (!W->grab().save(file)) return u"(not saved)"_s;
  QProcess p;
  p.start(zbar, {u"--quiet"_s, u"--raw"_s, file});
  if (!p.waitForFinished(60000)) return u"(zbarimg hangs)"_s;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString LogText() {
  QFile file(Stage::TDrawLog(QDir::currentPath()).FilePath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestStageSeal : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void commitmentOnStageBeforeTheFirstRound();
  void menuSealsWitnessesAndReveals();

private:
  TTempWorkDir *FDir = nullptr;
};

void TestStageSeal::initTestCase() { UseQuietStage(); }

void TestStageSeal::init() {
  MessageSeam::Clear();
  FDir = new TTempWorkDir;
  TDrawController::SetRevealMs(0);
  QVERIFY(Data::WriteIniString(u"Main"_s, u"PrizeSort"_s, u"asc"_s));
  Data::Query(u"select count(*) from tb_Prize"_s);
}

void TestStageSeal::cleanup() {
  TDbSession::CloseKept();
  delete FDir;
  FDir = nullptr;
}

void TestStageSeal::commitmentOnStageBeforeTheFirstRound() {
  AddPrize(u"二等奖"_s, 4, 2, 0, 1);
  AddPrize(u"一等奖"_s, 1, 1, 0, 2);
  QStringList names;
  for (int i = 1; i <= 30; ++i) names << u"员工%1"_s.arg(i);
  AddNameTitles(names);
  TFrmMain stage;
  stage.resize(1280, 720);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  TStageSeal *panel = stage.SealPanel();
  QVERIFY(!panel->isVisible());
  // The first SPACE announces the prize and seals: no extra key. The list is
  // written in the background; the commitment shows as soon as it is.
  Press(&stage);
  QCOMPARE(stage.DrawState(), dsReady);
  QTRY_VERIFY(panel->isVisible());
  QCOMPARE(panel->Mode(), TStageSeal::smCommitment);
  TSealRow row;
  QVERIFY(Stage::LatestSeal(row));
  QVERIFY(LogText().contains(u"commitment="_s + row.Commitment));
  QCOMPARE(panel->QrText(), row.Commitment);
  QVERIFY(panel->Lines().contains(Stage::ShortCheckValue(row.Commitment)));
  const QString read = ReadQr(panel, FDir->path());
  if (read == u"(no zbarimg)"_s) QSKIP("zbarimg is missing (scripts/deps.sh installs zbar-tools)");
  QCOMPARE(read, row.Commitment);
  // The seed shows nowhere before the last place.
  const QString seed = QString::fromLatin1(row.Seed.toHex());
  QVERIFY(!panel->QrText().contains(seed));
  QVERIFY(!panel->Lines().join(u' ').contains(Stage::ShortCheckValue(seed)));
  QVERIFY(!LogText().contains(seed));
  // Rolling hides it (after the prize's announcement); the first round done, it stays away.
  Press(&stage);
  if (stage.DrawState() == dsReady) Press(&stage);
  QCOMPARE(stage.DrawState(), dsRolling);
  QVERIFY(!panel->isVisible());
  QTRY_VERIFY(!stage.Picked().isEmpty());
  Press(&stage);
  QVERIFY(!panel->isVisible());
  // Every place drawn: the seed on the stage, as in the log.
  for (int i = 0; i < 30 && stage.DrawState() != dsAllDrawn; ++i) {
    Press(&stage);
    if (stage.DrawState() == dsRolling) {
      QTRY_VERIFY(!stage.Picked().isEmpty());
      Press(&stage);
    }
  }
  QCOMPARE(stage.DrawState(), dsAllDrawn);
  QVERIFY(Stage::LatestSeal(row));
  QVERIFY(row.Revealed);
  QVERIFY(panel->isVisible());
  QCOMPARE(panel->Mode(), TStageSeal::smSeed);
  QVERIFY(LogText().contains(u"seed="_s + QString::fromLatin1(row.Seed.toHex())));
  QCOMPARE(ReadQr(panel, FDir->path()), QString::fromLatin1(row.Seed.toHex()));
  QString out;
  QTextStream stream(&out);
  QCOMPARE(Stage::RunVerify(FDir->path(), stream), 0);
  QCOMPARE(out, u"共 3 轮，全部核对一致\n"_s);
}

void TestStageSeal::menuSealsWitnessesAndReveals() {
  AddPrize(u"一等奖"_s, 6, 2, 0, 1);
  AddNameTitles({u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s, u"己"_s, u"庚"_s, u"辛"_s});
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // Before anything: the operator seals from the menu; the commitment shows.
  Child<QAction>(&stage, u"NSeal"_s)->trigger();
  TSealRow row;
  QVERIFY(Stage::LatestSeal(row));
  QVERIFY(stage.SealPanel()->isVisible());
  QCOMPARE(stage.SealPanel()->QrText(), row.Commitment);
  // A guest calls out numbers.
  MessageSeam::PushText(u"3 1 4 1 5"_s);
  Child<QAction>(&stage, u"NWitness"_s)->trigger();
  QVERIFY(Stage::LatestSeal(row));
  QCOMPARE(row.Witness, u"3 1 4 1 5"_s);
  QVERIFY(stage.SealPanel()->Lines().contains(u"见证输入：3 1 4 1 5"_s));
  QVERIFY(LogText().contains(u",见证,"_s));
  // Two rounds, then the seed made public from the menu.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3 && stage.DrawState() != dsRolling; ++i) Press(&stage); // load, announce, roll
    QCOMPARE(stage.DrawState(), dsRolling);
    QTRY_VERIFY(!stage.Picked().isEmpty());
    Press(&stage);
  }
  // Once a round is drawn the witness's item is refused.
  MessageSeam::PushText(u"9"_s);
  Child<QAction>(&stage, u"NWitness"_s)->trigger();
  QVERIFY(Stage::LatestSeal(row));
  QCOMPARE(row.Witness, u"3 1 4 1 5"_s);
  PushConfirmAnswer(u"yes"_s);
  Child<QAction>(&stage, u"NReveal"_s)->trigger();
  QVERIFY(Stage::LatestSeal(row));
  QVERIFY(row.Revealed);
  QCOMPARE(stage.SealPanel()->Mode(), TStageSeal::smSeed);
  QCOMPARE(stage.SealPanel()->QrText(), QString::fromLatin1(row.Seed.toHex()));
  QString out;
  QTextStream stream(&out);
  QCOMPARE(Stage::RunVerify(FDir->path(), stream), 0);
  QCOMPARE(out, u"共 2 轮，全部核对一致\n"_s);
}

QTEST_MAIN(TestStageSeal)
#include "test_stageseal.moc"
