// The candidates as the draw keeps them: the compact list (one text, a place
// per name) and the pool and the read built on it: names of any text, the
// order they are given in, winners leaving the list, copies that change
// apart.
#include <QtTest>

#include "CandidateList.h"
#include "CoreTestSupport.h"
#include "DrawEngine.h"
#include "SqliteHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {
QSet<QString> SetOf(const QStringList &L) { return QSet<QString>(L.begin(), L.end()); }

// Names of every kind of text the list must keep as given.
QStringList OddNames() {
  return {u"张三"_s,
          u""_s,                  // empty
          u"𠀋𡈽"_s,              // surrogate pairs only
          u"A𝒜b"_s,               // a pair between ASCII letters
          QString(QChar(0xD800)), // a lone high surrogate
          u"0000012"_s,           // zero-padded number
          u"Anna"_s,
          u"anna"_s,                  // differs only in case: another name
          QString(100, QChar(u'长')), // the longest title
          u"王伟（研发部 0451）"_s};
}
} // namespace

class TestCandidates : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void keepsEveryNameAsGiven();
  void reorderMovesPlacesOnly_data();
  void reorderMovesPlacesOnly();
  void replaceByLast_data();
  void replaceByLast();
  void removeNames_data();
  void removeNames();
  void copiesChangeApart();
  void readFromTheDatabase();
  void poolLetsWinnersGo_data();
  void poolLetsWinnersGo();

private:
  TTempWorkDir *FDir = nullptr;
};

void TestCandidates::init() {
  FDir = new TTempWorkDir;
  Data::Query(u"select count(*) from tb_Prize"_s); // creates the keyed file
}

void TestCandidates::cleanup() {
  TDbSession::CloseKept();
  delete FDir;
  FDir = nullptr;
}

void TestCandidates::keepsEveryNameAsGiven() {
  const QStringList names = OddNames();
  const TCandidateList list(names);
  QCOMPARE(list.Count(), names.size());
  QVERIFY(!list.IsEmpty());
  QCOMPARE(list.Names(), names);
  for (int i = 0; i < names.size(); ++i) {
    QCOMPARE(list.At(i), names.at(i));
    QCOMPARE(list.View(i).size(), names.at(i).size());
    QVERIFY(list.Contains(names.at(i)));
  }
  QVERIFY(!list.Contains(u"ANNA"_s));
  QVERIFY(!list.Contains(u"张"_s)); // a part of a name is no name
  // Appended one by one, the same.
  TCandidateList appended;
  for (const QString &n : names) appended.Append(n);
  appended.Squeeze();
  QCOMPARE(appended.Names(), names);
  // Empty lists.
  QVERIFY(TCandidateList().IsEmpty());
  QVERIFY(TCandidateList(QStringList()).Names().isEmpty());
  TCandidateList cleared(names);
  cleared.Clear();
  QVERIFY(cleared.IsEmpty());
  QVERIFY(!cleared.Contains(u""_s));
}

void TestCandidates::reorderMovesPlacesOnly_data() {
  QTest::addColumn<QList<int>>("order");
  QTest::newRow("same") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  QTest::newRow("reversed") << QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  QTest::newRow("some left out") << QList<int>{3, 1, 4, 9};
  QTest::newRow("none") << QList<int>{};
}

void TestCandidates::reorderMovesPlacesOnly() {
  QFETCH(QList<int>, order);
  const QStringList names = OddNames();
  TCandidateList list(names);
  list.Reorder(std::vector<int>(order.begin(), order.end()));
  QStringList expected;
  for (const int i : order) expected << names.at(i);
  QCOMPARE(list.Names(), expected);
  list.Squeeze();
  QCOMPARE(list.Names(), expected);
}

void TestCandidates::replaceByLast_data() {
  QTest::addColumn<int>("at");
  QTest::newRow("first") << 0;
  QTest::newRow("middle") << 4;
  QTest::newRow("last") << 9;
}

void TestCandidates::replaceByLast() {
  QFETCH(int, at);
  QStringList names = OddNames();
  TCandidateList list(names);
  list.ReplaceByLast(at);
  names[at] = names.last();
  names.removeLast();
  QCOMPARE(list.Names(), names);
}

void TestCandidates::removeNames_data() {
  QTest::addColumn<QStringList>("gone");
  QTest::addColumn<QStringList>("left");
  const QStringList all = OddNames();
  QTest::newRow("nobody") << QStringList() << all;
  QTest::newRow("a pair") << QStringList{u"A𝒜b"_s} << all.sliced(0, 3) + all.sliced(4);
  QTest::newRow("the case of the name counts") << QStringList{u"anna"_s} << all.sliced(0, 7) + all.sliced(8);
  QTest::newRow("the empty name and a lone surrogate")
      << QStringList{u""_s, QString(QChar(0xD800))} << QStringList{all.at(0), all.at(2), all.at(3)} + all.sliced(5);
  QTest::newRow("names not in the list") << QStringList{u"李四"_s, u"ANNA"_s} << all;
  QTest::newRow("everybody") << all << QStringList();
}

void TestCandidates::removeNames() {
  QFETCH(QStringList, gone);
  QFETCH(QStringList, left);
  TCandidateList list(OddNames());
  list.RemoveNames(gone);
  QCOMPARE(list.Names(), left); // in the list's order
}

void TestCandidates::copiesChangeApart() {
  const QStringList names = OddNames();
  TCandidateList list(names);
  const TCandidateList copy = list;
  list.ReplaceByLast(0);
  list.RemoveNames({u"Anna"_s});
  list.Append(u"新来的"_s);
  QCOMPARE(copy.Names(), names);
  QCOMPARE(list.Count(), names.size() - 1);
  QVERIFY(list.Contains(u"新来的"_s) && !copy.Contains(u"新来的"_s));
}

void TestCandidates::readFromTheDatabase() {
  // Every title once, in a shuffled order, whatever its text; a title held
  // twice is one candidate; winners only when repeats are allowed.
  QStringList titles = OddNames();
  titles.removeAll(QString(QChar(0xD800))); // the database holds UTF-8: a lone surrogate is no text there
  AddNameTitles(titles + QStringList{u"张三"_s, u"Winner"_s});
  const qint64 prize = AddPrize(u"A"_s, 5, 1, 0, 1);
  SeedWins(u"Title = 'Winner'"_s, prize);
  const TCandidateList open = Stage::LoadCandidates(true);
  QCOMPARE(open.Count(), titles.size());
  QCOMPARE(SetOf(open.Names()), SetOf(titles));
  const TCandidateList all = Stage::LoadCandidates(false);
  QCOMPARE(SetOf(all.Names()), SetOf(titles + QStringList{u"Winner"_s}));
  // The order is shuffled: of many names, reads in id order do not all come back so.
  AddNameTitles([] {
    QStringList more;
    for (int i = 0; i < 200; ++i) more << u"N%1"_s.arg(i, 3, 10, QChar(u'0'));
    return more;
  }());
  const QStringList first = Stage::LoadCandidates(true).Names();
  const QStringList second = Stage::LoadCandidates(true).Names();
  QCOMPARE(SetOf(first), SetOf(second));
  QVERIFY(first != second); // two shuffles of 211 names alike: 1 in 211!
}

void TestCandidates::poolLetsWinnersGo_data() {
  QTest::addColumn<bool>("atPositions"); // the stop says where the winners stand
  QTest::addColumn<bool>("noRepeat");
  QTest::newRow("by position") << true << true;
  QTest::newRow("by name") << false << true;
  QTest::newRow("repeats allowed") << true << false;
}

void TestCandidates::poolLetsWinnersGo() {
  QFETCH(bool, atPositions);
  QFETCH(bool, noRepeat);
  QStringList titles = OddNames();
  titles.removeAll(QString(QChar(0xD800)));
  AddNameTitles(titles);
  const qint64 prize = AddPrize(u"A"_s, 9, 3, 0, 1);
  TCandidatePool pool;
  const TCandidateList before = pool.ForRoll(noRepeat);
  QCOMPARE(SetOf(before.Names()), SetOf(titles));
  // Winners with surrogate pairs and a long name, wherever they stand.
  const QStringList winners{u"A𝒜b"_s, u"𠀋𡈽"_s, u"王伟（研发部 0451）"_s};
  std::vector<int> positions;
  if (atPositions)
    for (const QString &w : winners) positions.push_back(int(before.Names().indexOf(w)));
  pool.RecordRound(QString::number(prize), winners, noRepeat, positions);
  QVERIFY(!pool.IsStale(noRepeat));
  const TCandidateList after = pool.ForRoll(noRepeat);
  QSet<QString> expected = SetOf(titles);
  if (noRepeat)
    for (const QString &w : winners) expected.remove(w);
  QCOMPARE(after.Count(), expected.size());
  QCOMPARE(SetOf(after.Names()), expected);
  // The list handed out before the round is as it was.
  QCOMPARE(SetOf(before.Names()), SetOf(titles));
  // Read again from the database: the same.
  QCOMPARE(SetOf(Stage::LoadCandidates(noRepeat).Names()), expected);
}

QTEST_GUILESS_MAIN(TestCandidates)
#include "test_candidates.moc"
