// Hostile participant files: workbooks that unpack to gigabytes, entities,
// far columns, giant lines, NUL characters and stray bytes. Each is refused
// with a message that names the bound passed, or read within bounded
// memory; nothing of a refused file is written, and a read can be cancelled.
// The fixtures are made here: zip archives written byte by byte, whose
// repeated pieces are deflated once and written many times.
#include <QtTest>

#include <QCryptographicHash>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "AppError.h"
#include "ExcelHelper.h"
#include "OleFixture.h"
#include "MessageHelper.h"
#include "NameWindowFixture.h"
#include "NameImportHelper.h"
#include "SheetReadSupport.h"
#include "SheetFixtures.h"
#include "SheetReader.h"
#include "TestSupport.h"
#include "ufrmName.h"
#include "ufrmSheetImport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps WriteZip in QVERIFY so a fixture that cannot be written records a failure. Being in a void
// helper, that QVERIFY returns only from MakeZip, so the calling test goes on with whatever file
// exists.
void MakeZip(const QString &Path, const QList<TZipPart> &Parts) { QVERIFY(WriteZip(Path, Parts)); }

// SpreadsheetML namespace declarations spliced into every fixture's root element. KRelNs is needed
// wherever an element carries r:id attributes, as the workbook's sheet entries do.
const QByteArray KMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const QByteArray KRelNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A part of fixed text only. The aggregate runs Name, Head, Block, Repeat, Tail, so Head holds all
// the text and the repeat count is zero. An empty Name is filled in by Workbook for the strings
// and sheet parts.
TZipPart Plain(const QByteArray &Name, const QByteArray &Text) { return {Name, Text, {}, 0, {}}; }

// The parts of a workbook of one sheet, with Strings and Sheet as given
// (Styles too when it has a name).
QList<TZipPart> Workbook(const TZipPart &Strings, const TZipPart &Sheet, const TZipPart &Styles = {}) {
  // The fixed parts chain the package together. The root relationships point at xl/workbook.xml,
  // whose one sheet 名单 uses r:id rId1, and the workbook relationships resolve rId1 to
  // worksheets/sheet1.xml. rId2 and rId3 name the shared strings and the styles, and rId3 stays
  // listed even when no styles part is added.
  QList<TZipPart> parts{
      Plain("_rels/.rels",
            "<?xml version=\"1.0\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>"),
      Plain("xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + KMain + " " + KRelNs +
                                   "><sheets><sheet name=\"名单\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
      Plain("xl/_rels/workbook.xml.rels",
            "<?xml version=\"1.0\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>"),
  };
  // Works on copies, so the caller's parts keep their names. Strings and Sheet always land at the
  // paths the relationships name, whatever Name they came with, while Styles keeps its own Name,
  // so a caller must name it xl/styles.xml.
  TZipPart s = Strings, w = Sheet;
  s.Name = "xl/sharedStrings.xml";
  w.Name = "xl/worksheets/sheet1.xml";
  parts << s << w;
  // The default, unnamed Styles leaves the archive without a styles part.
  if (!Styles.Name.isEmpty()) parts << Styles;
  return parts;
}

// A sheet whose column A holds the shared strings 0 .. Count - 1, row by row.
TZipPart SheetOfStrings(int Count) {
  // Row and cell references are 1-based but the shared-string index is 0-based, so Count 3 gives
  // A1→0, A2→1, A3→2; Count 0 gives an empty sheetData.
  QByteArray rows;
  for (int i = 0; i < Count; ++i)
    rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A" + QByteArray::number(i + 1) + "\" t=\"s\"><v>" +
            QByteArray::number(i) + "</v></c></row>";
  return Plain({}, "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData>" + rows + "</sheetData></worksheet>");
}

// Texts go in unescaped, so a caller that wants a literal ampersand passes "&amp;", as
// zipFixtureReadsBack does.
TZipPart StringsOf(const QList<QByteArray> &Texts) {
  QByteArray items;
  for (const QByteArray &t : Texts) items += "<si><t>" + t + "</t></si>";
  return Plain({}, "<?xml version=\"1.0\"?><sst " + KMain + ">" + items + "</sst>");
}

// One mebibyte, the unit fixtures count their repeats in: 3072 blocks of KMiB make 3 GiB.
constexpr qint64 KMiB = qint64(1024) * 1024;

} // namespace

// Each test builds its fixture files in a temporary folder. Those that go through the name window
// measure the peak memory rise around the import click, and compare it with BoundMb only when
// TPeakMemory::Measured() holds.
class TestSheetBounds : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Set up once, before the first test.
  void initTestCase() { UseAutomaticSeams(); }
  // Runs before every test, so a message left by an earlier test can neither satisfy nor break a
  // later check.
  void init() { MessageSeam::Clear(); }

  void zipFixtureReadsBack();
  void hostileWorkbooksRefused_data();
  void hostileWorkbooksRefused();
  void limitsRefuse_data();
  void limitsRefuse();
  void longTextKeptShort();
  void farColumnStaysSparse();
  void fullSheetWithinBounds();
  void xmlGuard_data();
  void xmlGuard();
  void nulNamesItsLine_data();
  void nulNamesItsLine();
  void strayByteStaysUtf8();
  void strayByteInTextFile();
  void encodingGuess_data();
  void encodingGuess();
  void decoderInPieces_data();
  void decoderInPieces();
  void titleBuilderLimit_data();
  void titleBuilderLimit();
  void giantLine();
  void cancelStopsRead();
  void writeFuzzSeeds();
};

void TestSheetBounds::zipFixtureReadsBack() {
  // The fixtures' archives are read as the program reads any workbook.
  TTempWorkDir dir;
  // Splits the strings part into Head, a Block repeated 3 times and a Tail, exercising the fixture
  // writer's repeat path. The 6 bytes moved from Head to Tail are "</sst>", so the three 王五 items
  // land after the two fixed items and before the closing tag.
  TZipPart strings = StringsOf({"张三", "&amp;李四"});
  strings.Block = "<si><t>王五</t></si>";
  strings.Repeat = 3;
  strings.Tail = strings.Head.right(6);
  strings.Head.chop(6);
  MakeZip(dir.file(u"ok.xlsx"_s), Workbook(strings, SheetOfStrings(5)));
  const Names::TSheetBook book = Names::ReadXlsxFile(dir.file(u"ok.xlsx"_s));
  // Five cells: the two fixed strings, with "&amp;" decoded to "&", then the three repeated
  // copies. SheetOfStrings(5) refers to exactly indices 0 to 4.
  QCOMPARE(Names::SheetColumnTexts(book.Table, 0, 0),
           (QStringList{u"张三"_s, u"&李四"_s, u"王五"_s, u"王五"_s, u"王五"_s}));
  QCOMPARE(book.Sheets.size(), 1);
  // The sheet name comes from workbook.xml, not from the sheet part's path.
  QCOMPARE(book.Sheets.first().Name, u"名单"_s);
}

void TestSheetBounds::hostileWorkbooksRefused_data() {
  // Each row gives the fixture kind that hostileWorkbooksRefused builds and a piece of text the
  // refusal message must contain. Several kinds share the part-size message.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");
  // One shared string that unpacks to 3 GiB (a 3 MB file).
  QTest::newRow("shared string of 3 GiB") << u"bomb"_s << u"中的 xl/sharedStrings.xml 解压后大于 512 MB"_s;
  // 100 million small shared strings.
  QTest::newRow("100 million shared strings") << u"many"_s << u"中的 xl/sharedStrings.xml 解压后大于 512 MB"_s;
  // Parts each within their bound, together beyond the workbook's.
  QTest::newRow("parts together beyond the total") << u"total"_s << u"解压后大于 1024 MB"_s;
  // One entity of 4,000 characters referenced 2 million times (16 KB).
  QTest::newRow("entity referenced 2 million times") << u"entity"_s << u"含有文档类型定义（DTD）"_s;
  // The same entity trick inside an inline string of the sheet, so the DTD refusal is shown for
  // the sheet part as well as the strings part.
  QTest::newRow("entity in the sheet") << u"sheetentity"_s << u"含有文档类型定义（DTD）"_s;
  // A little over 2 million shared strings.
  QTest::newRow("shared strings beyond their count") << u"count"_s << u"的共享字符串超过 200 万个"_s;
  // A tag of 64 MB (an attribute's value).
  QTest::newRow("endless tag") << u"tag"_s << u"有一个标记长于 256 KB"_s;
  // The part starts with a UTF-16 byte order mark, follows every ASCII byte with a zero byte, and
  // declares UTF-16 in its XML declaration.
  QTest::newRow("part in UTF-16") << u"utf16"_s << u"是 UTF-16 编码的"_s;
}

// The window starts with the single name Anna. CheckImportRefused gets that list, so a refusal
// that left any part of the file among the names fails the test.
void TestSheetBounds::hostileWorkbooksRefused() {
  QFETCH(QString, kind);
  QFETCH(QString, message);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString path = f.Dir.file(u"hostile.xlsx"_s);
  const QByteArray head = "<?xml version=\"1.0\"?><sst " + KMain + "><si><t>";
  const QByteArray tail = "</t></si></sst>";
  if (kind == u"bomb"_s) {
    // 1 MiB of 'A' repeated 3072 times inside one <si><t> item: a single shared string of 3 GiB.
    MakeZip(path, Workbook({{}, head, QByteArray(KMiB, 'A'), 3072, tail}, SheetOfStrings(1)));
  } else if (kind == u"many"_s) {
    QByteArray block;
    // Each item is 17 bytes, so 61680 of them make 1,048,560 bytes, just under 1 MiB. 1622 repeats
    // give 100,044,960 items in about 1.7 GB, beyond both the 512 MB part bound and the 2 million
    // count; the row expects the size message.
    for (int i = 0; i < 61680; ++i) block += "<si><t>a</t></si>";
    MakeZip(path,
            Workbook({{}, "<?xml version=\"1.0\"?><sst " + KMain + ">", block, 1622, "</sst>"}, SheetOfStrings(1)));
  } else if (kind == u"total"_s) {
    const QByteArray spaces(KMiB, ' ');
    // Shared strings 400 MiB, sheet 400 MiB and styles 300 MiB of spaces. Each is below the 512 MB
    // part bound, but together they make 1100 MiB, beyond the 1024 MB total.
    MakeZip(path, Workbook({{}, head, spaces, 400, tail},
                           {{}, "<?xml version=\"1.0\"?><worksheet " + KMain + ">", spaces, 400, "</worksheet>"},
                           {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet " + KMain + ">", spaces, 300,
                            "</styleSheet>"}));
  } else if (kind == u"entity"_s || kind == u"sheetentity"_s) {
    // One internal entity e of 4,000 'A's, declared in a DOCTYPE. The block of 1,000 references,
    // repeated 2,000 times, gives the 2 million references: 8 billion characters if expanded.
    const QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"" + QByteArray(4000, 'A') + "\">]>";
    QByteArray refs;
    for (int i = 0; i < 1000; ++i) refs += "&e;";
    if (kind == u"entity"_s)
      MakeZip(path, Workbook({{}, dtd + "<sst " + KMain + "><si><t>", refs, 2000, tail}, SheetOfStrings(1)));
    else
      MakeZip(path, Workbook(StringsOf({"x"}), {{},
                                                dtd + "<worksheet " + KMain +
                                                    "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                                                refs,
                                                2000,
                                                "</t></is></c></row></sheetData></worksheet>"}));
  } else if (kind == u"count"_s) {
    QByteArray block;
    // 10,000 items per block times 201 repeats is 2,010,000 strings, just past 2 million. At 17
    // bytes each the part is only about 34 MB, far under the size bounds, so the count bound is
    // the one passed.
    for (int i = 0; i < 10000; ++i) block += "<si><t>a</t></si>";
    MakeZip(path,
            Workbook({{}, "<?xml version=\"1.0\"?><sst " + KMain + ">", block, 201, "</sst>"}, SheetOfStrings(1)));
  } else if (kind == u"tag"_s) {
    // The t attribute's value is 64 repeats of 1 MiB of 'x' before its closing quote, making one
    // tag of 64 MiB against the 256 KB tag bound.
    MakeZip(path, Workbook(StringsOf({"x"}),
                           {{},
                            "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"",
                            QByteArray(KMiB, 'x'),
                            64,
                            "\"/></row></sheetData></worksheet>"}));
  } else if (kind == u"utf16"_s) {
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><sst " + KMain + "/>"))
      utf16.append(c).append('\0');
    // SheetOfStrings(0) gives a sheet with no cells, so the strings part's encoding is the only
    // thing to refuse.
    MakeZip(path, Workbook(Plain({}, utf16), SheetOfStrings(0)));
  }
  // Every fixture is small on disk and hostile only once unpacked; this keeps that true as the
  // fixtures change.
  QVERIFY(QFileInfo(path).size() < 20 * KMiB);
  MessageSeam::PushFileName(path);
  // true would accept a preview if one appeared. The answer goes to CheckImportRefused together
  // with the file, the expected message and the untouched names.
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true);
  QElapsedTimer clock;
  clock.start();
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  // Taken right after the synchronous click, so the rise covers the whole read and refusal; the
  // elapsed time is only logged.
  const qint64 rise = memory.RiseMb();
  qInfo("%s: %lld MB more at the peak, %lld ms", qPrintable(kind), rise, clock.elapsed());
  CheckImportRefused(*answer, path, message, {u"Anna"_s});
  // After a failed check the memory figure tells nothing, so the bound is checked only for a
  // refusal that matched.
  if (QTest::currentTestFailed()) return;
  if (TPeakMemory::Measured()) QVERIFY2(rise <= TPeakMemory::BoundMb, qPrintable(QString::number(rise)));
}

void TestSheetBounds::limitsRefuse_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("limit");
  QTest::addColumn<QString>("message");
  // Each row names the file kind, the single bound that is lowered, and the message piece. The
  // same 4,000 names feed every kind, so each lowered bound is passed by a wide margin.
  QTest::newRow("cells of a workbook") << u"a.xlsx"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("cells of a CSV file") << u"a.csv"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  // A text file holds one name per line, so its 4,000 lines count as 4,000 cells against the cell
  // bound.
  QTest::newRow("lines of a text file") << u"a.txt"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("cells of an .xls") << u"a.xls"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("characters of a workbook") << u"a.xlsx"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("characters of a CSV file") << u"a.csv"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("characters of an .xls") << u"a.xls"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("shared strings of a workbook") << u"a.xlsx"_s << u"strings"_s << u"的共享字符串超过 100 个"_s;
  QTest::newRow("shared strings of an .xls") << u"a.xls"_s << u"strings"_s << u"的共享字符串超过 100 个"_s;
  // In UTF-8 each name is 19 bytes (five three-byte characters and four digits), so the CSV file
  // is about 84 KB, over the 64 KB bound.
  QTest::newRow("bytes of a CSV file") << u"a.csv"_s << u"bytes"_s << u"大于 64 KB"_s;
  // A workbook meets the bound with an unpacked part and an .xls with its workbook stream, so each
  // kind gets its own message.
  QTest::newRow("a part of a workbook") << u"a.xlsx"_s << u"bytes"_s << u"解压后大于 64 KB"_s;
  QTest::newRow("the stream of an .xls") << u"a.xls"_s << u"bytes"_s << u"的工作簿数据大于 64 KB"_s;
}

void TestSheetBounds::limitsRefuse() {
  // Each bound of a read, made small: 4,000 different names of 9 characters.
  QFETCH(QString, file);
  QFETCH(QString, limit);
  QFETCH(QString, message);
  TTempWorkDir dir;
  QStringList names;
  // Zero-padded to four digits, from 参加者编号0000 to 参加者编号3999: all different and all 9 characters.
  // That is 36,000 characters against the 5,000 bound, and 4,000 shared strings against the 100
  // bound.
  for (int i = 0; i < 4000; ++i) names << u"参加者编号%1"_s.arg(i, 4, 10, QLatin1Char('0'));
  const QString path = dir.file(file);
  if (file.endsWith(u".xlsx"_s)) {
    QList<QByteArray> texts;
    for (const QString &n : names) texts << n.toUtf8();
    // One shared string per name and one cell per string, so cells, strings and characters grow
    // together.
    MakeZip(path, Workbook(StringsOf(texts), SheetOfStrings(static_cast<int>(texts.size()))));
  } else if (file.endsWith(u".xls"_s)) {
    Names::TExportSheet sheet;
    sheet.Captions = QStringList{u"姓名"_s};
    // The .xls writer also stores the caption 姓名 as a cell, which is why the unbounded read counts
    // 4001 for it.
    for (const QString &n : names) sheet.Cells.push_back(n);
    QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsFile(path, sheet));
  } else {
    // CSV and text files get the names one per line, with CRLF line ends.
    dir.writeFile(file, names.join(u"\r\n"_s).toUtf8());
  }
  Names::TSheetReadOptions options;
  // Every bound not set here keeps its default. Only the bytes row lowers two bounds, the part and
  // total sizes.
  if (limit == u"cells"_s) options.Limits.Cells = 1000;
  if (limit == u"characters"_s) options.Limits.Characters = 5000;
  if (limit == u"strings"_s) options.Limits.SharedStrings = 100;
  if (limit == u"bytes"_s) options.Limits.PartBytes = options.Limits.TotalBytes = qint64(64) * 1024;
  try {
    // A read that returns instead of throwing ends the test at QFAIL. The message must also carry
    // the file's native path, and afterwards the same file must read whole with default options.
    Names::ReadSheetFile(path, options);
    QFAIL("no error raised");
  } catch (const EAppError &e) {
    QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    QVERIFY2(e.Message().contains(QDir::toNativeSeparators(path)), qPrintable(e.Message()));
  }
  // Within the bounds the same file is read whole.
  QCOMPARE(Names::ReadSheetFile(path).Table.CellCount(), file.endsWith(u".xls"_s) ? 4001 : 4000);
}

void TestSheetBounds::longTextKeptShort() {
  // One shared string of 256 MiB, within the bound of a part: read, but
  // kept as a title too long to import, and the others are imported.
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString path = f.Dir.file(u"long.xlsx"_s);
  // Items 0, 1 and 3 are 姓名, 张三 and 李四. Item 2 receives 256 repeats of 1 MiB of 'A' between Head
  // and Tail.
  const QByteArray head = "<?xml version=\"1.0\"?><sst " + KMain + "><si><t>姓名</t></si><si><t>张三</t></si><si><t>";
  MakeZip(path,
          Workbook({{}, head, QByteArray(KMiB, 'A'), 256, "</t></si><si><t>李四</t></si></sst>"}, SheetOfStrings(4)));
  MessageSeam::PushFileName(path);
  QString shown;
  // Preview row 2, column 0 is cell A3, the long string. It is expected to be held at
  // MaxTitleLength + 1 characters, one past the limit, so its length alone marks it too long.
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true, [&shown](TFrmSheetImport *D) {
    shown = Child<QTableWidget>(D, u"tblPreview"_s)->item(2, 0)->text();
  });
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  const qint64 rise = memory.RiseMb();
  qInfo("256 MiB shared string: %lld MB more at the peak", rise);
  QVERIFY(answer->Shown);
  QCOMPARE(shown, QString(Names::MaxTitleLength + 1, u'A'));
  // 张三 and 李四 are imported and the caption row is not; the long title is counted as too long
  // instead of being imported.
  QCOMPARE(ImportCountTexts(), QStringList{Names::ImportResultText({2, 0, 0, 1})});
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s}));
  if (TPeakMemory::Measured()) QVERIFY2(rise <= TPeakMemory::BoundMb, qPrintable(QString::number(rise)));
}

void TestSheetBounds::farColumnStaysSparse() {
  // 60,000 rows with a name in column A and one cell in column XFD: no row
  // is padded to its last column; the preview shows the two columns.
  TNameWindowFixture f;
  f.Show();
  const QString path = f.Dir.file(u"far.xlsx"_s);
  QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";
  // Rows 2 to 60001 give the 60,000 data rows. Each has a cell in A and in XFD, a sheet's last
  // column, so padding every row out to its last column would mean about 983 million cells.
  for (int r = 2; r <= 60001; ++r) {
    const QByteArray n = QByteArray::number(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>P" + n + "</t></is></c><c r=\"XFD" + n +
            "\"><v>1</v></c></row>";
  }
  MakeZip(path, Workbook(StringsOf({}), Plain({}, "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData>" + rows +
                                                      "</sheetData></worksheet>")));
  // Inline strings and repeated markup compress well, so the whole fixture stays under 2 MiB.
  QVERIFY(QFileInfo(path).size() < 2 * KMiB);
  MessageSeam::PushFileName(path);
  QStringList headers;
  QString summary;
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) {
    for (int c = 0; c < Child<QTableWidget>(D, u"tblPreview"_s)->columnCount(); ++c)
      headers << Child<QTableWidget>(D, u"tblPreview"_s)->horizontalHeaderItem(c)->text();
    summary = Child<QLabel>(D, u"lblSummary"_s)->text();
  });
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  const qint64 rise = memory.RiseMb();
  qInfo("60,000 rows to column XFD: %lld MB more at the peak", rise);
  QVERIFY(answer->Shown);
  // Only the two columns that hold cells appear; the ▶ mark sits on A, the column the summary
  // names.
  QCOMPARE(headers, (QStringList{u"▶ A"_s, u"XFD"_s}));
  QCOMPARE(summary, u"将导入 A 列的 60000 行"_s);
  QCOMPARE(ImportCountTexts(), QStringList{Names::ImportResultText({60000, 0, 0, 0})});
  if (TPeakMemory::Measured()) QVERIFY2(rise <= TPeakMemory::BoundMb, qPrintable(QString::number(rise)));
}

void TestSheetBounds::fullSheetWithinBounds() {
  // A workbook as large as the bounds let through: 1,000,000 rows of four
  // columns (4 million cells): a name, a 工号 through its format, a 部门 and a
  // date. Its read and preview, and then its import, each stay within the
  // memory bound; the grid's reload of a million names is not measured.
  // (With the sanitizers, where memory is not measured, a tenth of it.)
  TNameWindowFixture f;
  f.Show();
  // 999,999 data rows plus the caption row make the million rows. Where Measured() is false, as
  // under the sanitizers, 99,999.
  const int rows = TPeakMemory::Measured() ? 999999 : 99999;
  QByteArray strings = "<?xml version=\"1.0\"?><sst " + KMain +
                       "><si><t>姓名</t></si><si><t>工号</t></si>"
                       "<si><t>部门</t></si><si><t>入职日期</t></si><si><t>销售部</t></si><si><t>研发中心</t></si>";
  QByteArray sheet = "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData><row r=\"1\">";
  for (int c = 0; c < 4; ++c) sheet += "<c t=\"s\"><v>" + QByteArray::number(c) + "</v></c>";
  sheet += "</row>";
  // Reserving about 40 bytes per string item and 140 per row lets each buffer grow once instead of
  // reallocating again and again.
  strings.reserve(qsizetype(40) * rows);
  sheet.reserve(140 * qsizetype(rows));
  for (int r = 0; r < rows; ++r) {
    strings += "<si><t>参加者" + QByteArray::number(r) + "</t></si>";
    // Shared strings 0 to 3 are the captions and 4 and 5 the departments, so name r sits at index
    // r + 6 and the department alternates on r % 2. Style 1 applies format 00000000 to the number
    // r; style 2 applies built-in format 14 to a serial from 40000 to 44999.
    sheet += "<row><c t=\"s\"><v>" + QByteArray::number(r + 6) + "</v></c><c s=\"1\"><v>" + QByteArray::number(r) +
             "</v></c><c t=\"s\"><v>" + QByteArray::number(4 + r % 2) + "</v></c><c s=\"2\"><v>" +
             QByteArray::number(40000 + r % 5000) + "</v></c></row>";
  }
  strings += "</sst>";
  sheet += "</sheetData></worksheet>";
  const QByteArray styles = "<?xml version=\"1.0\"?><styleSheet " + KMain +
                            "><numFmts><numFmt numFmtId=\"164\" formatCode=\"00000000\"/></numFmts><cellXfs><xf "
                            "numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
  const QString path = f.Dir.file(u"full.xlsx"_s);
  MakeZip(path, Workbook(Plain({}, strings), Plain({}, sheet), Plain("xl/styles.xml", styles)));
  // The source buffers, hundreds of MB at full size, are freed before the measurement starts.
  strings.clear();
  strings.squeeze();
  sheet.clear();
  sheet.squeeze();
  // The read and the preview: cancelled there.
  MessageSeam::PushFileName(path);
  QString summary, number, date;
  // false cancels at the preview. This pass therefore covers only the read and the preview and
  // imports nothing, as the empty NameTitles check confirms.
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, false, [&](TFrmSheetImport *D) {
    summary = Child<QLabel>(D, u"lblSummary"_s)->text();
    number = Child<QTableWidget>(D, u"tblPreview"_s)->item(2, 1)->text();
    date = Child<QTableWidget>(D, u"tblPreview"_s)->item(2, 3)->text();
  });
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  const qint64 rise = memory.RiseMb();
  qInfo("4 million cells, read and preview: %lld MB more at the peak", rise);
  QVERIFY(answer->Shown);
  QCOMPARE(summary, u"将导入 A 列的 %1 行，连同 B 列的工号和 C 列的部门"_s.arg(rows));
  // Preview row 2 is the second data row, r = 1. Its value 1 is shown through format 00000000, and
  // its serial 40001 through format 14.
  QCOMPARE(number, u"00000001"_s);
  QCOMPARE(date, u"2009/7/7"_s);
  QVERIFY(NameTitles().isEmpty());
  if (TPeakMemory::Measured()) QVERIFY2(rise <= TPeakMemory::BoundMb, qPrintable(QString::number(rise)));
  // The import of the name column, from the table as read.
  const Names::TSheetBook book = Names::ReadXlsxFile(path);
  // Four cells in each of the rows + 1 rows, the caption row included; every cell has content.
  QCOMPARE(book.Table.CellCount(), 4 * (rows + 1));
  const TPeakMemory importMemory;
  // Column 0 from row 1, the names below the caption. Every one is new, so each is counted as
  // imported.
  const Names::TImportCounts counts = Names::ImportSheetColumn(book.Table, 0, 1);
  const qint64 importRise = importMemory.RiseMb();
  qInfo("4 million cells, import of a million names: %lld MB more at the peak", importRise);
  QCOMPARE(counts.Imported, rows);
  if (TPeakMemory::Measured()) QVERIFY2(importRise <= TPeakMemory::BoundMb, qPrintable(QString::number(importRise)));
}

void TestSheetBounds::xmlGuard_data() {
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QByteArray>("passed"); // empty: passed unchanged
  // KeepBytes is the most text the guard passes in one run; 100 more bytes of x make sure a cut
  // happens.
  const QByteArray longText(Names::TXmlGuard::KeepBytes + 100, 'x');
  const QByteArray kept(Names::TXmlGuard::KeepBytes, 'x');
  // Markup characters inside quoted attribute values, in both quote kinds, must not be taken for
  // tag ends. The entity reference in the text passes as it is.
  QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><a x=\"1>2\" y='<'><b>text &amp; more</b><c/></a>")
                         << QByteArray();
  // A comment's body is dropped, leaving <!---->. CDATA content passes untouched, even text that
  // looks like a tag and an extra ].
  QTest::newRow("cdata and comment") << QByteArray("<a><![CDATA[ <not a tag> ]]]><!-- a -- comment --></a>")
                                     << QByteArray("<a><![CDATA[ <not a tag> ]]]><!---->\x3c/a>");
  // A text run longer than KeepBytes is cut to KeepBytes, and the closing tag still follows.
  QTest::newRow("long text cut") << "<a>" + longText + "</a>"
                                 << "<a>" + kept + "</a>";
  // Cut after a whole reference and a whole character.
  QTest::newRow("reference at the cut") << "<a>" + kept.left(kept.size() - 2) + "&amp;" + longText + "</a>"
                                        << "<a>" + kept.left(kept.size() - 2) + "&amp;</a>";
  // Like the reference row above, which keeps all 5 bytes of &amp; although it starts two bytes
  // before the cut, this keeps the whole 3-byte 张 that starts one byte before it. The cut moves
  // past a unit rather than splitting it.
  QTest::newRow("character at the cut") << "<a>" + kept.left(kept.size() - 1) + "张" + longText + "</a>"
                                        << "<a>" + kept.left(kept.size() - 1) + "张</a>";
  QTest::newRow("long cdata cut") << "<a><![CDATA[" + longText + "]]></a>"
                                  << "<a><![CDATA[" + kept + "]]></a>";
}

void TestSheetBounds::xmlGuard() {
  // Every split of the bytes into two pieces gives the same.
  QFETCH(QByteArray, xml);
  QFETCH(QByteArray, passed);
  if (passed.isEmpty()) passed = xml;
  // Inputs over 1000 bytes try every 997th split point, which keeps the long rows affordable.
  // Shorter inputs try every split, both ends included.
  const int step = xml.size() > 1000 ? 997 : 1;
  for (qsizetype at = 0; at <= xml.size(); at += step) {
    // A new guard for each split, since a guard carries state from one Filter call to the next.
    Names::TXmlGuard guard(u"x.xlsx"_s, u"part"_s);
    QByteArray out = guard.Filter(xml.constData(), at);
    // The second call must finish whatever construct the first left open, so the joined output
    // matches the unsplit result.
    out += guard.Filter(xml.constData() + at, xml.size() - at);
    QVERIFY2(out == passed, qPrintable(u"split at %1"_s.arg(at)));
  }
}

void TestSheetBounds::nulNamesItsLine_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("line");
  // The file: a NUL after its second row; 8 more people follow.
  QByteArray csv = "姓名,部门\r\n张三,销售\r\n";
  csv.append('\0');
  for (int i = 0; i < 8; ++i) csv += "参加者" + QByteArray::number(i) + ",财务\r\n";
  QTest::newRow("csv") << u"list.csv"_s << csv << 3;
  QByteArray quoted = "姓名\n\"王\n五\"\nA";
  quoted.append('\0').append("B\n");
  QTest::newRow("csv, line break in quotes") << u"list.csv"_s << quoted << 4;
  QByteArray text = "张三\r\n李四\r\n王";
  text.append('\0').append("五\r\n");
  QTest::newRow("txt") << u"list.txt"_s << text << 3;
  // A file of one NUL byte and nothing else.
  QTest::newRow("txt, first line") << u"list.txt"_s << QByteArray("\0", 1) << 1;
  // UTF-16 without a mark is read as UTF-16: its zero bytes are no NUL.
  QTest::newRow("utf-16 without mark, a NUL character")
      << u"list.txt"_s
      << Data::EncodeTextBody(u"Anna\nBob\nCarl\nDora\nEve"_s + QChar(0) + u"\n"_s, TTextEncoding::Utf16LE) << 5;
}

void TestSheetBounds::nulNamesItsLine() {
  QFETCH(QString, file);
  QFETCH(QByteArray, bytes);
  QFETCH(int, line);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  f.Dir.writeFile(file, bytes);
  MessageSeam::PushFileName(f.Dir.file(file));
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true);
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  qInfo("NUL: %lld MB more at the peak", memory.RiseMb());
  // A NUL is refused before any preview, with one error that names the line and the file's native
  // path; Anna stays the only name.
  QVERIFY(!answer->Shown);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError),
           QStringList{
               u"请在记事本或 Excel 中打开它，检查这一行并另存后再导入。\n\n名单文件第 %1 行有空字符（NUL），文件可能"
               u"已损坏，不能导入：%2."_s.arg(line)
                   .arg(QDir::toNativeSeparators(f.Dir.file(file)))});
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

void TestSheetBounds::strayByteStaysUtf8() {
  // A UTF-8 file with one stray byte: read as UTF-8 with that byte
  // replaced; the preview says so, finds the caption, and lets the operator
  // read it as GB18030 instead.
  TNameWindowFixture f;
  f.Show();
  // 0xFF cannot occur in UTF-8, so it is the one stray byte, inside 财务 in row 3.
  QByteArray bytes = "姓名,部门\r\n张三,销售\r\n李四,财";
  bytes.append('\xFF').append("务\r\n王五,人事\r\n");
  f.Dir.writeFile(u"list.csv"_s, bytes);
  MessageSeam::PushFileName(f.Dir.file(u"list.csv"_s));
  QString encoding, note, cell, otherEncoding, otherCell;
  // Stays -1 unless the preview callback runs, so a preview that never showed cannot pass the
  // FirstRow check.
  int firstRow = -1;
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) {
    encoding = Child<QComboBox>(D, u"cbbEncoding"_s)->currentText();
    note = Child<QLabel>(D, u"lblEncoding"_s)->text();
    firstRow = D->FirstRow();
    cell = Child<QTableWidget>(D, u"tblPreview"_s)->item(2, 1)->text();
    // The other encoding garbles the names: read again, shown, then back.
    Child<QComboBox>(D, u"cbbEncoding"_s)->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so it is emitted by hand to make the dialog read
    // the file again, as a user's choice would.
    Q_EMIT Child<QComboBox>(D, u"cbbEncoding"_s)->activated(1);
    otherEncoding = Child<QComboBox>(D, u"cbbEncoding"_s)->currentText();
    otherCell = Child<QTableWidget>(D, u"tblPreview"_s)->item(0, 0)->text();
    // Back to UTF-8, so the import that follows the accepted preview gets the right names.
    Child<QComboBox>(D, u"cbbEncoding"_s)->setCurrentIndex(0);
    Q_EMIT Child<QComboBox>(D, u"cbbEncoding"_s)->activated(0);
  });
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  qInfo("stray byte: %lld MB more at the peak", memory.RiseMb());
  QVERIFY(answer->Shown);
  QCOMPARE(encoding, u"UTF-8"_s);
  QVERIFY2(note.startsWith(u"有 1 处字节不是此编码的文字"_s), qPrintable(note));
  // Row 0 is the 姓名 caption it found, so data starts at row 1.
  QCOMPARE(firstRow, 1);
  // Preview row 2, column 1 is 李四's department, with U+FFFD where the stray byte was.
  QCOMPARE(cell, u"财\uFFFD务"_s);
  QCOMPARE(otherEncoding, u"GB18030（GBK）"_s);
  QCOMPARE(otherCell, u"濮撳悕"_s);
  QCOMPARE(NameTitles(), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s}));
}

void TestSheetBounds::strayByteInTextFile() {
  // A text file is imported at once, unless some bytes were not text in the
  // encoding chosen: then the preview shows it first. A clean one goes
  // straight in.
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  QByteArray bytes = "张三\r\n李四\r\n王";
  bytes.append('\xFF').append("五\r\n赵六\r\n");
  f.Dir.writeFile(u"list.txt"_s, bytes);
  MessageSeam::PushFileName(f.Dir.file(u"list.txt"_s));
  QString note;
  const std::unique_ptr<TPreviewSeen> answer =
      AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) { note = Child<QLabel>(D, u"lblEncoding"_s)->text(); });
  Click(f.Names, u"btnImport"_s);
  QVERIFY(answer->Shown);
  QVERIFY2(note.startsWith(u"有 1 处字节不是此编码的文字"_s), qPrintable(note));
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s, u"王\uFFFD五"_s, u"赵六"_s}));
  // Clears every name, Anna included, so the second check sees only the clean file's names.
  QVERIFY(Data::ClearNames());
  MessageSeam::Clear();
  // A GB18030 file without stray bytes, which must go straight in with no preview.
  f.Dir.writeFile(u"clean.txt"_s, Data::EncodeText(u"张三\r\n李四\r\n"_s, TTextEncoding::Gb18030));
  MessageSeam::PushFileName(f.Dir.file(u"clean.txt"_s));
  const std::unique_ptr<TPreviewSeen> none = AnswerPreview(f.Names, true);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(!none->Shown);
  QCOMPARE(NameTitles(), (QStringList{u"张三"_s, u"李四"_s}));
}

void TestSheetBounds::encodingGuess_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("replaced");
  const QString names = u"姓名\n张三\n李四\n王五\n赵六\n"_s;
  // The same names in GB18030, which the sniffer is expected to tell apart from UTF-8.
  const QByteArray gbk = Data::EncodeText(names, TTextEncoding::Gb18030);
  QTest::newRow("utf-8") << names.toUtf8() << int(TTextEncoding::Utf8) << names << 0;
  QTest::newRow("utf-8 with mark") << "\xEF\xBB\xBF" + names.toUtf8() << int(TTextEncoding::Utf8Bom) << names << 0;
  QTest::newRow("gb18030") << gbk << int(TTextEncoding::Gb18030) << names << 0;
  QByteArray stray = names.toUtf8();
  // Inserted after the 3 bytes of 姓, so the replacement shows between 姓 and 名.
  stray.insert(3, '\xFF');
  QTest::newRow("utf-8 and a stray byte")
      << stray << int(TTextEncoding::Utf8) << u"姓\uFFFD名\n张三\n李四\n王五\n赵六\n"_s << 1;
  QByteArray cut = names.toUtf8();
  cut.chop(2); // half of the last character and the line break
  QTest::newRow("utf-8 cut in a character")
      << cut << int(TTextEncoding::Utf8) << u"姓名\n张三\n李四\n王五\n赵\uFFFD"_s << 1;
  // A trailing byte the encoding cannot read is replaced once, after the names.
  QTest::newRow("gb18030 and a stray byte") << gbk + "\x80" << int(TTextEncoding::Gb18030) << names + u"\uFFFD"_s << 1;
  QTest::newRow("utf-16le without mark") << Data::EncodeTextBody(u"Anna\nBob\n"_s, TTextEncoding::Utf16LE)
                                         << int(TTextEncoding::Utf16LE) << u"Anna\nBob\n"_s << 0;
  QTest::newRow("utf-16be without mark") << Data::EncodeTextBody(u"Anna\nBob\n"_s, TTextEncoding::Utf16BE)
                                         << int(TTextEncoding::Utf16BE) << u"Anna\nBob\n"_s << 0;
  // Byte order mark, A, half of a surrogate pair with no partner, then B. The half becomes one
  // U+FFFD.
  QTest::newRow("utf-16le with mark, lone half") << QByteArray("\xFF\xFE"
                                                               "A\0\x00\xD8"
                                                               "B\0",
                                                               8)
                                                 << int(TTextEncoding::Utf16LE) << u"A\uFFFDB"_s << 1;
  QTest::newRow("ascii") << QByteArray("Anna\nBob") << int(TTextEncoding::Utf8) << u"Anna\nBob"_s << 0;
  // An empty input falls back to UTF-8 and decodes to nothing.
  QTest::newRow("empty") << QByteArray() << int(TTextEncoding::Utf8) << QString() << 0;
}

void TestSheetBounds::encodingGuess() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, encoding);
  QFETCH(QString, text);
  QFETCH(int, replaced);
  Data::TTextSniffer sniffer;
  // The sniffer sees 5-byte pieces, so a character or a mark split across pieces must not change
  // its guess. The decoder then gets the whole input.
  for (qsizetype at = 0; at < bytes.size(); at += 5)
    sniffer.Feed(bytes.constData() + at, qMin<qsizetype>(5, bytes.size() - at));
  QCOMPARE(int(sniffer.Encoding()), encoding);
  // Finish flushes a character left incomplete at the end, as in the cut row, and counts it among
  // the replacements.
  Data::TTextDecoder decoder(sniffer.Encoding());
  QString out;
  decoder.Decode(bytes.constData(), bytes.size(), out);
  decoder.Finish(out);
  QCOMPARE(out, text);
  QCOMPARE(decoder.Replaced(), replaced);
}

void TestSheetBounds::decoderInPieces_data() {
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QByteArray>("bytes");
  const QString text = u"姓名 😀 Ärger\r\n张三"_s;
  // Mark, text with a 4-byte character, then two bytes that start a character the input never
  // finishes.
  QTest::newRow("utf-8") << int(TTextEncoding::Utf8) << "\xEF\xBB\xBF" + text.toUtf8() + "\xE5\xBC";
  // A single odd byte is left over after the UTF-16 text.
  QTest::newRow("utf-16le") << int(TTextEncoding::Utf16LE) << Data::EncodeText(text, TTextEncoding::Utf16LE) + "A";
  QTest::newRow("utf-16be") << int(TTextEncoding::Utf16BE) << Data::EncodeText(text, TTextEncoding::Utf16BE);
  QTest::newRow("gb18030") << int(TTextEncoding::Gb18030) << Data::EncodeText(text, TTextEncoding::Gb18030);
  // Only the first two bytes of the UTF-8 mark. Whatever they decode to, the whole-input decode
  // must not yield a mark character.
  QTest::newRow("mark begun only") << int(TTextEncoding::Utf8) << QByteArray("\xEF\xBB");
}

void TestSheetBounds::decoderInPieces() {
  // A character split between pieces is kept whole: every piece size gives the same.
  QFETCH(int, encoding);
  QFETCH(QByteArray, bytes);
  // Decodes the fixture in pieces of Piece bytes, calls Finish for whatever is left, and reports
  // the replacement count through Replaced.
  const auto decode = [&](qsizetype Piece, qint64 &Replaced) {
    Data::TTextDecoder decoder(static_cast<TTextEncoding>(encoding));
    QString out;
    for (qsizetype at = 0; at < bytes.size(); at += Piece)
      decoder.Decode(bytes.constData() + at, qMin(Piece, bytes.size() - at), out);
    decoder.Finish(out);
    Replaced = decoder.Replaced();
    return out;
  };
  qint64 wholeReplaced = 0;
  // At least 1, so an empty input cannot make the loop step by zero.
  const QString whole = decode(qMax<qsizetype>(1, bytes.size()), wholeReplaced);
  QVERIFY(!whole.startsWith(QChar(0xFEFF)));
  // Pieces of 1 to 7 bytes split 4-byte characters and the mark in many different places. The text
  // and the replacement count must match the whole-input decode every time.
  for (qsizetype piece = 1; piece <= 7; ++piece) {
    qint64 replaced = 0;
    QCOMPARE(decode(piece, replaced), whole);
    QCOMPARE(replaced, wholeReplaced);
  }
}

void TestSheetBounds::titleBuilderLimit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QString>("title");
  QTest::newRow("short") << u"  Anna  "_s << 5 << u"Anna"_s;
  QTest::newRow("at the limit") << u" abcde "_s << 5 << u"abcde"_s;
  // One character past the limit comes back whole: Limit + 1 is the most a title keeps.
  QTest::newRow("one more") << u"abcdef"_s << 5 << u"abcdef"_s;
  QTest::newRow("far more") << u"abcdefghij"_s << 5 << u"abcdef"_s;
  QTest::newRow("white space inside folds") << u"ab     cd"_s << 5 << u"ab cd"_s;
  // Cleaned to "ab cd ef", 8 characters. The first 6 come back, one past the limit of 5, and the
  // folded space counts like a letter.
  QTest::newRow("folded space counts") << u"ab  cd  ef"_s << 5 << u"ab cde"_s;
  QTest::newRow("many blanks at the end") << u"ab"_s + QString(1000, u' ') << 5 << u"ab"_s;
  // Each 😀 is a surrogate pair in QString, yet five of them are exactly the limit, because
  // counting goes by code points, as toUcs4 does below.
  QTest::newRow("surrogate pairs count once") << u"😀😀😀😀😀"_s << 5 << u"😀😀😀😀😀"_s;
  QTest::newRow("surrogate pairs beyond") << u"😀😀😀😀😀😀😀"_s << 5 << u"😀😀😀😀😀😀"_s;
}

void TestSheetBounds::titleBuilderLimit() {
  // The title of a text built in pieces of every size: at most Limit + 1
  // characters, too long exactly when the whole title would be.
  QFETCH(QString, text);
  QFETCH(int, limit);
  QFETCH(QString, title);
  // Pieces of 1 to 4 UTF-16 units split the surrogate pairs and the white-space runs, so the
  // builder must keep its count across Append calls.
  for (qsizetype piece = 1; piece <= 4; ++piece) {
    Names::TTitleBuilder builder(limit);
    for (qsizetype at = 0; at < text.size(); at += piece) builder.Append(QStringView(text).mid(at, piece));
    // The builder's verdict must match the one from cleaning the whole text and counting its code
    // points.
    QCOMPARE(builder.IsTooLong(), Names::CleanTitle(text).toUcs4().size() > limit);
    QCOMPARE(builder.Take(), title);
  }
}

void TestSheetBounds::giantLine() {
  // A CSV file of 200 MB without a line break: one row of one cell, read in
  // bounded memory, and counted too long by the import.
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString path = f.Dir.file(u"giant.csv"_s);
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray piece(KMiB, 'x');
    // Two hundred 1 MiB pieces of 'x' with no line break make one 200 MiB cell; each write must be
    // complete.
    for (int i = 0; i < 200; ++i) QCOMPARE(file.write(piece), piece.size());
  }
  MessageSeam::PushFileName(path);
  QString summary;
  const std::unique_ptr<TPreviewSeen> answer =
      AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) { summary = Child<QLabel>(D, u"lblSummary"_s)->text(); });
  QElapsedTimer clock;
  clock.start();
  const TPeakMemory memory;
  Click(f.Names, u"btnImport"_s);
  const qint64 rise = memory.RiseMb();
  qInfo("200 MB line: %lld MB more at the peak, %lld ms", rise, clock.elapsed());
  QVERIFY(answer->Shown);
  // The whole file is one row of column A.
  QCOMPARE(summary, u"将导入 A 列的 1 行"_s);
  // The one cell is counted too long and nothing is imported, so Anna stays the only name.
  QCOMPARE(ImportCountTexts(), QStringList{Names::ImportResultText({0, 0, 0, 1})});
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  if (TPeakMemory::Measured()) QVERIFY2(rise <= TPeakMemory::BoundMb, qPrintable(QString::number(rise)));
}

void TestSheetBounds::cancelStopsRead() {
  // 取消 in the progress box stops the read: no preview, no message, nothing written.
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString path = f.Dir.file(u"big.csv"_s);
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray piece;
    // About 23 bytes a line, so the 100,000-line piece is near 2.3 MB and the 40 copies about 92
    // MB.
    for (int i = 0; i < 100000; ++i) piece += "参加者" + QByteArray::number(i) + ",部门\r\n";
    for (int i = 0; i < 40; ++i) file.write(piece);
  }
  MessageSeam::PushFileName(path);
  const std::unique_ptr<TPreviewSeen> answer = AnswerPreview(f.Names, true);
  bool cancelled = false;
  QTimer watch;
  // A zero-interval timer can fire only while events are processed during the synchronous click.
  // It looks up the progress box by object name and cancels it once found, so cancelled being true
  // shows the box existed during the read.
  connect(&watch, &QTimer::timeout, this, [&] {
    if (auto *box = f.Names->findChild<QProgressDialog *>(u"dlgReadProgress"_s)) {
      box->cancel();
      cancelled = true;
      // Stopped after the first cancel, so the callback does not keep firing for the rest of the
      // test.
      watch.stop();
    }
  });
  watch.start(0);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(cancelled);
  QVERIFY(!answer->Shown);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  // The window's work progress bar must be hidden again after the cancelled read.
  QVERIFY(!Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible());
}

void TestSheetBounds::writeFuzzSeeds() {
  // The seed corpora of the readers' fuzz targets, written into the folder
  // LUCKY_FUZZ_SEEDS names (fuzz/corpus): small workbooks of every kind the
  // readers take, each behind the byte that picks the target's mode.
  const QString folder = qEnvironmentVariable("LUCKY_FUZZ_SEEDS");
  if (folder.isEmpty()) QSKIP("LUCKY_FUZZ_SEEDS names no folder");
  TTempWorkDir dir;
  // Named by their hash; Name instead for a file that differs every time (a time stamp inside).
  const auto seed = [&folder](const QString &Target, char Mode, const QByteArray &Bytes, const QString &Name = {}) {
    // The mode byte goes before the file bytes, so the same file seeded under two modes becomes
    // two inputs with different hashes.
    const QByteArray input = QByteArray(1, Mode) + Bytes;
    QVERIFY(QDir().mkpath(folder + u'/' + Target));
    // Each target gets its own folder. A file named by the SHA-1 of its input is rewritten in
    // place on the next run instead of adding a duplicate.
    QFile file(folder + u'/' + Target + u'/' +
               (Name.isEmpty() ? QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex())
                               : Name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(input);
  };
  // .xlsx: zip archives, and the XML of the parts joined by 0x01.
  const QByteArray workbook2 = "<?xml version=\"1.0\"?><workbook " + KMain + " " + KRelNs +
                               "><workbookPr date1904=\"0\"/><bookViews><workbookView activeTab=\"1\"/></bookViews>"
                               "<sheets><sheet name=\"隐藏\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
                               "<sheet name=\"名单\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
  const QByteArray strings = "<?xml version=\"1.0\"?><sst " + KMain +
                             "><si><t>姓名</t></si><si><t xml:space=\"preserve\"> 张三 </t></si><si><r><t>李</t></r>"
                             "<r><t>四</t></r><rPh><t>li</t></rPh></si></sst>";
  const QByteArray styles = "<?xml version=\"1.0\"?><styleSheet " + KMain +
                            "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0000\"/><numFmt "
                            "numFmtId=\"165\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
                            "</numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf "
                            "numFmtId=\"165\"/></cellXfs></styleSheet>";
  const QByteArray sheet1 = "<?xml version=\"1.0\"?><worksheet " + KMain +
                            "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>序号</t></is></c></row>"
                            "</sheetData></worksheet>";
  // Cell kinds for the second sheet: shared and inline strings, a skipped row 2, numbers through
  // styles 1 and 2, a boolean, a formula string with an entity, an error, and XFD4 written before
  // E4, out of column order.
  const QByteArray sheet2 =
      "<?xml version=\"1.0\"?><worksheet " + KMain +
      "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
      "t=\"inlineStr\"><is><t>工号</t></is></c></row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c "
      "r=\"B3\" s=\"1\"><v>7</v></c><c r=\"C3\" s=\"2\"><v>45359</v></c><c r=\"D3\" "
      "t=\"b\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c><c r=\"XFD4\" "
      "t=\"str\"><v>x&amp;y</v></c><c r=\"E4\" t=\"e\"><v>#N/A</v></c></row></sheetData></worksheet>";
  const QList<QByteArray> parts{workbook2, strings, styles, sheet1, sheet2};
  QByteArray joined;
  // A 0x01 byte between each pair of texts and none before the first.
  for (const QByteArray &p : parts) joined += (joined.isEmpty() ? QByteArray() : QByteArray(1, '\x01')) + p;
  seed(u"fuzz_xlsxread"_s, '\x01', joined);
  seed(u"fuzz_xlsxread"_s, '\x05', joined); // the second sheet
  // .ods: archives, and content.xml and settings.xml joined by 0x01.
  const QByteArray odsTables =
      "<table:table table:name=\"隐藏\" table:style-name=\"ta2\">" + OdsRow({u"不要"_s}) +
      "</table:table><table:table table:name=\"名单\"><table:table-row table:number-rows-repeated=\"2\">"
      "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\"><text:p>张<text:s "
      "text:c=\"2\"/>三</text:p><text:p>二</text:p><office:annotation><text:p>注</text:p></office:annotation>"
      "</table:table-cell><table:covered-table-cell/><table:table-cell office:value-type=\"float\" "
      "office:value=\"7\"/></table:table-row>" +
      OdsRow({u"工号"_s, QString(), u"部门"_s}) + "</table:table>";
  const QByteArray odsStyles = "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
                               "table:display=\"false\"/></style:style>";
  const QList<TZipPart> ods = OdsParts(odsTables, odsStyles, "名单");
  seed(u"fuzz_xlsxread"_s, '\x02', ZipBytes(ods));
  seed(u"fuzz_xlsxread"_s, '\x03', ods.at(1).Head + '\x01' + ods.at(2).Head);
  seed(u"fuzz_xlsxread"_s, '\x00', ZipBytes(Workbook(StringsOf({"姓名", "张三", "&amp;李四"}), SheetOfStrings(3))));
  // The one-sheet workbook with these strings, styles and sheet1, turned into workbook2's two
  // sheets: index 1 is xl/workbook.xml and index 2 its relationships.
  QList<TZipPart> two = Workbook(Plain({}, strings), Plain({}, sheet1), Plain("xl/styles.xml", styles));
  two[1].Head = workbook2;
  // First adds sheet2 under the unused id rId9.
  two[2].Head.replace("</Relationships>", "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                                          "officeDocument/2006/relationships/worksheet\" "
                                          "Target=\"worksheets/sheet2.xml\"/></Relationships>");
  // Then moves the shared strings from rId2 to rId8, so rId2 is free.
  two[2].Head.replace("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "sharedStrings\"",
                      "Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "sharedStrings\"");
  // Only now can rId9 become rId2, matching workbook2's second sheet. Done before the move above,
  // it would leave two rId2 entries.
  two[2].Head.replace("rId9", "rId2");
  two << Plain("xl/worksheets/sheet2.xml", sheet2);
  seed(u"fuzz_xlsxread"_s, '\x00', ZipBytes(two));
  Names::TExportSheet exported;
  exported.Captions = QStringList{u"序号"_s, u"抽奖显示内容（姓名/号码，不能重复）"_s, u"中奖奖项"_s};
  exported.Cells = {u"1"_s, u"张三"_s, u"一等奖"_s, u"2"_s, u"0012"_s, QString()};
  exported.WideColumns = 2;
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsxFile(dir.file(u"own.xlsx"_s), exported));
  // The program's own export gets a fixed name, since its bytes differ from run to run.
  seed(u"fuzz_xlsxread"_s, '\x00', dir.readFile(u"own.xlsx"_s), u"own-export"_s);
  // .xls: compound files, and workbook streams alone.
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsFile(dir.file(u"own.xls"_s), exported));
  seed(u"fuzz_xlsread"_s, '\x00', dir.readFile(u"own.xls"_s));
  // The bare workbook stream of the same export, without the compound file around it.
  seed(u"fuzz_xlsread"_s, '\x01', Names::BuildXlsWorkbookStream(exported));
  TBiffBook book;
  book.ActiveTab = 1;
  book.Formats = {{164, u"0000"_s}, {165, u"yyyy-mm-dd"_s}};
  book.XfFormats = {164, 165, 14};
  book.SharedStrings = QStringList{u"姓名"_s, u"张三"_s};
  // A hidden sheet with one text cell; 名单's cells are built record by record with the fixtures'
  // helpers.
  TBiffSheet hidden{u"隐藏"_s, 1, BiffLabel(0, 0, u"不要"_s)};
  TBiffSheet names{u"名单"_s, 0,
                   BiffRecord(0x00FD, Le16(0) + Le16(0) + Le16(15) + Le32(0)) + BiffLabel(0, 1, u"工号"_s) +
                       BiffRecord(0x00FD, Le16(1) + Le16(0) + Le16(15) + Le32(1)) + BiffRk(1, 1, 1, BiffXf(0)) +
                       BiffNumber(1, 2, 45359, BiffXf(1)) +
                       BiffRecord(0x00BD, Le16(2) + Le16(1) + Le16(BiffXf(0)) + Le32((2u << 2) | 2) + Le16(BiffXf(2)) +
                                              Le32((45360u << 2) | 2) + Le16(2)) +
                       BiffRecord(0x0205, Le16(3) + Le16(0) + Le16(15) + QByteArray("\x01\x00", 2)) +
                       BiffRecord(0x0006, Le16(3) + Le16(1) + Le16(15) +
                                              QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + Le16(0) + Le32(0) +
                                              Le16(0)) +
                       BiffRecord(0x0207, BiffString(u"王五"_s))};
  book.Sheets = {hidden, names};
  const QByteArray stream = BuildBiffStream(book);
  seed(u"fuzz_xlsread"_s, '\x01', stream);
  seed(u"fuzz_xlsread"_s, '\x03', stream);
  std::string error;
  // The built stream wrapped as the Workbook stream of a compound file and seeded as a whole .xls,
  // besides the two bare-stream seeds above.
  QVERIFY(WriteOleStreams(QFile::encodeName(dir.file(u"built.xls"_s)).constData(), {{"Workbook", stream.toStdString()}},
                          error));
  seed(u"fuzz_xlsread"_s, '\x00', dir.readFile(u"built.xls"_s));
  // A shared string that goes on in a CONTINUE record, wide there.
  QByteArray longString = Le32(1) + Le32(1) + Le16(300) + QByteArray(1, '\x00') + QByteArray(200, 'a');
  // The string's length says 300 characters: 200 single-byte 'a's in its own record, and the other
  // 100 as 200 bytes of two-byte characters after the leading byte of the record that follows.
  const QByteArray more = QByteArray(1, '\x01') + QByteArray(200, '\0').replace(0, 2, "\x20\x4E");
  TBiffBook continued;
  continued.Sheets = {{u"名单"_s, 0, BiffRecord(0x00FD, Le16(0) + Le16(0) + Le16(15) + Le32(0))}};
  QByteArray continuedStream = BuildBiffStream(continued);
  continuedStream = BiffInsert(continuedStream, BiffRecord(0x00FC, longString) + BiffRecord(0x003C, more), true);
  seed(u"fuzz_xlsread"_s, '\x01', continuedStream);
}

// Creates the application the widget tests need and runs the slots in declaration order.
QTEST_MAIN(TestSheetBounds)
#include "test_sheetbounds.moc"
