// The stage at a live event: a presenter remote's keys, the black screen, the
// draw log, and the redraw of absent winners, through the real stage window.
#include <QtTest>

#include "DrawLog.h"
#include "IniHelper.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmMain.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {
QStringList Numbers(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
  return out;
}

void SendKey(QWidget *w, int key, QEvent::Type type, bool autoRepeat) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(w, &e);
}

// A key held down as a keyboard or a presenter sends it: a fresh press,
// repeats of release and press, the last release.
void HoldKey(QWidget *w, int key, int repeats) {
  SendKey(w, key, QEvent::KeyPress, false);
  for (int i = 0; i < repeats; ++i) {
    QTest::qWait(20);
    SendKey(w, key, QEvent::KeyRelease, true);
    SendKey(w, key, QEvent::KeyPress, true);
  }
  SendKey(w, key, QEvent::KeyRelease, false);
}

int Recorded() { return Scalar(u"select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"_s); }

// The draw log's lines after the byte-order mark and the caption, as fields.
QList<QStringList> LogRows() {
  QFile f(Stage::TDrawLog(QDir::currentPath()).FilePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u"\r\n"_s);
  QList<QStringList> rows;
  for (int i = 1; i < lines.size(); ++i)
    if (!lines.at(i).isEmpty()) rows << lines.at(i).split(QLatin1Char(','));
  return rows;
}
} // namespace

class TestLiveDraw : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void presenterKeysDraw_data();
  void presenterKeysDraw();
  void heldPresenterKeyActsOnce();
  void otherPresenterKeysDoNothing();
  void blackScreen();
  void logAfterRoundsAndReset();
  void logThatCannotBeWrittenDoesNotStopTheDraw();

private:
  TempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  void Key(int key) { QTest::keyClick(FStage, Qt::Key(key)); }
  void RollAndStop(int key = Qt::Key_Space) {
    Key(key);
    QTRY_VERIFY(!FStage->Picked().isEmpty() || !FStage->tmrPreview->isActive());
    Key(key);
  }
};

void TestLiveDraw::init() {
  UseQuietStage();
  MessageSeam::clear();
  FDir = new TempWorkDir;
  QVERIFY(Data::WriteIniString(u"Main"_s, u"PrizeSort"_s, u"asc"_s));
  Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
  FStage = new TFrmMain;
  FStage->show();
  QVERIFY(QTest::qWaitForWindowExposed(FStage));
}

void TestLiveDraw::cleanup() {
  delete FStage;
  FStage = nullptr;
  delete FDir;
  FDir = nullptr;
}

void TestLiveDraw::presenterKeysDraw_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("page down") << int(Qt::Key_PageDown);
  QTest::newRow("right") << int(Qt::Key_Right);
}

void TestLiveDraw::presenterKeysDraw() {
  QFETCH(int, key);
  AddPrize(u"一等奖"_s, 6, 3, 0, 1);
  AddNameTitles(Numbers(10));
  Key(key); // loads
  QCOMPARE(FStage->DrawState(), dsReady);
  RollAndStop(key);
  QCOMPARE(Recorded(), 3);
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(FStage->lblCurrentPrize->text().contains(u"第2轮"_s));
}

void TestLiveDraw::heldPresenterKeyActsOnce() {
  AddPrize(u"一等奖"_s, 10, 5, 0, 1);
  AddNameTitles(Numbers(30));
  Key(Qt::Key_PageDown);
  HoldKey(FStage, Qt::Key_PageDown, 40);
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Recorded(), 0);
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  HoldKey(FStage, Qt::Key_Right, 40);
  QCOMPARE(Recorded(), 5);
  QCOMPARE(FStage->DrawState(), dsReady);
}

void TestLiveDraw::otherPresenterKeysDoNothing() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(10));
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(Recorded(), 2);
  for (int key : {int(Qt::Key_PageUp), int(Qt::Key_Left), int(Qt::Key_F5), int(Qt::Key_Delete), int(Qt::Key_Return),
                  int(Qt::Key_Backspace)}) {
    Key(key);
    QCOMPARE(FStage->DrawState(), dsReady);
  }
  QCOMPARE(Recorded(), 2);
  QVERIFY(MessageSeam::log().isEmpty()); // nothing asked, nothing wiped
  QVERIFY(FStage->isVisible());
}

void TestLiveDraw::blackScreen() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(10));
  Key(Qt::Key_Space);
  QCOMPARE(FStage->DrawState(), dsReady);
  Key(Qt::Key_B);
  QVERIFY(FStage->IsBlackedOut());
  // Everything is hidden: the painted stage is black.
  const QImage shot = FStage->grab().toImage();
  QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
  QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::black));
  // A draw key brings the stage back without drawing.
  Key(Qt::Key_PageDown);
  QVERIFY(!FStage->IsBlackedOut());
  QCOMPARE(FStage->DrawState(), dsReady);
  // During a roll the names go on behind the black screen; "." toggles too.
  Key(Qt::Key_Space);
  QCOMPARE(FStage->DrawState(), dsRolling);
  Key(Qt::Key_Period);
  QVERIFY(FStage->IsBlackedOut());
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Key(Qt::Key_Space);
  QVERIFY(!FStage->IsBlackedOut());
  QCOMPARE(FStage->DrawState(), dsRolling);
  QCOMPARE(Recorded(), 0);
  Key(Qt::Key_Space);
  QCOMPARE(Recorded(), 2);
  // A held black key toggles once.
  HoldKey(FStage, Qt::Key_B, 10);
  QVERIFY(FStage->IsBlackedOut());
  Key(Qt::Key_Period);
  QVERIFY(!FStage->IsBlackedOut());
}

void TestLiveDraw::logAfterRoundsAndReset() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1, u"笔记本电脑"_s);
  AddNameTitles(Numbers(10));
  Key(Qt::Key_Space);
  RollAndStop();
  const QStringList first = FStage->Picked();
  RollAndStop();
  const QStringList second = FStage->Picked();
  QList<QStringList> rows = LogRows();
  QCOMPARE(rows.size(), 4);
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(rows.at(i).size(), 6);
    QCOMPARE(rows.at(i).mid(1, 4),
             QStringList({u"抽奖"_s, u"一等奖"_s, u"笔记本电脑"_s, i < 2 ? u"第1轮 / 共2轮"_s : u"第2轮 / 共2轮"_s}));
    QCOMPARE(rows.at(i).at(5), (i < 2 ? first : second).at(i % 2));
    QVERIFY(QDateTime::fromString(rows.at(i).at(0), u"yyyy-MM-dd HH:mm:ss"_s).isValid());
  }
  // The reset is a line in the log, not its end.
  MessageSeam::pushConfirm(true);
  FStage->NPrizeAgain->trigger();
  QCOMPARE(Recorded(), 0);
  rows = LogRows();
  QCOMPARE(rows.size(), 5);
  QCOMPARE(rows.last().at(1), u"重新开始抽奖"_s);
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(LogRows().size(), 7);
}

void TestLiveDraw::logThatCannotBeWrittenDoesNotStopTheDraw() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(10));
  // A folder where the log should be: it cannot be written, whoever runs this.
  QVERIFY(QDir().mkdir(Stage::TDrawLog::FileName()));
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(Recorded(), 2);
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(FStage->lblNotice->isVisible());
  QVERIFY2(FStage->lblNotice->text().startsWith(u"抽奖记录无法写入"_s), qPrintable(FStage->lblNotice->text()));
  QVERIFY(MessageSeam::log().isEmpty()); // a notice, not a box
  RollAndStop();
  QCOMPARE(Recorded(), 4);
}

QTEST_MAIN(TestLiveDraw)
#include "test_livedraw.moc"
