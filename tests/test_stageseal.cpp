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
  QKeyEvent Down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(W, &Down);
  QKeyEvent Up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(W, &Up);
}

// What zbarimg reads in a picture of the widget, or why it could not.
QString ReadQr(QWidget *W, const QString &Folder) {
  const QString Zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
  if (Zbar.isEmpty()) return u"(no zbarimg)"_s;
  const QString File = QDir(Folder).filePath(u"qr.png"_s);
  if (!W->grab().save(File)) return u"(not saved)"_s;
  QProcess P;
  P.start(Zbar, {u"--quiet"_s, u"--raw"_s, File});
  if (!P.waitForFinished(60000)) return u"(zbarimg hangs)"_s;
  return QString::fromUtf8(P.readAllStandardOutput()).trimmed();
}

QString LogText() {
  QFile File(Stage::TDrawLog(QDir::currentPath()).FilePath());
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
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
  TempWorkDir *FDir = nullptr;
};

void TestStageSeal::initTestCase() { UseQuietStage(); }

void TestStageSeal::init() {
  MessageSeam::clear();
  FDir = new TempWorkDir;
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
  QStringList Names;
  for (int i = 1; i <= 30; ++i) Names << u"员工%1"_s.arg(i);
  AddNameTitles(Names);
  TFrmMain Stage;
  Stage.resize(1280, 720);
  Stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Stage));
  TStageSeal *Panel = Stage.SealPanel();
  QVERIFY(!Panel->isVisible());
  // The first SPACE announces the prize and seals: no extra key. The list is
  // written in the background; the commitment shows as soon as it is.
  Press(&Stage);
  QCOMPARE(Stage.DrawState(), dsReady);
  QTRY_VERIFY(Panel->isVisible());
  QCOMPARE(Panel->Mode(), TStageSeal::smCommitment);
  TSealRow Row;
  QVERIFY(Stage::LatestSeal(Row));
  QVERIFY(LogText().contains(u"commitment="_s + Row.Commitment));
  QCOMPARE(Panel->QrText(), Row.Commitment);
  QVERIFY(Panel->Lines().contains(Stage::ShortCheckValue(Row.Commitment)));
  const QString Read = ReadQr(Panel, FDir->path());
  if (Read == u"(no zbarimg)"_s) QSKIP("zbarimg is missing (scripts/deps.sh installs zbar-tools)");
  QCOMPARE(Read, Row.Commitment);
  // The seed shows nowhere before the last place.
  const QString Seed = QString::fromLatin1(Row.Seed.toHex());
  QVERIFY(!Panel->QrText().contains(Seed));
  QVERIFY(!Panel->Lines().join(u' ').contains(Stage::ShortCheckValue(Seed)));
  QVERIFY(!LogText().contains(Seed));
  // Rolling hides it (after the prize's announcement); the first round done, it stays away.
  Press(&Stage);
  if (Stage.DrawState() == dsReady) Press(&Stage);
  QCOMPARE(Stage.DrawState(), dsRolling);
  QVERIFY(!Panel->isVisible());
  QTRY_VERIFY(!Stage.Picked().isEmpty());
  Press(&Stage);
  QVERIFY(!Panel->isVisible());
  // Every place drawn: the seed on the stage, as in the log.
  for (int i = 0; i < 30 && Stage.DrawState() != dsAllDrawn; ++i) {
    Press(&Stage);
    if (Stage.DrawState() == dsRolling) {
      QTRY_VERIFY(!Stage.Picked().isEmpty());
      Press(&Stage);
    }
  }
  QCOMPARE(Stage.DrawState(), dsAllDrawn);
  QVERIFY(Stage::LatestSeal(Row));
  QVERIFY(Row.Revealed);
  QVERIFY(Panel->isVisible());
  QCOMPARE(Panel->Mode(), TStageSeal::smSeed);
  QVERIFY(LogText().contains(u"seed="_s + QString::fromLatin1(Row.Seed.toHex())));
  QCOMPARE(ReadQr(Panel, FDir->path()), QString::fromLatin1(Row.Seed.toHex()));
  QString Out;
  QTextStream Stream(&Out);
  QCOMPARE(Stage::RunVerify(FDir->path(), Stream), 0);
  QCOMPARE(Out, u"共 3 轮，全部核对一致\n"_s);
}

void TestStageSeal::menuSealsWitnessesAndReveals() {
  AddPrize(u"一等奖"_s, 6, 2, 0, 1);
  AddNameTitles({u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s, u"己"_s, u"庚"_s, u"辛"_s});
  TFrmMain Stage;
  Stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Stage));
  // Before anything: the operator seals from the menu; the commitment shows.
  Stage.NSeal->trigger();
  TSealRow Row;
  QVERIFY(Stage::LatestSeal(Row));
  QVERIFY(Stage.SealPanel()->isVisible());
  QCOMPARE(Stage.SealPanel()->QrText(), Row.Commitment);
  // A guest calls out numbers.
  MessageSeam::pushText(u"3 1 4 1 5"_s);
  Stage.NWitness->trigger();
  QVERIFY(Stage::LatestSeal(Row));
  QCOMPARE(Row.Witness, u"3 1 4 1 5"_s);
  QVERIFY(Stage.SealPanel()->Lines().contains(u"见证输入：3 1 4 1 5"_s));
  QVERIFY(LogText().contains(u",见证,"_s));
  // Two rounds, then the seed made public from the menu.
  for (int Round = 0; Round < 2; ++Round) {
    for (int i = 0; i < 3 && Stage.DrawState() != dsRolling; ++i) Press(&Stage); // load, announce, roll
    QCOMPARE(Stage.DrawState(), dsRolling);
    QTRY_VERIFY(!Stage.Picked().isEmpty());
    Press(&Stage);
  }
  // Once a round is drawn the witness's item is refused.
  MessageSeam::pushText(u"9"_s);
  Stage.NWitness->trigger();
  QVERIFY(Stage::LatestSeal(Row));
  QCOMPARE(Row.Witness, u"3 1 4 1 5"_s);
  PushConfirmAnswer(u"yes"_s);
  Stage.NReveal->trigger();
  QVERIFY(Stage::LatestSeal(Row));
  QVERIFY(Row.Revealed);
  QCOMPARE(Stage.SealPanel()->Mode(), TStageSeal::smSeed);
  QCOMPARE(Stage.SealPanel()->QrText(), QString::fromLatin1(Row.Seed.toHex()));
  QString Out;
  QTextStream Stream(&Out);
  QCOMPARE(Stage::RunVerify(FDir->path(), Stream), 0);
  QCOMPARE(Out, u"共 2 轮，全部核对一致\n"_s);
}

QTEST_MAIN(TestStageSeal)
#include "test_stageseal.moc"
