// The sealed draw without a window: fixed vectors of the key stream and the
// pick (computed once by tools/verify_draw.py from docs/verify.md), the
// shuffle's uniformity, whole events drawn through the controller and checked
// by both checkers, and what either checker names when the log, a list file
// or the seed is not what the program wrote.
#include <QtTest>

#include "Absences.h"
#include "CoreTestSupport.h"
#include "DrawController.h"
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

QStringList Numbers(int Count, const QString &Prefix = u"P"_s) {
  QStringList Titles;
  for (int i = 1; i <= Count; ++i) Titles << Prefix + u"%1"_s.arg(i, 3, 10, QChar(u'0'));
  return Titles;
}

QByteArray Bytes32() {
  QByteArray Seed;
  for (int i = 0; i < 32; ++i) Seed += char(i);
  return Seed;
}

std::vector<int> Ints(std::initializer_list<int> L) { return std::vector<int>(L); }

// A controller whose reveal clock the test moves by hand.
struct TFixture {
  qint64 Now = 1000;
  std::unique_ptr<TDrawController> Draw;
  TFixture() { Restart(); }
  void Restart() {
    Draw = std::make_unique<TDrawController>();
    Draw->SetClock([this] { return Now; });
  }
  TDrawOutcome Key() { return Draw->Input(TDrawInput::DrawKey); }
  QStringList Round() {
    Now += 100000;
    if (Draw->State() != dsReady) Key();
    TDrawOutcome Start = Key();
    if (Start.Step == TDrawStep::Announce) Start = Key(); // a new prize is announced first
    if (Start.Step != TDrawStep::StartRoll) return {};
    Draw->Input(TDrawInput::Tick);
    const TDrawOutcome Out = Key();
    if (!Out.LogError.isEmpty()) qWarning() << "log:" << Out.LogError;
    return Out.Step == TDrawStep::StopRoll ? Draw->Winners() : QStringList{};
  }
  // Every round until the event is drawn.
  int DrawAll() {
    int Rounds = 0;
    while (Draw->State() != dsAllDrawn && Rounds < 100) {
      if (Round().isEmpty()) break;
      ++Rounds;
    }
    return Rounds;
  }
};

struct TCheck {
  int Code = -1;
  QString Text;
};

TCheck Program(const QString &Folder) {
  TCheck C;
  QTextStream Out(&C.Text);
  C.Code = Stage::RunVerify(Folder, Out);
  return C;
}

TCheck Python(const QString &Folder) {
  TCheck C;
  QProcess P;
  const QString Python = qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s);
  const QString Script = qEnvironmentVariable("LUCKY_SOURCE_DIR") + u"/tools/verify_draw.py"_s;
  P.start(Python, {Script, Folder});
  if (!P.waitForFinished(300000)) return C;
  C.Code = P.exitCode();
  C.Text = QString::fromUtf8(P.readAllStandardOutput());
  if (C.Code != 0) C.Text += QString::fromUtf8(P.readAllStandardError());
  return C;
}

// `ZorvaneLucky --verify FOLDER`, with no display to open a window on (when
// the test knows where the program is).
TCheck Command(const QString &Folder) {
  TCheck C;
  const QString Path = qEnvironmentVariable("LUCKY_PROGRAM");
  if (Path.isEmpty()) return Program(Folder);
  QProcess P;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
  Env.remove(u"DISPLAY"_s);
  Env.remove(u"WAYLAND_DISPLAY"_s);
  P.setProcessEnvironment(Env);
  P.start(Path, {u"--verify"_s, Folder});
  if (!P.waitForFinished(300000)) return C;
  C.Code = P.exitCode();
  C.Text = QString::fromUtf8(P.readAllStandardOutput());
  return C;
}

// Both checkers on the folder: the same lines and the same exit status.
TCheck Both(const QString &Folder) {
  const TCheck A = Program(Folder);
  const TCheck B = Python(Folder);
  if (A.Code != B.Code || A.Text != B.Text)
    qWarning().noquote() << "program" << A.Code << "\n" << A.Text << "\npython" << B.Code << "\n" << B.Text;
  return A.Code == B.Code && A.Text == B.Text ? A : TCheck{-1, A.Text + u"\n--- python:\n"_s + B.Text};
}

QString LastLine(const QString &Text) { return Text.trimmed().split(u'\n').constLast(); }

QByteArray LogBytes(const TempWorkDir &Dir) { return Dir.readFile(Stage::TDrawLog::FileName()); }

TSealRow Latest() {
  TSealRow Row;
  if (!Stage::LatestSeal(Row)) return {};
  return Row;
}

// The bytes of the log with record At (numbered from 1) given by Edit.
QByteArray EditRecord(const QByteArray &Log, int At, const std::function<QByteArray(QByteArray)> &Edit) {
  const QList<Stage::TLogRecord> Records = Stage::SplitLogRecords(Log);
  QByteArray Out;
  for (int i = 0; i < Records.size(); ++i) Out += i + 1 == At ? Edit(Records.at(i).Bytes) : Records.at(i).Bytes;
  return Out;
}

// The number of the first record whose event is What and whose proof holds Part.
int FindRecord(const QByteArray &Log, const QString &What, const QString &Part = QString()) {
  const QList<Stage::TLogRecord> Records = Stage::SplitLogRecords(Log);
  for (int i = 0; i < Records.size(); ++i)
    if (Records.at(i).Fields.value(1) == What && Records.at(i).Fields.value(6).contains(Part)) return i + 1;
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

private:
  TempWorkDir *FDir = nullptr;
};

void TestDrawSeal::init() {
  FDir = new TempWorkDir;
  TDrawController::SetRevealMs(0);
  QVERIFY(Data::WriteIniString(KMain, u"PrizeSort"_s, u"asc"_s));
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
}

void TestDrawSeal::cleanup() {
  TDbSession::CloseKept();
  delete FDir;
  FDir = nullptr;
}

void TestDrawSeal::fixedVectors() {
  // Computed by tools/verify_draw.py, written from docs/verify.md only.
  const QByteArray Seed = Bytes32();
  const QByteArray Key = Stage::RoundKey(Seed, QString());
  QCOMPARE(Key.toHex(), QByteArray("4b771e01cf4f52db181780eaf08759a1f3ae7eefc1834f280300aefad6fc3371"));
  QCOMPARE(Stage::RoundStream(Key, 1, 64).toHex(),
           QByteArray("fe96a30f53920c38e7f04df0b577a30b5ef043635a677ff2407ece94f59ebb9d87fdbb2628f8122046af1c53096b6a1a"
                      "7a103b4ef1c3544a8cc80603273b08ab"));
  QCOMPARE(Stage::SealedPick(Key, 1, 3, 10), Ints({2, 7, 9}));
  QCOMPARE(Stage::SealedPick(Key, 2, 3, 10), Ints({4, 7, 2}));
  QCOMPARE(Stage::SealedPick(Key, 7, 3, 10), Ints({6, 5, 0}));
  QCOMPARE(Stage::SealedPick(Key, 1000000, 3, 10), Ints({9, 7, 4}));
  QCOMPARE(Stage::SealedPick(Key, 1, 5, 1000003), Ints({378476, 346108, 635754, 262392, 398499}));
  QCOMPARE(Stage::SealedPick(Key, 7, 5, 1000003), Ints({199253, 732188, 168064, 40095, 584036}));
  const QByteArray Witnessed = Stage::RoundKey(Seed, u"8 3 1 4"_s);
  QCOMPARE(Witnessed.toHex(), QByteArray("b847523b56d05a39c77d823af73d1ea243c4e867468608b04ac3901bbf72fd82"));
  QCOMPARE(Stage::RoundStream(Witnessed, 1, 64).toHex(),
           QByteArray("10dc1d7ba4e9c95329f0a45b2b64d50b25dd604920129ff94b7e814f25fe5aba0c26a219bb82cf89c1837024cfd5c722"
                      "35d53b81454041993ad2958c5c57dfcc"));
  QCOMPARE(Stage::SealedPick(Witnessed, 1, 3, 10), Ints({8, 4, 3}));
  QCOMPARE(Stage::SealedPick(Witnessed, 2, 3, 10), Ints({6, 0, 5}));
  QCOMPARE(Stage::SealedPick(Witnessed, 1000000, 5, 1000003), Ints({692848, 937736, 740220, 683298, 958403}));
  QCOMPARE(Stage::SealCommitment(Seed, Stage::Sha256("list"), Stage::Sha256("plan")).toHex(),
           QByteArray("ec0b089662cfdadd17fd400589c67ff385fd80b4968f7e3719c21196e750d2c4"));
  // More places than candidates: every candidate, none twice.
  std::vector<int> All = Stage::SealedPick(Key, 3, 9, 4);
  std::sort(All.begin(), All.end());
  QCOMPARE(All, Ints({0, 1, 2, 3}));
  QVERIFY(Stage::SealedPick(Key, 3, 2, 0).empty());
}

void TestDrawSeal::shuffleIsUniform() {
  // Chi-square over many rounds of one key: the first winner out of 7, and
  // the ordered pair of winners out of 5 (20 outcomes). The thresholds are
  // the 0.1 % points (df 6: 22.46, df 19: 43.82); the key is fixed, so the
  // figures are the same on every run.
  const QByteArray Key = Stage::RoundKey(Bytes32(), u"uniform"_s);
  auto ChiSquare = [](const std::vector<int> &Counts, double Expected) {
    double Sum = 0;
    for (const int c : Counts) Sum += (c - Expected) * (c - Expected) / Expected;
    return Sum;
  };
  const int Rounds = 70000;
  std::vector<int> First(7, 0);
  std::vector<int> Pairs(25, 0);
  for (int n = 1; n <= Rounds; ++n) {
    ++First[std::size_t(Stage::SealedPick(Key, quint64(n), 1, 7).at(0))];
    const std::vector<int> P = Stage::SealedPick(Key, quint64(n), 2, 5);
    QVERIFY(P.at(0) != P.at(1));
    ++Pairs[std::size_t(P.at(0) * 5 + P.at(1))];
  }
  const double FirstChi = ChiSquare(First, Rounds / 7.0);
  QVERIFY2(FirstChi < 22.46, qPrintable(QString::number(FirstChi)));
  std::vector<int> Ordered;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      if (a != b) Ordered.push_back(Pairs[std::size_t(a * 5 + b)]);
  const double PairChi = ChiSquare(Ordered, Rounds / 20.0);
  QVERIFY2(PairChi < 43.82, qPrintable(QString::number(PairChi)));
  // A bound that does not divide 2^32 evenly: the last of 3 positions is as
  // likely as the first (a bias of the modulo would be far below this test,
  // the rejection removes it exactly; see docs/verify.md).
  std::vector<int> Three(3, 0);
  for (int n = 1; n <= 30000; ++n) ++Three[std::size_t(Stage::SealedPick(Key, quint64(n), 1, 3).at(0))];
  QVERIFY2(ChiSquare(Three, 10000) < 13.82, qPrintable(QString::number(ChiSquare(Three, 10000))));
}

void TestDrawSeal::listIsCanonical() {
  // NFC, escaped, ordered by the names' UTF-8 bytes; the same list whatever
  // the order the names were entered in.
  AddNameTitles({u"Zoë"_s, u"Zoe\u0308x"_s, u"a\tb"_s, u"b\\c"_s, u"张三"_s, u"Alice"_s, u"Alice"_s});
  const TSealList List = TSealList::FromDatabase();
  QCOMPARE(List.Text(),
           QByteArray("-\tAlice\n-\tZo\xC3\xAB\n-\tZo\xC3\xABx\n-\ta\\tb\n-\tb\\\\c\n-\t\xE5\xBC\xA0\xE4\xB8\x89\n"));
  TSealList Back;
  QVERIFY(TSealList::FromText(List.Text(), Back));
  QCOMPARE(Back.Text(), List.Text());
  QCOMPARE(Back.At(3).Title, u"a\tb"_s);
  QVERIFY(!TSealList::FromText("-\tx", Back));
  QVERIFY(!TSealList::FromText("?\tx\n", Back));
  QVERIFY(!TSealList::FromText("-\tx\\q\n", Back));
}

void TestDrawSeal::wholeEventAgrees() {
  AddPrize(u"三等奖"_s, 6, 3, 0, 1);
  AddPrize(u"二等奖"_s, 3, 2, 0, 2);
  AddPrize(u"一等奖"_s, 1, 1, 0, 3);
  AddNameTitles(Numbers(40) + QStringList{u"=1+2"_s, u"李\"四\""_s, u"王,五"_s});
  TFixture f;
  QCOMPARE(f.DrawAll(), 5);
  QCOMPARE(f.Draw->State(), dsAllDrawn);
  const TSealRow Row = Latest();
  QVERIFY(Row.Revealed);
  QCOMPARE(Row.FirstRound, 1);
  QCOMPARE(Row.LastRound, 5);
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Text, u"共 5 轮，全部核对一致\n"_s);
  QCOMPARE(C.Code, 0);
  const TCheck Run = Command(FDir->path());
  QCOMPARE(Run.Text, C.Text);
  QCOMPARE(Run.Code, 0);
  // The winners in the database are those the seed gives over the list
  // sealed, round by round.
  TSealList List;
  QVERIFY(TSealList::FromText(FDir->readFile(Row.ListFile), List));
  const QByteArray Key = Stage::RoundKey(Row.Seed, QString());
  QStringList Expected;
  const int Places[] = {3, 3, 2, 1, 1};
  for (int n = 1; n <= 5; ++n) {
    const std::vector<int> Cands = List.Candidates(true);
    for (const int p : Stage::SealedPick(Key, quint64(n), Places[n - 1], int(Cands.size()))) {
      Expected << List.At(Cands.at(std::size_t(p))).Title;
      List.SetMark(Cands.at(std::size_t(p)), 'W');
    }
  }
  QStringList Won;
  for (const TWinRow &W : Records::Wins()) Won << W.Title;
  for (const QString &Name : Expected) QVERIFY2(Won.contains(Name), qPrintable(Name));
}

void TestDrawSeal::groupsAndSameNamesAgree() {
  // Two prizes limited to groups, two colleagues of one name: sealed, drawn,
  // and re-checked by both checkers.
  const qint64 First = AddPrize(u"研发奖"_s, 4, 2, 0, 1);
  const qint64 Second = AddPrize(u"普惠奖"_s, 6, 3, 0, 2);
  Records::SetPrizeGroups(QString::number(First), 1, {u"研发部"_s});
  Records::SetPrizeGroups(QString::number(Second), 2, {u"高管"_s});
  QHash<QString, QString> DeptOf;
  const QStringList Depts{u"研发部"_s, u"市场部"_s, u"高管"_s, QString()};
  for (int i = 0; i < 24; ++i) {
    const QString Title = i < 2 ? u"王伟"_s : u"P%1"_s.arg(i, 2, 10, QChar(u'0'));
    const QString Dept = Depts.at(i % Depts.size());
    Data::RunSql(u"insert into tb_Name (Title, EmpNo, Dept) values (?, ?, ?)"_s,
                 {Title, u"%1"_s.arg(i, 4, 10, QChar(u'0')), Dept.isEmpty() ? QVariant() : QVariant(Dept)});
    DeptOf.insert(i == 0 ? u"王伟（研发部）"_s : i == 1 ? u"王伟（市场部）"_s : Title, Dept);
  }
  TFixture f;
  QCOMPARE(f.DrawAll(), 4);
  const QList<TWinRow> Wins = Records::Wins();
  QCOMPARE(Wins.size(), 10);
  for (const TWinRow &W : Wins) {
    QVERIFY2(DeptOf.contains(W.Title), qPrintable(W.Title));
    if (W.PrizeLevel == u"研发奖"_s)
      QCOMPARE(DeptOf.value(W.Title), u"研发部"_s);
    else
      QVERIFY2(DeptOf.value(W.Title) != u"高管"_s, qPrintable(W.Title));
  }
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Text, u"共 4 轮，全部核对一致\n"_s);
  QCOMPARE(C.Code, 0);
  // The list holds each person's group; a group changed in it is found.
  const TSealRow Row = Latest();
  const QByteArray List = FDir->readFile(Row.ListFile);
  QVERIFY(List.contains("\t" + u"王伟（研发部）\t研发部\n"_s.toUtf8()));
  FDir->writeFile(Row.ListFile, QByteArray(List).replace("\t研发部\n", "\t市场部\n"));
  QVERIFY(Both(FDir->path()).Code != 0);
}

void TestDrawSeal::seedStaysSecretUntilTheEnd() {
  AddPrize(u"一等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(12));
  TFixture f;
  QCOMPARE(f.Round().size(), 2);
  const TSealRow Row = Latest();
  QVERIFY(Row.Active());
  const QByteArray Hex = Row.Seed.toHex();
  QCOMPARE(Hex.size(), 64);
  auto Everywhere = [&] {
    QByteArray All = LogBytes(*FDir);
    for (const QFileInfo &Fi : QDir(FDir->file(Stage::SealFolderName())).entryInfoList(QDir::Files))
      All += FDir->readFile(Stage::SealFolderName() + u"/"_s + Fi.fileName());
    return All.toLower();
  };
  QVERIFY(!Everywhere().contains(Hex));
  QVERIFY(LogBytes(*FDir).contains(Row.Commitment.toLatin1()));
  QCOMPARE(Program(FDir->path()).Code, int(Stage::vrNotRevealed));
  QCOMPARE(f.Round().size(), 2); // the last place: the seed is made public
  QVERIFY(Everywhere().contains(Hex));
  QCOMPARE(Both(FDir->path()).Code, 0);
}

void TestDrawSeal::witnessInputChangesEveryRound() {
  AddPrize(u"一等奖"_s, 6, 3, 0, 1);
  AddNameTitles(Numbers(30));
  TFixture f;
  QString Error;
  const TSealRow Sealed = f.Draw->Seal().Ensure(&Error);
  QVERIFY2(Error.isEmpty(), qPrintable(Error));
  QVERIFY(f.Draw->Seal().SetWitness(u"  4 8 15 16 23 42 "_s).isEmpty());
  QVERIFY_THROWS_EXCEPTION(EAppError, f.Draw->Seal().SetWitness(u"7"_s)); // once only
  const QStringList Winners = f.Round();
  QCOMPARE(Winners.size(), 3);
  QVERIFY_THROWS_EXCEPTION(EAppError, f.Draw->Seal().SetWitness(u"7"_s));
  // The winners come from the key with the input, not from the seed alone.
  TSealList List;
  QVERIFY(TSealList::FromText(FDir->readFile(Sealed.ListFile), List));
  const std::vector<int> Cands = List.Candidates(true);
  QStringList With, Without;
  for (const int p : Stage::SealedPick(Stage::RoundKey(Sealed.Seed, u"4 8 15 16 23 42"_s), 1, 3, 30))
    With << List.At(Cands.at(std::size_t(p))).Title;
  for (const int p : Stage::SealedPick(Stage::RoundKey(Sealed.Seed, QString()), 1, 3, 30))
    Without << List.At(Cands.at(std::size_t(p))).Title;
  QCOMPARE(Winners, With);
  QVERIFY(With != Without);
  QVERIFY(QString::fromUtf8(LogBytes(*FDir)).contains(u",见证,,,,4 8 15 16 23 42,witness_hex="_s));
  QCOMPARE(f.Round().size(), 3);
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Text, u"共 2 轮，全部核对一致\n"_s);
}

void TestDrawSeal::resetAndRedrawsAreFollowed() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"True"_s));
  AddPrize(u"三等奖"_s, 6, 3, 0, 1);
  AddPrize(u"一等奖"_s, 2, 1, 0, 2);
  AddNameTitles(Numbers(25));
  TFixture f;
  const QStringList First = f.Round();
  QCOMPARE(First.size(), 3);
  // Two winners are not in the hall: their places are drawn again first.
  f.Draw->MarkAbsent({First.at(0), First.at(2)});
  QVERIFY(f.Draw->IsRedraw());
  const QStringList Again = f.Round();
  QCOMPARE(Again.size(), 2);
  QVERIFY(!Again.contains(First.at(0)));
  QCOMPARE(f.Round().size(), 3);
  // Everything cleared: the seal and its counter go on.
  f.Draw->ResetResults();
  f.Restart(); // and the program started again
  QCOMPARE(f.DrawAll(), 4);
  const TSealRow Row = Latest();
  QCOMPARE(Row.FirstRound, 1);
  QCOMPARE(Row.LastRound, 7);
  QVERIFY(Row.Revealed);
  const QString Log = QString::fromUtf8(LogBytes(*FDir));
  QVERIFY(Log.contains(u",名单变更,"_s));
  QVERIFY(Log.contains(u"n=7 "_s));
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Text, u"共 7 轮，全部核对一致\n"_s);
  // Winners may win again: the candidates are everyone not absent.
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"False"_s));
  AddPrize(u"加奖"_s, 5, 5, 0, 3);
  f.Restart();
  QCOMPARE(f.DrawAll(), 1);
  const TSealRow Next = Latest();
  QCOMPARE(Next.FirstRound, 8); // a new seal, the counter going on
  QVERIFY(QString::fromUtf8(LogBytes(*FDir)).contains(u"candidates=25 repeat=1"_s));
  QCOMPARE(Both(FDir->path()).Text, u"共 8 轮，全部核对一致\n"_s);
}

void TestDrawSeal::olderEventSealedAtItsNextDraw() {
  AddPrize(u"二等奖"_s, 4, 2, 0, 1);
  AddPrize(u"一等奖"_s, 2, 2, 0, 2);
  AddNameTitles(Numbers(10));
  TFixture f;
  TPicker Old(99);
  f.Draw->SetWinnerPicker(&Old); // as an earlier version drew
  const QStringList Before = f.Round();
  QCOMPARE(Before.size(), 2);
  QVERIFY(!Latest().Id);
  QCOMPARE(Program(FDir->path()).Text, u"没有封存记录：无法核对\n"_s);
  f.Draw->SetWinnerPicker(nullptr); // the upgrade
  QCOMPARE(f.DrawAll(), 2);
  // The earlier winners stand in the sealed list as winners.
  const TSealRow Row = Latest();
  const QByteArray List = FDir->readFile(Row.ListFile);
  for (const QString &Name : Before) QVERIFY(List.contains("W\t" + Name.toUtf8() + "\n"));
  QCOMPARE(Both(FDir->path()).Text, u"共 2 轮，全部核对一致\n"_s);
}

void TestDrawSeal::setupChangesKeepTheChain() {
  QVERIFY(Data::WriteIniString(KMain, u"NotAllowRepeat"_s, u"True"_s));
  AddPrize(u"二等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(12));
  TFixture f;
  const QStringList First = f.Round();
  // A winner deleted in the participant window: the window logs the wins removed.
  const QString Id = QString::number(Scalar(u"select id from tb_Name where Title = ?"_s, {First.at(0)}));
  const QList<TWinRow> Wins = Records::Wins(TWinScope::OfName, Id);
  Records::DeleteName(Id);
  QString Error;
  QVERIFY(Stage::AppendToEventLog(Stage::RemovedWinsEntries(Stage::DrawLogEvent::DeleteName, Wins), &Error));
  AddNameTitles({u"新来的"_s});
  // The place of the deleted winner is open again: two more rounds.
  QCOMPARE(f.DrawAll(), 2);
  const QString Log = QString::fromUtf8(LogBytes(*FDir));
  QVERIFY(Log.contains(u",删除名单,"_s));
  QCOMPARE(Log.count(u",名单变更,"_s), 1);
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
  AddNameTitles(Numbers(20));
  TFixture f;
  TPicker Old(5);
  f.Draw->SetWinnerPicker(&Old);
  f.Round(); // a round before the seal
  f.Draw->SetWinnerPicker(nullptr);
  QCOMPARE(f.DrawAll(), 2);
  QCOMPARE(Both(FDir->path()).Code, 0);
  const QByteArray Log = LogBytes(*FDir);
  const TSealRow Row = Latest();
  const int Round1 = FindRecord(Log, Stage::DrawLogEvent::Round, u"n=1 "_s);
  const int Round2 = FindRecord(Log, Stage::DrawLogEvent::Round, u"n=2 "_s);
  QVERIFY(Round1 > 0 && Round2 > Round1);
  QByteArray Changed = Log;
  if (what == u"name") {
    Changed = EditRecord(Log, Round1, [](QByteArray B) {
      const qsizetype At = B.indexOf(",P0");
      B[At + 4] = B[At + 4] == '9' ? '8' : char(B[At + 4] + 1);
      return B;
    });
  } else if (what == u"remove") {
    Changed = EditRecord(Log, Round1 + 1, [](const QByteArray &) { return QByteArray(); });
  } else if (what == u"round") {
    Changed = EditRecord(Log, Round1, [](const QByteArray &) { return QByteArray(); });
    Changed = EditRecord(Changed, Round1, [](const QByteArray &) { return QByteArray(); });
  } else if (what == u"list") {
    QByteArray L = FDir->readFile(Row.ListFile);
    L[L.indexOf("-\t")] = 'W'; // a candidate made a winner
    FDir->writeFile(Row.ListFile, L);
  } else if (what == u"relist") {
    // A list file made to suit, with its digest put in the seal's line.
    QByteArray L = FDir->readFile(Row.ListFile);
    const qsizetype At = L.indexOf("-\t"); // a candidate left out
    L.remove(At, L.indexOf('\n', At) + 1 - At);
    const QString Name = Stage::SealFolderName() + u"/名单-forged.txt"_s;
    FDir->writeFile(Name, L);
    const int Seal = FindRecord(Log, Stage::DrawLogEvent::Seal);
    Changed = EditRecord(Log, Seal, [&](QByteArray B) {
      return B.replace(Row.ListFile.toUtf8(), Name.toUtf8())
          .replace(Row.ListSha256.toLatin1(), Stage::HexSha256(L).toLatin1());
    });
  } else if (what == u"seed") {
    const int Reveal = FindRecord(Log, Stage::DrawLogEvent::Reveal);
    Changed = EditRecord(Log, Reveal, [](QByteArray B) {
      const qsizetype At = B.indexOf("seed=") + 5;
      B[At] = B[At] == 'a' ? 'b' : 'a';
      return B;
    });
  } else if (what == u"before") {
    Changed = EditRecord(Log, 2, [](QByteArray B) { return B.replace("三等奖", "一等奖"); });
  }
  if (Changed != Log) FDir->writeFile(Stage::TDrawLog::FileName(), Changed);
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Code, int(Stage::vrDisagrees));
  QVERIFY2(C.Text.contains(named), qPrintable(C.Text));
  QCOMPARE(Command(FDir->path()).Code, int(Stage::vrDisagrees));
  QVERIFY2(LastLine(C.Text).startsWith(u"核对不一致：最早不一致的是第 "_s), qPrintable(C.Text));
}

void TestDrawSeal::sealWithoutRevealWaits() {
  AddPrize(u"一等奖"_s, 9, 3, 0, 1);
  AddNameTitles(Numbers(20));
  TFixture f;
  QString Error;
  f.Draw->Seal().Ensure(&Error);
  TCheck C = Both(FDir->path());
  QCOMPARE(C.Code, int(Stage::vrNotRevealed));
  QCOMPARE(C.Text, u"种子尚未公布：已核对 0 轮\n"_s);
  f.Round();
  f.Round();
  C = Both(FDir->path());
  QCOMPARE(C.Code, int(Stage::vrNotRevealed));
  QCOMPARE(C.Text, u"种子尚未公布：已核对 0 轮，还有 2 轮待公布后核对\n"_s);
  QCOMPARE(Command(FDir->path()).Code, int(Stage::vrNotRevealed));
}

void TestDrawSeal::revealFromTheMenuEndsTheSeal() {
  AddPrize(u"一等奖"_s, 9, 3, 0, 1);
  AddNameTitles(Numbers(20));
  TFixture f;
  f.Round();
  QString Error;
  QVERIFY(f.Draw->Seal().Reveal(&Error));
  QVERIFY(!f.Draw->Seal().Reveal(&Error)); // nothing in force any more
  QCOMPARE(Both(FDir->path()).Text, u"共 1 轮，全部核对一致\n"_s);
  // The next round is drawn under a new seal, numbered on.
  f.Round();
  QCOMPARE(Latest().FirstRound, 2);
  QCOMPARE(Latest().LastRound, 2);
  QCOMPARE(Both(FDir->path()).Code, int(Stage::vrNotRevealed));
  QCOMPARE(f.DrawAll(), 1);
  QCOMPARE(Both(FDir->path()).Text, u"共 3 轮，全部核对一致\n"_s);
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
  const qint64 Other = AddPrize(u"二等奖"_s, 5, 5, 0, 2);
  AddPrize(u"三等奖"_s, 4, 2, 0, 1);
  AddNameTitles(Numbers(300));
  TFixture f;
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
  const auto Write = [&](const QString &Sql) {
    if (otherProgram) {
      TSQLiteDatabase Db(Data::DbPath(DbFileName), Data::DatabasePassPhrase());
      Db.ExecSQL(Sql);
    } else {
      Data::RunSql(Sql);
    }
  };
  if (change == QLatin1String("add")) Write(u"insert into tb_Name(Title) values('Late')"_s);
  if (change == QLatin1String("delete")) Write(u"delete from tb_Name where Title = 'P007'"_s);
  if (change == QLatin1String("win")) Write(u"update tb_Name set PrizeID = %1 where Title = 'P009'"_s.arg(Other));
  if (change == QLatin1String("witness")) QVERIFY(f.Draw->Seal().SetWitness(u"4711"_s).isEmpty());
  if (!change.isEmpty()) QVERIFY(!f.Draw->CandidatesReady());
  // Whenever the change came, the stop draws from the list as it is now.
  const QStringList Winners = f.Round();
  QCOMPARE(Winners.size(), 2);
  QVERIFY(!Winners.contains(u"P007"_s) || change != QLatin1String("delete"));
  QVERIFY(!Winners.contains(u"P009"_s) || change != QLatin1String("win"));
  const QString Log = QString::fromUtf8(FDir->readFile(Stage::TDrawLog::FileName()));
  QVERIFY2(Log.contains(u"candidates=%1 "_s.arg(candidates)), qPrintable(Log.right(400)));
  if (change == QLatin1String("witness")) QCOMPARE(Latest().Witness, u"4711"_s);
  // The next round is made ready again, and both checkers agree with the log.
  f.Draw->PrepareCandidates();
  QTRY_VERIFY(f.Draw->CandidatesReady());
  QCOMPARE(f.Round().size(), 2);
  QVERIFY(f.Draw->Seal().Reveal(nullptr));
  const TCheck C = Both(FDir->path());
  QCOMPARE(C.Text, u"共 2 轮，全部核对一致\n"_s);
  QCOMPARE(C.Code, 0);
}
