// Participant import from spreadsheets: the readers of .xlsx, .xls and .csv,
// the name column, number and date texts, refused files, and the import
// through the participant window and its preview.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableWidget>

#include <xlsxwriter.h>

#include <functional>

#include "AppError.h"
#include "DbFaults.h"
#include "ExcelHelper.h"
#include "LuckyHelper.h"
#include "MessageHelper.h"
#include "NameWindowFixture.h"
#include "OleFixture.h"
#include "OleWorkbookHelper.h"
#include "SheetFixtures.h"
#include "SheetReader.h"
#include "SqliteHelper.h"
#include "TestSupport.h"
#include "ufrmCreateNum.h"
#include "ufrmName.h"
#include "ufrmSheetImport.h"
#include "uVirtualTreeHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TTexts = QList<QStringList>;

// ------------------------------------------------------------------ fixtures

// A table of the given rows (made through the CSV splitter, every field quoted).
Names::TSheetTable TableOf(const TTexts &Texts) {
  // Each field is wrapped in quotes and any inner quote is doubled, so the splitter sees every
  // value exactly. For example, the row {a"b, c} becomes "a""b","c" followed by CRLF. Since every
  // field is quoted, a comma, semicolon or tab inside a value cannot decide which separator the
  // splitter picks.
  QString text;
  for (const QStringList &row : Texts) {
    QStringList fields;
    for (QString field : row) fields << u'"' + field.replace(u'"', u"\"\""_s) + u'"';
    text += fields.join(u',') + u"\r\n"_s;
  }
  return Names::ParseCsvText(text);
}

// One cell of an .xlsx fixture.
struct TXCell {
  // Type chooses which libxlsxwriter call WriteXlsx makes and how Text and Number are read for it.
  // Format applies to every kind.
  enum TKind { kText, kNumber, kFormula, kFormulaText, kBool } Type = kText;
  QString Text;      // text, formula text result or the formula
  double Number = 0; // number or cached formula result
  QString Format;    // number format code, or empty
};
using TXRow = QList<TXCell>;

// T builds a text cell and N a number cell with an optional format code. An empty T writes no cell
// at all, so the reader finds a gap there.
TXCell T(const QString &Text) { return {TXCell::kText, Text, 0, {}}; }
TXCell N(double Number, const QString &Format = QString()) { return {TXCell::kNumber, {}, Number, Format}; }

// Writes an .xlsx with libxlsxwriter: shared strings normally, inline
// strings when InlineStrings (the writer's constant-memory mode).
void WriteXlsx(const QString &Path, const QList<TXRow> &Rows, bool InlineStrings = false) {
  // QFile::encodeName gives the path in the file system's 8-bit encoding, which the C library
  // expects.
  const QByteArray name = QFile::encodeName(Path);
  lxw_workbook_options options{};
  // In libxlsxwriter's constant-memory mode, rows must be written in ascending order. The
  // row-by-row loop below keeps that order.
  options.constant_memory = InlineStrings ? LXW_TRUE : LXW_FALSE;
  lxw_workbook *book = workbook_new_opt(name.constData(), &options);
  QVERIFY(book);
  lxw_worksheet *sheet = workbook_add_worksheet(book, "名单");
  // Each distinct number code gets one format object, which every cell naming that code reuses.
  // The workbook owns these objects until workbook_close.
  QHash<QString, lxw_format *> formats;
  for (int r = 0; r < Rows.size(); ++r)
    for (int c = 0; c < Rows[r].size(); ++c) {
      const TXCell &cell = Rows[r][c];
      lxw_format *format = nullptr;
      if (!cell.Format.isEmpty()) {
        format = formats.value(cell.Format);
        if (!format) {
          format = workbook_add_format(book);
          format_set_num_format(format, cell.Format.toUtf8().constData());
          formats.insert(cell.Format, format);
        }
      }
      const QByteArray text = cell.Text.toUtf8();
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.Type) {
      case TXCell::kText:
        // An empty text is skipped rather than written as an empty string, so T({}) leaves the
        // cell absent from the sheet.
        if (!cell.Text.isEmpty()) worksheet_write_string(sheet, row, col, text.constData(), format);
        break;
      case TXCell::kNumber: worksheet_write_number(sheet, row, col, cell.Number, format); break;
      // The formula is never evaluated here. The file holds cell.Number as the cached result, so a
      // kFormula of 7 must read as "7", not the 2 that =1+1 would give. This shows the reader uses
      // cached results.
      case TXCell::kFormula: worksheet_write_formula_num(sheet, row, col, "=1+1", format, cell.Number); break;
      // In the same way, "=A1" carries cell.Text as its cached string result, and that text is
      // what the reader must show.
      case TXCell::kFormulaText: worksheet_write_formula_str(sheet, row, col, "=A1", format, text.constData()); break;
      case TXCell::kBool: worksheet_write_boolean(sheet, row, col, cell.Number != 0, format); break;
      }
    }
  // Closing the workbook is what writes the file. Any error code from it fails the test.
  QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

// Writes an .xls with the program's own writer.
void WriteXls(const QString &Path, const QStringList &Captions, const QList<QStringList> &Rows) {
  // Rows are flattened row by row into Cells. Each row is padded or cut to the caption count, so a
  // short row gets empty trailing cells and extra fields are dropped.
  Names::TExportSheet sheet;
  sheet.Captions = Captions;
  for (const QStringList &row : Rows)
    for (int c = 0; c < Captions.size(); ++c) sheet.Cells.push_back(c < row.size() ? row[c] : QString());
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsFile(Path, sheet));
}

// Each pair is a stream name and its bytes, placed into one compound file. On failure, the
// helper's error text becomes the failure message.
void WriteOle(const QString &Path, const std::vector<std::pair<std::string, std::string>> &Streams) {
  std::string error;
  QVERIFY2(WriteOleStreams(QFile::encodeName(Path).constData(), Streams, error), error.c_str());
}

QByteArray Gb18030(const QString &Text) {
  // The bytes carry no byte order mark, so the reader must recognise GB18030 from the content
  // alone.
  QStringEncoder encoder("GB18030");
  QByteArray bytes = encoder.encode(Text);
  return bytes;
}

// Runs a Python script (openpyxl) with Args; false, with its error output,
// when it failed (no openpyxl: the test is skipped).
bool RunPython(const char *Script, const QStringList &Args, QString *Error) {
  // The interpreter comes from LUCKY_PYTHON, or /usr/bin/python3 when that is unset. The script
  // goes in with -c, and Args follow as sys.argv[1] onward.
  QProcess p;
  p.start(qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s),
          QStringList{u"-c"_s, QString::fromUtf8(Script)} + Args);
  // A process that fails to start, runs past 120 seconds or exits non-zero counts as failed. Its
  // standard error is handed back so the caller can put it in the skip message.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    *Error = QString::fromUtf8(p.readAllStandardError());
    return false;
  }
  return true;
}

// Writes an .xls whose workbook stream is built record by record.
void WriteBiffXls(const QString &Path, const TBiffBook &Book) {
  // BuildBiffStream serialises the book's sheets and records. The result is stored as the single
  // stream named Workbook.
  WriteOle(Path, {{"Workbook", BuildBiffStream(Book).toStdString()}});
}

// An .ods of the given tables, styles and sheet it opens on (OdsParts).
void WriteOds(const QString &Path, const QByteArray &Tables, const QByteArray &Styles = {},
              const QByteArray &Active = {}) {
  // OdsParts builds the zip parts from the table XML, the style XML and the name of the sheet the
  // document opens on. A failed write fails the test.
  QVERIFY(WriteZip(Path, OdsParts(Tables, Styles, Active)));
}

// The counts fill the message shown after an import, in the order imported, repeated, empty. Tests
// compare ImportCountTexts against it.
QString ResultText(int Imported, int Repeated, int Empty) {
  return u"成功导入记录： %1 条\r\n不包括重复记录：%2 条\r\n不包括空值记录：%3 条"_s.arg(Imported).arg(Repeated).arg(
      Empty);
}

} // namespace

class TestSheetImport : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  // The message seam is emptied before every test. Its log, its queued file names and its message
  // lists then hold only the current test's entries.
  void init() { MessageSeam::Clear(); }
  void listAfterBatchIsTheListRead_data();
  void listAfterBatchIsTheListRead();

  void fileKinds_data();
  void fileKinds();
  void numberTexts_data();
  void numberTexts();
  void csvFields_data();
  void csvFields();
  void csvEncodings_data();
  void csvEncodings();
  void xlsxCells_data();
  void xlsxCells();
  void xlsCells();
  void otherWriterWorkbook();
  void nameColumn_data();
  void nameColumn();

  void importThroughPreview_data();
  void importThroughPreview();
  void pickerChangesColumn();
  void previewCancelledWritesNothing();
  void refusedFilesWriteNothing_data();
  void refusedFilesWriteNothing();
  void ownExportsImportBack_data();
  void ownExportsImportBack();
  void largeImportCountsAndProgress();
  void previewOfChineseList();

  void titleRowsAboveCaption_data();
  void titleRowsAboveCaption();
  void sheetChoice_data();
  void sheetChoice();
  void xlsNumbersThroughFormats();
  void invisibleCharacters_data();
  void invisibleCharacters();
  void odsCells();
  void dropFileImports();
};

// The kind comes from the extension alone, in any letter case (.XLSX, .Csv). An extension the
// import does not know, or no extension, gives Unknown.
void TestSheetImport::fileKinds_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("kind");
  QTest::newRow("txt") << u"a.txt"_s << static_cast<int>(Names::TNameFileKind::Text);
  QTest::newRow("xlsx upper") << u"名单.XLSX"_s << static_cast<int>(Names::TNameFileKind::Xlsx);
  QTest::newRow("xls") << u"b.xls"_s << static_cast<int>(Names::TNameFileKind::Xls);
  QTest::newRow("csv") << u"c.Csv"_s << static_cast<int>(Names::TNameFileKind::Csv);
  QTest::newRow("other") << u"d.doc"_s << static_cast<int>(Names::TNameFileKind::Unknown);
  QTest::newRow("none") << u"e"_s << static_cast<int>(Names::TNameFileKind::Unknown);
}

void TestSheetImport::fileKinds() {
  QFETCH(QString, file);
  QFETCH(int, kind);
  QCOMPARE(static_cast<int>(Names::NameFileKindOf(file)), kind);
  // Column letters follow spreadsheet numbering. Index 0 is A and 25 is Z, 26 rolls over to AA,
  // and 16383 gives XFD, the last column of an .xlsx sheet.
  QCOMPARE(Names::SheetColumnName(0), u"A"_s);
  QCOMPARE(Names::SheetColumnName(25), u"Z"_s);
  QCOMPARE(Names::SheetColumnName(26), u"AA"_s);
  QCOMPARE(Names::SheetColumnName(16383), u"XFD"_s);
}

void TestSheetImport::numberTexts_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("shown");
  // An empty, General or @ code shows the shortest decimal text. So 0.1 + 0.2 shows 0.3 rather
  // than its binary noise, a phone number keeps all eleven digits, and 1e20 switches to exponent
  // form.
  QTest::newRow("whole") << 12.0 << u""_s << u"12"_s;
  QTest::newRow("general word") << 12.0 << u"General"_s << u"12"_s;
  QTest::newRow("text format") << 12.0 << u"@"_s << u"12"_s;
  QTest::newRow("fraction") << 0.1 << u""_s << u"0.1"_s;
  QTest::newRow("float noise") << 0.1 + 0.2 << u""_s << u"0.3"_s;
  QTest::newRow("negative") << -3.5 << u""_s << u"-3.5"_s;
  QTest::newRow("phone number") << 13800138000.0 << u""_s << u"13800138000"_s;
  QTest::newRow("huge") << 1e20 << u""_s << u"1E+20"_s;
  // Zeros in a code pad the integer part, and a quoted literal is copied as it stands. So 7 under
  // "NO."000 becomes NO.007, and 12 under 0000 becomes 0012.
  QTest::newRow("zero padded") << 12.0 << u"0000"_s << u"0012"_s;
  QTest::newRow("prefix and padding") << 7.0 << u"\"NO.\"000"_s << u"NO.007"_s;
  QTest::newRow("two decimals") << 3.14159 << u"0.00"_s << u"3.14"_s;
  QTest::newRow("grouping") << 1234567.0 << u"#,##0"_s << u"1,234,567"_s;
  QTest::newRow("percent") << 0.25 << u"0%"_s << u"25%"_s;
  // With a second section after ';', negatives use that section without a minus sign, so -5 under
  // 0;(0) shows (5). Scientific codes are not rendered; the plain number text comes out instead.
  QTest::newRow("negative section") << -5.0 << u"0;(0)"_s << u"(5)"_s;
  QTest::newRow("scientific falls back") << 1500.0 << u"0.00E+00"_s << u"1500"_s;
  // Values are day serials of the 1900 date system: 45359 is 2024-03-08. The fraction is the time
  // of day, so .5 is 12:00, and 0.75 + 5/1440 is 18:00 plus five minutes, 18:05:00.
  QTest::newRow("iso date") << 45359.0 << u"yyyy-mm-dd"_s << u"2024-03-08"_s;
  QTest::newRow("built-in 14") << 45359.0 << Names::BuiltInNumberFormat(14) << u"2024/3/8"_s;
  QTest::newRow("chinese date") << 45359.0 << Names::BuiltInNumberFormat(31) << u"2024年3月8日"_s;
  QTest::newRow("date and time") << 45359.5 << u"yyyy/m/d h:mm"_s << u"2024/3/8 12:00"_s;
  QTest::newRow("minutes after hours") << 0.75 + 5.0 / 1440 << u"hh:mm:ss"_s << u"18:05:00"_s;
  QTest::newRow("12 hours") << 0.75 << u"h:mm AM/PM"_s << u"6:00 PM"_s;
  // In the 1900 system, serial 60 is the nonexistent 1900-02-29. Serials up to 59 must not be
  // shifted by a day: 59 is 1900-02-28 and 1 is 1900-01-01.
  QTest::newRow("before the leap bug") << 59.0 << u"yyyy-mm-dd"_s << u"1900-02-28"_s;
  QTest::newRow("first day") << 1.0 << u"yyyy-mm-dd"_s << u"1900-01-01"_s;
  // Bracketed locale and colour tokens are removed and quoted literals are kept. The mm token
  // keeps its two-digit padding, so March shows as 03 in 2024年03月.
  QTest::newRow("colour and locale dropped") << 45359.0 << u"[$-804][Red]yyyy\"年\"mm\"月\""_s << u"2024年03月"_s;
}

void TestSheetImport::numberTexts() {
  QFETCH(double, value);
  QFETCH(QString, code);
  QFETCH(QString, shown);
  QCOMPARE(Names::FormatSheetNumber(value, code), shown);
}

void TestSheetImport::csvFields_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<QStringList>>("rows");
  using TRows = QList<QStringList>;
  QTest::newRow("plain") << u"姓名,部门\r\n张三,销售\r\n"_s << TRows{{u"姓名"_s, u"部门"_s}, {u"张三"_s, u"销售"_s}};
  QTest::newRow("no final break") << u"a,b\nc,d"_s << TRows{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
  QTest::newRow("quoted comma") << u"\"Smith, John\",x\n"_s << TRows{{u"Smith, John"_s, u"x"_s}};
  QTest::newRow("doubled quotes") << u"\"say \"\"hi\"\"\",y\n"_s << TRows{{u"say \"hi\""_s, u"y"_s}};
  // A CRLF inside a quoted field is removed rather than kept, which joins 王 and 五. It does not end
  // the record either, so 李四 is the second row.
  QTest::newRow("line break in field") << u"\"王\r\n五\",1\r\n李四,2\r\n"_s
                                       << TRows{{u"王五"_s, u"1"_s}, {u"李四"_s, u"2"_s}};
  QTest::newRow("empty fields") << u",,x\n"_s << TRows{{u""_s, u""_s, u"x"_s}};
  // A blank line between records stays as an empty row, while blank lines after the last record
  // are dropped. A lone CR ends a record as LF does.
  QTest::newRow("blank line kept between rows") << u"a\n\nb\n"_s << TRows{{u"a"_s}, {}, {u"b"_s}};
  QTest::newRow("trailing blank lines dropped") << u"a\n\n\n"_s << TRows{{u"a"_s}};
  QTest::newRow("lone CR ends a record") << u"a\rb"_s << TRows{{u"a"_s}, {u"b"_s}};
  QTest::newRow("leading zeros kept") << u"工号\n0012\n"_s << TRows{{u"工号"_s}, {u"0012"_s}};
  // The separator is chosen from the text, so semicolons and tabs split fields as commas do.
  // Leading zeros stay, because fields are kept as text.
  QTest::newRow("semicolons") << u"姓名;部门\n张三;销售\n"_s << TRows{{u"姓名"_s, u"部门"_s}, {u"张三"_s, u"销售"_s}};
  QTest::newRow("tabs") << u"姓名\t部门\n张三\t销售\n"_s << TRows{{u"姓名"_s, u"部门"_s}, {u"张三"_s, u"销售"_s}};
  // A separator inside quotes does not count when choosing. The quoted a;b therefore leaves the
  // comma as the separator.
  QTest::newRow("quoted separator in first row") << u"\"a;b\",c\n"_s << TRows{{u"a;b"_s, u"c"_s}};
  // A first line with no separator does not decide which separator is used; the following lines'
  // semicolons or tabs do. The title line still becomes a one-field row.
  QTest::newRow("title row without separators")
      << u"2024 年会名单\r\n姓名;部门\r\n张三;销售\r\n"_s
      << TRows{{u"2024 年会名单"_s}, {u"姓名"_s, u"部门"_s}, {u"张三"_s, u"销售"_s}};
  QTest::newRow("tabs after a title row")
      << u"名单\n姓名\t部门\n张三\t销售"_s << TRows{{u"名单"_s}, {u"姓名"_s, u"部门"_s}, {u"张三"_s, u"销售"_s}};
  // A quote in mid-field is a plain character. An unclosed quote runs to the end of the text, and
  // its line break turns into a space.
  QTest::newRow("stray quote inside") << u"ab\"c,d\n"_s << TRows{{u"ab\"c"_s, u"d"_s}};
  QTest::newRow("unterminated quote") << u"\"abc\ndef"_s << TRows{{u"abc def"_s}};
  QTest::newRow("empty") << u""_s << TRows{};
  // A leading sep= line names the separator and is not itself a row, so a;b in quotes stays whole.
  // A sep= line alone leaves an empty table.
  QTest::newRow("separator named first") << u"sep=;\r\n姓名;部门\r\n\"a;b\";c\r\n"_s
                                         << TRows{{u"姓名"_s, u"部门"_s}, {u"a;b"_s, u"c"_s}};
  QTest::newRow("sep alone") << u"sep=|"_s << TRows{};
}

void TestSheetImport::csvFields() {
  QFETCH(QString, text);
  QFETCH(QList<QStringList>, rows);
  // PaddedRows gives plain texts per row, so the comparison ignores how the table stores its
  // cells.
  QCOMPARE(Names::ParseCsvText(text).PaddedRows(), rows);
}

void TestSheetImport::csvEncodings_data() {
  QTest::addColumn<QByteArray>("bytes");
  // The same list, with a quoted comma and a quoted line break, is encoded three ways. Each
  // version must decode to one identical table, whether or not it has a byte order mark.
  const QString text = u"姓名,备注\r\n张三,\"一, 二\"\r\n李四,\"多\n行\"\r\n"_s;
  QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QTest::newRow("utf-8") << text.toUtf8();
  QTest::newRow("gb18030") << Gb18030(text);
}

void TestSheetImport::csvEncodings() {
  QFETCH(QByteArray, bytes);
  TTempWorkDir dir;
  dir.writeFile(u"list.csv"_s, bytes);
  const Names::TSheetBook book = Names::ReadSheetFile(dir.file(u"list.csv"_s));
  // The line break inside the quoted 多 行 is dropped, as in csvFields, giving 多行.
  QCOMPARE(book.Table.PaddedRows(), (TTexts{{u"姓名"_s, u"备注"_s}, {u"张三"_s, u"一, 二"_s}, {u"李四"_s, u"多行"_s}}));
  QCOMPARE(book.Replaced, 0);
}

void TestSheetImport::xlsxCells_data() {
  QTest::addColumn<bool>("inlineStrings");
  QTest::newRow("shared strings") << false;
  QTest::newRow("inline strings") << true;
}

void TestSheetImport::xlsxCells() {
  QFETCH(bool, inlineStrings);
  TTempWorkDir dir;
  // The cells cover several rules: a text with leading zeros, and a date under a custom code and
  // under a built-in one. They also include 12 padded by 0000, blanks around a name, cached
  // formula results, a boolean, an empty row and an empty first cell.
  const QList<TXRow> rows{
      {T(u"工号"_s), T(u"姓名"_s), T(u"入职"_s), T(u"积分"_s)},
      {T(u"0012"_s), T(u"张三"_s), N(45359, u"yyyy-mm-dd"_s), N(12)},
      {N(12, u"0000"_s), T(u" 李四 "_s), N(45359, Names::BuiltInNumberFormat(31)), N(2.5)},
      {{TXCell::kFormula, {}, 7, {}}, {TXCell::kFormulaText, u"王五"_s, 0, {}}, {TXCell::kBool, {}, 1, {}}, T({})},
      {},
      {T({}), T(u"赵六"_s)},
  };
  WriteXlsx(dir.file(u"list.xlsx"_s), rows, inlineStrings);
  // Both string storages, shared and inline, must read back as the same table.
  const TTexts read = Names::ReadXlsxFile(dir.file(u"list.xlsx"_s)).Table.PaddedRows();
  // Blanks around a text are not kept.
  const TTexts expected{{u"工号"_s, u"姓名"_s, u"入职"_s, u"积分"_s},
                        {u"0012"_s, u"张三"_s, u"2024-03-08"_s, u"12"_s},
                        {u"0012"_s, u"李四"_s, u"2024年3月8日"_s, u"2.5"_s},
                        {u"7"_s, u"王五"_s, u"TRUE"_s},
                        {},
                        {u""_s, u"赵六"_s}};
  QCOMPARE(read, expected);
}

void TestSheetImport::xlsCells() {
  TTempWorkDir dir;
  // The program's own writer must round-trip texts. 0012 keeps its zeros, the empty cell ends the
  // row after 2, and a comma with doubled quotes survives.
  WriteXls(dir.file(u"own.xls"_s), {u"序号"_s, u"姓名"_s},
           {{u"1"_s, u"0012"_s}, {u"2"_s, QString()}, {u"3"_s, u"Ann, \"B\""_s}});
  QCOMPARE(Names::ReadXlsFile(dir.file(u"own.xls"_s)).Table.PaddedRows(),
           (TTexts{{u"序号"_s, u"姓名"_s}, {u"1"_s, u"0012"_s}, {u"2"_s}, {u"3"_s, u"Ann, \"B\""_s}}));
  // Number cells written as numbers: whole numbers without ".0".
  Names::TExportSheet sheet;
  sheet.Captions = QStringList{u"号码"_s, u"备注"_s};
  // There are two data rows of text cells. The number records inserted next go to rows 1 and 2 of
  // column 0, and that column from row 1 on must read 12, without a decimal part, and 3.25.
  sheet.Cells = {u"x"_s, u"y"_s, u"x"_s, u"y"_s};
  const QByteArray stream =
      BiffInsert(Names::BuildXlsWorkbookStream(sheet), BiffNumber(1, 0, 12.0) + BiffNumber(2, 0, 3.25), false);
  // An empty stream would leave nothing to store, so the test stops here before writing the
  // container.
  QVERIFY(!stream.isEmpty());
  WriteOle(dir.file(u"numbers.xls"_s), {{"Workbook", stream.toStdString()}});
  const Names::TSheetBook numbers = Names::ReadXlsFile(dir.file(u"numbers.xls"_s));
  QCOMPARE(Names::SheetColumnTexts(numbers.Table, 0, 1), (QStringList{u"12"_s, u"3.25"_s}));
}

void TestSheetImport::otherWriterWorkbook() {
  // A workbook of another writer (openpyxl): relationships with absolute
  // targets, inline strings, booleans, dates with and without a time,
  // formulas without a computed value, a second sheet that is not read.
  static const char KScript[] = R"(
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["序号", "员工姓名", "工号", "入职日期", "在职", "公式"])
ws.append([1, "张三", "0012", datetime.date(2024, 3, 8), True, "=A2*2"])
ws.append([2, "李四", 13, datetime.datetime(2024, 3, 8, 9, 30), False, "=A3*2"])
ws["C3"].number_format = "0000"
ws["D3"].number_format = "yyyy-mm-dd hh:mm"
ws.append([3])
ws.append([4, "王五"])
wb.create_sheet("第二页").append(["其他"])
wb.save(sys.argv[1])
)";
  // The script writes to the path passed as sys.argv[1]. Without openpyxl the interpreter exits
  // non-zero, and the test is skipped rather than failed.
  TTempWorkDir dir;
  QProcess p;
  p.start(qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s),
          {u"-c"_s, QString::fromUtf8(KScript), dir.file(u"other.xlsx"_s)});
  // A timeout fails the test, while a non-zero exit only skips it.
  QVERIFY(p.waitForFinished(120000));
  if (p.exitCode() != 0) QSKIP(qPrintable(u"openpyxl not available: "_s + QString::fromUtf8(p.readAllStandardError())));
  // openpyxl stores no computed value for the formulas, so the 公式 column reads empty and each row
  // ends before it. 13 under 0000 reads 0013, the datetime keeps its time under its own code, and
  // the second sheet adds no rows.
  QCOMPARE(Names::ReadXlsxFile(dir.file(u"other.xlsx"_s)).Table.PaddedRows(),
           (TTexts{{u"序号"_s, u"员工姓名"_s, u"工号"_s, u"入职日期"_s, u"在职"_s, u"公式"_s},
                   {u"1"_s, u"张三"_s, u"0012"_s, u"2024-03-08"_s, u"TRUE"_s},
                   {u"2"_s, u"李四"_s, u"0013"_s, u"2024-03-08 09:30"_s, u"FALSE"_s},
                   {u"3"_s},
                   {u"4"_s, u"王五"_s}}));
}

void TestSheetImport::nameColumn_data() {
  QTest::addColumn<QList<QStringList>>("rows");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("firstRow");
  QTest::addColumn<int>("numberColumn");
  QTest::addColumn<int>("deptColumn");
  using TRows = QList<QStringList>;
  // Captions match whatever their letter case and surrounding blanks, and a bracketed note after
  // 姓名 still matches. 部门 becomes DeptColumn.
  QTest::newRow("姓名") << TRows{{u"部门"_s, u"姓名"_s}, {u"销售"_s, u"张三"_s}} << 1 << 1 << -1 << 0;
  QTest::newRow("Name any case, blanks") << TRows{{u"Dept"_s, u" NAME "_s}, {u"x"_s, u"y"_s}} << 1 << 1 << -1 << 0;
  QTest::newRow("note in brackets") << TRows{{u"序号"_s, u"姓名（必填）"_s}, {u"1"_s, u"张三"_s}} << 1 << 1 << -1 << -1;
  // With both a name caption and a number caption, the name column wins and 工号 becomes
  // NumberColumn.
  QTest::newRow("names before numbers") << TRows{{u"工号"_s, u"员工姓名"_s}, {u"0012"_s, u"张三"_s}} << 1 << 1 << 0
                                        << -1;
  // A number caption with no name caption is taken as the name column itself, which leaves
  // NumberColumn at -1.
  QTest::newRow("number caption alone") << TRows{{u"部门"_s, u"工号"_s}, {u"销售"_s, u"0012"_s}} << 1 << 1 << -1 << 0;
  QTest::newRow("own export of an earlier version")
      << TRows{{u"序号"_s, u"抽奖显示内容（姓名/号码，不能重复）"_s, u"中奖奖项"_s}} << 1 << 1 << -1 << -1;
  // In the program's participant export, the combined 姓名（号码） caption in C is the name column, with
  // 工号 in B and 部门 in D. The winners export has names in B, 工号 in A and 部门 in C.
  QTest::newRow("own participant export")
      << TRows{{u"序号"_s, u"工号"_s, u"姓名（号码）"_s, u"部门"_s, u"中奖奖项"_s}} << 2 << 1 << 1 << 3;
  QTest::newRow("own winners export") << TRows{{u"工号"_s, u"姓名"_s, u"部门"_s, u"奖项"_s, u"奖品"_s, u"轮次"_s,
                                                u"时间"_s}}
                                      << 1 << 1 << 0 << 2;
  // Without any caption, the first column that holds text is taken, and data starts on row 0.
  QTest::newRow("no caption: first column")
      << TRows{{u"张三"_s, u"销售"_s}, {u"李四"_s, u"财务"_s}} << 0 << 0 << -1 << -1;
  QTest::newRow("no caption: first non-empty") << TRows{{u""_s, u"张三"_s}, {u""_s, u"李四"_s}} << 1 << 0 << -1 << -1;
  QTest::newRow("empty") << TRows{} << 0 << 0 << -1 << -1;
  // Title rows above the captions (merged cells keep their text in the first one).
  QTest::newRow("title rows above") << TRows{{u"2024 年会抽奖名单"_s},
                                             {u"制表：人事部"_s, QString(), u"日期：2024-01-20"_s},
                                             {},
                                             {u"序号"_s, u"姓名"_s, u"工号"_s, u"所属部门"_s},
                                             {u"1"_s, u"张三"_s, u"0001"_s, u"销售部"_s}}
                                    << 1 << 4 << 2 << 3;
  // A title that is a caption word alone loses to the row of most captions.
  QTest::newRow("title that is a caption word")
      << TRows{{u"名单"_s}, {u"序号"_s, u"员工姓名"_s, u"部门"_s, u"手机"_s}, {u"1"_s, u"张三"_s, u"销售"_s, u"139"_s}}
      << 1 << 2 << -1 << 2;
  // Twenty 说明 rows push 姓名 to row index 20, past the first 20 rows that are searched, so no
  // caption is found. Column 0 is then used from row 0. With nineteen rows, 姓名 lands on the 20th
  // row (index 19) in column B, and data starts at 20.
  TRows late(20, QStringList{u"说明"_s});
  late.append({u"姓名"_s});
  late.append({u"张三"_s});
  QTest::newRow("caption beyond the 20th row") << late << 0 << 0 << -1 << -1;
  TRows twentieth(19, QStringList{u"说明"_s});
  twentieth.append({QString(), u"姓名"_s});
  twentieth.append({QString(), u"张三"_s});
  QTest::newRow("caption on the 20th row") << twentieth << 1 << 20 << -1 << -1;
}

// HasCaption and CaptionRow both follow from FirstRow. A caption exists only when data starts
// after row 0, and it is the row just above.
void TestSheetImport::nameColumn() {
  QFETCH(QList<QStringList>, rows);
  QFETCH(int, column);
  QFETCH(int, firstRow);
  QFETCH(int, numberColumn);
  QFETCH(int, deptColumn);
  const Names::TNameColumnGuess guess = Names::GuessNameColumn(TableOf(rows));
  QCOMPARE(guess.Column, column);
  QCOMPARE(guess.FirstRow, firstRow);
  QCOMPARE(guess.HasCaption, firstRow > 0);
  QCOMPARE(guess.CaptionRow, firstRow - 1);
  QCOMPARE(guess.NumberColumn, numberColumn);
  QCOMPARE(guess.DeptColumn, deptColumn);
}

// ------------------------------------------------------------- through the window

void TestSheetImport::importThroughPreview_data() {
  // Each row gives the file, the expected preview column, whether a caption row is skipped, the
  // list after import and the count message.
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("column");
  QTest::addColumn<bool>("caption");
  QTest::addColumn<QStringList>("titles");
  QTest::addColumn<QString>("result");
  // Every fixture: Anna is already a participant; the list holds a blank, a
  // duplicate in another letter case, blanks around a name and leading zeros.
  QTest::newRow("xlsx by caption") << u"list.xlsx"_s << 1 << true << QStringList{u"Anna"_s, u"0012"_s, u"张三"_s}
                                   << ResultText(2, 2, 1);
  // For the caption fixtures, 0012 and the trimmed 张三 are new, anna and ANNA repeat Anna in
  // another case, and the blank is empty. That gives counts of 2, 2, 1.
  QTest::newRow("xls by caption") << u"list.xls"_s << 1 << true << QStringList{u"Anna"_s, u"0012"_s, u"张三"_s}
                                  << ResultText(2, 2, 1);
  QTest::newRow("csv by caption") << u"list.csv"_s << 1 << true << QStringList{u"Anna"_s, u"0012"_s, u"张三"_s}
                                  << ResultText(2, 2, 1);
  // The headerless GB18030 file has no caption, so column A is taken from row 0. 王五 and 赵六 are
  // new, anna repeats Anna and the empty name counts as empty: 2, 1, 1.
  QTest::newRow("csv without caption") << u"plain.csv"_s << 0 << false << QStringList{u"Anna"_s, u"王五"_s, u"赵六"_s}
                                       << ResultText(2, 1, 1);
}

void TestSheetImport::importThroughPreview() {
  QFETCH(QString, file);
  QFETCH(int, column);
  QFETCH(bool, caption);
  QFETCH(QStringList, titles);
  QFETCH(QString, result);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QStringList captions{u"部门"_s, u"姓名"_s};
  const QList<QStringList> rows{{u"销售"_s, u"0012"_s},
                                {u"销售"_s, QString()},
                                {u"财务"_s, u"anna"_s},
                                {u"财务"_s, u"  张三 "_s},
                                {u"人事"_s, u"ANNA"_s}};
  const QString path = f.Dir.file(file);
  // The same captions and rows are written in the kind the file name gives. plain.csv instead gets
  // a separate headerless list in GB18030.
  if (file.endsWith(u".xlsx"_s)) {
    QList<TXRow> x{{T(captions[0]), T(captions[1])}};
    for (const QStringList &row : rows) x.append({T(row[0]), T(row[1])});
    WriteXlsx(path, x);
  } else if (file.endsWith(u".xls"_s)) {
    WriteXls(path, captions, rows);
  } else if (file == u"list.csv"_s) {
    QString text = captions.join(u',') + u"\r\n"_s;
    for (const QStringList &row : rows) text += row.join(u',') + u"\r\n"_s;
    // The CSV is UTF-8 with a byte order mark, and its fields are left unquoted because none holds
    // a comma.
    f.Dir.writeFile(file, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
  } else {
    f.Dir.writeFile(file, Gb18030(u"王五,1\r\n,2\r\nanna,3\r\n赵六,4\r\n"_s));
  }
  // The queued path answers the import's file prompt. The preview answer is set up before the
  // click that opens the preview.
  MessageSeam::PushFileName(path);
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  QCOMPARE(seen->Column, column);
  QCOMPARE(seen->FirstRow, caption ? 1 : 0);
  // The first logged message is the file prompt, and it must offer the name file filter.
  QCOMPARE(MessageSeam::Log().first().Text, Names::NameFileFilter());
  QCOMPARE(ImportCountTexts(), QStringList{result});
  QCOMPARE(NameTitles(), titles);
  // The adapter's title column must match what NameTitles reads from the table, so the window
  // shows the stored list.
  QCOMPARE(AdapterColumn(*f.Names->Adapter(), ncTitle), titles);
  // Once the import has ended, the progress bar is hidden again.
  QVERIFY(!Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible());
}

void TestSheetImport::pickerChangesColumn() {
  TNameWindowFixture f;
  f.Show();
  // 13 under 0000 must appear as 0013, both in the preview and in the imported names.
  WriteXlsx(f.Dir.file(u"list.xlsx"_s),
            {{T(u"工号"_s), T(u"姓名"_s)}, {T(u"0012"_s), T(u"张三"_s)}, {N(13, u"0000"_s), T(u"李四"_s)}});
  MessageSeam::PushFileName(f.Dir.file(u"list.xlsx"_s));
  // The names are guessed; the operator picks the numbers instead.
  std::unique_ptr<TPreviewSeen> seen(AnswerPreview(f.Names, true, [](TFrmSheetImport *D) {
    // The picker holds one entry per column, labelled with the column letter and its caption.
    QCOMPARE(Child<QComboBox>(D, u"cbbColumn"_s)->count(), 2);
    QCOMPARE(Child<QComboBox>(D, u"cbbColumn"_s)->itemText(0), u"A 列：工号"_s);
    QCOMPARE(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 1)->background().color(),
             Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 1)->background().color());
    QVERIFY(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 1)->background().style() !=
            Qt::NoBrush); // the guessed column is marked
    // Choosing column A moves the marking from column B's cells to column A's.
    Child<QComboBox>(D, u"cbbColumn"_s)->setCurrentIndex(0);
    QVERIFY(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 1)->background().style() == Qt::NoBrush);
    QVERIFY(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 0)->background().style() != Qt::NoBrush);
  }));
  Click(f.Names, u"btnImport"_s);
  // seen still reports column 1, yet the imported titles come from column A, the one picked inside
  // the dialog.
  QCOMPARE(seen->Column, 1);
  QCOMPARE(seen->FirstColumnItems, (QStringList{u"工号"_s, u"0012"_s, u"0013"_s}));
  QCOMPARE(NameTitles(), (QStringList{u"0012"_s, u"0013"_s}));

  // A click on a column header picks it too; with the data starting on the
  // first row the captions are imported as well.
  QVERIFY(Data::ClearNames());
  MessageSeam::Clear();
  MessageSeam::PushFileName(f.Dir.file(u"list.xlsx"_s));
  seen = AnswerPreview(f.Names, true, [](TFrmSheetImport *D) {
    // Emitting sectionClicked for column B acts as a click on that header, and the dialog's column
    // follows it.
    Q_EMIT Child<QTableWidget>(D, u"tblPreview"_s)->horizontalHeader()->sectionClicked(1);
    QCOMPARE(D->Column(), 1);
    // With the first row set to 0, the caption row counts as data, so 姓名 is imported along with
    // the names.
    D->SetFirstRow(0);
  });
  Click(f.Names, u"btnImport"_s);
  QCOMPARE(NameTitles(), (QStringList{u"姓名"_s, u"张三"_s, u"李四"_s}));
}

void TestSheetImport::previewCancelledWritesNothing() {
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  // This file is readable, but its preview is cancelled. No name is written and no info message
  // appears.
  f.Dir.writeFile(u"list.csv"_s, QByteArray("姓名\nBob\n"));
  MessageSeam::PushFileName(f.Dir.file(u"list.csv"_s));
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names, false);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
  // An empty sheet says so and shows no preview.
  f.Dir.writeFile(u"empty.csv"_s, QByteArray("\r\n\r\n"));
  MessageSeam::Clear();
  MessageSeam::PushFileName(f.Dir.file(u"empty.csv"_s));
  Click(f.Names, u"btnImport"_s);
  // The empty sheet gives exactly one error and no preview.
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error).size(), 1);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Error).first().startsWith(u"文件中没有任何名单"_s));
  // Another kind of file says which kinds can be imported.
  MessageSeam::Clear();
  f.Dir.writeFile(u"list.doc"_s, QByteArray("Bob"));
  MessageSeam::PushFileName(f.Dir.file(u"list.doc"_s));
  Click(f.Names, u"btnImport"_s);
  // The refusal of a .doc is an application error that lists the importable extensions.
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  QVERIFY2(errors.first().contains(u"不能导入这种文件"_s) && errors.first().contains(u".xlsx"_s) &&
               errors.first().contains(u".ods"_s) && errors.first().contains(u".csv"_s),
           qPrintable(errors.first()));
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

void TestSheetImport::refusedFilesWriteNothing_data() {
  // Each row gives a file name, a key for how the file is made and a text that the refusal must
  // contain.
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("make");
  QTest::addColumn<QString>("message");
  QTest::newRow("xlsx cut short") << u"cut.xlsx"_s << u"cut"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("xlsx with a password") << u"secret.xlsx"_s << u"encrypted"_s << u"工作簿设有密码，不能导入"_s;
  QTest::newRow("encrypted workbook named xls") << u"secret.xls"_s << u"encrypted"_s << u"工作簿设有密码，不能导入"_s;
  QTest::newRow("xls with a password") << u"secret2.xls"_s << u"filepass"_s << u"工作簿设有密码，不能导入"_s;
  QTest::newRow("xlsx that is an xls") << u"old.xlsx"_s << u"xls"_s << u"文件内容与扩展名不符"_s;
  QTest::newRow("xls that is an xlsx") << u"new.xls"_s << u"xlsx"_s << u"文件内容与扩展名不符"_s;
  QTest::newRow("xls that is a web page") << u"page.xls"_s << u"html"_s << u"文件内容与扩展名不符"_s;
  QTest::newRow("xlsx that is text") << u"text.xlsx"_s << u"text"_s << u"文件内容与扩展名不符"_s;
  QTest::newRow("zip without a workbook") << u"other.xlsx"_s << u"zip"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("xlsx with broken xml") << u"xml.xlsx"_s << u"badxml"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("xls with a damaged container") << u"bad.xls"_s << u"oleheader"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("xls with a damaged workbook stream") << u"bad2.xls"_s << u"biff"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("empty xlsx") << u"empty.xlsx"_s << u"empty"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("folder") << u"folder.xlsx"_s << u"folder"_s << u"名单文件无法读取（不是普通文件）"_s;
  // Every kind of file says something: one the import cannot read names the
  // kinds it can; a file that is not what its name says says what it is.
  QTest::newRow("ods of garbage") << u"garbage.ods"_s << u"garbage"_s
                                  << u"不是OpenDocument 表格（.ods），而是文本或其他文件"_s;
  QTest::newRow("empty ods") << u"empty.ods"_s << u"empty"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("ods that is an xlsx") << u"book.ods"_s << u"xlsx"_s
                                       << u"不是OpenDocument 表格（.ods），而是Excel 工作簿（.xlsx）"_s;
  QTest::newRow("ods zip without content") << u"odd.ods"_s << u"readme"_s << u"工作簿已损坏，不能导入"_s;
  QTest::newRow("xlsx that is an ods") << u"book.xlsx"_s << u"ods"_s << u"文件内容与扩展名不符"_s;
  QTest::newRow("pdf") << u"report.pdf"_s << u"pdf"_s << u"不能导入这种文件"_s;
  QTest::newRow("xls that is a pdf") << u"report.xls"_s << u"pdf"_s << u"而是PDF 文档"_s;
  QTest::newRow("no extension") << u"names"_s << u"garbage"_s << u"不能导入这种文件"_s;
}

void TestSheetImport::refusedFilesWriteNothing() {
  QFETCH(QString, file);
  QFETCH(QString, make);
  QFETCH(QString, message);
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  const QString path = f.Dir.file(file);
  // Small valid workbooks, each holding a 姓名 caption and Bob, are the base that several rows
  // damage or give the wrong extension.
  const auto makeXlsx = [&](const QString &To) { WriteXlsx(To, {{T(u"姓名"_s)}, {T(u"Bob"_s)}}); };
  const auto makeXls = [&](const QString &To) { WriteXls(To, {u"姓名"_s}, {{u"Bob"_s}}); };
  if (make == u"cut"_s) {
    makeXlsx(path);
    QFile cutFile(path);
    QVERIFY(cutFile.open(QIODevice::ReadWrite));
    // Cutting the file in half loses the zip's central directory, which sits at the end of the
    // archive.
    QVERIFY(cutFile.resize(cutFile.size() / 2));
  } else if (make == u"encrypted"_s) {
    // What an encrypting spreadsheet program writes: a compound file with
    // the encryption header and the encrypted package.
    WriteOle(path, {{"EncryptionInfo", std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8)},
                    {"EncryptedPackage", std::string(4096, '\x5A')}});
  } else if (make == u"filepass"_s) {
    Names::TExportSheet sheet;
    sheet.Captions = QStringList{u"姓名"_s};
    sheet.Cells = {u"Bob"_s};
    // FILEPASS: RC4 encryption, version 1, salt, verifier and its hash.
    const QByteArray filePass = BiffRecord(0x002F, Le16(1) + Le16(1) + Le16(1) + QByteArray(48, '\x11'));
    // The record goes into a stream built by the program's own writer. The password marker is
    // therefore the only thing that stops it being a readable .xls.
    const QByteArray stream = BiffInsert(Names::BuildXlsWorkbookStream(sheet), filePass, true);
    QVERIFY(!stream.isEmpty());
    WriteOle(path, {{"Workbook", stream.toStdString()}});
  } else if (make == u"xls"_s) {
    makeXls(path);
  } else if (make == u"xlsx"_s) {
    makeXlsx(path);
  } else if (make == u"html"_s) {
    f.Dir.writeFile(file, QByteArray("<html><body><table><tr><td>姓名</td></tr></table></body></html>"));
  } else if (make == u"text"_s) {
    f.Dir.writeFile(file, QByteArray("姓名\nBob\n"));
  } else if (make == u"zip"_s) {
    // A zip archive holding something else: an .xlsx written, then its workbook part renamed.
    makeXlsx(path);
    QByteArray bytes = f.Dir.readFile(file);
    // replace changes every occurrence, in the local header and the central directory alike, and
    // keeps the length. The zip stays readable but no longer has xl/workbook.xml.
    bytes.replace("xl/workbook.xml", "xl/workbook.xmq");
    f.Dir.writeFile(file, bytes);
  } else if (make == u"badxml"_s) {
    makeXlsx(path);
    // Stored parts are compressed; a byte changed in the middle breaks the sheet's data or its checksum.
    QByteArray bytes = f.Dir.readFile(file);
    // The part name is located in the bytes. The changed bytes start 40 past it, inside the data
    // that follows the name, and the loop stops at the file's end.
    const qsizetype at = bytes.indexOf("xl/worksheets/sheet1.xml");
    QVERIFY(at > 0);
    for (qsizetype i = at + 40; i < at + 80 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    f.Dir.writeFile(file, bytes);
  } else if (make == u"oleheader"_s) {
    makeXls(path);
    QByteArray bytes = f.Dir.readFile(file);
    for (int i = 0x30; i < 0x50; ++i) bytes[i] = '\xFF'; // the directory and FAT pointers
    f.Dir.writeFile(file, bytes);
  } else if (make == u"biff"_s) {
    // The container is valid, but its workbook stream is 4096 copies of one byte, which gives no
    // readable records.
    WriteOle(path, {{"Workbook", std::string(4096, '\x07')}});
  } else if (make == u"garbage"_s) {
    QByteArray bytes;
    // The bytes come from a fixed arithmetic sequence, so the file is the same on every run.
    for (int i = 0; i < 3000; ++i) bytes.append(static_cast<char>((i * 7919) % 251));
    f.Dir.writeFile(file, bytes);
  } else if (make == u"readme"_s) {
    // This is a valid zip whose only part is a text file, so it has neither .ods nor .xlsx parts.
    QVERIFY(WriteZip(path, {{"readme.txt", "hello", {}, 0, {}}}));
  } else if (make == u"ods"_s) {
    // A real .ods under an .xlsx name must be refused because its content does not match the
    // extension.
    WriteOds(path, "<table:table table:name=\"a\">" + OdsRow({u"Bob"_s}) + "</table:table>");
  } else if (make == u"pdf"_s) {
    f.Dir.writeFile(file, QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"));
  } else if (make == u"empty"_s) {
    f.Dir.writeFile(file, QByteArray());
  } else if (make == u"folder"_s) {
    // The path is created as a directory, so the import meets something that is not a regular
    // file.
    QVERIFY(QDir(f.Dir.path()).mkdir(file));
  }
  MessageSeam::PushFileName(path);
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  Click(f.Names, u"btnImport"_s);
  // The helper checks the refusal text, the path and that the list is still just Anna. If it has
  // recorded a failure, the test returns before reading the error list.
  CheckImportRefused(*seen, path, message, {u"Anna"_s});
  if (QTest::currentTestFailed()) return;
  const QString error = MessageSeam::Texts(MessageSeam::TKind::AppError).first();
  // A refusal of an unknown kind must also name every kind that can be imported.
  if (message == u"不能导入这种文件"_s) QVERIFY2(error.contains(Names::NameFileKindsText()), qPrintable(error));
}

void TestSheetImport::ownExportsImportBack_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("winners");
  QTest::newRow("participants xls") << u"names.xls"_s << false;
  QTest::newRow("participants xlsx") << u"names.xlsx"_s << false;
  QTest::newRow("winners xls") << u"winners.xls"_s << true;
  QTest::newRow("winners xlsx") << u"winners.xlsx"_s << true;
  // Their columns: 序号, 工号, 姓名, 部门, 中奖奖项 and 工号, 姓名, 部门, 奖项, ...
}

void TestSheetImport::ownExportsImportBack() {
  QFETCH(QString, file);
  QFETCH(bool, winners);
  // The titles include leading zeros, a comma, doubled quotes and a number text, so the exports
  // must keep them exactly. 0012 and 12 must stay two different names.
  const QStringList titles{u"0012"_s, u"张三"_s, u"Smith, John"_s, u"say \"hi\""_s, u"12"_s, u"李四"_s};
  TNameWindowFixture f(titles);
  Data::RunSql(u"insert into tb_Prize (id, Title, Sort) values (1, ?, 1)"_s, {u"特等奖"_s});
  // Rows with ids 1, 3 and 4 win the 特等奖. The winners export therefore holds 0012, Smith, John and
  // say "hi", in that order.
  SeedWins(u"id in (1, 3, 4)"_s, 1);
  f.Show();
  // The queued path serves first as the export's target and later as the import's source.
  MessageSeam::PushFileName(f.Dir.file(file));
  if (winners)
    f.Names->ExportWinners();
  else
    Click(f.Names, u"btnExport"_s);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  const QStringList expected = winners ? QStringList{u"0012"_s, u"Smith, John"_s, u"say \"hi\""_s} : titles;
  // The table is emptied before the read-back, so every name is new. The counts must then be all
  // imported, none repeated and none empty.
  QVERIFY(Data::ClearNames());
  MessageSeam::Clear();
  MessageSeam::PushFileName(f.Dir.file(file));
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  // Names sit in column B of the winners export and in column C of the participant export. Both
  // exports have one caption row.
  QCOMPARE(seen->Column, winners ? 1 : 2);
  QCOMPARE(seen->FirstRow, 1);
  QCOMPARE(NameTitles(), expected);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info),
           QStringList{ResultText(static_cast<int>(expected.size()), 0, 0)});
}

void TestSheetImport::largeImportCountsAndProgress() {
  // More rows than one progress step: the bar shows, every row is counted,
  // and the list is written in one go.
  TNameWindowFixture f;
  f.Show();
  QString text = u"序号,姓名\r\n"_s;
  // There are 5000 rows over 4000 distinct names, and row 4001 repeats 参加者0. So 4000 names are
  // imported and 1000 rows count as repeats.
  for (int i = 0; i < 5000; ++i) text += u"%1,参加者%2\r\n"_s.arg(i + 1).arg(i % 4000);
  f.Dir.writeFile(u"big.csv"_s, text.toUtf8());
  MessageSeam::PushFileName(f.Dir.file(u"big.csv"_s));
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  bool barShown = false;
  // A zero-interval timer fires each time the event loop runs during the import. It records
  // whether the bar was visible at any of those moments.
  QTimer watch;
  connect(&watch, &QTimer::timeout, this,
          [&] { barShown = barShown || Child<QProgressBar>(f.Names, u"pbWork"_s)->isVisible(); });
  watch.start(0);
  Click(f.Names, u"btnImport"_s);
  watch.stop();
  QVERIFY(barShown);
  QCOMPARE(ImportCountTexts(), QStringList{ResultText(4000, 1000, 0)});
  // The adapter ends with exactly the 4000 imported rows.
  QCOMPARE(f.Names->Adapter()->RowCount(), 4000);
}

void TestSheetImport::previewOfChineseList() {
  // A workbook of a few hundred Chinese names as an HR system writes it. With
  // LUCKY_SHOT_DIR set, the preview is saved there as a picture to look at.
  TNameWindowFixture f;
  f.Show();
  // Each name combines a surname picked by i % 20 with two given characters picked by i. Row 21,
  // for example, gives 李, then 芳 at (21 / 20) % 20 = 1, then 丽 at 147 % 20 = 7.
  const QString surnames = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"_s;
  const QString given = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰"_s;
  const QStringList depts{u"销售部"_s, u"财务部"_s, u"人事部"_s, u"研发中心"_s};
  QList<TXRow> rows{{T(u"序号"_s), T(u"部门"_s), T(u"员工姓名"_s), T(u"工号"_s), T(u"入职日期"_s)}};
  for (int i = 0; i < 300; ++i)
    rows.append({N(i + 1), T(depts[i % 4]), T(QString(surnames[i % 20]) + given[(i / 20) % 20] + given[(i * 7) % 20]),
                 N(i + 1, u"00000"_s), N(43466 + i, u"yyyy-mm-dd"_s)});
  WriteXlsx(f.Dir.file(u"员工名单.xlsx"_s), rows);
  MessageSeam::PushFileName(f.Dir.file(u"员工名单.xlsx"_s));
  std::unique_ptr<TPreviewSeen> seen(AnswerPreview(f.Names, false, [](TFrmSheetImport *D) {
    // The preview shows at most PreviewRows rows, while the file label counts all 301 rows, the
    // caption row included.
    QCOMPARE(Child<QTableWidget>(D, u"tblPreview"_s)->rowCount(), TFrmSheetImport::PreviewRows);
    QCOMPARE(Child<QTableWidget>(D, u"tblPreview"_s)->columnCount(), 5);
    QCOMPARE(Child<QLabel>(D, u"lblFile"_s)->text(), u"文件：员工名单.xlsx（共 301 行）"_s);
    // The summary counts only the 300 data rows. It names the number and department columns found
    // from their captions.
    QCOMPARE(Child<QLabel>(D, u"lblSummary"_s)->text(), u"将导入 C 列的 300 行，连同 D 列的工号和 B 列的部门"_s);
    QCOMPARE(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 3)->text(), u"00001"_s);
    QCOMPARE(Child<QTableWidget>(D, u"tblPreview"_s)->item(1, 4)->text(), u"2019-01-01"_s);
    if (const QByteArray shots = qgetenv("LUCKY_SHOT_DIR"); !shots.isEmpty())
      D->grab().save(QDir(QFile::decodeName(shots)).filePath(u"sheet-preview.png"_s));
  }));
  Click(f.Names, u"btnImport"_s);
  // The preview was answered with false, so it was shown with column C guessed, yet nothing was
  // imported.
  QVERIFY(seen->Shown);
  QCOMPARE(seen->Column, 2);
  QVERIFY(NameTitles().isEmpty());
}

// ------------------------------------------------------------- captions, sheets, kinds

void TestSheetImport::titleRowsAboveCaption_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("xlsx with merged title rows") << u"list.xlsx"_s;
  QTest::newRow("xls") << u"list.xls"_s;
  QTest::newRow("ods") << u"list.ods"_s;
  QTest::newRow("csv") << u"list.csv"_s;
}

void TestSheetImport::titleRowsAboveCaption() {
  // Two title rows and an empty one above the captions: the data starts
  // after the captions, and neither the titles, nor 序号, nor 姓名 is
  // imported. The 工号 (numbers shown as 0001) and 部门 columns are found.
  QFETCH(QString, file);
  TNameWindowFixture f;
  f.Show();
  const QString path = f.Dir.file(file);
  const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s};
  const QStringList depts{u"销售部"_s, u"研发中心"_s, u"销售部"_s};
  if (file.endsWith(u".xlsx"_s)) {
    // The script merges each title row across A:D, and openpyxl keeps only the text in A1 and A2.
    static const char KScript[] = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "名单"
ws["A1"] = "2024 年会抽奖名单"
ws.merge_cells("A1:D1")
ws["A2"] = "人事部 制表"
ws.merge_cells("A2:D2")
ws.append(["序号", "姓名", "工号", "部门"])
for i, (n, d) in enumerate([("张三", "销售部"), ("李四", "研发中心"), ("王五", "销售部")], 1):
    ws.append([i, n, i, d])
    ws.cell(row=ws.max_row, column=3).number_format = "0000"
wb.save(sys.argv[1])
)";
    QString error;
    if (!RunPython(KScript, {path}, &error)) QSKIP(qPrintable(u"openpyxl not available: "_s + error));
  } else if (file.endsWith(u".xls"_s)) {
    TBiffBook book;
    // Format 164 is 0000 and is used by the only XF entry, which the 工号 cells take through
    // BiffXf(0). 序号 is an RK cell with no format.
    book.Formats = {{164, u"0000"_s}};
    book.XfFormats = {164};
    QByteArray cells = BiffLabel(0, 0, u"2024 年会抽奖名单"_s) + BiffLabel(1, 0, u"人事部 制表"_s);
    const QStringList captions{u"序号"_s, u"姓名"_s, u"工号"_s, u"部门"_s};
    for (int c = 0; c < 4; ++c) cells += BiffLabel(2, quint16(c), captions.at(c));
    for (int i = 0; i < 3; ++i)
      cells += BiffRk(quint16(3 + i), 0, i + 1) + BiffLabel(quint16(3 + i), 1, names.at(i)) +
               BiffNumber(quint16(3 + i), 2, i + 1, BiffXf(0)) + BiffLabel(quint16(3 + i), 3, depts.at(i));
    book.Sheets = {{u"名单"_s, 0, cells}};
    WriteBiffXls(path, book);
  } else if (file.endsWith(u".ods"_s)) {
    // The first title spans four columns, followed by three covered cells. Each number cell
    // carries both a value and its shown text, 000n.
    QByteArray rows = "<table:table-row><table:table-cell table:number-columns-spanned=\"4\" "
                      "office:value-type=\"string\"><text:p>2024 年会抽奖名单</text:p></table:table-cell>"
                      "<table:covered-table-cell table:number-columns-repeated=\"3\"/></table:table-row>" +
                      OdsRow({u"人事部 制表"_s}) + OdsRow({u"序号"_s, u"姓名"_s, u"工号"_s, u"部门"_s});
    for (int i = 0; i < 3; ++i)
      rows += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" +
              QByteArray::number(i + 1) + "\"><text:p>" + QByteArray::number(i + 1) +
              "</text:p></table:table-cell><table:table-cell "
              "office:value-type=\"string\"><text:p>" +
              names.at(i).toUtf8() +
              "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" +
              QByteArray::number(i + 1) + "\"><text:p>000" + QByteArray::number(i + 1) +
              "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>" +
              depts.at(i).toUtf8() + "</text:p></table:table-cell></table:table-row>";
    WriteOds(path, "<table:table table:name=\"名单\">" + rows + "</table:table>");
  } else {
    // In the CSV, 工号 is already the text 000n, and the title lines have empty fields after them.
    QString text = u"2024 年会抽奖名单,,,\r\n人事部 制表,,,\r\n序号,姓名,工号,部门\r\n"_s;
    for (int i = 0; i < 3; ++i) text += u"%1,%2,000%1,%3\r\n"_s.arg(i + 1).arg(names.at(i), depts.at(i));
    f.Dir.writeFile(file, text.toUtf8());
  }
  MessageSeam::PushFileName(path);
  Names::TSheetImportChoice choice;
  QString summary, number;
  bool captionBold = false, titleGrey = false;
  // These checks run while the dialog is open. Their results are copied out and checked after the
  // import.
  std::unique_ptr<TPreviewSeen> seen(AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) {
    choice = D->Choice();
    summary = Child<QLabel>(D, u"lblSummary"_s)->text();
    // Row 2 is the caption row and must be bold. Row 0 is a title and must be grey. Row 3, column
    // 2 is the first 工号, shown as 0001.
    captionBold = Child<QTableWidget>(D, u"tblPreview"_s)->item(2, 1)->font().bold();
    titleGrey = Child<QTableWidget>(D, u"tblPreview"_s)->item(0, 0)->foreground().color() == QColor(Qt::gray);
    number = Child<QTableWidget>(D, u"tblPreview"_s)->item(3, 2)->text();
    // The spin box counts rows from 1, so FirstRow 3 appears as 4.
    QCOMPARE(Child<QSpinBox>(D, u"udFirstRow"_s)->value(), 4);
    QCOMPARE(Child<QComboBox>(D, u"cbbNumber"_s)->currentText(), u"C 列：工号"_s);
    QCOMPARE(Child<QComboBox>(D, u"cbbDept"_s)->currentText(), u"D 列：部门"_s);
  }));
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  QCOMPARE(seen->Column, 1);
  QCOMPARE(seen->FirstRow, 3);
  QCOMPARE(choice.NumberColumn, 2);
  QCOMPARE(choice.DeptColumn, 3);
  QCOMPARE(summary, u"将导入 B 列的 3 行，连同 C 列的工号和 D 列的部门"_s);
  QVERIFY(captionBold);
  QVERIFY(titleGrey);
  QCOMPARE(number, u"0001"_s);
  QCOMPARE(NameTitles(), names);
  // Choice carries the book that was read, so the number and department texts come from the same
  // table the import used.
  QCOMPARE(Names::SheetColumnTexts(choice.Book.Table, choice.NumberColumn, choice.FirstRow),
           (QStringList{u"0001"_s, u"0002"_s, u"0003"_s}));
  QCOMPARE(Names::SheetColumnTexts(choice.Book.Table, choice.DeptColumn, choice.FirstRow), depts);
}

void TestSheetImport::sheetChoice_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("active"); // the sheet the workbook opens on: 0 (hidden), 1 or 2
  QTest::addColumn<QString>("start");
  QTest::newRow("xlsx, active sheet") << u"book.xlsx"_s << 2 << u"嘉宾"_s;
  QTest::newRow("xlsx, active sheet hidden") << u"book.xlsx"_s << 0 << u"名单"_s;
  QTest::newRow("xls, active sheet") << u"book.xls"_s << 2 << u"嘉宾"_s;
  QTest::newRow("xls, active sheet hidden") << u"book.xls"_s << 0 << u"名单"_s;
  QTest::newRow("ods, active sheet") << u"book.ods"_s << 2 << u"嘉宾"_s;
  QTest::newRow("ods, active sheet hidden") << u"book.ods"_s << 0 << u"名单"_s;
}

void TestSheetImport::sheetChoice() {
  // Three sheets, the first hidden: the preview lists the two others, starts
  // on the one the workbook opens on (or the first that is not hidden), and
  // reads another when it is picked. The hidden one is never read.
  QFETCH(QString, file);
  QFETCH(int, active);
  QFETCH(QString, start);
  TNameWindowFixture f;
  f.Show();
  const QString path = f.Dir.file(file);
  const QStringList sheetNames{u"旧名单"_s, u"名单"_s, u"嘉宾"_s};
  const QList<QStringList> sheetRows{
      {u"姓名"_s, u"不该导入"_s}, {u"姓名"_s, u"张三"_s, u"李四"_s}, {u"姓名"_s, u"王五"_s}};
  // In every kind of file, sheet 0 is hidden, and active names the sheet the workbook opens on.
  if (file.endsWith(u".xlsx"_s)) {
    // Clearing tabSelected on every sheet leaves wb.active as the only mark of the opening sheet.
    static const char KScript[] = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
sheets = [wb.active, wb.create_sheet(), wb.create_sheet()]
for ws, title, rows in zip(sheets, ["旧名单", "名单", "嘉宾"], [["姓名", "不该导入"], ["姓名", "张三", "李四"], ["姓名", "王五"]]):
    ws.title = title
    for r in rows:
        ws.append([r])
sheets[0].sheet_state = "hidden"
wb.active = int(sys.argv[2])
for ws in sheets:
    ws.sheet_view.tabSelected = False
wb.save(sys.argv[1])
)";
    QString error;
    if (!RunPython(KScript, {path, QString::number(active)}, &error))
      QSKIP(qPrintable(u"openpyxl not available: "_s + error));
  } else if (file.endsWith(u".xls"_s)) {
    TBiffBook book;
    book.ActiveTab = active;
    for (int i = 0; i < 3; ++i) {
      QByteArray cells;
      for (int r = 0; r < sheetRows.at(i).size(); ++r) cells += BiffLabel(quint16(r), 0, sheetRows.at(i).at(r));
      // Each sheet gets its texts in column A, one row each. The flag is 1 only for sheet 0, which
      // the reader must report as hidden.
      book.Sheets.append({sheetNames.at(i), quint8(i == 0 ? 1 : 0), cells});
    }
    WriteBiffXls(path, book);
  } else {
    QByteArray tables;
    for (int i = 0; i < 3; ++i) {
      tables += "<table:table table:name=\"" + sheetNames.at(i).toUtf8() + "\" table:style-name=\"" +
                (i == 0 ? "ta2" : "ta1") + "\">";
      for (const QString &r : sheetRows.at(i)) tables += OdsRow({r});
      tables += "</table:table>";
    }
    // Style ta2, with table:display false, hides sheet 0. The opening sheet is passed by its name.
    WriteOds(path, tables,
             "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties table:display=\"true\"/>"
             "</style:style><style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
             "table:display=\"false\"/></style:style>",
             sheetNames.at(active).toUtf8());
  }
  // The sheet the workbook opens on, as the reader finds it.
  const Names::TSheetBook book = Names::ReadSheetFile(path);
  // The reader lists all three sheets, the hidden one included. The preview's sheet list leaves it
  // out.
  QCOMPARE(book.Sheets.size(), 3);
  QVERIFY(book.Sheets.at(0).Hidden);
  QCOMPARE(book.Sheets.at(book.Sheet).Name, start);
  MessageSeam::PushFileName(path);
  QStringList offered, other;
  QString started;
  std::unique_ptr<TPreviewSeen> seen(AnswerPreview(f.Names, true, [&](TFrmSheetImport *D) {
    for (int i = 0; i < Child<QComboBox>(D, u"cbbSheet"_s)->count(); ++i)
      offered << Child<QComboBox>(D, u"cbbSheet"_s)->itemText(i);
    started = Child<QComboBox>(D, u"cbbSheet"_s)->currentText();
    // The other sheet, picked: read and shown instead.
    const int pick = Child<QComboBox>(D, u"cbbSheet"_s)->currentIndex() == 0 ? 1 : 0;
    Child<QComboBox>(D, u"cbbSheet"_s)->setCurrentIndex(pick);
    Q_EMIT Child<QComboBox>(D, u"cbbSheet"_s)->activated(pick);
    QCOMPARE(Child<QComboBox>(D, u"cbbSheet"_s)->currentIndex(), pick);
    // Row 0 is the caption 姓名. The rows below it are the other sheet's names.
    for (int r = 1; r < Child<QTableWidget>(D, u"tblPreview"_s)->rowCount(); ++r)
      other << Child<QTableWidget>(D, u"tblPreview"_s)->item(r, 0)->text();
  }));
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  QCOMPARE(offered, (QStringList{u"名单"_s, u"嘉宾"_s}));
  QCOMPARE(started, start);
  // When the book opened on 嘉宾, the pick is 名单, and the other way round. The import then takes the
  // picked sheet's names.
  const QStringList expected = start == u"嘉宾"_s ? QStringList{u"张三"_s, u"李四"_s} : QStringList{u"王五"_s};
  QCOMPARE(other, expected);
  QCOMPARE(NameTitles(), expected);
}

void TestSheetImport::xlsNumbersThroughFormats() {
  // Numbers of an .xls as their cells' formats show them: custom FORMAT
  // records, built-in formats (dates of the Chinese locale), RK, MULRK and
  // NUMBER cells, booleans and a formula's text.
  TTempWorkDir dir;
  TBiffBook book;
  // BiffXf(n) selects entry n of XfFormats. Column 0 uses 164 (0000) and gives 0001. Column 2 uses
  // built-in 14 and gives 2024/3/8. Column 4 uses built-in 2 (0.00) and gives 3.14. Column 5 uses
  // 166 and gives NO.007.
  book.Formats = {{164, u"0000"_s}, {165, u"yyyy-mm-dd"_s}, {166, u"\"NO.\"000"_s}};
  book.XfFormats = {164, 165, 14, 31, 2, 166};
  QByteArray cells;
  const QStringList captions{u"工号"_s, u"入职"_s, u"日期"_s, u"中文日期"_s, u"积分"_s, u"编号"_s};
  for (int c = 0; c < captions.size(); ++c) cells += BiffLabel(0, quint16(c), captions.at(c));
  // Row 1 holds one cell per XF entry, mixing RK and NUMBER records. The MULRK after it fills row
  // 2 with 工号 and the date, read as 0002 and 2024-03-09.
  cells += BiffRk(1, 0, 1, BiffXf(0)) + BiffNumber(1, 1, 45359, BiffXf(1)) + BiffNumber(1, 2, 45359, BiffXf(2)) +
           BiffNumber(1, 3, 45359, BiffXf(3)) + BiffNumber(1, 4, 3.14159, BiffXf(4)) + BiffRk(1, 5, 7, BiffXf(5));
  // A MULRK of two numbers: 工号 2 and the date 45360.
  cells += BiffRecord(0x00BD, Le16(2) + Le16(0) + Le16(BiffXf(0)) + Le32((2u << 2) | 2) + Le16(BiffXf(1)) +
                                  Le32((45360u << 2) | 2) + Le16(1));
  // In row 3, 12345 keeps all its digits under 0000, and column 1 is a boolean that reads TRUE.
  // Column 2 is a formula whose text result comes in the record after it. Column 3 stays empty and
  // -2.5 shows plainly.
  cells += BiffNumber(3, 0, 12345, BiffXf(0)) + BiffNumber(3, 4, -2.5, 15) +
           BiffRecord(0x0205, Le16(3) + Le16(1) + Le16(15) + QByteArray("\x01\x00", 2)) +
           BiffRecord(0x0006, Le16(3) + Le16(2) + Le16(15) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) +
                                  Le16(0) + Le32(0) + Le16(0)) +
           BiffRecord(0x0207, BiffString(u"公式文字"_s));
  book.Sheets = {{u"名单"_s, 0, cells}};
  WriteBiffXls(dir.file(u"numbers.xls"_s), book);
  QCOMPARE(Names::ReadXlsFile(dir.file(u"numbers.xls"_s)).Table.PaddedRows(),
           (QList<QStringList>{captions,
                               {u"0001"_s, u"2024-03-08"_s, u"2024/3/8"_s, u"2024年3月8日"_s, u"3.14"_s, u"NO.007"_s},
                               {u"0002"_s, u"2024-03-09"_s},
                               {u"12345"_s, u"TRUE"_s, u"公式文字"_s, QString(), u"-2.5"_s}}));
  // Imported through the window: the 工号 column, as shown.
  TNameWindowFixture f;
  f.Show();
  WriteBiffXls(f.Dir.file(u"numbers.xls"_s), book);
  MessageSeam::PushFileName(f.Dir.file(u"numbers.xls"_s));
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  Click(f.Names, u"btnImport"_s);
  QVERIFY(seen->Shown);
  // The book has no name caption, so the 工号 column A is imported as it is shown: 0001, 0002 and
  // 12345.
  QCOMPARE(seen->Column, 0);
  QCOMPARE(NameTitles(), (QStringList{u"0001"_s, u"0002"_s, u"12345"_s}));
}

void TestSheetImport::invisibleCharacters_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("xlsx") << u"names.xlsx"_s;
  QTest::newRow("csv") << u"names.csv"_s;
  QTest::newRow("txt") << u"names.txt"_s;
}

void TestSheetImport::invisibleCharacters() {
  // One person, one entry: white space and invisible characters around a
  // name, inside it and between Han characters make no other person.
  QFETCH(QString, file);
  TNameWindowFixture f({u"张三"_s});
  f.Show();
  // The entries carry no-break, ideographic, zero-width and joiner characters around names, inside
  // them and between Han characters. One entry holds nothing but invisible characters.
  const QStringList names{u"张三\u00A0"_s,       u"\u3000李四"_s,   u"王\u200B五"_s,
                          u"\uFEFF赵六\u2060"_s, u"张\u3000三"_s,   u"Anna\u00A0Lee"_s,
                          u"anna  lee"_s,        u"\u200D\u200C"_s, u"\u2003孙七\u202F"_s};
  const QString path = f.Dir.file(file);
  if (file.endsWith(u".xlsx"_s)) {
    QList<TXRow> rows{{T(u"姓名"_s)}};
    for (const QString &n : names) rows.append({T(n)});
    WriteXlsx(path, rows);
  } else {
    // The .txt gets no caption line and is imported without a preview.
    f.Dir.writeFile(file, ((file.endsWith(u".csv"_s) ? u"姓名\r\n"_s : QString()) + names.join(u"\r\n"_s)).toUtf8());
  }
  MessageSeam::PushFileName(path);
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  Click(f.Names, u"btnImport"_s);
  QCOMPARE(seen->Shown, !file.endsWith(u".txt"_s));
  // The preview itself already shows the cleaned texts of the first two names.
  if (seen->Shown) QCOMPARE(seen->FirstColumnItems.mid(1, 2), (QStringList{u"张三"_s, u"李四"_s}));
  // Worked counts: 张三 followed by a no-break space, and 张 with an ideographic space before 三, both
  // repeat the existing 张三. anna  lee repeats Anna Lee in case and spacing, and the all-invisible
  // entry is empty. That gives 5 new, 3 repeated and 1 empty.
  QCOMPARE(NameTitles(), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"Anna Lee"_s, u"孙七"_s}));
  QCOMPARE(ImportCountTexts(), QStringList{ResultText(5, 3, 1)});
}

void TestSheetImport::odsCells() {
  // The cells of an .ods as it shows them: paragraphs, spaces, repeated
  // cells and rows kept sparse, notes left out, values without paragraphs.
  TTempWorkDir dir;
  // The sheet declares 16384 columns and ends with over a million empty rows. The reader must keep
  // rows and cells sparse instead of expanding them.
  const QByteArray table =
      "<table:table table:name=\"名单\"><table:table-column table:number-columns-repeated=\"16384\"/>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>姓名</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>工号</text:p></table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>张<text:s text:c=\"3\"/>三</text:p>"
      "<office:annotation><text:p>备注不要</text:p></office:annotation></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>0001</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1000\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Anna</text:p><text:p>Lee</text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"2.5\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\" "
      "office:value-type=\"string\"><text:p><text:span>王</text:span>五</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell/></table:table-row></table:table>";
  WriteOds(dir.file(u"cells.ods"_s), table);
  const Names::TSheetBook book = Names::ReadOdsFile(dir.file(u"cells.ods"_s));
  QCOMPARE(book.Kind, Names::TNameFileKind::Ods);
  // Rows are the captions, 张三, 1000 empty rows, Anna Lee at 1002 and two 王五 rows. The trailing
  // empty rows add nothing, which gives 1005 rows. Cells are 2 + 2 + 2 + 2 × 2 = 10.
  QCOMPARE(book.Table.RowCount(), 1005);
  QCOMPARE(book.Table.CellCount(), 10);
  QCOMPARE(book.Table.RowCells(1).size(), 2);
  QCOMPARE(book.Table.Cell(0, 0), u"姓名"_s);
  // The three spaces from text:s are dropped between Han characters, and the annotation's
  // paragraph is left out.
  QCOMPARE(book.Table.Cell(1, 0), u"张三"_s);
  QCOMPARE(book.Table.Cell(1, 1), u"0001"_s);
  // The two paragraphs are joined with a space. A float cell without a paragraph shows its
  // office:value.
  QCOMPARE(book.Table.Cell(1002, 0), u"Anna Lee"_s);
  QCOMPARE(book.Table.Cell(1002, 1), u"2.5"_s);
  for (int r : {1003, 1004})
    for (int c : {0, 1}) QCOMPARE(book.Table.Cell(r, c), u"王五"_s);
}

void TestSheetImport::dropFileImports() {
  // A file dropped on the participant window is imported through the same
  // preview; a file of another kind says which kinds there are; a drag that
  // carries no file is not taken.
  TNameWindowFixture f({u"Anna"_s});
  f.Show();
  f.Dir.writeFile(u"drop.csv"_s, u"标题\r\n姓名,部门\r\n张三,销售\r\n李四,财务\r\n"_s.toUtf8());
  // The helper sends a drag-enter and, only if the window accepts it, the drop. It returns whether
  // the drag was taken, which the last check uses.
  const auto drop = [&f](const QList<QUrl> &Urls) {
    QMimeData data;
    data.setUrls(Urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.Names, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.Names, &dropped);
    return true;
  };
  const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
  QVERIFY(drop({QUrl::fromLocalFile(f.Dir.file(u"drop.csv"_s))}));
  // The import runs on through the event loop, so the check polls until the info message appears.
  QTRY_COMPARE(MessageSeam::Texts(MessageSeam::TKind::Info).size(), 1);
  QVERIFY(seen->Shown);
  // The 标题 line sits above the captions, so the data starts on row 2.
  QCOMPARE(seen->FirstRow, 2);
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s}));
  QCOMPARE(AdapterColumn(*f.Names->Adapter(), ncTitle), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s}));
  MessageSeam::Clear();
  f.Dir.writeFile(u"drop.pdf"_s, QByteArray("%PDF-1.4\n"));
  QVERIFY(drop({QUrl::fromLocalFile(f.Dir.file(u"drop.pdf"_s))}));
  QTRY_COMPARE(MessageSeam::Texts(MessageSeam::TKind::AppError).size(), 1);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).first().contains(Names::NameFileKindsText()));
  // A web URL is not a local file, so the window refuses the drag and the list stays unchanged.
  QVERIFY(!drop({QUrl(u"https://example.com/names.csv"_s)}));
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s}));
}

QTEST_MAIN(TestSheetImport)
namespace {
// Every row of the list as shown: 序号, id, 工号, 姓名, 部门, 中奖奖项.
QList<QStringList> ListRows(const TVirtualTreeAdapter &Grid) {
  // Every cell of every row, across all ncCount columns, is read, so comparisons cover the whole
  // grid as the window shows it.
  QList<QStringList> rows;
  for (int r = 0; r < Grid.RowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < ncCount; ++c) row << Grid.GetCell(r, c);
    rows << row;
  }
  return rows;
}
} // namespace

void TestSheetImport::listAfterBatchIsTheListRead_data() {
  QTest::addColumn<QString>("batch");  // "csv": an import of the CSV text; "numbers": a run of 1..N
  QTest::addColumn<QString>("csv");    // the file (captions 工号, 姓名, 部门), or N and the 部门 of the run
  QTest::addColumn<QString>("before"); // what the window did first: none, sort, unsaved, winners, hidden, written
  QTest::addColumn<QString>("fault");  // a database fault while the batch runs: empty for none
  // The file mixes several cases: a case duplicate of anna, a repeated name with a new 工号, a
  // repeated 工号 with a new name, and case duplicates without 工号. It also has an empty row and a
  // name wrapped in a control character and a zero-width space.
  const QString people = u"工号,姓名,部门\r\n0001,Anna,研发\r\n0002,王伟,市场\r\n0003,王伟,研发\r\n"
                         u",bob,\r\n,Bob,\r\n0002,重号,市场\r\n,,\r\n,\u0001Carl\u200B,人事\r\n"_s;
  QTest::newRow("import, duplicates left out") << "csv" << people << "none"
                                               << "";
  QTest::newRow("import, sorted by name") << "csv" << people << "sort"
                                          << "";
  QTest::newRow("import, unsaved row on screen") << "csv" << people << "unsaved"
                                                 << "";
  QTest::newRow("import, winners shown") << "csv" << people << "winners"
                                         << "";
  QTest::newRow("import, list never read") << "csv" << people << "hidden"
                                           << "";
  QTest::newRow("import, table written meanwhile") << "csv" << people << "written"
                                                   << "";
  QTest::newRow("import, nothing new") << "csv" << u"姓名\r\nanna\r\nDORA\r\n"_s << "sort"
                                       << "";
  QTest::newRow("numbers") << "numbers" << u"30,"_s << "none"
                           << "";
  QTest::newRow("numbers with a group, sorted") << "numbers" << u"12,研发"_s << "sort"
                                                << "";
  QTest::newRow("numbers, unsaved row on screen") << "numbers" << u"12,"_s << "unsaved"
                                                  << "";
  // Each fault kind gets one run of the import, with the list sorted, and one run of the number
  // batch.
  for (const QString &kind : TDbFault::Kinds()) {
    QTest::newRow(qPrintable(u"import fails: "_s + kind)) << "csv" << people << "sort" << kind;
    QTest::newRow(qPrintable(u"numbers fail: "_s + kind)) << "numbers" << u"12,"_s << "none" << kind;
  }
}

void TestSheetImport::listAfterBatchIsTheListRead() {
  QFETCH(QString, batch);
  QFETCH(QString, csv);
  QFETCH(QString, before);
  QFETCH(QString, fault);
  // Dora gets a 工号 and a 部门 and anna wins 一等奖, so the compared rows carry more than titles.
  TNameWindowFixture f({u"anna"_s, u"Dora"_s, u"0005"_s});
  Data::RunSql(u"update tb_Name set EmpNo = '0009', Dept = '人事' where Title = 'Dora'"_s);
  Data::RunSql(u"insert into tb_Prize (id, Title, Sort) values (1, '一等奖', 1)"_s);
  Data::RunSql(u"update tb_Name set PrizeID = 1 where Title = 'anna'"_s);
  // With hidden, the window is never shown, so its list is never read before the batch.
  if (before != u"hidden"_s) f.Show();
  TVirtualTreeAdapter &grid = *f.Names->Adapter();
  if (before == u"sort"_s) grid.HeaderClick(ncTitle, Qt::LeftButton);
  if (before == u"unsaved"_s) {
    Click(f.Names, u"btnAdd"_s);
    grid.SetCell(grid.RowCount() - 1, ncDept, u"待定"_s);
  }
  if (before == u"winners"_s) Click(f.Names, u"btnLucky"_s);
  if (before == u"written"_s) Data::RunSql(u"update tb_Name set Dept = '后勤' where Title = '0005'"_s);
  // The grid and the table are both captured before the batch, so a faulted run can be compared
  // against them.
  const QList<QStringList> shown = ListRows(grid);
  const QList<QStringList> stored = QueryRows(u"select * from tb_Name order by id"_s, u"<null>"_s);

  {
    // The fault object lives only inside this block, and the table reads below run after it is
    // destroyed.
    std::unique_ptr<TDbFault> dbFault;
    if (!fault.isEmpty()) {
      dbFault = std::make_unique<TDbFault>(fault);
      // A fault kind that cannot be set up here skips the row, with the reason it gives.
      if (!dbFault->SkipReason.isEmpty()) QSKIP(qPrintable(dbFault->SkipReason));
    }
    if (batch == u"csv"_s) {
      f.Dir.writeFile(u"list.csv"_s, QByteArray("\xEF\xBB\xBF") + csv.toUtf8());
      MessageSeam::PushFileName(f.Dir.file(u"list.csv"_s));
      const std::unique_ptr<TPreviewSeen> seen = AnswerPreview(f.Names);
      Click(f.Names, u"btnImport"_s);
      QVERIFY(seen->Shown);
    } else {
      // The number batch runs 1 to N, padded to 4 digits, with the 部门 from the row's second field.
      auto *numbers = f.Names->CreateNumWindow();
      Child<QCheckBox>(numbers, u"chkRemoveStr"_s)->setChecked(false);
      Child<QLineEdit>(numbers, u"edtEndNum"_s)->setText(csv.section(u',', 0, 0));
      Child<QLineEdit>(numbers, u"edtFixLong"_s)->setText(u"4"_s);
      Child<QLineEdit>(numbers, u"edtDept"_s)->setText(csv.section(u',', 1));
      Click(numbers, u"btnOK"_s);
    }
  }
  if (!fault.isEmpty()) {
    // Nothing was written, and the list is as it was.
    QCOMPARE(QueryRows(u"select * from tb_Name order by id"_s, u"<null>"_s), stored);
    QCOMPARE(ListRows(grid), shown);
    return;
  }
  // A successful batch adds rows. The one exception is the 姓名 file, whose two names both repeat
  // existing ones in another case.
  QVERIFY(QueryRows(u"select count(*) from tb_Name"_s).first().first().toInt() > stored.size() ||
          csv.startsWith(u"姓名"_s));
  // The list shows exactly what a read of the table shows.
  const QList<QStringList> after = ListRows(grid);
  // Refresh reads the table again, and the grid must come out unchanged. Its row count must also
  // equal the table's.
  Click(f.Names, u"btnRefresh"_s);
  QCOMPARE(after, ListRows(grid));
  QCOMPARE(after.size(), QueryRows(u"select count(*) from tb_Name"_s).first().first().toInt());
}

#include "test_sheetimport.moc"
