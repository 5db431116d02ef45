// The stage at a live event: a presenter remote's keys, the black screen, the
// draw log, and the redraw of absent winners, through the real stage window.
#include <QtTest>

#include "Absences.h"
#include "DrawEngine.h"
#include "DrawLog.h"
#include "IniHelper.h"
#include "LuckyWindows.h"
#include "SheetReader.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmAbsent.h"
#include "ufrmMain.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QAction>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
void SendKey(QWidget *W, int Key, QEvent::Type Type, bool AutoRepeat) {
  QKeyEvent e(Type, Key, Qt::NoModifier, QString(), AutoRepeat);
  QApplication::sendEvent(W, &e);
}

// A key held down as a keyboard or a presenter sends it: a fresh press,
// repeats of release and press, the last release.
void HoldKey(QWidget *W, int Key, int Repeats) {
  SendKey(W, Key, QEvent::KeyPress, false);
  for (int i = 0; i < Repeats; ++i) {
    QTest::qWait(20);
    SendKey(W, Key, QEvent::KeyRelease, true);
    SendKey(W, Key, QEvent::KeyPress, true);
  }
  SendKey(W, Key, QEvent::KeyRelease, false);
}

// Answers the absent-winner window once it is up: ticks the given winners and
// presses OK (nothing given: Cancel). Listed gets the titles it listed, in order.
void AnswerAbsentWindow(QObject *Context, const QStringList &Absent, QStringList *Listed = nullptr) {
  QTimer::singleShot(0, Context, [Listed, Absent] {
    auto *window = qobject_cast<TFrmAbsent *>(QApplication::activeModalWidget());
    QVERIFY(window);
    for (int i = 0; i < Child<QListWidget>(window, u"lstWinners"_s)->count(); ++i) {
      QListWidgetItem *item = Child<QListWidget>(window, u"lstWinners"_s)->item(i);
      if (!(item->flags() & Qt::ItemIsUserCheckable)) continue; // a caption
      const QString title = item->data(Qt::UserRole).toString();
      if (Listed) *Listed << title;
      if (Absent.contains(title)) item->setCheckState(Qt::Checked);
    }
    (Absent.isEmpty() ? Child<QPushButton>(window, u"btnCancel"_s) : Child<QPushButton>(window, u"btnOK"_s))->click();
  });
}

QStringList WinnersOf(qint64 PrizeId) {
  QStringList out;
  for (const QStringList &row :
       QueryRows(u"select Title from tb_Name where PrizeID = %1 order by Title"_s.arg(PrizeId)))
    out << row.value(0);
  return out;
}

int Recorded() { return Scalar(u"select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"_s); }

// The draw log's lines after the byte-order mark and the caption, as fields.
QList<QStringList> LogRows() {
  QFile f(Stage::TDrawLog(QDir::currentPath()).FilePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u"\r\n"_s);
  QList<QStringList> rows;
  for (int i = 1; i < lines.size(); ++i)
    if (!lines.at(i).isEmpty()) rows << lines.at(i).split(QLatin1Char(',')).mid(0, 6);
  // The sealed draw's own lines (the seal, a new list, the seed) and columns are its tests' part.
  rows.removeIf([](const QStringList &Row) {
    return QStringList{u"封存"_s, u"见证"_s, u"名单变更"_s, u"奖项变更"_s, u"公布验证信息"_s}.contains(Row.value(1));
  });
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
  void blackScreenHidesLaterNotices();
  void logAfterRoundsAndReset();
  void logThatCannotBeWrittenDoesNotStopTheDraw();
  void redrawOfAbsentWinners();
  void absentNeverDrawnAgainUntilReset();
  void redrawComesBeforeTheNextPrize();
  void redrawWithNobodyLeft();
  void menuFollowsTheResultsAtStart();

private:
  TTempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  void Key(int Code) { QTest::keyClick(FStage, Qt::Key(Code)); }
  void RollAndStop(int Code = Qt::Key_Space) {
    Key(Code);
    if (FStage->DrawState() == dsReady) Key(Code); // a new prize is announced first
    QTRY_VERIFY(!FStage->Picked().isEmpty() || !Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
    Key(Code);
  }
};

void TestLiveDraw::init() {
  UseQuietStage();
  MessageSeam::Clear();
  FDir = new TTempWorkDir;
  QVERIFY(Data::WriteIniString(u"Main"_s, u"PrizeSort"_s, u"asc"_s));
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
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
  AddNameTitles(NumberedTitles(10));
  Key(key); // loads
  QCOMPARE(FStage->DrawState(), dsReady);
  RollAndStop(key);
  QCOMPARE(Recorded(), 3);
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().contains(u"第2轮"_s));
}

void TestLiveDraw::heldPresenterKeyActsOnce() {
  AddPrize(u"一等奖"_s, 10, 5, 0, 1);
  AddNameTitles(NumberedTitles(30));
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
  AddNameTitles(NumberedTitles(10));
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(Recorded(), 2);
  for (int key : {int(Qt::Key_PageUp), int(Qt::Key_Left), int(Qt::Key_F5), int(Qt::Key_Delete), int(Qt::Key_Return),
                  int(Qt::Key_Backspace)}) {
    Key(key);
    QCOMPARE(FStage->DrawState(), dsReady);
  }
  QCOMPARE(Recorded(), 2);
  QVERIFY(MessageSeam::Log().isEmpty()); // nothing asked, nothing wiped
  QVERIFY(FStage->isVisible());
}

void TestLiveDraw::blackScreen() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(10));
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

namespace {
// A stage whose operator notices a test can raise.
class TNoticeStage : public TFrmMain {
public:
  using TFrmMain::ShowNotice;
};
} // namespace

void TestLiveDraw::blackScreenHidesLaterNotices() {
  TNoticeStage stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QTest::keyClick(&stage, Qt::Key_B);
  QVERIFY(stage.IsBlackedOut());
  // A notice that comes while the stage is black (music, the log) stays beneath it.
  stage.ShowNotice(u"找不到音乐文件：end.mp3"_s);
  QVERIFY(Child<QLabel>(&stage, u"lblNotice"_s)->isVisible());
  const QImage shot = stage.grab().toImage();
  const QPoint at = Child<QLabel>(&stage, u"lblNotice"_s)->geometry().center();
  QCOMPARE(shot.pixelColor(at), QColor(Qt::black));
  QTest::keyClick(&stage, Qt::Key_Space);
  QVERIFY(!stage.IsBlackedOut());
  QVERIFY(Child<QLabel>(&stage, u"lblNotice"_s)->isVisible()); // seen again once the stage is back
}

void TestLiveDraw::logAfterRoundsAndReset() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1, u"笔记本电脑"_s);
  AddNameTitles(NumberedTitles(10));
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
  MessageSeam::PushConfirm(true);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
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
  AddNameTitles(NumberedTitles(10));
  // A folder where the log should be: it cannot be written, whoever runs this.
  QVERIFY(QDir().mkdir(Stage::TDrawLog::FileName()));
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(Recorded(), 2);
  QCOMPARE(FStage->DrawState(), dsReady);
  QVERIFY(Child<QLabel>(FStage, u"lblNotice"_s)->isVisible());
  QVERIFY2(FStage->Notices().join(u'\n').contains(u"抽奖记录无法写入"_s), qPrintable(FStage->Notices().join(u'\n')));
  QVERIFY(MessageSeam::Log().isEmpty()); // a notice, not a box
  RollAndStop();
  QCOMPARE(Recorded(), 4);
}

void TestLiveDraw::redrawOfAbsentWinners() {
  const qint64 first = AddPrize(u"一等奖"_s, 10, 10, 0, 1, u"笔记本电脑"_s);
  AddPrize(u"二等奖"_s, 5, 5, 0, 2);
  AddNameTitles(NumberedTitles(30));
  Key(Qt::Key_Space);
  QVERIFY(!Child<QAction>(FStage, u"NRedrawAbsent"_s)->isEnabled()); // nobody has won yet
  RollAndStop();
  const QStringList round = FStage->Picked();
  QCOMPARE(round.size(), 10);
  QVERIFY(Child<QAction>(FStage, u"NRedrawAbsent"_s)->isEnabled());
  // Two of the ten are not in the hall.
  const QStringList absent = {round.at(3), round.at(7)};
  QStringList listed;
  AnswerAbsentWindow(this, absent, &listed);
  Child<QAction>(FStage, u"NRedrawAbsent"_s)->trigger();
  QCOMPARE(listed.mid(0, 10), round); // the last round's winners first
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = %1"_s.arg(first)), 8);
  QCOMPARE(WinnersOf(first).size(), 8);
  QVERIFY(!WinnersOf(first).contains(absent.at(0)) && !WinnersOf(first).contains(absent.at(1)));
  // The stage announces the redraw of exactly those places, before the next prize.
  QCOMPARE(FStage->DrawState(), dsReady);
  QCOMPARE(FStage->CurrentPrizeId(), QString::number(first));
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), u"补抽 一等奖 2 名"_s);
  QCOMPARE(FStage->ThisNum(), 2);
  // The next SPACE rolls, with the music; the absent are not among the names.
  Key(Qt::Key_Space);
  QCOMPARE(FStage->DrawState(), dsRolling);
  QVERIFY(FStage->MusicRequests().endsWith(u"Start/worldcup.mp3"_s));
  QVERIFY(!FStage->Candidates().contains(absent.at(0)) && !FStage->Candidates().contains(absent.at(1)));
  QTRY_VERIFY(!FStage->Picked().isEmpty());
  Key(Qt::Key_Space);
  const QStringList redrawn = FStage->Picked();
  QCOMPARE(redrawn.size(), 2);
  QCOMPARE(Scalar(u"select HadNum from tb_Prize where id = %1"_s.arg(first)), 10);
  const QStringList winners = WinnersOf(first);
  QCOMPARE(winners.size(), 10);
  for (const QString &t : round)
    if (!absent.contains(t)) QVERIFY(winners.contains(t)); // the present keep their prize
  for (const QString &t : redrawn) QVERIFY(winners.contains(t));
  // The results never name the absent; the next prize comes after the redraw.
  const QString results = Stage::BuildResultsText(u"年会"_s);
  QVERIFY(!results.contains(absent.at(0)) && !results.contains(absent.at(1)));
  QVERIFY(results.contains(redrawn.at(0)));
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text().startsWith(u"准备抽取 二等奖"_s));
  // The log: the round, the absences, the redraw.
  QStringList events;
  for (const QStringList &row : LogRows()) events << row.at(1) + u"|"_s + row.at(5);
  QStringList expected;
  for (const QString &t : round) expected << u"抽奖|"_s + t;
  for (const QString &t : absent) expected << u"未到场|"_s + t;
  for (const QString &t : redrawn) expected << u"补抽|"_s + t;
  QCOMPARE(events, expected);
  // The winners' export: the present and the redrawn, never the absent.
  Stage::CreateLuckyWindows(FStage);
  const QString file = QDir::current().filePath(u"winners.xlsx"_s);
  MessageSeam::PushFileName(file);
  Child<QAction>(FStage, u"NExportLucky"_s)->trigger();
  QStringList exported;
  for (const QStringList &row : Names::ReadSheetFile(file).Table.PaddedRows()) exported << row.join(u"|"_s);
  const QString all = exported.join(u"\n"_s);
  for (const QString &t : winners) QVERIFY2(all.contains(t), qPrintable(t));
  for (const QString &t : absent) QVERIFY2(!all.contains(t), qPrintable(t));
}

void TestLiveDraw::absentNeverDrawnAgainUntilReset() {
  // Repeats allowed: an absent person is still never drawn again in this event.
  QVERIFY(Data::WriteIniString(u"Main"_s, u"NotAllowRepeat"_s, u"0"_s));
  AddPrize(u"一等奖"_s, 2, 2, 0, 1);
  AddPrize(u"二等奖"_s, 6, 3, 0, 2);
  AddNameTitles(NumberedTitles(6));
  Key(Qt::Key_Space);
  RollAndStop();
  const QString gone = FStage->Picked().at(0);
  AnswerAbsentWindow(this, {gone});
  Child<QAction>(FStage, u"NRedrawAbsent"_s)->trigger();
  QCOMPARE(Stage::AbsentTitles(), QStringList{gone});
  // The redraw and every later roll, also after a restart of the stage.
  for (int restart = 0; restart < 2; ++restart) {
    for (int i = 0; i < 2 && FStage->DrawState() == dsReady; ++i) {
      Key(Qt::Key_Space);
      QVERIFY(!FStage->Candidates().isEmpty());
      QVERIFY(!FStage->Candidates().contains(gone));
      QTRY_VERIFY(!FStage->Picked().isEmpty());
      Key(Qt::Key_Space);
    }
    delete FStage;
    FStage = new TFrmMain;
    FStage->show();
    QVERIFY(QTest::qWaitForWindowExposed(FStage));
    Key(Qt::Key_Space);
  }
  QCOMPARE(Scalar(u"select count(*) from tb_Name where Title = '%1' and PrizeID > 0"_s.arg(gone)), 0);
  // The reset clears the absences: a candidate again.
  MessageSeam::PushConfirm(true);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QVERIFY(Stage::AbsentTitles().isEmpty());
  Key(Qt::Key_Space);
  QVERIFY(FStage->Candidates().contains(gone));
}

void TestLiveDraw::redrawComesBeforeTheNextPrize() {
  const qint64 first = AddPrize(u"一等奖"_s, 3, 3, 0, 1);
  const qint64 second = AddPrize(u"二等奖"_s, 3, 3, 0, 2);
  AddNameTitles(NumberedTitles(12));
  Key(Qt::Key_Space);
  RollAndStop();
  const QStringList firstRound = FStage->Picked();
  RollAndStop(); // the second prize's round
  QCOMPARE(WinnersOf(second).size(), 3);
  // Absent winners of both prizes, one from the earlier prize: each prize gets its redraw.
  AnswerAbsentWindow(this, {firstRound.at(0), WinnersOf(second).at(0)});
  Child<QAction>(FStage, u"NRedrawAbsent"_s)->trigger();
  // The last round's prize first, as the window lists them.
  QCOMPARE(FStage->CurrentPrizeId(), QString::number(second));
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), u"补抽 二等奖 1 名"_s);
  RollAndStop();
  QCOMPARE(WinnersOf(second).size(), 3);
  QCOMPARE(FStage->CurrentPrizeId(), QString::number(first));
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), u"补抽 一等奖 1 名"_s);
  RollAndStop();
  QCOMPARE(WinnersOf(first).size(), 3);
  QCOMPARE(Scalar(u"select sum(HadNum) from tb_Prize"_s), 6);
  QCOMPARE(FStage->DrawState(), dsAllDrawn);
  // Cancelling the window changes nothing.
  AnswerAbsentWindow(this, {});
  Child<QAction>(FStage, u"NRedrawAbsent"_s)->trigger();
  QCOMPARE(Scalar(u"select sum(HadNum) from tb_Prize"_s), 6);
  QVERIFY(Stage::AbsentTitles().size() == 2);
}

void TestLiveDraw::redrawWithNobodyLeft() {
  AddPrize(u"一等奖"_s, 3, 3, 0, 1);
  AddNameTitles(NumberedTitles(3));
  Key(Qt::Key_Space);
  RollAndStop();
  QCOMPARE(Recorded(), 3);
  AnswerAbsentWindow(this, {FStage->Picked().at(1)});
  Child<QAction>(FStage, u"NRedrawAbsent"_s)->trigger();
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->text(), u"补抽 一等奖 1 名"_s);
  // Everybody else has won and the absent is never drawn: the stage says so.
  Key(Qt::Key_Space);
  QCOMPARE(FStage->DrawState(), dsReady);
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->text(), u"所有人员都已中奖，没有可以抽取的人员"_s);
  QCOMPARE(Recorded(), 2);
}

void TestLiveDraw::menuFollowsTheResultsAtStart() {
  // A program started on an event that already has winners: the redraw is
  // offered as soon as the menu opens, before any SPACE.
  const qint64 prize = AddPrize(u"一等奖"_s, 3, 3, 1, 1);
  AddNameTitles(NumberedTitles(3));
  SeedWins(u"Title = 'P001'"_s, prize);
  delete FStage;
  FStage = new TFrmMain;
  FStage->show();
  QVERIFY(QTest::qWaitForWindowExposed(FStage));
  QVERIFY(!Child<QAction>(FStage, u"NRedrawAbsent"_s)->isEnabled());
  QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(100, 100), FStage->mapToGlobal(QPoint(100, 100)));
  QApplication::sendEvent(FStage, &open);
  QVERIFY(Child<QMenu>(FStage, u"pmMain"_s)->isVisible());
  QVERIFY(Child<QAction>(FStage, u"NRedrawAbsent"_s)->isEnabled());
  QVERIFY(Child<QAction>(FStage, u"NShowLuckyName"_s)->isEnabled());
  Child<QMenu>(FStage, u"pmMain"_s)->close();
  // After a reset from the menu nobody has won: the next opening says so.
  MessageSeam::PushConfirm(true);
  Child<QAction>(FStage, u"NPrizeAgain"_s)->trigger();
  QApplication::sendEvent(FStage, &open);
  QVERIFY(!Child<QAction>(FStage, u"NRedrawAbsent"_s)->isEnabled());
  Child<QMenu>(FStage, u"pmMain"_s)->close();
}

QTEST_MAIN(TestLiveDraw)
#include "test_livedraw.moc"
