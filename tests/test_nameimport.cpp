/*
 * Tests the path a name list takes from a text file into tb_Name. Names::IsNameTextFile picks the
 * files, ReadNameFile decodes one and SplitNameLines cuts it into lines, and CleanTitle tidies
 * each line. ImportNameLines stores the lines and returns TImportCounts, and ImportResultText
 * turns those counts into the message shown. Every test that reads files or the database first
 * creates a TTempWorkDir; stored titles are seeded with AddNameTitles and read back with
 * NameTitles. Refusals of single rows reach the test through the callback from Refused(), which
 * collects them in FRefused; init() empties that list before each run, so no test sees another's
 * messages.
 */
#include <QtTest>

#include <sys/stat.h>

#include "FifoWatchdog.h"
#include "NameImportHelper.h"
#include "SqliteHelper.h"
#include "CoreTestSupport.h"
#include "TextCodec.h"
#include "TitleText.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Builds big-endian UTF-16 bytes by hand: the FE FF byte order mark, then each UTF-16 unit as its
// high byte followed by its low byte. For example, "B" (0x0042) becomes 00 42, and a character
// outside the basic plane comes out as its two surrogate units in order.
QByteArray Utf16BE(const QString &Text) {
  // The length is given explicitly, so the two mark bytes are taken as they are rather than
  // measured as a C string.
  QByteArray out("\xFE\xFF", 2);
  for (QChar c : Text) {
    out.append(char(c.unicode() >> 8));
    out.append(char(c.unicode() & 0xFF));
  }
  return out;
}
} // namespace

class TestNameImport : public QObject {
  Q_OBJECT
  // The messages of the inserts refused for their own row, as the windows are told them.
  QStringList FRefused;
  // Returns the row-refusal callback handed to ImportNameLines. It captures this, so it may only
  // be used while the test object lives, and each message it receives is appended to FRefused in
  // arrival order.
  Names::TRowRefusalNotice Refused() {
    return [this](const QString &Message) { FRefused << Message; };
  }

private Q_SLOTS:
  // Runs before every test function, and once per data row for the data-driven ones, so FRefused
  // only ever holds the refusals of the current row.
  void init() { FRefused.clear(); }

  void textFileExtension_data();
  void textFileExtension();
  void splitLines_data();
  void splitLines();
  void readFileEncodings_data();
  void readFileEncodings();
  void cleanTitle_data();
  void cleanTitle();
  void importCounts_data();
  void importCounts();
  void importUsesOneConnection();
  void resultText_data();
  void resultText();
  void titleLengthBound_data();
  void titleLengthBound();
  void missingFileIsAnError();
  void onlyRegularFilesAreRead_data();
  void onlyRegularFilesAreRead();
  void rowRefusalLetsImportGoOn();
  void databaseRefusalEndsImport();
};

// Only the last suffix counts, and it is compared without regard to case. "list.txt.bak" is
// refused, ".txt" in a folder name does not make "/a.txt/list" a text file, and a non-ASCII base
// name is no obstacle.
void TestNameImport::textFileExtension_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("text");
  QTest::newRow("lower") << "list.txt" << true;
  QTest::newRow("upper") << "list.TXT" << true;
  QTest::newRow("mixed") << "/a/b/名单.Txt" << true;
  QTest::newRow("xls") << "list.xls" << false;
  QTest::newRow("xlsx") << "list.xlsx" << false;
  QTest::newRow("txt then more") << "list.txt.bak" << false;
  QTest::newRow("no extension") << "list" << false;
  QTest::newRow("txt in folder only") << "/a.txt/list" << false;
}

void TestNameImport::textFileExtension() {
  QFETCH(QString, name);
  QFETCH(bool, text);
  QCOMPARE(Names::IsNameTextFile(name), text);
}

// CR, LF and CRLF each end a line and may be mixed in one text. A break at the very end adds no
// empty line, but a break between breaks does: "a\r\n\r\nb\r\n" gives a, "", b. LF followed by CR
// counts as two breaks, so "a\n\r" gives a and one empty line. "\n" alone gives one empty line,
// and an empty text gives no lines at all.
void TestNameImport::splitLines_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("empty") << QString() << QStringList();
  QTest::newRow("crlf") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s};
  QTest::newRow("lf final") << u"a\nb\n"_s << QStringList{u"a"_s, u"b"_s};
  QTest::newRow("cr only") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s};
  QTest::newRow("mixed ends") << u"a\r\nb\nc\rd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
  QTest::newRow("empty line kept") << u"a\r\n\r\nb\r\n"_s << QStringList{u"a"_s, u""_s, u"b"_s};
  QTest::newRow("lone break") << u"\n"_s << QStringList{u""_s};
  QTest::newRow("lf then cr") << u"a\n\r"_s << QStringList{u"a"_s, u""_s};
  QTest::newRow("two final breaks") << u"a\n\n"_s << QStringList{u"a"_s, u""_s};
}

void TestNameImport::splitLines() {
  QFETCH(QString, text);
  QFETCH(QStringList, lines);
  QCOMPARE(Names::SplitNameLines(text), lines);
}

// The same three names are written in each Unicode form the reader accepts, with a byte order mark
// where the row says so, and as GB18030 with no mark at all, so ReadNameFile has to tell the
// encoding from the bytes alone. The line breaks differ per row (CRLF, LF, CR), so decoding and
// splitting are checked together. An empty file reads as no lines.
void TestNameImport::readFileEncodings_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("lines");
  const QStringList chinese{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
  QTest::newRow("gb18030 without mark") << Data::EncodeText(chinese.join(QStringLiteral("\r\n")) +
                                                                QStringLiteral("\r\n"),
                                                            TTextEncoding::Gb18030)
                                        << chinese;
  QTest::newRow("utf-8 with mark") << Data::EncodeText(chinese.join(u'\n'), TTextEncoding::Utf8Bom) << chinese;
  QTest::newRow("utf-8 without mark") << Data::EncodeText(chinese.join(u'\n'), TTextEncoding::Utf8) << chinese;
  QTest::newRow("utf-16le with mark") << Data::EncodeText(chinese.join(u'\r'), TTextEncoding::Utf16LE) << chinese;
  QTest::newRow("utf-16be with mark") << Utf16BE(QStringLiteral("张三\r\nBob\r\n")) << QStringList{u"张三"_s, u"Bob"_s};
  QTest::newRow("cr only") << QByteArray("Anna\rBob\rCarl") << QStringList{u"Anna"_s, u"Bob"_s, u"Carl"_s};
  QTest::newRow("final break") << QByteArray("Anna\r\nBob\r\n") << QStringList{u"Anna"_s, u"Bob"_s};
  QTest::newRow("empty file") << QByteArray() << QStringList();
}

// Writes the row's bytes to list.txt in a fresh temporary directory and reads them back through
// ReadNameFile, the same entry point the import tests use.
void TestNameImport::readFileEncodings() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, lines);
  TTempWorkDir dir;
  dir.writeFile(QStringLiteral("list.txt"), bytes);
  QCOMPARE(Names::ReadNameFile(dir.file(QStringLiteral("list.txt"))), lines);
}

void TestNameImport::cleanTitle_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("trimmed");
  QTest::newRow("blanks") << u"  Anna  "_s << u"Anna"_s;
  QTest::newRow("controls") << QString::fromUtf16(u"\t\x01\x1f Bob\x7f\t") << u"Bob"_s;
  QTest::newRow("blanks inside folded") << u"  Anna  Lee "_s << u"Anna Lee"_s;
  QTest::newRow("only blanks") << u" \t \x1f"_s << u""_s;
  QTest::newRow("ideographic space around") << u"\u3000张三\u3000"_s << u"张三"_s;
  QTest::newRow("no-break space around") << u"\u00A0张三\u00A0"_s << u"张三"_s;
  QTest::newRow("zero width around") << u"\u200B\uFEFF张三\u200D\u2060"_s << u"张三"_s;
  QTest::newRow("zero width inside") << u"张\u200B三"_s << u"张三"_s;
  QTest::newRow("space between han") << u"王\u3000五"_s << u"王五"_s;
  QTest::newRow("spaces between han") << u"欧阳 \u00A0 娜娜"_s << u"欧阳娜娜"_s;
  QTest::newRow("han and latin") << u"张三  A"_s << u"张三 A"_s;
  QTest::newRow("other white space") << u"\u2028Anna\u2003\u202FLee\u205F\u1680"_s << u"Anna Lee"_s;
  QTest::newRow("line break inside") << u"Anna\r\nLee"_s << u"Anna Lee"_s;
  QTest::newRow("soft hyphen and marks") << u"An\u00ADna\u200E"_s << u"Anna"_s;
  QTest::newRow("letter case kept") << u"aNNa"_s << u"aNNa"_s;
  QTest::newRow("punctuation kept") << u"O'Neil-Smith (HR)"_s << u"O'Neil-Smith (HR)"_s;
  QTest::newRow("emoji kept") << u"😀 Anna"_s << u"😀 Anna"_s;
  QTest::newRow("lone surrogate kept") << QString(QChar(0xD800)) + u" a"_s << QString(QChar(0xD800)) + u" a"_s;
  QTest::newRow("only invisible") << u"\u200B\u3000\uFEFF"_s << u""_s;
}

void TestNameImport::cleanTitle() {
  QFETCH(QString, line);
  QFETCH(QString, trimmed);
  QCOMPARE(Names::CleanTitle(line), trimmed);
  // Cleaning the expected result again must change nothing, so CleanTitle is idempotent on every
  // row of the table.
  QCOMPARE(Names::CleanTitle(trimmed), trimmed);
}

// Repeats are found without regard to case, both against stored titles and within the file, and
// blank lines count as empty. In the first row the file holds Anna, "", "   ", anna and Bob
// against a stored Anna: Anna and anna are repeats, the two blank lines are empty, and only Bob is
// imported, giving 1, 2, 2. Carl, CARL, Carl gives 1 and 2 the same way. Ärger and ärger, however,
// are kept as two titles.
void TestNameImport::importCounts_data() {
  QTest::addColumn<QStringList>("existing");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("imported");
  QTest::addColumn<int>("repeated");
  QTest::addColumn<int>("empty");
  QTest::addColumn<QStringList>("titles");
  QTest::newRow("anna anna bob") << QStringList{u"Anna"_s} << QByteArray("Anna\r\n\r\n   \r\nanna\r\nBob\r\n") << 1 << 2
                                 << 2 << QStringList{u"Anna"_s, u"Bob"_s};
  QTest::newRow("blanks around") << QStringList() << QByteArray("  Dora \t\r\n") << 1 << 0 << 0
                                 << QStringList{u"Dora"_s};
  QTest::newRow("twice in file") << QStringList() << QByteArray("Carl\nCARL\nCarl\n") << 1 << 2 << 0
                                 << QStringList{u"Carl"_s};
  QTest::newRow("quote") << QStringList() << QByteArray("O'Neil\n") << 1 << 0 << 0 << QStringList{u"O'Neil"_s};
  QTest::newRow("non-ascii case differs") << QStringList{QStringLiteral("Ärger")} << QStringLiteral("ärger\n").toUtf8()
                                          << 1 << 0 << 0 << QStringList{u"Ärger"_s, u"ärger"_s};
  QTest::newRow("empty file") << QStringList() << QByteArray() << 0 << 0 << 0 << QStringList();
  // Enough stored titles that the look-up's set of them grows several times.
  QStringList many;
  for (int i = 0; i < 5000; ++i) many << QStringLiteral("x%1").arg(i);
  // X0 and X4999 repeat stored x0 and x4999 by case, x2500 repeats exactly, and only x5000 is new:
  // 1 imported and 3 repeated.
  QTest::newRow("many stored") << many << QByteArray("X0\nX4999\nx5000\nx2500\n") << 1 << 3 << 0
                               << (QStringList(many) << QStringLiteral("x5000"));
  QTest::newRow("chinese gb18030") << QStringList{QStringLiteral("张三")}
                                   << Data::EncodeText(QStringLiteral("张三\r\n李四\r\n"), TTextEncoding::Gb18030) << 1
                                   << 1 << 0 << QStringList{u"张三"_s, u"李四"_s};
}

void TestNameImport::importCounts() {
  QFETCH(QStringList, existing);
  QFETCH(QByteArray, file);
  QFETCH(int, imported);
  QFETCH(int, repeated);
  QFETCH(int, empty);
  QFETCH(QStringList, titles);
  TTempWorkDir dir;
  // Seeded before the file is read, so the import has to find these titles in the database, not
  // only among its own lines.
  AddNameTitles(existing);
  dir.writeFile(QStringLiteral("list.txt"), file);
  // No progress callback is passed; refusals of single rows go to FRefused.
  const Names::TImportCounts counts =
      Names::ImportNameLines(Names::ReadNameFile(dir.file(QStringLiteral("list.txt"))), {}, Refused());
  QCOMPARE(counts.Imported, imported);
  QCOMPARE(counts.Repeated, repeated);
  QCOMPARE(counts.Empty, empty);
  QCOMPARE(NameTitles(), titles);
  // None of these rows is refused by the database, so no message may have been collected.
  QVERIFY(FRefused.isEmpty());
}

// Ten thousand lines N00000 to N09999 are imported against a stored n00007. The one case-folded
// repeat leaves 9,999 imported, and the table ends with 10,000 rows, the seeded one included. Each
// progress report must carry a larger Done than the one before, with its four counts adding up to
// Done and Total at 10,000. The last report must reach 10,000, and there must be at least five
// reports.
void TestNameImport::importUsesOneConnection() {
  TTempWorkDir dir;
  AddNameTitles({QStringLiteral("n00007")});
  QStringList lines;
  // Width 5 with fill '0' turns 7 into "N00007".
  for (int i = 0; i < 10000; ++i) lines << QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0'));
  int calls = 0;
  int lastDone = -1;
  // Read before and after the import; a difference of zero means the run opened no further
  // connection.
  const int before = TSQLiteDatabase::OpenCount();
  const Names::TImportCounts counts =
      Names::ImportNameLines(lines, [&](const Names::TImportCounts &C, int Done, int Total) {
        ++calls;
        QCOMPARE(Total, 10000);
        QVERIFY(Done > lastDone);
        QCOMPARE(C.Imported + C.Repeated + C.Empty + C.TooLong, Done);
        lastDone = Done;
      });
  // The connection kept for the run: the key is not derived again.
  QCOMPARE(TSQLiteDatabase::OpenCount() - before, 0);
  QCOMPARE(counts.Imported, 9999);
  QCOMPARE(counts.Repeated, 1);
  QCOMPARE(lastDone, 10000);
  QVERIFY(calls >= 5);
  QCOMPARE(Data::Query(QStringLiteral("select count(*) from tb_Name"))->FieldAsInteger(0), 10000);
}

// The first three lines appear even when every count is zero. They are joined by CRLF with no
// break after the last, and numbers are written in full without grouping (100000).
void TestNameImport::resultText_data() {
  QTest::addColumn<int>("imported");
  QTest::addColumn<int>("repeated");
  QTest::addColumn<int>("empty");
  QTest::addColumn<int>("tooLong");
  QTest::addColumn<QString>("text");
  QTest::newRow("zeros") << 0 << 0 << 0 << 0
                         << QStringLiteral("成功导入记录： 0 条\r\n不包括重复记录：0 条\r\n不包括空值记录：0 条");
  QTest::newRow("example") << 1 << 2 << 2 << 0
                           << QStringLiteral("成功导入记录： 1 条\r\n不包括重复记录：2 条\r\n不包括空值记录：2 条");
  QTest::newRow("large") << 100000 << 12 << 3 << 0
                         << QStringLiteral("成功导入记录： 100000 条\r\n不包括重复记录：12 条\r\n不包括空值记录：3 条");
  // The line of too long titles only when there were any.
  QTest::newRow("too long") << 1 << 2 << 2 << 3
                            << QStringLiteral("成功导入记录： 1 条\r\n不包括重复记录：2 条\r\n不包括空值记录：2 条\r\n"
                                              "不包括超长记录：3 条（每条最多 100 个字符）");
}

void TestNameImport::resultText() {
  QFETCH(int, imported);
  QFETCH(int, repeated);
  QFETCH(int, empty);
  QFETCH(int, tooLong);
  QFETCH(QString, text);
  // The counts are built from the four columns in the order imported, repeated, empty, too long.
  QCOMPARE(Names::ImportResultText({imported, repeated, empty, tooLong}), text);
}

// The bound is 100 characters counted after trimming, not UTF-16 units. 100 emoji are 200 units
// and are still stored, while 101 characters of any kind count as too long and nothing is stored.
// A 50 MB line with no break inside is counted as too long like any other.
void TestNameImport::titleLengthBound_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("imported");
  QTest::addColumn<int>("tooLong");
  QTest::addColumn<int>("storedLength"); // UTF-16 units of the stored title; -1: none stored
  // Repeats Unit Count times, encodes the text as UTF-8 and ends it with CRLF, so each row's file
  // starts with exactly one long line.
  const auto line = [](int Count, const QString &Unit) {
    QString text;
    for (int i = 0; i < Count; ++i) text += Unit;
    return text.toUtf8() + "\r\n";
  };
  QTest::newRow("99 characters") << line(99, QStringLiteral("x")) << 1 << 0 << 99;
  QTest::newRow("100 characters") << line(100, QStringLiteral("x")) << 1 << 0 << 100;
  QTest::newRow("101 characters") << line(101, QStringLiteral("x")) << 0 << 1 << -1;
  QTest::newRow("100 chinese characters") << line(100, QStringLiteral("张")) << 1 << 0 << 100;
  QTest::newRow("101 chinese characters") << line(101, QStringLiteral("张")) << 0 << 1 << -1;
  // A character outside the basic plane counts once.
  QTest::newRow("100 surrogate pairs") << line(100, QStringLiteral("😀")) << 1 << 0 << 200;
  QTest::newRow("101 surrogate pairs") << line(101, QStringLiteral("😀")) << 0 << 1 << -1;
  // Blanks around are trimmed before counting.
  QTest::newRow("100 characters in blanks") << "   " + line(100, QStringLiteral("y")) << 1 << 0 << 100;
  QTest::newRow("50 MB line") << QByteArray(qsizetype(50) * 1024 * 1024, 'z') + "\r\n" << 0 << 1 << -1;
}

void TestNameImport::titleLengthBound() {
  QFETCH(QByteArray, file);
  QFETCH(int, imported);
  QFETCH(int, tooLong);
  QFETCH(int, storedLength);
  TTempWorkDir dir;
  // Anna is appended after the row's line, so every file also holds one ordinary title. That is
  // why one more import than the row states is expected, and why the later query leaves Anna out.
  dir.writeFile(QStringLiteral("list.txt"), file + "Anna\r\n");
  const Names::TImportCounts counts =
      Names::ImportNameLines(Names::ReadNameFile(dir.file(QStringLiteral("list.txt"))), {}, Refused());
  QCOMPARE(counts.Imported, imported + 1);
  QCOMPARE(counts.TooLong, tooLong);
  QCOMPARE(counts.Repeated, 0);
  QCOMPARE(counts.Empty, 0);
  // Selects every stored title other than Anna; when the row expects nothing stored, this set must
  // be empty.
  const QList<QStringList> rows = QueryRows(QStringLiteral("select length(Title) from tb_Name where Title <> 'Anna'"));
  if (storedLength < 0) {
    QVERIFY(rows.isEmpty());
  } else {
    // The long line precedes Anna in the file, so the one other stored row comes first in
    // NameTitles.
    QCOMPARE(rows.size(), 1);
    // length() counts characters; the stored text has storedLength UTF-16 units.
    QCOMPARE(NameTitles().first().size(), storedLength);
  }
  QVERIFY(FRefused.isEmpty());
}

// A name that does not exist raises EAppError instead of yielding no lines, so it cannot pass for
// an empty file.
void TestNameImport::missingFileIsAnError() {
  TTempWorkDir dir;
  QVERIFY_THROWS_EXCEPTION(EAppError, Names::ReadNameFile(dir.file(QStringLiteral("none.txt"))));
}

// Every kind except a link to a regular file must be refused; a symbolic link is judged by what it
// points to.
void TestNameImport::onlyRegularFilesAreRead_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("named pipe") << "fifo";
  QTest::newRow("folder") << "folder";
  QTest::newRow("device") << "device";
  QTest::newRow("link to a named pipe") << "link to fifo";
  QTest::newRow("link to a regular file") << "link to file";
}

// The name defaults to list.txt in the work directory. Each branch either creates something other
// than a regular file under that name, points the name elsewhere (pipe.txt, /dev/null), or makes
// list.txt a symbolic link. The expected message quotes the name as passed, with native
// separators, not the link's target.
void TestNameImport::onlyRegularFilesAreRead() {
  QFETCH(QString, kind);
  TTempWorkDir dir;
  // real.txt is written in every row so that the link row has a target; pipe.txt is created only
  // in the two rows that need a pipe.
  dir.writeFile(QStringLiteral("real.txt"), QByteArray("Anna\r\nBob\r\n"));
  QString name = dir.file(QStringLiteral("list.txt"));
  const QByteArray fifo = QFile::encodeName(dir.file(QStringLiteral("pipe.txt")));
  if (kind == u"fifo"_s) {
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    name = dir.file(QStringLiteral("pipe.txt"));
  } else if (kind == u"folder"_s) {
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("list.txt")));
  } else if (kind == u"device"_s) {
    name = QStringLiteral("/dev/null");
  } else if (kind == u"link to fifo"_s) {
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(QFile::link(dir.file(QStringLiteral("pipe.txt")), name));
  } else {
    QVERIFY(QFile::link(dir.file(QStringLiteral("real.txt")), name));
  }
  // The check comes before any open: a pipe without a writer would block
  // here (the watchdog lets such a reader go, and the test fails).
  TFifoWatchdog watchdog(dir.file(QStringLiteral("pipe.txt")), 2000);
  if (kind == u"link to file"_s) {
    QCOMPARE(Names::ReadNameFile(name), (QStringList{u"Anna"_s, u"Bob"_s}));
  } else {
    // Any return from ReadNameFile fails the row; only EAppError with exactly the expected message
    // passes.
    try {
      Names::ReadNameFile(name);
      QFAIL("no error raised");
    } catch (const EAppError &e) {
      QCOMPARE(e.Message(), QStringLiteral("名单文件无法读取（不是普通文件）：%1").arg(QDir::toNativeSeparators(name)));
    }
  }
  QVERIFY(!watchdog.Fired());
}

// The trigger aborts each insert of a title starting with Bad. Of the five lines, Anna, Bob and
// Carl are stored in order, Bad1 and Bad2 are reported once each through the callback, and the
// first report carries the trigger's own text.
void TestNameImport::rowRefusalLetsImportGoOn() {
  // A constraint refuses the rows it is about; the other rows are imported.
  TTempWorkDir dir;
  Data::RunSql(QStringLiteral("create trigger tr_no_bad before insert on tb_Name when new.Title like 'Bad%' "
                              "begin select raise(abort, 'no bad names'); end"));
  const Names::TImportCounts counts =
      Names::ImportNameLines({u"Anna"_s, u"Bad1"_s, u"Bob"_s, u"Bad2"_s, u"Carl"_s}, {}, Refused());
  QCOMPARE(counts.Imported, 3);
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"Bob"_s, u"Carl"_s}));
  // Copied before the checks; both refusals must be there, one per refused row.
  const QStringList shown = FRefused;
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown.first().contains(QStringLiteral("no bad names")), qPrintable(shown.first()));
}

void TestNameImport::databaseRefusalEndsImport() {
  // A refusal that is not about the row ends the import at its first row,
  // shows nothing itself and keeps nothing.
  TTempWorkDir dir;
  AddNameTitles({u"Anna"_s});
  // abs() of the smallest 64-bit integer has no positive result, so SQLite fails the statement for
  // Carl with an integer overflow error. That error is not a row refusal, so ImportNameLines
  // throws ESQLiteException instead of calling the callback. Bob, inserted before Carl, must be
  // gone afterwards too, and none of the thousand lines after Carl is stored.
  Data::RunSql(QStringLiteral("create trigger tr_refuse before insert on tb_Name when new.Title = 'Carl' "
                              "begin select abs(-9223372036854775807 - 1); end"));
  QStringList lines{u"Bob"_s, u"Carl"_s};
  for (int i = 0; i < 1000; ++i) lines << QStringLiteral("N%1").arg(i);
  try {
    Names::ImportNameLines(lines, {}, Refused());
    QFAIL("no error raised");
  } catch (const ESQLiteException &e) {
    QVERIFY2(e.Message().contains(QStringLiteral("integer overflow")), qPrintable(e.Message()));
  }
  QVERIFY(FRefused.isEmpty());
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

// Runs the tests under a core application; no widgets are needed.
QTEST_GUILESS_MAIN(TestNameImport)
#include "test_nameimport.moc"
