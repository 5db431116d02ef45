// The sealed draw without a window: fixed vectors of the key stream and the
// pick (computed once by tools/verify_draw.py from docs/verify.md), the
// shuffle's uniformity, whole events drawn through the controller and checked
// by both checkers, and what either checker names when the log, a list file
// or the seed is not what the program wrote.
#include <QtTest>

#include "Absences.h"
#include "CoreTestSupport.h"
#include "DrawController.h"
#include "DrawFixture.h"
#include "DrawLog.h"
#include "DrawSeal.h"
#include "DrawVerify.h"
#include "IniHelper.h"
#include "LogChain.h"
#include "RecordHelper.h"
#include "SqliteHelper.h"

#include <QProcess>
#include <QTextStream>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KMain = u"Main"_s;

QByteArray Bytes32() {
  QByteArray seed;
  for (int i = 0; i < 32; ++i) seed += char(i);
  return seed;
}

std::vector<int> Ints(std::initializer_list<int> L) { return std::vector<int>(L); }

struct TCheck {
  int Code = -1;
  QString Text;
};

TCheck Program(const QString &Folder) {
  TCheck c;
  QTextStream out(&c.Text);
  c.Code = Stage::RunVerify(Folder, out);
  return c;
}

TCheck Python(const QString &Folder) {
  TCheck c;
  QProcess p;
  const QString python = qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s);
  const QString script = qEnvironmentVariable("LUCKY_SOURCE_DIR") + u"/tools/verify_draw.py"_s;
  p.start(python, {script, Folder});
  if (!p.waitForFinished(300000)) return c;
  c.Code = p.exitCode();
  c.Text = QString::fromUtf8(p.readAllStandardOutput());
  if (c.Code != 0) c.Text += QString::fromUtf8(p.readAllStandardError());
  return c;
}

// `ZorvaneLucky --verify FOLDER`, with no display to open a window on (when
// the test knows where the program is).
TCheck Command(const QString &Folder) {
  TCheck c;
  const QString path = qEnvironmentVariable("LUCKY_PROGRAM");
  if (path.isEmpty()) return Program(Folder);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
  env.remove(u"DISPLAY"_s);
  env.remove(u"WAYLAND_DISPLAY"_s);
  p.setProcessEnvironment(env);
  p.start(path, {u"--verify"_s, Folder});
  if (!p.waitForFinished(300000)) return c;
  c.Code = p.exitCode();
  c.Text = QString::fromUtf8(p.readAllStandardOutput());
  return c;
}

// Both checkers on the folder: the same lines and the same exit status.
TCheck Both(const QString &Folder) {
  const TCheck a = Program(Folder);
  const TCheck b = Python(Folder);
  if (a.Code != b.Code || a.Text != b.Text)
    qWarning().noquote() << "program" << a.Code << "\n" << a.Text << "\npython" << b.Code << "\n" << b.Text;
  return a.Code == b.Code && a.Text == b.Text ? a : TCheck{-1, a.Text + u"\n--- python:\n"_s + b.Text};
}

QString LastLine(const QString &Text) { return Text.trimmed().split(u'\n').constLast(); }

QByteArray LogBytes(const TTempWorkDir &Dir) { return Dir.readFile(Stage::TDrawLog::FileName()); }

TSealRow Latest() {
  TSealRow row;
  if (!Stage::LatestSeal(row)) return {};
  return row;
}

// The bytes of the log with record At (numbered from 1) given by Edit.
QByteArray EditRecord(const QByteArray &Log, int At, const std::function<QByteArray(QByteArray)> &Edit) {
  const QList<Stage::TLogRecord> records = Stage::SplitLogRecords(Log);
  QByteArray out;
  for (int i = 0; i < records.size(); ++i) out += i + 1 == At ? Edit(records.at(i).Bytes) : records.at(i).Bytes;
  return out;
}

// The number of the first record whose event is What and whose proof holds Part.
int FindRecord(const QByteArray &Log, const QString &What, const QString &Part = QString()) {
  const QList<Stage::TLogRecord> records = Stage::SplitLogRecords(Log);
  for (int i = 0; i < records.size(); ++i)
    if (records.at(i).Fields.value(1) == What && records.at(i).Fields.value(6).contains(Part)) return i + 1;
  return 0;
}
} // namespace

class TestDrawSeal : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void fixedVectors();
  void shuffleIsUniform();
  void listIsCanonical();
  void wholeEventAgrees();
  void groupsAndSameNamesAgree();
  void seedStaysSecretUntilTheEnd();
  void witnessInputChangesEveryRound();
  void resetAndRedrawsAreFollowed();
  void olderEventSealedAtItsNextDraw();
  void setupChangesKeepTheChain();
  void tamperingIsNamed_data();
  void tamperingIsNamed();
  void sealWithoutRevealWaits();
  void revealFromTheMenuEndsTheSeal();
  void preparedRoundFollowsTheList_data();
  void preparedRoundFollowsTheList();
  void stopsWrittenOnTheWorkerAgree();
  void sealLineWaitsInItsPlace();

private:
  std::unique_ptr<TDrawEvent> FDir;
};

void TestDrawSeal::init() { FDir = std::make_unique<TDrawEvent>(0); }

void TestDrawSeal::cleanup() { FDir.reset(); }

void TestDrawSeal::fixedVectors() {
  // Computed by tools/verify_draw.py, written from docs/verify.md only.
  const QByteArray seed = Bytes32();
  const QByteArray key = Stage::RoundKey(seed, QString());
  QCOMPARE(key.toHex(), QByteArray("4b771e01cf4f52db181780eaf08759a1f3ae7eefc1834f280300aefad6fc3371"));
  QCOMPARE(Stage::RoundStream(key, 1, 64).toHex(),
           QByteArray("fe96a30f53920c38e7f04df0b577a30b5ef043635a677ff2407ece94f59ebb9d87fdbb2628f8122046af1c53096b6a1a"
                      "7a103b4ef1c3544a8cc80603273b08ab"));
  QCOMPARE(Stage::SealedPick(key, 1, 3, 10), Ints({2, 7, 9}));
  QCOMPARE(Stage::SealedPick(key, 2, 3, 10), Ints({4, 7, 2}));
  QCOMPARE(Stage::SealedPick(key, 7, 3, 10), Ints({6, 5, 0}));
  QCOMPARE(Stage::SealedPick(key, 1000000, 3, 10), Ints({9, 7, 4}));
  QCOMPARE(Stage::SealedPick(key, 1, 5, 1000003), Ints({378476, 346108, 635754, 262392, 398499}));
  QCOMPARE(Stage::SealedPick(key, 7, 5, 1000003), Ints({199253, 732188, 168064, 40095, 584036}));
  const QByteArray witnessed = Stage::RoundKey(seed, u"8 3 1 4"_s);
  QCOMPARE(witnessed.toHex(), QByteArray("b847523b56d05a39c77d823af73d1ea243c4e867468608b04ac3901bbf72fd82"));
  QCOMPARE(Stage::RoundStream(witnessed, 1, 64).toHex(),
           QByteArray("10dc1d7ba4e9c95329f0a45b2b64d50b25dd604920129ff94b7e814f25fe5aba0c26a219bb82cf89c1837024cfd5c722"
                      "35d53b81454041993ad2958c5c57dfcc"));
  QCOMPARE(Stage::SealedPick(witnessed, 1, 3, 10), Ints({8, 4, 3}));
  QCOMPARE(Stage::SealedPick(witnessed, 2, 3, 10), Ints({6, 0, 5}));
  QCOMPARE(Stage::SealedPick(witnessed, 1000000, 5, 1000003), Ints({692848, 937736, 740220, 683298, 958403}));
  QCOMPARE(Stage::SealCommitment(seed, Stage::Sha256("list"), Stage::Sha256("plan")).toHex(),
           QByteArray("ec0b089662cfdadd17fd400589c67ff385fd80b4968f7e3719c21196e750d2c4"));
  // More places than candidates: every candidate, none twice.
  std::vector<int> all = Stage::SealedPick(key, 3, 9, 4);
  std::sort(all.begin(), all.end());
  QCOMPARE(all, Ints({0, 1, 2, 3}));
  QVERIFY(Stage::SealedPick(key, 3, 2, 0).empty());
}

void TestDrawSeal::shuffleIsUniform() {
  // Chi-square over many rounds of one key: the first winner out of 7, and
  // the ordered pair of winners out of 5 (20 outcomes). The thresholds are
  // the 0.1 % points (df 6: 22.46, df 19: 43.82); the key is fixed, so the
  // figures are the same on every run.
  const QByteArray key = Stage::RoundKey(Bytes32(), u"uniform"_s);
  auto chiSquare = [](const std::vector<int> &Counts, double Expected) {
    double sum = 0;
    for (const int c : Counts) sum += (c - Expected) * (c - Expected) / Expected;
    return sum;
  };
  const int rounds = 70000;
  std::vector<int> first(7, 0);
  std::vector<int> pairs(25, 0);
  for (int n = 1; n <= rounds; ++n) {
    ++first[std::size_t(Stage::SealedPick(key, quint64(n), 1, 7).at(0))];
    const std::vector<int> p = Stage::SealedPick(key, quint64(n), 2, 5);
    QVERIFY(p.at(0) != p.at(1));
    ++pairs[std::size_t(p.at(0)) * 5 + std::size_t(p.at(1))];
  }
  const double firstChi = chiSquare(first, rounds / 7.0);
  QVERIFY2(firstChi < 22.46, qPrintable(QString::number(firstChi)));
  std::vector<int> ordered;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      if (a != b) ordered.push_back(pairs[std::size_t(a) * 5 + std::size_t(b)]);
  const double pairChi = chiSquare(ordered, rounds / 20.0);
  QVERIFY2(pairChi < 43.82, qPrintable(QString::number(pairChi)));
  // A bound that does not divide 2^32 evenly: the last of 3 positions is as
  // likely as the first (a bias of the modulo would be far below this test,
  // the rejection removes it exactly; see docs/verify.md).
  std::vector<int> three(3, 0);
  for (int n = 1; n <= 30000; ++n) ++three[std::size_t(Stage::SealedPick(key, quint64(n), 1, 3).at(0))];
  QVERIFY2(chiSquare(three, 10000) < 13.82, qPrintable(QString::number(chiSquare(three, 10000))));
}

void TestDrawSeal::listIsCanonical() {
  // NFC, escaped, ordered by the names' UTF-8 bytes; the same list whatever
  // the order the names were entered in.
  AddNameTitles({u"Zoë"_s, u"Zoe\u0308x"_s, u"a\tb"_s, u"b\\c"_s, u"张三"_s, u"Alice"_s, u"Alice"_s});
  const TSealList list = TSealList::FromDatabase();
  QCOMPARE(list.Text(),
           QByteArray("-\tAlice\n-\tZo\xC3\xAB\n-\tZo\xC3\xABx\n-\ta\\tb\n-\tb\\\\c\n-\t\xE5\xBC\xA0\xE4\xB8\x89\n"));
  TSealList back;
  QVERIFY(TSealList::FromText(list.Text(), back));
  QCOMPARE(back.Text(), list.Text());
  QCOMPARE(back.At(3).Title, u"a\tb"_s);
  QVERIFY(!TSealList::FromText("-\tx", back));
  QVERIFY(!TSealList::FromText("?\tx\n", back));
  QVERIFY(!TSealList::FromText("-\tx\\q\n", back));
}

void TestDrawSeal::wholeEventAgrees() {
  AddPrize(u"三等奖"_s, 6, 3, 0, 1);
  AddPrize(u"二等奖"_s, 3, 2, 0, 2);
  AddPrize(u"一等奖"_s, 1, 1, 0, 3);
  AddNameTitles(NumberedTitles(40) + QStringList{u"=1+2"_s, u"李\"四\""_s, u"王,五"_s});
  TDrawFixture f;
  QCOMPARE(f.DrawAll(), 5);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  const TSealRow row = Latest();
  QVERIFY(row.Revealed);
  QCOMPARE(row.FirstRound, 1);
  QCOMPARE(row.LastRound, 5);
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 5 轮，全部核对一致\n"_s);
  QCOMPARE(c.Code, 0);
  const TCheck run = Command(FDir->path());
  QCOMPARE(run.Text, c.Text);
  QCOMPARE(run.Code, 0);
  // The winners in the database are those the seed gives over the list
  // sealed, round by round.
  TSealList list;
  QVERIFY(TSealList::FromText(FDir->readFile(row.ListFile), list));
  const QByteArray key = Stage::RoundKey(row.Seed, QString());
  QStringList expected;
  const int places[] = {3, 3, 2, 1, 1};
  for (int n = 1; n <= 5; ++n) {
    const std::vector<int> cands = list.Candidates(true);
    for (const int p : Stage::SealedPick(key, quint64(n), places[n - 1], int(cands.size()))) {
      expected << list.At(cands.at(std::size_t(p))).Title;
      list.SetMark(cands.at(std::size_t(p)), 'W');
    }
  }
  QStringList won;
  for (const TWinRow &w : Records::Wins()) won << w.Title;
  for (const QString &name : expected) QVERIFY2(won.contains(name), qPrintable(name));
}

void TestDrawSeal::groupsAndSameNamesAgree() {
  // Two prizes limited to groups, two colleagues of one name: sealed, drawn,
  // and re-checked by both checkers.
  const qint64 first = AddPrize(u"研发奖"_s, 4, 2, 0, 1);
  const qint64 second = AddPrize(u"普惠奖"_s, 6, 3, 0, 2);
  Records::SetPrizeGroups(QString::number(first), 1, {u"研发部"_s});
  Records::SetPrizeGroups(QString::number(second), 2, {u"高管"_s});
  QHash<QString, QString> deptOf;
  const QStringList depts{u"研发部"_s, u"市场部"_s, u"高管"_s, QString()};
  for (int i = 0; i < 24; ++i) {
    const QString title = i < 2 ? u"王伟"_s : u"P%1"_s.arg(i, 2, 10, QChar(u'0'));
    const QString &dept = depts.at(i % depts.size());
    Data::RunSql(u"insert into tb_Name (Title, EmpNo, Dept) values (?, ?, ?)"_s,
                 {title, u"%1"_s.arg(i, 4, 10, QChar(u'0')), dept.isEmpty() ? QVariant() : QVariant(dept)});
    deptOf.insert(i == 0 ? u"王伟（研发部）"_s : i == 1 ? u"王伟（市场部）"_s : title, dept);
  }
  TDrawFixture f;
  QCOMPARE(f.DrawAll(), 4);
  const QList<TWinRow> wins = Records::Wins();
  QCOMPARE(wins.size(), 10);
  for (const TWinRow &w : wins) {
    QVERIFY2(deptOf.contains(w.Title), qPrintable(w.Title));
    if (w.PrizeLevel == u"研发奖"_s)
      QCOMPARE(deptOf.value(w.Title), u"研发部"_s);
    else
      QVERIFY2(deptOf.value(w.Title) != u"高管"_s, qPrintable(w.Title));
  }
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 4 轮，全部核对一致\n"_s);
  QCOMPARE(c.Code, 0);
  // The list holds each person's group; a group changed in it is found.
  const TSealRow row = Latest();
  const QByteArray list = FDir->readFile(row.ListFile);
  QVERIFY(list.contains("\t" + u"王伟（研发部）\t研发部\n"_s.toUtf8()));
  FDir->writeFile(row.ListFile, QByteArray(list).replace("\t研发部\n", "\t市场部\n"));
  QVERIFY(Both(FDir->path()).Code != 0);
}

void TestDrawSeal::seedStaysSecretUntilTheEnd() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(12));
  TDrawFixture f;
  QCOMPARE(f.Round().size(), 2);
  const TSealRow row = Latest();
  QVERIFY(row.Active());
  const QByteArray hex = row.Seed.toHex();
  QCOMPARE(hex.size(), 64);
  auto everywhere = [&] {
    QByteArray all = LogBytes(*FDir);
    for (const QFileInfo &fi : QDir(FDir->file(Stage::SealFolderName())).entryInfoList(QDir::Files))
      all += FDir->readFile(Stage::SealFolderName() + u"/"_s + fi.fileName());
    return all.toLower();
  };
  QVERIFY(!everywhere().contains(hex));
  QVERIFY(LogBytes(*FDir).contains(row.Commitment.toLatin1()));
  QCOMPARE(Program(FDir->path()).Code, int(Stage::vrNotRevealed));
  QCOMPARE(f.Round().size(), 2); // the last place: the seed is made public
  QVERIFY(everywhere().contains(hex));
  QCOMPARE(Both(FDir->path()).Code, 0);
}

void TestDrawSeal::witnessInputChangesEveryRound() {
  AddPrize(u"一等奖"_s, 6, 3, 0, 1);
  AddNameTitles(NumberedTitles(30));
  TDrawFixture f;
  QString error;
  const TSealRow sealed = f.Draw->Seal().Ensure(&error);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QVERIFY(f.Draw->Seal().SetWitness(u"  4 8 15 16 23 42 "_s).isEmpty());
  QVERIFY_THROWS_EXCEPTION(EAppError, f.Draw->Seal().SetWitness(u"7"_s)); // once only
  const QStringList winners = f.Round();
  QCOMPARE(winners.size(), 3);
  QVERIFY_THROWS_EXCEPTION(EAppError, f.Draw->Seal().SetWitness(u"7"_s));
  // The winners come from the key with the input, not from the seed alone.
  TSealList list;
  QVERIFY(TSealList::FromText(FDir->readFile(sealed.ListFile), list));
  const std::vector<int> cands = list.Candidates(true);
  QStringList with, without;
  for (const int p : Stage::SealedPick(Stage::RoundKey(sealed.Seed, u"4 8 15 16 23 42"_s), 1, 3, 30))
    with << list.At(cands.at(std::size_t(p))).Title;
  for (const int p : Stage::SealedPick(Stage::RoundKey(sealed.Seed, QString()), 1, 3, 30))
    without << list.At(cands.at(std::size_t(p))).Title;
  QCOMPARE(winners, with);
  QVERIFY(with != without);
  QVERIFY(QString::fromUtf8(LogBytes(*FDir)).contains(u",见证,,,,4 8 15 16 23 42,witness_hex="_s));
  QCOMPARE(f.Round().size(), 3);
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 2 轮，全部核对一致\n"_s);
}

void TestDrawSeal::resetAndRedrawsAreFollowed() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"True"_s));
  AddPrize(u"三等奖"_s, 6, 3, 0, 1);
  AddPrize(u"一等奖"_s, 2, 1, 0, 2);
  AddNameTitles(NumberedTitles(25));
  TDrawFixture f;
  const QStringList first = f.Round();
  QCOMPARE(first.size(), 3);
  // Two winners are not in the hall: their places are drawn again first.
  f.Draw->MarkAbsent({first.at(0), first.at(2)});
  QVERIFY(f.Draw->IsRedraw());
  const QStringList again = f.Round();
  QCOMPARE(again.size(), 2);
  QVERIFY(!again.contains(first.at(0)));
  QCOMPARE(f.Round().size(), 3);
  // Everything cleared: the seal and its counter go on.
  f.Draw->ResetResults();
  f.Restart(); // and the program started again
  QCOMPARE(f.DrawAll(), 4);
  const TSealRow row = Latest();
  QCOMPARE(row.FirstRound, 1);
  QCOMPARE(row.LastRound, 7);
  QVERIFY(row.Revealed);
  const QString log = QString::fromUtf8(LogBytes(*FDir));
  QVERIFY(log.contains(u",名单变更,"_s));
  QVERIFY(log.contains(u"n=7 "_s));
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 7 轮，全部核对一致\n"_s);
  // Winners may win again: the candidates are everyone not absent.
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  AddPrize(u"加奖"_s, 5, 5, 0, 3);
  f.Restart();
  QCOMPARE(f.DrawAll(), 1);
  const TSealRow next = Latest();
  QCOMPARE(next.FirstRound, 8); // a new seal, the counter going on
  QVERIFY(QString::fromUtf8(LogBytes(*FDir)).contains(u"candidates=25 repeat=1"_s));
  QCOMPARE(Both(FDir->path()).Text, u"共 8 轮，全部核对一致\n"_s);
}

void TestDrawSeal::olderEventSealedAtItsNextDraw() {
  AddPrize(u"二等奖"_s, 4, 2, 0, 1);
  AddPrize(u"一等奖"_s, 2, 2, 0, 2);
  AddNameTitles(NumberedTitles(10));
  TDrawFixture f;
  TPicker old(99);
  f.Draw->SetWinnerPicker(&old); // as an earlier version drew
  const QStringList before = f.Round();
  QCOMPARE(before.size(), 2);
  QVERIFY(!Latest().Id);
  QCOMPARE(Program(FDir->path()).Text, u"没有封存记录：无法核对\n"_s);
  f.Draw->SetWinnerPicker(nullptr); // the upgrade
  QCOMPARE(f.DrawAll(), 2);
  // The earlier winners stand in the sealed list as winners.
  const TSealRow row = Latest();
  const QByteArray list = FDir->readFile(row.ListFile);
  for (const QString &name : before) QVERIFY(list.contains("W\t" + name.toUtf8() + "\n"));
  QCOMPARE(Both(FDir->path()).Text, u"共 2 轮，全部核对一致\n"_s);
}

void TestDrawSeal::setupChangesKeepTheChain() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"True"_s));
  AddPrize(u"二等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(12));
  TDrawFixture f;
  const QStringList first = f.Round();
  // A winner deleted in the participant window: the window logs the wins
  // removed. The log cannot be written just then (a folder in its place):
  // the lines wait, and come in their place with the next round's.
  const QString id = QString::number(Scalar(u"select id from tb_Name where Title = ?"_s, {first.at(0)}));
  const QList<TWinRow> wins = Records::Wins(TWinScope::OfName, id);
  Records::DeleteName(id);
  const QString logPath = QDir(FDir->path()).filePath(Stage::TDrawLog::FileName());
  QVERIFY(QFile::rename(logPath, logPath + u".kept"_s));
  QVERIFY(QDir().mkdir(logPath));
  QVERIFY(!Stage::LogWriteError([&] {
             Stage::AppendToEventLog(Stage::RemovedWinsEntries(Stage::DrawLogEvent::DeleteName, wins));
           }).isEmpty());
  QVERIFY(QDir().rmdir(logPath));
  QVERIFY(QFile::rename(logPath + u".kept"_s, logPath));
  AddNameTitles({u"新来的"_s});
  // The place of the deleted winner is open again: two more rounds.
  QCOMPARE(f.DrawAll(), 2);
  const QString log = QString::fromUtf8(LogBytes(*FDir));
  QVERIFY(log.contains(u",删除名单,"_s));
  QCOMPARE(log.count(u",名单变更,"_s), 1);
  QCOMPARE(Both(FDir->path()).Text, u"共 3 轮，全部核对一致\n"_s);
}

void TestDrawSeal::tamperingIsNamed_data() {
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("named");
  QTest::newRow("one character of a winner") << u"name"_s << u"第 1 轮"_s;
  QTest::newRow("a line removed") << u"remove"_s << u"校验值不符（上一行被改动，或其间有行被删除）"_s;
  QTest::newRow("a round removed") << u"round"_s << u"第 2 轮（第 5 行）：轮次不连续，应为第 1 轮"_s;
  QTest::newRow("the list changed") << u"list"_s << u"与记录的摘要不符"_s;
  QTest::newRow("another list, digest and all") << u"relist"_s << u"公布的种子与第 4 行的封存承诺不符"_s;
  QTest::newRow("a wrong seed") << u"seed"_s << u"公布的种子与第"_s;
  QTest::newRow("a line before the seal") << u"before"_s << u"此行之前的内容被改动"_s;
}

void TestDrawSeal::tamperingIsNamed() {
  QFETCH(QString, what);
  QFETCH(QString, named);
  AddPrize(u"三等奖"_s, 4, 2, 0, 1);
  AddPrize(u"一等奖"_s, 2, 2, 0, 2);
  AddNameTitles(NumberedTitles(20));
  TDrawFixture f;
  TPicker old(5);
  f.Draw->SetWinnerPicker(&old);
  f.Round(); // a round before the seal
  f.Draw->SetWinnerPicker(nullptr);
  QCOMPARE(f.DrawAll(), 2);
  QCOMPARE(Both(FDir->path()).Code, 0);
  const QByteArray log = LogBytes(*FDir);
  const TSealRow row = Latest();
  const int round1 = FindRecord(log, Stage::DrawLogEvent::Round, u"n=1 "_s);
  const int round2 = FindRecord(log, Stage::DrawLogEvent::Round, u"n=2 "_s);
  QVERIFY(round1 > 0 && round2 > round1);
  QByteArray changed = log;
  if (what == u"name") {
    changed = EditRecord(log, round1, [](QByteArray B) {
      const qsizetype at = B.indexOf(",P0");
      B[at + 4] = B[at + 4] == '9' ? '8' : char(B[at + 4] + 1);
      return B;
    });
  } else if (what == u"remove") {
    changed = EditRecord(log, round1 + 1, [](const QByteArray &) { return QByteArray(); });
  } else if (what == u"round") {
    changed = EditRecord(log, round1, [](const QByteArray &) { return QByteArray(); });
    changed = EditRecord(changed, round1, [](const QByteArray &) { return QByteArray(); });
  } else if (what == u"list") {
    QByteArray l = FDir->readFile(row.ListFile);
    l[l.indexOf("-\t")] = 'W'; // a candidate made a winner
    FDir->writeFile(row.ListFile, l);
  } else if (what == u"relist") {
    // A list file made to suit, with its digest put in the seal's line.
    QByteArray l = FDir->readFile(row.ListFile);
    const qsizetype at = l.indexOf("-\t"); // a candidate left out
    l.remove(at, l.indexOf('\n', at) + 1 - at);
    const QString name = Stage::SealFolderName() + u"/名单-forged.txt"_s;
    FDir->writeFile(name, l);
    const int seal = FindRecord(log, Stage::DrawLogEvent::Seal);
    changed = EditRecord(log, seal, [&](QByteArray B) {
      return B.replace(row.ListFile.toUtf8(), name.toUtf8())
          .replace(row.ListSha256.toLatin1(), Stage::HexSha256(l).toLatin1());
    });
  } else if (what == u"seed") {
    const int reveal = FindRecord(log, Stage::DrawLogEvent::Reveal);
    changed = EditRecord(log, reveal, [](QByteArray B) {
      const qsizetype at = B.indexOf("seed=") + 5;
      B[at] = B[at] == 'a' ? 'b' : 'a';
      return B;
    });
  } else if (what == u"before") {
    changed = EditRecord(log, 2, [](QByteArray B) { return B.replace("三等奖", "一等奖"); });
  }
  if (changed != log) FDir->writeFile(Stage::TDrawLog::FileName(), changed);
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Code, int(Stage::vrDisagrees));
  QVERIFY2(c.Text.contains(named), qPrintable(c.Text));
  QCOMPARE(Command(FDir->path()).Code, int(Stage::vrDisagrees));
  QVERIFY2(LastLine(c.Text).startsWith(u"核对不一致：最早不一致的是第 "_s), qPrintable(c.Text));
}

void TestDrawSeal::sealWithoutRevealWaits() {
  AddPrize(u"一等奖"_s, 9, 3, 0, 1);
  AddNameTitles(NumberedTitles(20));
  TDrawFixture f;
  QString error;
  f.Draw->Seal().Ensure(&error);
  TCheck c = Both(FDir->path());
  QCOMPARE(c.Code, int(Stage::vrNotRevealed));
  QCOMPARE(c.Text, u"种子尚未公布：已核对 0 轮\n"_s);
  f.Round();
  f.Round();
  c = Both(FDir->path());
  QCOMPARE(c.Code, int(Stage::vrNotRevealed));
  QCOMPARE(c.Text, u"种子尚未公布：已核对 0 轮，还有 2 轮待公布后核对\n"_s);
  QCOMPARE(Command(FDir->path()).Code, int(Stage::vrNotRevealed));
}

void TestDrawSeal::revealFromTheMenuEndsTheSeal() {
  AddPrize(u"一等奖"_s, 9, 3, 0, 1);
  AddNameTitles(NumberedTitles(20));
  TDrawFixture f;
  f.Round();
  QString error;
  QVERIFY(f.Draw->Seal().Reveal(&error));
  QVERIFY(!f.Draw->Seal().Reveal(&error)); // nothing in force any more
  QCOMPARE(Both(FDir->path()).Text, u"共 1 轮，全部核对一致\n"_s);
  // The next round is drawn under a new seal, numbered on.
  f.Round();
  QCOMPARE(Latest().FirstRound, 2);
  QCOMPARE(Latest().LastRound, 2);
  QCOMPARE(Both(FDir->path()).Code, int(Stage::vrNotRevealed));
  QCOMPARE(f.DrawAll(), 1);
  QCOMPARE(Both(FDir->path()).Text, u"共 3 轮，全部核对一致\n"_s);
}

void TestDrawSeal::stopsWrittenOnTheWorkerAgree() {
  // The stops' rounds are written on the draw's worker: the winners shown are
  // those recorded and logged; a log that cannot be written leaves the round
  // recorded, its lines written at the next action; a round the locked
  // database refuses leaves nothing, and the next stop records the same
  // sealed winners. Both checkers agree with the whole event.
  AddPrize(u"一等奖"_s, 6, 2, 0, 1);
  AddNameTitles(NumberedTitles(20));
  const auto sorted = [](QStringList L) {
    L.sort();
    return L;
  };
  const auto won = [&] {
    QStringList titles;
    for (const TWinRow &w : Records::Wins()) titles << w.Title;
    return sorted(titles);
  };
  const auto logged = [&] {
    QStringList names;
    for (const Stage::TLogRecord &r : Stage::SplitLogRecords(LogBytes(*FDir)))
      if (r.Fields.value(1) == Stage::DrawLogEvent::Round) names << r.Fields.value(5);
    return sorted(names);
  };
  TDrawFixture f;
  const QStringList first = f.Round();
  QCOMPARE(first.size(), 2);
  QCOMPARE(won(), sorted(first));
  QCOMPARE(logged(), sorted(first));
  // The log refuses the round's lines: the round stands, they wait.
  LogSeam::FailAppends(1);
  f.Now += 100000;
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  f.Draw->Input(TDrawInput::Tick);
  const TDrawOutcome second = f.Key();
  QCOMPARE(second.Step, TDrawStep::StopRoll);
  QVERIFY(!second.LogError.isEmpty());
  QCOMPARE(won(), sorted(first + f.Draw->Winners()));
  QCOMPARE(logged(), sorted(first));
  QCOMPARE(Scalar(u"select count(*) from tb_PendingLog"_s), 2);
  QCOMPARE(Latest().LastRound, 2);
  // Another program holds the write lock at the stop: nothing of the round is written.
  f.Now += 100000;
  QCOMPARE(f.Key().Step, TDrawStep::StartRoll);
  f.Draw->Input(TDrawInput::Tick);
  TSQLiteDatabase::SetBusyTimeout(100);
  {
    TSQLiteDatabase other(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
    other.ExecSQL(u"begin immediate"_s); // the stage's thread reads on, the round cannot be written
    QVERIFY_THROWS_EXCEPTION(ESQLiteException, f.Key());
    other.ExecSQL(u"rollback"_s);
  }
  TSQLiteDatabase::SetBusyTimeout(5000);
  QCOMPARE(f.Draw->State(), dsRolling);
  QCOMPARE(Records::Wins().size(), 4);
  QCOMPARE(Latest().LastRound, 2);
  QCOMPARE(Scalar(u"select count(*) from tb_PendingLog"_s), 2);
  // The next stop records the round, and the waiting lines come first.
  const TDrawOutcome third = f.Key();
  QCOMPARE(third.Step, TDrawStep::StopRoll);
  QVERIFY(third.LogError.isEmpty());
  QCOMPARE(Records::Wins().size(), 6);
  QCOMPARE(logged(), won());
  QCOMPARE(Scalar(u"select count(*) from tb_PendingLog"_s), 0);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 3 轮，全部核对一致\n"_s);
  QCOMPARE(c.Code, 0);
}

void TestDrawSeal::sealLineWaitsInItsPlace() {
  // The log cannot be written when the seal is made and its first round
  // drawn (a folder in its place): the seal's line waits with the round's
  // and comes before them once the log can be written, so the check finds
  // the first round under the seal, not before it.
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(20));
  const QString log = QDir(FDir->path()).filePath(Stage::TDrawLog::FileName());
  QFile::remove(log);
  QVERIFY(QDir().mkdir(log));
  TDrawFixture f;
  QCOMPARE(f.Round().size(), 2);
  QVERIFY(Scalar(u"select count(*) from tb_PendingLog"_s) > 2); // the seal's line and the round's
  QVERIFY(QDir().rmdir(log));
  QCOMPARE(f.Round().size(), 2);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  QCOMPARE(Scalar(u"select count(*) from tb_PendingLog"_s), 0);
  const QList<Stage::TLogRecord> records = Stage::SplitLogRecords(LogBytes(*FDir));
  QVERIFY(records.size() > 1);
  QCOMPARE(records.at(1).Fields.value(1), Stage::DrawLogEvent::Seal);
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 2 轮，全部核对一致\n"_s);
  QCOMPARE(c.Code, 0);
}

QTEST_GUILESS_MAIN(TestDrawSeal)
#include "test_drawseal.moc"

void TestDrawSeal::preparedRoundFollowsTheList_data() {
  QTest::addColumn<QString>("when");      // "early": the stop before anything is made ready;
                                          // "preparing": changed before the worker's job is taken;
                                          // "ready": changed after it is ready
  QTest::addColumn<QString>("change");    // "", "add", "delete", "win", "witness"
  QTest::addColumn<bool>("otherProgram"); // written through another connection
  QTest::addColumn<int>("candidates");    // of the round drawn
  QTest::newRow("stop before anything is ready") << u"early"_s << QString() << false << 300;
  QTest::newRow("stop before ready, a name added") << u"early"_s << u"add"_s << false << 301;
  QTest::newRow("ready, nothing changed") << u"ready"_s << QString() << false << 300;
  QTest::newRow("added while preparing") << u"preparing"_s << u"add"_s << false << 301;
  QTest::newRow("deleted while preparing") << u"preparing"_s << u"delete"_s << false << 299;
  QTest::newRow("won while preparing") << u"preparing"_s << u"win"_s << false << 299;
  QTest::newRow("another program adds while preparing") << u"preparing"_s << u"add"_s << true << 301;
  QTest::newRow("added once ready") << u"ready"_s << u"add"_s << false << 301;
  QTest::newRow("won once ready") << u"ready"_s << u"win"_s << false << 299;
  QTest::newRow("another program deletes once ready") << u"ready"_s << u"delete"_s << true << 299;
  QTest::newRow("witness while preparing") << u"preparing"_s << u"witness"_s << false << 300;
  QTest::newRow("witness once ready") << u"ready"_s << u"witness"_s << false << 300;
}

void TestDrawSeal::preparedRoundFollowsTheList() {
  QFETCH(QString, when);
  QFETCH(QString, change);
  QFETCH(bool, otherProgram);
  QFETCH(int, candidates);
  const qint64 other = AddPrize(u"二等奖"_s, 5, 5, 0, 2);
  AddPrize(u"三等奖"_s, 4, 2, 0, 1);
  AddNameTitles(NumberedTitles(300));
  TDrawFixture f;
  QCOMPARE(f.Key().Step, TDrawStep::LoadPrize);
  QCOMPARE(f.Draw->State(), dsReady);
  if (when != QLatin1String("early")) {
    f.Draw->PrepareCandidates();
    QVERIFY(!f.Draw->CandidatesReady()); // nothing is taken before the worker is done
  }
  if (when == QLatin1String("ready")) {
    QTRY_VERIFY(f.Draw->CandidatesReady()); // the events run: the seal is made, the round ready
    QVERIFY(Latest().Active());
  }
  const auto write = [&](const QString &Sql) {
    if (otherProgram) {
      TSQLiteDatabase db(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
      db.ExecSQL(Sql);
    } else {
      Data::RunSql(Sql);
    }
  };
  if (change == QLatin1String("add")) write(u"insert into tb_Name(Title) values('Late')"_s);
  if (change == QLatin1String("delete")) write(u"delete from tb_Name where Title = 'P007'"_s);
  if (change == QLatin1String("win")) write(u"update tb_Name set PrizeID = %1 where Title = 'P009'"_s.arg(other));
  if (change == QLatin1String("witness")) QVERIFY(f.Draw->Seal().SetWitness(u"4711"_s).isEmpty());
  if (!change.isEmpty()) QVERIFY(!f.Draw->CandidatesReady());
  // Whenever the change came, the stop draws from the list as it is now.
  const QStringList winners = f.Round();
  QCOMPARE(winners.size(), 2);
  QVERIFY(!winners.contains(u"P007"_s) || change != QLatin1String("delete"));
  QVERIFY(!winners.contains(u"P009"_s) || change != QLatin1String("win"));
  const QString log = QString::fromUtf8(FDir->readFile(Stage::TDrawLog::FileName()));
  QVERIFY2(log.contains(u"candidates=%1 "_s.arg(candidates)), qPrintable(log.right(400)));
  if (change == QLatin1String("witness")) QCOMPARE(Latest().Witness, u"4711"_s);
  // The next round is made ready again, and both checkers agree with the log.
  f.Draw->PrepareCandidates();
  QTRY_VERIFY(f.Draw->CandidatesReady());
  QCOMPARE(f.Round().size(), 2);
  QVERIFY(f.Draw->Seal().Reveal(nullptr));
  const TCheck c = Both(FDir->path());
  QCOMPARE(c.Text, u"共 2 轮，全部核对一致\n"_s);
  QCOMPARE(c.Code, 0);
}
