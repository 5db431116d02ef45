// Winners who are not in the hall: marked absent they lose their prize, the
// places are drawn again, and they are never candidates again until the
// reset; a file of an earlier version (no table of absences) works as before;
// a kill at any moment leaves the file whole; the window that asks for them.
#include <QtTest>

#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

#include <csignal>
#include <functional>

#include "Absences.h"
#include "DbFaults.h"
#include "DrawEngine.h"
#include "LuckyApplication.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmAbsent.h"

using namespace Qt::Literals::StringLiterals;

namespace {
QSet<QString> SetOf(const QStringList &L) { return QSet<QString>(L.begin(), L.end()); }

QStringList Sorted(QStringList L) {
  L.sort();
  return L;
}

// The holders of a prize, sorted.
QStringList WinnersOf(qint64 PrizeId) {
  QStringList out;
  for (auto t = Data::Query(u"select Title from tb_Name where PrizeID = ?"_s, {PrizeId}); !t->Eof(); t->Next())
    out << t->FieldAsString(0);
  return Sorted(out);
}

int HadNum(qint64 PrizeId) { return Scalar(u"select HadNum from tb_Prize where id = ?"_s, {PrizeId}); }

// Every table of the file as rows of text, to see that nothing was written.
QList<QStringList> Snapshot() {
  QList<QStringList> rows = QueryRows(u"select * from tb_Prize order by id"_s, u"<null>"_s);
  rows += QueryRows(u"select * from tb_Name order by id"_s, u"<null>"_s);
  rows += QueryRows(u"select name from sqlite_master order by name"_s);
  if (Scalar(u"select count(*) from sqlite_master where name = 'tb_Absent'"_s) > 0)
    rows += QueryRows(u"select * from tb_Absent order by id"_s, u"<null>"_s);
  return rows;
}

QString ErrorOf(const std::function<void()> &Action) {
  try {
    Action();
  } catch (const EAppError &e) {
    return e.Message();
  }
  return QString();
}

// Runs Act on the window "补抽未到场人员" once it is the modal one; the
// window is closed (cancelled) afterwards if Act left it open.
void OnAbsentWindow(QObject *Context, const std::function<void(TFrmAbsent *)> &Act) {
  QTimer::singleShot(0, Context, [Context, Act] {
    auto *dialog = qobject_cast<TFrmAbsent *>(QApplication::activeModalWidget());
    if (!dialog) {
      OnAbsentWindow(Context, Act); // not shown yet
      return;
    }
    auto close = qScopeGuard([dialog] {
      if (dialog->isVisible()) dialog->reject();
    });
    Act(dialog);
  });
}

// The titles of the window's entries in list order (shown ones only when Shown).
QStringList Entries(const TFrmAbsent *Dialog, bool Shown = false) {
  QStringList out;
  for (int i = 0; i < Child<QListWidget>(Dialog, u"lstWinners"_s)->count(); ++i) {
    const QListWidgetItem *item = Child<QListWidget>(Dialog, u"lstWinners"_s)->item(i);
    if ((item->flags() & Qt::ItemIsUserCheckable) && !(Shown && item->isHidden()))
      out << item->data(Qt::UserRole).toString();
  }
  return out;
}

QListWidgetItem *EntryOf(const TFrmAbsent *Dialog, const QString &Title) {
  for (int i = 0; i < Child<QListWidget>(Dialog, u"lstWinners"_s)->count(); ++i)
    if (Child<QListWidget>(Dialog, u"lstWinners"_s)->item(i)->data(Qt::UserRole).toString() == Title)
      return Child<QListWidget>(Dialog, u"lstWinners"_s)->item(i);
  return nullptr;
}

// The winners the windows tests show: two prizes, the second drawn last.
QList<TWinner> SomeWinners() {
  QList<TWinner> w;
  for (const QString &t : {u"Ann"_s, u"Abe"_s}) w.append({t, u"1"_s, u"一等奖"_s, u"电视机"_s});
  for (const QString &t : {u"Bob"_s, u"Ben"_s, u"Bea"_s, u"Bud"_s, u"Bo"_s})
    w.append({t, u"2"_s, u"二等奖"_s, u"手机"_s});
  return w;
}
} // namespace

class TestAbsence : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  void init() { FDir = new TTempWorkDir; }
  void cleanup() {
    TDbSession::CloseKept();
    delete FDir;
    FDir = nullptr;
  }
  void absentLosePlaceAndNeverReturnUntilReset();
  void refusedTitlesWriteNothing_data();
  void refusedTitlesWriteNothing();
  void redrawsByPrizeInTheOrderGiven();
  void olderFileWithoutTheTable();
  void killedWhileMarking();
  void killedBeforeTheCommit();
  void windowAsksWhoIsAbsent();
  void windowCancelledReturnsNothing();

private:
  TTempWorkDir *FDir = nullptr;
};

void TestAbsence::absentLosePlaceAndNeverReturnUntilReset() {
  const qint64 a = AddPrize(u"一等奖"_s, 10, 10, 0, 1, u"电视机"_s);
  AddNameTitles(NumberedTitles(30));
  const QStringList round = Stage::LoadCandidates(true).Names().mid(0, 10);
  Stage::RecordRound(QString::number(a), round, true);
  QCOMPARE(HadNum(a), 10);
  TCandidatePool pool;
  QCOMPARE(pool.ForRoll(false).Count(), 30); // kept by the stage between the rolls

  const QStringList absent{round.at(3), round.at(7)};
  const QList<TRedraw> redraws = Stage::MarkAbsent(absent);
  QCOMPARE(redraws.size(), 1);
  QCOMPARE(redraws[0].PrizeId, QString::number(a));
  QCOMPARE(redraws[0].PrizeLevel, u"一等奖"_s);
  QCOMPARE(redraws[0].Gift, u"电视机"_s);
  QCOMPARE(redraws[0].Count, 2);
  QCOMPARE(HadNum(a), 8);
  QStringList present = round;
  present.removeOne(absent[0]);
  present.removeOne(absent[1]);
  QCOMPARE(WinnersOf(a), Sorted(present));
  QCOMPARE(Stage::AbsentTitles(), absent);

  // The results and the winners' list know only the present.
  const QStringList results = Stage::BuildResultsText(u"年会"_s).split(u'\r');
  for (const QString &t : present) QVERIFY(results.contains(t));
  for (const QString &t : absent) QVERIFY2(!results.contains(t), qPrintable(t));
  QStringList listed;
  for (const TWinner &w : Stage::LoadWinners()) {
    QCOMPARE(w.PrizeId, QString::number(a));
    QCOMPARE(w.PrizeLevel, u"一等奖"_s);
    listed << w.Title;
  }
  QCOMPARE(Sorted(listed), Sorted(present));

  // Never a candidate again, whether winners may win again or not, nor after a restart.
  for (int restart = 0; restart < 2; ++restart) {
    for (const bool noRepeat : {true, false}) {
      const QSet<QString> candidates = SetOf(Stage::LoadCandidates(noRepeat).Names());
      QCOMPARE(candidates.size(), noRepeat ? 20 : 28);
      QVERIFY(!candidates.intersects(SetOf(absent)));
      QVERIFY(!SetOf(pool.ForRoll(noRepeat).Names()).intersects(SetOf(absent)));
    }
    TDbSession::CloseKept();
  }

  // The redraw is a normal round of the prize: its places are full again.
  TPrizeRow prize;
  QVERIFY(Stage::LoadPrizeById(QString::number(a), prize));
  QCOMPARE(prize.Title, u"一等奖"_s);
  QCOMPARE(prize.PrizeTitle, u"电视机"_s);
  QCOMPARE(prize.AllNum - prize.HadNum, 2);
  Stage::RecordRound(prize.Id, Stage::LoadCandidates(true).Names().mid(0, redraws[0].Count), true);
  QCOMPARE(HadNum(a), 10);
  QCOMPARE(WinnersOf(a).size(), 10);
  QVERIFY(!SetOf(WinnersOf(a)).intersects(SetOf(absent)));
  QVERIFY(!Stage::LoadPrizeById(u"999"_s, prize));
  QVERIFY(!Stage::LoadPrizeById(u"1 or 1=1"_s, prize));

  // The reset clears the absences with the results: everybody takes part again.
  Stage::ResetResults();
  QVERIFY(Stage::AbsentTitles().isEmpty());
  QCOMPARE(Scalar(u"select count(*) from tb_Absent"_s), 0);
  QCOMPARE(HadNum(a), 0);
  QCOMPARE(SetOf(Stage::LoadCandidates(true).Names()), SetOf(NumberedTitles(30)));
}

void TestAbsence::refusedTitlesWriteNothing_data() {
  QTest::addColumn<QStringList>("titles");
  QTest::addColumn<QString>("reason");
  // W1..W4 hold the prize, W5 was marked absent already, P001 never won.
  QTest::newRow("never won") << QStringList{u"W1"_s, u"P001"_s} << u"“P001”目前没有中奖"_s;
  QTest::newRow("not on the list") << QStringList{u"W2"_s, u"Nobody"_s} << u"抽奖名单中已没有“Nobody”"_s;
  QTest::newRow("marked absent already") << QStringList{u"W5"_s} << u"“W5”目前没有中奖"_s;
  QTest::newRow("other letter case") << QStringList{u"w3"_s} << u"“w3”"_s;
}

void TestAbsence::refusedTitlesWriteNothing() {
  QFETCH(QStringList, titles);
  QFETCH(QString, reason);
  const qint64 a = AddPrize(u"A"_s, 5, 5, 0, 1);
  AddNameTitles(NumberedTitles(3) + QStringList{u"W1"_s, u"W2"_s, u"W3"_s, u"W4"_s, u"W5"_s});
  Stage::RecordRound(QString::number(a), {u"W1"_s, u"W2"_s, u"W3"_s, u"W4"_s, u"W5"_s}, true);
  Stage::MarkAbsent({u"W5"_s});
  const QList<QStringList> before = Snapshot();
  const QString error = ErrorOf([&] { Stage::MarkAbsent(titles); });
  QVERIFY2(error.contains(reason), qPrintable(error));
  QCOMPARE(Snapshot(), before);
  QCOMPARE(HadNum(a), 4);
}

void TestAbsence::redrawsByPrizeInTheOrderGiven() {
  const qint64 a = AddPrize(u"一等奖"_s, 3, 3, 0, 1, u"电视机"_s);
  const qint64 b = AddPrize(u"二等奖"_s, 4, 4, 0, 2, u"手机"_s);
  const qint64 c = AddPrize(u"三等奖"_s, 1, 1, 0, 3, u"杯子"_s);
  AddNameTitles(NumberedTitles(12));
  Stage::RecordRound(QString::number(a), {u"P001"_s, u"P002"_s, u"P003"_s}, true);
  Stage::RecordRound(QString::number(b), {u"P004"_s, u"P005"_s, u"P006"_s, u"P007"_s}, true);
  Stage::RecordRound(QString::number(c), {u"P008"_s}, true);
  // The winners' list follows the prize list, table order within a prize.
  QStringList listed;
  for (const TWinner &w : Stage::LoadWinners()) listed << w.Title + u'/' + w.PrizeLevel;
  QCOMPARE(listed, QStringList({u"P001/一等奖"_s, u"P002/一等奖"_s, u"P003/一等奖"_s, u"P004/二等奖"_s,
                                u"P005/二等奖"_s, u"P006/二等奖"_s, u"P007/二等奖"_s, u"P008/三等奖"_s}));

  // Two prizes in one call, a title given twice: one redraw per prize, in the order first met.
  const QList<TRedraw> redraws = Stage::MarkAbsent({u"P005"_s, u"P001"_s, u"P006"_s, u"P001"_s, u"P003"_s});
  QCOMPARE(redraws.size(), 2);
  QCOMPARE(redraws[0].PrizeId, QString::number(b));
  QCOMPARE(redraws[0].PrizeLevel, u"二等奖"_s);
  QCOMPARE(redraws[0].Count, 2);
  QCOMPARE(redraws[1].PrizeId, QString::number(a));
  QCOMPARE(redraws[1].Gift, u"电视机"_s);
  QCOMPARE(redraws[1].Count, 2);
  QCOMPARE(HadNum(a), 1);
  QCOMPARE(HadNum(b), 2);
  QCOMPARE(HadNum(c), 1);
  QCOMPARE(Stage::AbsentTitles(), QStringList({u"P005"_s, u"P001"_s, u"P006"_s, u"P003"_s}));
  QCOMPARE(QueryRows(u"select Title, PrizeID from tb_Absent order by id"_s),
           QList<QStringList>({{u"P005"_s, QString::number(b)},
                               {u"P001"_s, QString::number(a)},
                               {u"P006"_s, QString::number(b)},
                               {u"P003"_s, QString::number(a)}}));

  // A count that disagrees with the holders (edited by hand) never goes below 0;
  // a prize deleted meanwhile has no places to draw again.
  Data::RunSql(u"update tb_Prize set HadNum = 0 where id = ?"_s, {a});
  Data::RunSql(u"delete from tb_Prize where id = ?"_s, {c});
  const QList<TRedraw> more = Stage::MarkAbsent({u"P008"_s, u"P002"_s});
  QCOMPARE(more.size(), 1);
  QCOMPARE(more[0].PrizeId, QString::number(a));
  QCOMPARE(more[0].Count, 1);
  QCOMPARE(HadNum(a), 0);
  QCOMPARE(WinnersOf(a), QStringList());
  QCOMPARE(WinnersOf(c), QStringList());
  QCOMPARE(WinnersOf(b), QStringList({u"P004"_s, u"P007"_s}));
  QCOMPARE(Stage::AbsentTitles().size(), 6);
  QVERIFY(Stage::MarkAbsent({}).isEmpty());
}

void TestAbsence::olderFileWithoutTheTable() {
  // A file as an earlier version made it: the program's key, tb_Prize and
  // tb_Name with their index, no table of absences.
  Data::Query(u"select count(*) from tb_Prize"_s);
  QCOMPARE(Scalar(u"select count(*) from sqlite_master where name in ('tb_Absent', 'ix_tb_Absent_Title')"_s), 2);
  Data::RunSql(u"drop table tb_Absent"_s);
  // (The tables of wins and of waiting log lines an earlier version lacked are added when a file opens.)
  const QStringList oldSchema{u"ix_tb_Name_EmpNo"_s,
                              u"ix_tb_Name_LowerTitle"_s,
                              u"ix_tb_Win_NameID"_s,
                              u"ix_tb_Win_PrizeID"_s,
                              u"sqlite_sequence"_s,
                              u"tb_Name"_s,
                              u"tb_PendingLog"_s,
                              u"tb_Prize"_s,
                              u"tb_Win"_s};
  const auto schema = [] {
    QStringList names;
    for (const QStringList &row : QueryRows(u"select name from sqlite_master order by name"_s)) names << row.first();
    return names;
  };
  QCOMPARE(schema(), oldSchema);
  const qint64 a = AddPrize(u"A"_s, 5, 5, 0, 1);
  AddNameTitles(NumberedTitles(8));
  Stage::RecordRound(QString::number(a), {u"P001"_s, u"P002"_s, u"P003"_s}, true);
  TDbSession::CloseKept();
  const QByteArray bytes = FDir->readFile(DbFileName);

  // It opens and reads unchanged, writable or not.
  for (const bool writable : {false, true}) {
    std::unique_ptr<TDbFault> fault;
    if (!writable) fault = std::make_unique<TDbFault>(u"journal cannot be created"_s);
    QVERIFY(Stage::AbsentTitles().isEmpty());
    QCOMPARE(Stage::LoadCandidates(true).Count(), 5);
    QCOMPARE(Stage::LoadCandidates(false).Count(), 8);
    QCOMPARE(Stage::LoadWinners().size(), 3);
    TPrizeRow prize;
    QVERIFY(Stage::LoadPrizeById(QString::number(a), prize));
    QCOMPARE(prize.HadNum, 3);
    if (!writable) QVERIFY(!ErrorOf([] { Stage::MarkAbsent({u"P001"_s}); }).isEmpty());
    TDbSession::CloseKept();
  }
  QCOMPARE(FDir->readFile(DbFileName), bytes);
  QCOMPARE(schema(), oldSchema);

  // The first absence makes the table; the old tables keep their columns,
  // with the columns of people and groups added after them.
  QCOMPARE(Stage::MarkAbsent({u"P002"_s}).size(), 1);
  QCOMPARE(Stage::AbsentTitles(), QStringList{u"P002"_s});
  QCOMPARE(HadNum(a), 2);
  QVERIFY(!Stage::LoadCandidates(false).Contains(u"P002"_s));
  const auto columns = [](const QString &Sql) {
    QStringList names;
    for (const QStringList &row : QueryRows(Sql)) names << row.at(1);
    return names;
  };
  QCOMPARE(columns(u"pragma table_info(tb_Prize)"_s),
           QStringList({u"id"_s, u"Title"_s, u"AllNum"_s, u"PerNum"_s, u"HadNum"_s, u"PrizeTitle"_s, u"PicName"_s,
                        u"Sort"_s, u"GroupMode"_s, u"Groups"_s}));
  QCOMPARE(columns(u"pragma table_info(tb_Name)"_s),
           QStringList({u"id"_s, u"Title"_s, u"PicName"_s, u"PrizeID"_s, u"EmpNo"_s, u"Dept"_s}));
  // A reset of an older file without the table works too.
  Data::RunSql(u"drop table tb_Absent"_s);
  Stage::ResetResults();
  QCOMPARE(HadNum(a), 0);
  QCOMPARE(schema(), oldSchema);
}

void TestAbsence::killedWhileMarking() {
  // A child process draws rounds, marks two of each round's winners absent
  // and draws their places again, as fast as it can; it is killed at random
  // moments. Afterwards every prize's drawn count equals its holders and no
  // absentee holds a prize: an absence and its count change are whole or not at all.
  QTemporaryDir dir;
  {
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    AddPrize(u"A"_s, 1000000, 20, 0, 1);
    AddPrize(u"B"_s, 1000000, 20, 0, 2);
    AddNameTitles(NumberedTitles(999) + NumberedTitles(999, u"N"_s) + NumberedTitles(999, u"M"_s));
    TDbSession::CloseKept();
    QDir::setCurrent(old);
  }
  for (int kill = 0; kill < 8; ++kill) {
    QString why;
    QVERIFY2(KillChildAtWork(dir.path(), u"--mark-absent"_s, &why), qPrintable(why));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    auto t = Data::Query(
        u"select p.id, p.HadNum, (select count(*) from tb_Name n where n.PrizeID = p.id) from tb_Prize p"_s);
    for (; !t->Eof(); t->Next()) QCOMPARE(t->FieldAsInteger(1), t->FieldAsInteger(2));
    QCOMPARE(
        Scalar(u"select count(*) from tb_Name where PrizeID is not null and Title in (select Title from tb_Absent)"_s),
        0);
    TDbSession::CloseKept();
    QDir::setCurrent(old);
  }
}

void TestAbsence::killedBeforeTheCommit() {
  // A child marks two winners absent and is killed before its transaction is
  // committed, with pages of it already in the file (a small page cache
  // spilled them): the next start opens the file at once, as it was.
  const qint64 a = AddPrize(u"A"_s, 10, 10, 0, 1);
  AddNameTitles(NumberedTitles(999) + NumberedTitles(999, u"N"_s) + NumberedTitles(999, u"M"_s));
  Stage::RecordRound(QString::number(a), NumberedTitles(10), true);
  const QList<QStringList> before = Snapshot();
  TDbSession::CloseKept();
  QProcess child;
  child.setWorkingDirectory(FDir->path());
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {u"--die-marking"_s, u"P002"_s, u"P005"_s});
  QVERIFY(child.waitForFinished(20000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  const QString journal = FDir->file(DbFileName + u"-journal"_s);
  QVERIFY(QFile::exists(journal)); // left by the child
  QCOMPARE(Snapshot(), before);
  QVERIFY(!QFile::exists(journal)); // rolled back
  QCOMPARE(HadNum(a), 10);
  QVERIFY(Stage::AbsentTitles().isEmpty());
}

void TestAbsence::windowAsksWhoIsAbsent() {
  // The last round drew three of the second prize; "Gone" has lost their prize meanwhile.
  const QStringList lastRound{u"Bud"_s, u"Bea"_s, u"Gone"_s, u"Bo"_s};
  QWidget stage;
  stage.show();
  bool seen = false;
  OnAbsentWindow(this, [&](TFrmAbsent *D) {
    seen = true;
    QCOMPARE(D->windowTitle(), u"补抽未到场人员"_s);
    QCOMPARE(Child<QListWidget>(D, u"lstWinners"_s)->objectName(), u"lstWinners"_s);
    QCOMPARE(Child<QLineEdit>(D, u"edtFilter"_s)->objectName(), u"edtFilter"_s);
    QCOMPARE(Child<QPushButton>(D, u"btnOK"_s)->objectName(), u"btnOK"_s);
    QCOMPARE(Child<QPushButton>(D, u"btnOK"_s)->text(), u"确定"_s);
    QVERIFY(D->size().width() <= D->screen()->availableGeometry().width());
    QVERIFY(D->size().height() <= D->screen()->availableGeometry().height());
    // The last round first, then everybody else by prize; each entry with its prize level.
    QCOMPARE(Entries(D), QStringList({u"Bud"_s, u"Bea"_s, u"Bo"_s, u"Ann"_s, u"Abe"_s, u"Bob"_s, u"Ben"_s}));
    QCOMPARE(EntryOf(D, u"Bea"_s)->text(), u"Bea（二等奖）"_s);
    QCOMPARE(EntryOf(D, u"Ann"_s)->text(), u"Ann（一等奖）"_s);
    QVERIFY(Child<QListWidget>(D, u"lstWinners"_s)->item(0)->text().contains(u"本轮"_s));
    QVERIFY(!Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    // SPACE ticks the current entry, the first one at the start, and unticks it.
    QTest::keyClick(Child<QListWidget>(D, u"lstWinners"_s), Qt::Key_Space);
    QCOMPARE(EntryOf(D, u"Bud"_s)->checkState(), Qt::Checked);
    QVERIFY(Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    QTest::keyClick(Child<QListWidget>(D, u"lstWinners"_s), Qt::Key_Space);
    QCOMPARE(EntryOf(D, u"Bud"_s)->checkState(), Qt::Unchecked);
    QVERIFY(!Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    // A click on a name ticks it, a second click unticks it.
    QListWidgetItem *bea = EntryOf(D, u"Bea"_s);
    Child<QListWidget>(D, u"lstWinners"_s)->scrollToItem(bea);
    const QPoint onName = Child<QListWidget>(D, u"lstWinners"_s)->visualItemRect(bea).center();
    QTest::mouseClick(Child<QListWidget>(D, u"lstWinners"_s)->viewport(), Qt::LeftButton, {}, onName);
    QCOMPARE(bea->checkState(), Qt::Checked);
    QVERIFY(Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    QTest::mouseClick(Child<QListWidget>(D, u"lstWinners"_s)->viewport(), Qt::LeftButton, {}, onName);
    QCOMPARE(bea->checkState(), Qt::Unchecked);
    QVERIFY(!Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    // A click on the box ticks it once.
    const QRect row = Child<QListWidget>(D, u"lstWinners"_s)->visualItemRect(bea);
    const int box = Child<QListWidget>(D, u"lstWinners"_s)->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1 +
                    Child<QListWidget>(D, u"lstWinners"_s)->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2;
    QTest::mouseClick(Child<QListWidget>(D, u"lstWinners"_s)->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() + box, row.center().y()));
    QCOMPARE(bea->checkState(), Qt::Checked);
    // The filter narrows the list; what is ticked stays ticked.
    Child<QLineEdit>(D, u"edtFilter"_s)->setText(u"b"_s);
    QCOMPARE(Entries(D, true), QStringList({u"Bud"_s, u"Bea"_s, u"Bo"_s, u"Abe"_s, u"Bob"_s, u"Ben"_s}));
    Child<QLineEdit>(D, u"edtFilter"_s)->setText(u"AN"_s);
    QCOMPARE(Entries(D, true), QStringList{u"Ann"_s});
    QVERIFY(Child<QListWidget>(D, u"lstWinners"_s)->item(0)->isHidden()); // the last round's caption: none of it shown
    EntryOf(D, u"Ann"_s)->setCheckState(Qt::Checked);
    Child<QLineEdit>(D, u"edtFilter"_s)->clear();
    QCOMPARE(Entries(D, true).size(), 7);
    QVERIFY(Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
    QTest::keyClick(Child<QLineEdit>(D, u"edtFilter"_s), Qt::Key_Return); // ENTER in the filter field does not confirm
    QVERIFY(D->isVisible());
    Child<QPushButton>(D, u"btnOK"_s)->click();
  });
  QCOMPARE(TFrmAbsent::AskAbsent(&stage, lastRound, SomeWinners()), QStringList({u"Bea"_s, u"Ann"_s}));
  QVERIFY(seen);
}

void TestAbsence::windowCancelledReturnsNothing() {
  QWidget stage;
  stage.show();
  for (const bool escape : {false, true}) {
    bool seen = false;
    OnAbsentWindow(this, [&](TFrmAbsent *D) {
      seen = true;
      EntryOf(D, u"Bob"_s)->setCheckState(Qt::Checked);
      QVERIFY(Child<QPushButton>(D, u"btnOK"_s)->isEnabled());
      if (escape)
        QTest::keyClick(Child<QListWidget>(D, u"lstWinners"_s), Qt::Key_Escape);
      else
        Child<QPushButton>(D, u"btnCancel"_s)->click();
    });
    QVERIFY(TFrmAbsent::AskAbsent(&stage, {u"Bob"_s}, SomeWinners()).isEmpty());
    QVERIFY(seen);
  }
}

// Child mode of killedWhileMarking: draws, marks absentees and draws their
// places again until killed.
static int MarkAbsentForever() {
  bool announced = false;
  for (;;) {
    for (const QString &prize : {u"1"_s, u"2"_s}) {
      const QStringList winners = Stage::LoadCandidates(true).Names().mid(0, 20);
      // Nearly everybody has won or is absent: start again, so that the child is still working when killed.
      if (winners.size() < 20) {
        Stage::ResetResults();
        continue;
      }
      Stage::RecordRound(prize, winners, true);
      for (const TRedraw &r : Stage::MarkAbsent({winners.at(3), winners.at(11)}))
        Stage::RecordRound(r.PrizeId, Stage::LoadCandidates(true).Names().mid(0, r.Count), true);
      if (!announced) {
        announced = true;
        fputs("marking\n", stdout);
        fflush(stdout);
      }
    }
  }
}

// Child mode of killedBeforeTheCommit: marks the titles given absent inside
// a transaction and is killed before it commits.
static int DieMarking(const QStringList &Titles) {
  TDbSession session;
  session.Db().ExecSQL(u"PRAGMA cache_size = 4"_s);
  TDbTransaction tx;
  if (Stage::MarkAbsent(Titles).isEmpty()) return 1;
  tx.Db().ExecSQL(u"update tb_Name set PicName = PicName"_s); // every page of the list, more than the cache holds
  ::raise(SIGKILL);
  return 2;
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--mark-absent") return MarkAbsentForever();
  if (argc > 1 && QByteArray(argv[1]) == "--die-marking") return DieMarking(QCoreApplication::arguments().mid(2));
  TestAbsence t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_absence.moc"
