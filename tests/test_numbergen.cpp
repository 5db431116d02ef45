/*
 * Tests how numbered titles are built and stored: padding, reading integer fields, the preview
 * line, raising the width, excluding titles by text, whole runs written to the name table, the
 * limits on a run, and cancelling. Each data-driven slot has a _data table of rows, and its body
 * fetches one row and compares what the Names helpers return. Tests that generate make a
 * TTempWorkDir first, then read the stored titles back through NameTitles. A run is first read
 * from its text fields by ReadNumberRun, which may refuse it, and is then passed to
 * GenerateNumbers with optional progress and cancel callbacks.
 */
#include <QtTest>

#include "AppError.h"
#include "CreateNumHelper.h"
#include "SqliteHelper.h"
#include "CoreTestSupport.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Builds the titles a run is expected to store: every value from From to To inclusive, zero-padded
// to Width, with Prefix in front and no suffix, leaving out values listed in Skip. For example,
// Numbers(1, 20, 3, {}, {4, 14}) gives "001" to "020" without "004" and "014", which is 18 titles.
QStringList Numbers(int From, int To, int Width, const QString &Prefix = QString(), const QList<int> &Skip = {}) {
  QStringList out;
  for (int i = From; i <= To; ++i)
    if (!Skip.contains(i)) out << Prefix + QStringLiteral("%1").arg(i, Width, 10, QLatin1Char('0'));
  return out;
}

// Holds the run's seven text fields in the same order as ReadNumberRun's arguments, so each table
// row reads like the form it stands for.
struct TRunFields {
  QString Start, End, Prefix, Suffix;
  bool Remove;
  QString RemoveText, FixLong;
};
} // namespace
// Registers the struct with the meta-type system so addColumn<TRunFields> and QFETCH can carry it
// in a test row.
Q_DECLARE_METATYPE(TRunFields)

class TestNumberGen : public QObject {
  Q_OBJECT
private Q_SLOTS:

  void padNumber_data();
  void padNumber();
  void fieldToIntRefuses_data();
  void fieldToIntRefuses();
  void preview_data();
  void preview();
  void runWidth_data();
  void runWidth();
  void exclusion_data();
  void exclusion();
  void runs_data();
  void runs();
  void repeatedBeforeExcluded();
  void caseOfExistingTitles();
  void progressAndOneConnection();
  void runBounds_data();
  void runBounds();
  void previewWidthBound_data();
  void previewWidthBound();
  void refusedRunWritesNothing();
  void cancelledRunKeepsNothing();
};

void TestNumberGen::padNumber_data() {
  QTest::addColumn<qint64>("n");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("text");
  QTest::newRow("padded") << qint64(5) << 3 << "005";
  QTest::newRow("exact") << qint64(100) << 3 << "100";
  QTest::newRow("longer written in full") << qint64(1000) << 3 << "1000";
  QTest::newRow("zero") << qint64(0) << 1 << "0";
  QTest::newRow("width zero") << qint64(7) << 0 << "7";
  // The minus sign goes before the zeros and is not counted in the width: three digits follow it.
  QTest::newRow("negative") << qint64(-5) << 3 << "-005";
  QTest::newRow("wide") << qint64(42) << 20 << "00000000000000000042";
}

void TestNumberGen::padNumber() {
  QFETCH(qint64, n);
  QFETCH(int, width);
  QFETCH(QString, text);
  QCOMPARE(Names::PadNumber(n, width), text);
  // A run's title is the prefix, the padded number and the suffix, also when
  // written into a buffer that held a longer title before.
  Names::TNumberRun run;
  run.Width = width;
  run.Prefix = QStringLiteral("A-");
  run.Suffix = QStringLiteral("号");
  const QString expected = QStringLiteral("A-") + text + QStringLiteral("号");
  QCOMPARE(Names::NumberTitle(run, n), expected);
  // The buffer starts out longer than any expected title, so the compare also checks that no
  // leftover characters remain after WriteNumberTitle.
  QString buffer = QStringLiteral("a much longer title than any of these");
  Names::WriteNumberTitle(buffer, run, n);
  QCOMPARE(buffer, expected);
}

void TestNumberGen::fieldToIntRefuses_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << "";
  QTest::newRow("letters") << "abc";
  // One past the largest 32-bit int, so it is refused even though every character is a digit.
  QTest::newRow("beyond 32 bits") << "2147483648";
  QTest::newRow("ten nines") << "9999999999";
  QTest::newRow("inner blank") << "1 2";
}

void TestNumberGen::fieldToIntRefuses() {
  QFETCH(QString, text);
  try {
    Names::FieldToInt(text);
    QFAIL("no error raised");
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
  }
  // Blanks around the number are trimmed, while a blank inside it ("1 2") is refused; the 32-bit
  // maximum itself is accepted.
  QCOMPARE(Names::FieldToInt(QStringLiteral(" 2147483647 ")), 2147483647);
}

void TestNumberGen::preview_data() {
  QTest::addColumn<QStringList>("fields"); // start, end, prefix, suffix, width
  QTest::addColumn<QString>("text");
  // A value of -1 means the width is enough. Any other value is the width the field must be raised
  // to, and the preview text is then empty.
  QTest::addColumn<int>("raise");
  QTest::newRow("initial") << QStringList{u"1"_s, u"100"_s, u""_s, u""_s, u"3"_s} << u"001 - 100"_s << -1;
  // "1000" has four digits, which will not fit a width of 3, so a raise to 4 is asked for instead
  // of a preview.
  QTest::newRow("end 1000 raises") << QStringList{u"1"_s, u"1000"_s, u""_s, u""_s, u"3"_s} << u""_s << 4;
  QTest::newRow("end 1000 raised") << QStringList{u"1"_s, u"1000"_s, u""_s, u""_s, u"4"_s} << u"0001 - 1000"_s << -1;
  QTest::newRow("prefix width 5") << QStringList{u"1"_s, u"100"_s, u"A"_s, u""_s, u"5"_s} << u"A00001 - A00100"_s << -1;
  // The blanks around the prefix and the suffix are trimmed before they go into the preview.
  QTest::newRow("trimmed prefix suffix") << QStringList{u"7"_s, u"20"_s, u" No."_s, u"号 "_s, u"2"_s}
                                         << u"No.07号 - No.20号"_s << -1;
  QTest::newRow("width field 1") << QStringList{u"1"_s, u"20"_s, u""_s, u""_s, u"1"_s} << u""_s << 2;
  // The preview counts the characters of the end field: "0020" is four characters long and so asks
  // for 4. The run width, tested below, counts only the digits of the value.
  QTest::newRow("end with leading zeros counts characters")
      << QStringList{u"1"_s, u"0020"_s, u""_s, u""_s, u"3"_s} << u""_s << 4;
}

void TestNumberGen::preview() {
  QFETCH(QStringList, fields);
  QFETCH(QString, text);
  QFETCH(int, raise);
  const Names::TNumberPreview p = Names::NumberPreview(fields[0], fields[1], fields[2], fields[3], fields[4]);
  QCOMPARE(p.RaiseWidth, raise);
  QCOMPARE(p.Text, text);
}

void TestNumberGen::runWidth_data() {
  QTest::addColumn<QString>("end");
  QTest::addColumn<QString>("fix");
  QTest::addColumn<int>("width");
  QTest::newRow("field wins") << "20"
                              << "3" << 3;
  QTest::newRow("raised to end digits") << "20"
                                        << "1" << 2;
  QTest::newRow("end 1000 field 2") << "1000"
                                    << "2" << 4;
  QTest::newRow("digits of the number, not the text") << "0020"
                                                      << "1" << 2;
}

void TestNumberGen::runWidth() {
  QFETCH(QString, end);
  QFETCH(QString, fix);
  QFETCH(int, width);
  // The width becomes the larger of the width field and the digit count of the end value. For
  // example, end "20" with field "1" gives 2, and end "1000" with field "2" gives 4.
  const Names::TNumberRun run = Names::ReadNumberRun(QStringLiteral("1"), end, {}, {}, true, QStringLiteral("4"), fix);
  QCOMPARE(run.Width, width);
}

void TestNumberGen::exclusion_data() {
  QTest::addColumn<bool>("on");
  QTest::addColumn<QString>("removeText");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("excluded");
  QTest::newRow("digit inside") << true << "4"
                                << "014" << true;
  QTest::newRow("absent") << true << "4"
                          << "013" << false;
  QTest::newRow("box unchecked") << false << "4"
                                 << "014" << false;
  QTest::newRow("empty text") << true << ""
                              << "014" << false;
  // A removal text made only of blanks is trimmed to empty, so nothing is excluded, not even a
  // title that contains a blank.
  QTest::newRow("blank text is empty") << true << "  "
                                       << "0 14" << false;
  // The removal text is searched for in the whole title, prefix included, not only in the number.
  QTest::newRow("in the prefix") << true << "4"
                                 << "A4-001" << true;
  // The match is case-sensitive.
  QTest::newRow("letters compared exactly") << true << "a"
                                            << "A001" << false;
  // The removal text may be longer than one character; "13" is found inside "0131".
  QTest::newRow("longer string") << true << "13"
                                 << "0131" << true;
}

void TestNumberGen::exclusion() {
  QFETCH(bool, on);
  QFETCH(QString, removeText);
  QFETCH(QString, title);
  QFETCH(bool, excluded);
  // Start and end are fixed at 1 and 2 here, so only the Remove flag and the removal text decide
  // the result.
  const Names::TNumberRun run =
      Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("2"), {}, {}, on, removeText, QStringLiteral("1"));
  QCOMPARE(Names::IsExcluded(run, title), excluded);
}

void TestNumberGen::runs_data() {
  QTest::addColumn<TRunFields>("fields");
  QTest::addColumn<int>("saved");
  QTest::addColumn<int>("repeated");
  QTest::addColumn<int>("removed");
  QTest::addColumn<QStringList>("titles");
  // Among 1 to 20, only 4 and 14 contain a 4, giving 18 saved and 2 removed.
  QTest::newRow("1-20 width 3 without 4") << TRunFields{u"1"_s, u"20"_s, u""_s, u""_s, true, u"4"_s, u"3"_s} << 18 << 0
                                          << 2 << Numbers(1, 20, 3, {}, {4, 14});
  QTest::newRow("width raised to 2") << TRunFields{u"1"_s, u"20"_s, u""_s, u""_s, false, u"4"_s, u"1"_s} << 20 << 0 << 0
                                     << Numbers(1, 20, 2);
  // A start after the end gives an empty run: it is not refused, and nothing is counted or stored.
  QTest::newRow("start after end") << TRunFields{u"5"_s, u"3"_s, u""_s, u""_s, true, u"4"_s, u"3"_s} << 0 << 0 << 0
                                   << QStringList();
  // The prefix itself contains the excluded digit, so all 20 titles are removed.
  QTest::newRow("prefix holds the digit")
      << TRunFields{u"1"_s, u"20"_s, u"A4-"_s, u""_s, true, u"4"_s, u"3"_s} << 0 << 0 << 20 << QStringList();
  QTest::newRow("empty exclusion text") << TRunFields{u"1"_s, u"20"_s, u""_s, u""_s, true, u""_s, u"3"_s} << 20 << 0
                                        << 0 << Numbers(1, 20, 3);
  // The prefix and suffix are trimmed to "K" and "号". Of 08, 09 and 10, only "K09号" holds a 9, so
  // two titles are saved and one is removed.
  QTest::newRow("prefix and suffix") << TRunFields{u"8"_s, u"10"_s, u" K"_s, u"号 "_s, true, u"9"_s, u"2"_s} << 2 << 0
                                     << 1 << QStringList{u"K08号"_s, u"K10号"_s};
}

void TestNumberGen::runs() {
  QFETCH(TRunFields, fields);
  QFETCH(int, saved);
  QFETCH(int, repeated);
  QFETCH(int, removed);
  QFETCH(QStringList, titles);
  // The expected titles assume the name table in this fresh directory starts empty.
  TTempWorkDir dir;
  const Names::TNumberRun run = Names::ReadNumberRun(fields.Start, fields.End, fields.Prefix, fields.Suffix,
                                                     fields.Remove, fields.RemoveText, fields.FixLong);
  const Names::TNumberCounts c = Names::GenerateNumbers(run);
  QCOMPARE(c.Saved, saved);
  QCOMPARE(c.Repeated, repeated);
  QCOMPARE(c.Removed, removed);
  QCOMPARE(NameTitles(), titles);
}

void TestNumberGen::repeatedBeforeExcluded() {
  TTempWorkDir dir;
  const Names::TNumberRun run = Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("20"), {}, {}, true,
                                                     QStringLiteral("4"), QStringLiteral("3"));
  // The first pass saves 18 titles. The second pass finds those 18 already stored and counts them
  // as repeated, while 004 and 14 are still counted as removed.
  Names::TNumberCounts c = Names::GenerateNumbers(run);
  QCOMPARE(c.Saved, 18);
  QCOMPARE(c.Repeated, 0);
  QCOMPARE(c.Removed, 2);
  c = Names::GenerateNumbers(run);
  QCOMPARE(c.Saved, 0);
  QCOMPARE(c.Repeated, 18);
  QCOMPARE(c.Removed, 2);
  // A number that both exists and holds the excluded digit counts as repeated.
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("004")});
  c = Names::GenerateNumbers(run);
  QCOMPARE(c.Repeated, 19);
  QCOMPARE(c.Removed, 1);
  QCOMPARE(NameTitles().size(), 19);
}

// The stored "a02" matches the generated "A02" regardless of case, so it counts as repeated, and
// only A01 and A03 are added.
void TestNumberGen::caseOfExistingTitles() {
  TTempWorkDir dir;
  Data::RunSql(QStringLiteral("insert into tb_Name (Title) values (?)"), {QStringLiteral("a02")});
  const Names::TNumberRun run = Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("A"), {},
                                                     false, {}, QStringLiteral("2"));
  const Names::TNumberCounts c = Names::GenerateNumbers(run);
  QCOMPARE(c.Saved, 2);
  QCOMPARE(c.Repeated, 1);
  QCOMPARE(NameTitles(), (QStringList{u"a02"_s, u"A01"_s, u"A03"_s}));
}

void TestNumberGen::progressAndOneConnection() {
  TTempWorkDir dir;
  const Names::TNumberRun run = Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("10000"), {}, {}, true,
                                                     QStringLiteral("4"), QStringLiteral("5"));
  // The difference in open connections before and after the run shows that all 10000 titles go
  // through one database connection.
  const int before = TSQLiteDatabase::OpenCount();
  qint64 lastDone = -1;
  int calls = 0;
  const Names::TNumberCounts c =
      Names::GenerateNumbers(run, [&](const Names::TNumberCounts &Now, qint64 Done, qint64 Total) {
        ++calls;
        QCOMPARE(Total, qint64(10000));
        // Each progress report's counts add up to the number of values handled so far, and the
        // last report reaches the total.
        QCOMPARE(qint64(Now.Saved + Now.Repeated + Now.Removed), Done);
        lastDone = Done;
      });
  QCOMPARE(TSQLiteDatabase::OpenCount() - before, 1);
  QCOMPARE(lastDone, qint64(10000));
  QVERIFY(calls >= 5);
  // No titles existed before, so Saved and Removed together cover all 10000 values.
  QCOMPARE(c.Saved + c.Removed, 10000);
  QCOMPARE(c.Saved, 6561); // 1..9999 without a 4: 9^4 - 1 = 6560; and 10000
}

void TestNumberGen::runBounds_data() {
  QTest::addColumn<TRunFields>("fields");
  QTest::addColumn<QString>("refusal"); // empty: the run may be made
  // The refusal messages are compared word for word; the lambdas fill in the figure each message
  // reports.
  const QString width = QStringLiteral("固定倍数最大为 32");
  const auto count = [](qint64 N) {
    return QStringLiteral("一次最多生成 1000000 个号码，现在是 %1 个，请缩小起始数字到结束数字的范围").arg(N);
  };
  const auto title = [](int N) {
    return QStringLiteral("生成的号码最长 100 个字符，现在是 %1 个，请缩短前缀或后缀").arg(N);
  };
  QTest::newRow("width 32") << TRunFields{u"1"_s, u"10"_s, u""_s, u""_s, false, u""_s, u"32"_s} << u""_s;
  // A width above 32 is refused by ReadNumberRun itself, even for a short range.
  QTest::newRow("width 33") << TRunFields{u"1"_s, u"10"_s, u""_s, u""_s, false, u""_s, u"33"_s} << width;
  QTest::newRow("width 99999999") << TRunFields{u"1"_s, u"10"_s, u""_s, u""_s, false, u""_s, u"99999999"_s} << width;
  QTest::newRow("width 2000000000") << TRunFields{u"1"_s, u"10"_s, u""_s, u""_s, false, u""_s, u"2000000000"_s}
                                    << width;
  QTest::newRow("1,000,000 numbers") << TRunFields{u"1"_s, u"1000000"_s, u""_s, u""_s, false, u""_s, u"3"_s} << u""_s;
  // The count is End - Start + 1, so 1 to 1000001 is one over the limit.
  QTest::newRow("1,000,001 numbers") << TRunFields{u"1"_s, u"1000001"_s, u""_s, u""_s, false, u""_s, u"3"_s}
                                     << count(1000001);
  // 5 to 1000004 is exactly 1000000 values, so the limit holds no matter where the run starts.
  QTest::newRow("1,000,000 numbers from 5")
      << TRunFields{u"5"_s, u"1000004"_s, u""_s, u""_s, false, u""_s, u"3"_s} << u""_s;
  QTest::newRow("end 2147483647") << TRunFields{u"1"_s, u"2147483647"_s, u""_s, u""_s, false, u""_s, u"3"_s}
                                  << count(2147483647);
  // The size here is 2147483647 - (-2147483648) + 1 = 4294967296, which only fits when the count
  // is worked out in 64 bits.
  QTest::newRow("whole 32-bit range")
      << TRunFields{u"-2147483648"_s, u"2147483647"_s, u""_s, u""_s, false, u""_s, u"1"_s} << count(4294967296);
  // An empty run passes the checks, even at the edge of the int range.
  QTest::newRow("start after end") << TRunFields{u"2147483647"_s, u"1"_s, u""_s, u""_s, false, u""_s, u"3"_s} << u""_s;
  // The title length is prefix + width + suffix; here 97 + 3 = 100, exactly the limit.
  QTest::newRow("title of 100") << TRunFields{u"1"_s, u"999"_s, QString(97, u'A'), u""_s, false, u""_s, u"3"_s}
                                << u""_s;
  // 97 + 3 + 1 for the suffix gives 101.
  QTest::newRow("title of 101 by prefix")
      << TRunFields{u"1"_s, u"999"_s, QString(97, u'A'), u"号"_s, false, u""_s, u"3"_s} << title(101);
  // End 1000 raises the width to 4, so 97 + 4 gives 101.
  QTest::newRow("title of 101 by the end's digits")
      << TRunFields{u"1"_s, u"1000"_s, QString(97, u'A'), u""_s, false, u""_s, u"3"_s} << title(101);
  // 100 + 32 gives 132.
  QTest::newRow("title of 132 by width") << TRunFields{u"1"_s, u"9"_s, QString(100, u'A'), u""_s, false, u""_s, u"32"_s}
                                         << title(132);
}

void TestNumberGen::runBounds() {
  QFETCH(TRunFields, fields);
  QFETCH(QString, refusal);
  QElapsedTimer clock;
  clock.start();
  try {
    const Names::TNumberRun run = Names::ReadNumberRun(fields.Start, fields.End, fields.Prefix, fields.Suffix,
                                                       fields.Remove, fields.RemoveText, fields.FixLong);
    // Reaching this line means the run was accepted, so the row must expect no refusal; the
    // separate check and the size must then agree with that.
    QVERIFY2(refusal.isEmpty(), "no error raised");
    QVERIFY(Names::NumberRunRefusal(run).isEmpty());
    QVERIFY(Names::NumberRunSize(run) <= Names::MaxNumbersPerRun);
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), refusal);
  }
  // Staying under one second shows the refusal comes before any titles are built.
  QVERIFY(clock.elapsed() < 1000); // nothing is built before the check
}

void TestNumberGen::previewWidthBound_data() {
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("text"); // empty: refused
  // Width 32: "1" becomes 31 zeros and a 1, and "100" becomes 29 zeros and 100.
  QTest::newRow("32") << u"32"_s << QString(31, u'0') + u"1 - "_s + QString(29, u'0') + u"100"_s;
  QTest::newRow("33") << "33"
                      << "";
  QTest::newRow("99999999") << "99999999"
                            << "";
  QTest::newRow("2000000000") << "2000000000"
                              << "";
}

void TestNumberGen::previewWidthBound() {
  QFETCH(QString, width);
  QFETCH(QString, text);
  QElapsedTimer clock;
  clock.start();
  try {
    const Names::TNumberPreview p = Names::NumberPreview(QStringLiteral("1"), QStringLiteral("100"), {}, {}, width);
    QVERIFY2(!text.isEmpty(), "no error raised");
    QCOMPARE(p.Text, text);
  } catch (const EAppError &e) {
    QVERIFY(text.isEmpty());
    QCOMPARE(e.Message(), QStringLiteral("固定倍数最大为 32"));
  }
  QVERIFY(clock.elapsed() < 1000);
}

void TestNumberGen::refusedRunWritesNothing() {
  // A run put together without ReadNumberRun is checked as well.
  TTempWorkDir dir;
  // The existing row is used at the end to show that a refused run writes nothing.
  AddNameTitles({u"Anna"_s});
  Names::TNumberRun run;
  run.Start = 1;
  // 2147483647 values is far over the per-run limit, so GenerateNumbers refuses the run before
  // writing anything.
  run.End = 2147483647;
  run.Remove = false;
  QVERIFY_THROWS_EXCEPTION(EAppError, Names::GenerateNumbers(run));
  run.End = 10;
  // The range is now small, but the width is far above 32, so the run is refused again.
  run.Width = 2000000000;
  QVERIFY_THROWS_EXCEPTION(EAppError, Names::GenerateNumbers(run));
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

void TestNumberGen::cancelledRunKeepsNothing() {
  TTempWorkDir dir;
  AddNameTitles({u"Anna"_s, u"00005"_s});
  const Names::TNumberRun run =
      Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("1000000"), {}, {}, false, {}, QStringLiteral("5"));
  int reports = 0;
  const Names::TNumberCounts c = Names::GenerateNumbers(
      run, [&](const Names::TNumberCounts &, qint64, qint64) { ++reports; }, [&] { return reports == 3; });
  QVERIFY(c.Cancelled);
  QCOMPARE(reports, 3);
  QCOMPARE(c.Saved, 0);
  QCOMPARE(c.Repeated, 0);
  QCOMPARE(c.Removed, 0);
  // Cancelling keeps none of the titles generated before the stop: the counts are zero and only
  // the two earlier rows remain.
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"00005"_s}));
  // Not cancelled: the same run goes through to its end.
  const Names::TNumberRun shortRun =
      Names::ReadNumberRun(QStringLiteral("1"), QStringLiteral("5000"), {}, {}, false, {}, QStringLiteral("5"));
  const Names::TNumberCounts done = Names::GenerateNumbers(shortRun, {}, [] { return false; });
  QVERIFY(!done.Cancelled);
  // "00005" already exists, so 1 to 5000 saves 4999 titles, and the table holds 4999 + 2 = 5001
  // rows.
  QCOMPARE(done.Saved, 4999);
  QCOMPARE(NameTitles().size(), 5001);
}

// Runs the test class with a non-GUI application object.
QTEST_GUILESS_MAIN(TestNumberGen)
#include "test_numbergen.moc"
