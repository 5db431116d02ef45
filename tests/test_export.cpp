/*
 * Tests of the Excel export, which build a sheet from a tree-view grid adapter or straight from
 * cells and write it as .xls or .xlsx. Each workbook is then read back by a separate Python
 * process using xlrd or openpyxl, which prints JSON for the test to check. The tests cover rows,
 * column widths, cell kinds, the row limit of the old format, failed writes, leftover temporary
 * files and the export dialog. Dialog answers are queued on MessageSeam before each ExportToExcel
 * call, and init clears MessageSeam, so the message texts a test checks come only from that test.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>

#include "Clock.h"
#include "ExcelExport.h"
#include "FileSizeLimit.h"
#include "MessageHelper.h"
#include "TestSupport.h"
#include "uVirtualTreeHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Independent readers: xlrd for .xls, openpyxl for .xlsx. They print the
// sheet's size, its first rows, its last row, the column widths and the
// sheet count as JSON.
const char *const KReadXls = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = book.sheet_by_index(0)
head = int(sys.argv[2])
def row(r):
    return [s.cell_value(r, c) if c < s.row_len(r) else '' for c in range(s.ncols)]
def kinds(r):
    return [s.cell_type(r, c) if c < s.row_len(r) else 0 for c in range(s.ncols)]
out = {
  'sheets': book.nsheets,
  'nrows': s.nrows, 'ncols': s.ncols,
  'rows': [row(r) for r in range(min(head, s.nrows))],
  'last': row(s.nrows - 1) if s.nrows else [],
  'types': [kinds(r) for r in range(min(head, s.nrows))],
  'widths': {str(c): s.colinfo_map[c].width / 256.0 for c in s.colinfo_map},
}
print(json.dumps(out))
)PY";

// Walks every row to count them, keeping the first head rows and the last one. Only columns with a
// custom width are reported, keyed by zero-based index because openpyxl's min and max are
// one-based: min=2, max=5 gives keys "1" to "4". It prints no "types" key, which is why
// workbookReadBack checks for that key first.
const char *const KReadXlsx = R"PY(
import sys, json, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
s = book.worksheets[0]
head = int(sys.argv[2])
rows = []
last = []
n = 0
for r in s.iter_rows(values_only=True):
    vals = ['' if v is None else v for v in r]
    if n < head: rows.append(vals)
    last = vals
    n += 1
widths = {}
for d in s.column_dimensions.values():
    if d.width and d.customWidth:
        for c in range(d.min, d.max + 1):
            widths[str(c - 1)] = d.width
out = {'sheets': len(book.worksheets), 'nrows': n, 'ncols': s.max_column, 'rows': rows, 'last': last,
       'widths': widths}
print(json.dumps(out))
)PY";

// Chooses the reader by the file's suffix, ignoring case. On a timeout or a non-zero exit it logs
// the reader's stderr and returns an empty object, so a caller reading a missing key gets zero or
// an empty array rather than a crash. Head is how many leading rows, caption row included, come
// back.
QJsonObject ReadBack(const QString &File, int Head = 10) {
  const QString python = qEnvironmentVariable("LUCKY_PYTHON", QStringLiteral("/usr/bin/python3"));
  QProcess p;
  const bool xlsx = File.endsWith(QLatin1StringView(".xlsx"), Qt::CaseInsensitive);
  // The script goes through -c, so in Python the workbook path is sys.argv[1] and Head is
  // sys.argv[2].
  p.start(python, {QStringLiteral("-c"), QString::fromUtf8(xlsx ? KReadXlsx : KReadXls), File, QString::number(Head)});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    qWarning().noquote() << p.readAllStandardError();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// QJsonValue::toString gives an empty string for anything that is not a JSON string, so a cell
// read back as a number compares as "" and fails the text checks.
QStringList RowTexts(const QJsonValue &Row) {
  QStringList out;
  for (const auto &v : Row.toArray()) out << v.toString();
  return out;
}

// The participant list's columns, id hidden, and the given rows of (id, title, prize).
struct TNamesGrid {
  QTreeView View;
  // The grid draws into View, which is declared first and so exists before the adapter is built.
  TVirtualTreeAdapter Grid{&View, true};
  TNamesGrid() {
    Grid.AddColumn(QStringLiteral("序号"), 60);
    // The id column is added with false. gridSheetLeavesHiddenColumnOut expects it to be missing
    // from the exported sheet.
    Grid.AddColumn(QStringLiteral("id"), 30, false);
    Grid.AddColumn(QStringLiteral("抽奖显示内容（姓名/号码，不能重复）"), 280);
    Grid.AddColumn(QStringLiteral("中奖奖项"), 100);
  }
  // Clear comes first, so a second Fill replaces the rows instead of adding to them. For each r:
  // column 0 is r+1, the id is 1000+r, even r gets "N" and a six-digit zero-padded r (r=2 gives
  // N000002), odd r gets 张r, and r%3==0 gets 一等奖. So r=0 is "1", "1000", "N000000", "一等奖".
  void Fill(int Rows) {
    Grid.Clear();
    Grid.BeginUpdate();
    Grid.AddRows(Rows);
    for (int r = 0; r < Rows; ++r) {
      Grid.SetCell(r, 0, QString::number(r + 1));
      Grid.SetCell(r, 1, QString::number(1000 + r));
      Grid.SetCell(r, 2, r % 2 ? QStringLiteral("张%1").arg(r) : QStringLiteral("N%1").arg(r, 6, 10, QLatin1Char('0')));
      Grid.SetCell(r, 3, r % 3 == 0 ? QStringLiteral("一等奖") : QString());
    }
    Grid.EndUpdate();
  }
};

// Cells are filled row by row, three per row, to match the three captions. Row r is r+1, 名字r, and
// 二等奖 only when r is odd.
Names::TExportSheet SimpleSheet(int Rows) {
  Names::TExportSheet s;
  s.Captions = QStringList{QStringLiteral("序号"), QStringLiteral("内容"), QStringLiteral("奖项")};
  s.WideColumns = 4;
  for (int r = 0; r < Rows; ++r) {
    s.Cells.push_back(QString::number(r + 1));
    s.Cells.push_back(QStringLiteral("名字%1").arg(r));
    s.Cells.push_back(r % 2 ? QStringLiteral("二等奖") : QString());
  }
  return s;
}

// Hidden files are listed too, so a dot-prefixed temporary file left beside a workbook would show
// up in the comparisons.
QStringList FilesIn(const QString &Dir) { return QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

} // namespace

class TestExport : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  void init() { MessageSeam::Clear(); }

  void gridSheetLeavesHiddenColumnOut();
  void workbookReadBack_data();
  void workbookReadBack();
  void longStringsAcrossContinueRecords_data();
  void longStringsAcrossContinueRecords();
  void sheetRowLimit_data();
  void sheetRowLimit();
  void failedWriteLeavesNoFile_data();
  void failedWriteLeavesNoFile();
  void defaultName();
  void formatFromName_data();
  void formatFromName();
  void exportDialogFlow();
  void rowLimitQuestion_data();
  void rowLimitQuestion();
  void overwriteQuestion_data();
  void overwriteQuestion();
  void failedExportKeepsOldFile_data();
  void failedExportKeepsOldFile();
  void formulaLikeNamesStayText_data();
  void formulaLikeNamesStayText();
  void exportClearsKilledExportsTempFiles();
};

// A descending sort of the single-digit numbers puts r=2 first, then r=1, then r=0. Row 0 is
// therefore "3", N000002, with no prize since 2%3 is not 0. Row 1 holds 张1 and row 2 holds 一等奖.
void TestExport::gridSheetLeavesHiddenColumnOut() {
  TNamesGrid g;
  g.Fill(3);
  g.Grid.SortByColumn(0, Qt::DescendingOrder);
  const Names::TExportSheet s = Names::SheetFromGrid(g.Grid);
  QCOMPARE(s.Captions, (QStringList{u"序号"_s, u"抽奖显示内容（姓名/号码，不能重复）"_s, u"中奖奖项"_s}));
  QCOMPARE(s.WideColumns, 4);
  QCOMPARE(s.RowCount(), 3);
  // Display order after the sort; the id (cell 1) is not there.
  QCOMPARE(s.Cell(0, 0), QStringLiteral("3"));
  QCOMPARE(s.Cell(0, 1), QStringLiteral("N000002"));
  QCOMPARE(s.Cell(0, 2), QString());
  QCOMPARE(s.Cell(1, 1), QStringLiteral("张1"));
  QCOMPARE(s.Cell(2, 2), QStringLiteral("一等奖"));
}

void TestExport::workbookReadBack_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("xls") << "名单.xls";
  QTest::newRow("xlsx") << "名单.xlsx";
}

void TestExport::workbookReadBack() {
  QFETCH(QString, name);
  TTempWorkDir dir;
  TNamesGrid g;
  g.Fill(5);
  const QString file = dir.file(name);
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteExcelFile(file, Names::ExcelFormatOf(file), Names::SheetFromGrid(g.Grid)));
  // The directory must hold only the workbook after the write.
  QCOMPARE(FilesIn(dir.path()), QStringList{name}); // no temporary file left
  const QJsonObject book = ReadBack(file);
  QVERIFY(!book.isEmpty());
  QCOMPARE(book[QStringLiteral("sheets")].toInt(), 1);
  // Six rows are the caption plus five data rows, and three columns are left once the hidden id is
  // dropped.
  QCOMPARE(book[QStringLiteral("nrows")].toInt(), 6);
  QCOMPARE(book[QStringLiteral("ncols")].toInt(), 3);
  const QJsonArray rows = book[QStringLiteral("rows")].toArray();
  QCOMPARE(RowTexts(rows[0]), (QStringList{u"序号"_s, u"抽奖显示内容（姓名/号码，不能重复）"_s, u"中奖奖项"_s}));
  QCOMPARE(RowTexts(rows[1]), (QStringList{u"1"_s, u"N000000"_s, u"一等奖"_s}));
  QCOMPARE(RowTexts(rows[2]), (QStringList{u"2"_s, u"张1"_s, u""_s}));
  // rows[5] is r=4: "5", N000004, and no prize because 4%3 is 1.
  QCOMPARE(RowTexts(rows[5]), (QStringList{u"5"_s, u"N000004"_s, u""_s}));
  // Texts stay texts ("1" is not turned into a number).
  if (book.contains(QStringLiteral("types")))
    QCOMPARE(book[QStringLiteral("types")].toArray()[1].toArray()[0].toInt(), 1); // xlrd XL_CELL_TEXT
  // Column A keeps the default width; B to E are 15 wide.
  const QJsonObject widths = book[QStringLiteral("widths")].toObject();
  // Keys are zero-based column indexes. The half-unit tolerance below allows for xlrd's widths,
  // which are stored in 1/256 units and divided back.
  QVERIFY(!widths.contains(QStringLiteral("0")));
  for (int c = 1; c <= 4; ++c) {
    const double w = widths[QString::number(c)].toDouble();
    QVERIFY2(w >= 15.0 && w < 16.0, qPrintable(QStringLiteral("column %1 width %2").arg(c).arg(w)));
  }
  QVERIFY(!widths.contains(QStringLiteral("5")));
}

void TestExport::longStringsAcrossContinueRecords_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("xls") << "long.xls";
  QTest::newRow("xlsx") << "long.xlsx";
}

void TestExport::longStringsAcrossContinueRecords() {
  QFETCH(QString, name);
  TTempWorkDir dir;
  Names::TExportSheet s;
  s.Captions = QStringList{QStringLiteral("A"), QStringLiteral("B")};
  s.WideColumns = 2;
  const QString chineseLong = QString(9000, QChar(u'奖'));
  const QString latinLong = QString(20000, QLatin1Char('x')) + QStringLiteral("é");
  // Many strings of odd lengths so that strings and their headers fall on record borders.
  for (int r = 0; r < 3000; ++r) {
    s.Cells.push_back(QStringLiteral("第%1名").arg(r) + QString(r % 7, QChar(u'甲')));
    s.Cells.push_back(QString(r % 13 + 1, QLatin1Char('a' + r % 26)) + QString::number(r));
  }
  s.Cells.push_back(chineseLong);
  s.Cells.push_back(latinLong);
  const QString file = dir.file(name);
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteExcelFile(file, Names::ExcelFormatOf(file), s));
  // A head of 4000 returns all 3002 rows: the caption, 3000 rows, and the row of two long strings.
  const QJsonObject book = ReadBack(file, 4000);
  const QJsonArray rows = book[QStringLiteral("rows")].toArray();
  QCOMPARE(rows.size(), 3002);
  for (int r = 0; r < 3000; ++r) {
    const QStringList got = RowTexts(rows[r + 1]);
    QCOMPARE(got.value(0), s.Cell(r, 0));
    QCOMPARE(got.value(1), s.Cell(r, 1));
  }
  QCOMPARE(RowTexts(rows[3001]), (QStringList{chineseLong, latinLong}));
}

void TestExport::sheetRowLimit_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("sheetRows");
  // An .xls sheet holds 65536 rows with the caption, so 65535 data rows fill it exactly. 70000 are
  // cut to 65536, while .xlsx keeps all 70000 plus the caption.
  QTest::newRow("xls exactly full") << "a.xls" << 65535 << 65536;
  QTest::newRow("xls cut") << "a.xls" << 70000 << 65536;
  QTest::newRow("xlsx not cut") << "a.xlsx" << 70000 << 70001;
}

void TestExport::sheetRowLimit() {
  QFETCH(QString, name);
  QFETCH(int, rows);
  QFETCH(int, sheetRows);
  TTempWorkDir dir;
  const QString file = dir.file(name);
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteExcelFile(file, Names::ExcelFormatOf(file), SimpleSheet(rows)));
  const QJsonObject book = ReadBack(file, 2);
  QCOMPARE(book[QStringLiteral("nrows")].toInt(), sheetRows);
  // Example, xls cut: sheetRows is 65536, so the last row must read "65535" and 名字65534, because
  // SimpleSheet's name index is one less than its number.
  const int lastRow = sheetRows - 1; // data row number of the last sheet row
  QCOMPARE(RowTexts(book[QStringLiteral("last")]).value(0), QString::number(lastRow));
  QCOMPARE(RowTexts(book[QStringLiteral("last")]).value(1), QStringLiteral("名字%1").arg(lastRow - 1));
}

void TestExport::failedWriteLeavesNoFile_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("xls") << "out.xls";
  QTest::newRow("xlsx") << "out.xlsx";
}

void TestExport::failedWriteLeavesNoFile() {
  QFETCH(QString, name);
  TTempWorkDir dir;
  // A folder that does not exist.
  try {
    // The format is taken from the bare name, since the full path points into a folder that does
    // not exist.
    Names::WriteExcelFile(dir.file(QStringLiteral("missing/") + name), Names::ExcelFormatOf(name), SimpleSheet(3));
    QFAIL("a workbook was written into a folder that does not exist");
  } catch (const EAppError &e) {
    // The message names the missing folder itself, in native separators, not the workbook path.
    QCOMPARE(e.Message(), QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(dir.file(u"missing"_s)));
  }
  // A name taken by a folder: the finished workbook cannot replace it, and no
  // temporary file is left beside it.
  QVERIFY(QDir(dir.path()).mkdir(name));
  try {
    Names::WriteExcelFile(dir.file(name), Names::ExcelFormatOf(name), SimpleSheet(3));
    QFAIL("a workbook replaced a folder");
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), QStringLiteral("“%1”是一个文件夹").arg(QDir::toNativeSeparators(dir.file(name))));
  }
  QVERIFY(QFileInfo(dir.file(name)).isDir());
  // FilesIn lists files only, so an empty list means the folder-named entry made no temporary file
  // beside it.
  QCOMPARE(FilesIn(dir.path()), QStringList());
}

void TestExport::defaultName() {
  // The two exports are told apart by their names.
  QCOMPARE(Names::DefaultExportName(Names::TExportKind::Participants, QDateTime(QDate(2024, 3, 8), QTime(9, 30, 15))),
           QStringLiteral("参与名单_2024-03-08_093015"));
  QCOMPARE(Names::DefaultExportName(Names::TExportKind::Winners, QDateTime(QDate(2023, 12, 31), QTime(23, 5, 9))),
           QStringLiteral("中奖名单_2023-12-31_230509"));
  // The save dialog offers .xlsx first (its default), the old .xls still.
  QCOMPARE(Names::ExportFileFilter(), QStringLiteral("Excel工作簿(*.xlsx);;Excel 97-2003 工作簿(*.xls)"));
}

void TestExport::formatFromName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("xlsx");
  QTest::newRow("xls") << "a.xls" << false;
  QTest::newRow("XLSX") << "a.XLSX" << true;
  QTest::newRow("xlsx") << "/d/名单.xlsx" << true;
  QTest::newRow("other") << "a.txt" << false;
}

// Only an .xlsx suffix, in any case, selects Xlsx. .xls and unrelated suffixes such as .txt both
// give the other format.
void TestExport::formatFromName() {
  QFETCH(QString, name);
  QFETCH(bool, xlsx);
  QCOMPARE(Names::ExcelFormatOf(name) == Names::TExcelFormat::Xlsx, xlsx);
}

void TestExport::exportDialogFlow() {
  TTempWorkDir dir;
  TNamesGrid g;
  g.Fill(4);
  // Cancelled dialog: nothing written, nothing shown.
  QVERIFY(!Names::ExportToExcel(QStringLiteral("参与名单_2024-03-08_093015"), g.Grid));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::SaveFile), QStringList{u"参与名单_2024-03-08_093015.xlsx"_s});
  QCOMPARE(FilesIn(dir.path()), QStringList());
  QCOMPARE(MessageSeam::Log().size(), 1);
  // A chosen name: written and reported.
  MessageSeam::Clear();
  MessageSeam::PushFileName(dir.file(QStringLiteral("list.xls")));
  QVERIFY(Names::ExportToExcel(QStringLiteral("x"), g.Grid));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  // Five rows are the caption plus the four filled rows.
  QCOMPARE(ReadBack(dir.file(QStringLiteral("list.xls")))[QStringLiteral("nrows")].toInt(), 5);
  // A name without extension gets the default one.
  MessageSeam::PushFileName(dir.file(QStringLiteral("plain")));
  QVERIFY(Names::ExportToExcel(QStringLiteral("x"), g.Grid));
  QVERIFY(QFileInfo::exists(dir.file(QStringLiteral("plain.xlsx"))));
  // A folder that does not exist: failure reported, nothing left.
  MessageSeam::Clear();
  MessageSeam::PushFileName(dir.file(QStringLiteral("none/list.xlsx")));
  // The call still returns true here although the write fails. The failure shows only as the
  // single error message checked below.
  QVERIFY(Names::ExportToExcel(QStringLiteral("x"), g.Grid));
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Error), QStringList{QStringLiteral("数据导出失败！\n文件夹不存在：") +
                                                                      QDir::toNativeSeparators(dir.file(u"none"_s))});
}

void TestExport::rowLimitQuestion_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("asked");
  // The caption row takes one of the 65,536 sheet rows.
  QTest::newRow("xls, every row fits") << "a.xls" << 65535 << false;
  QTest::newRow("xls, one row would be cut") << "a.xls" << 65536 << true;
  QTest::newRow("xls past the limit") << "a.xls" << 65537 << true;
  QTest::newRow("xlsx past the xls limit") << "a.xlsx" << 65537 << false;
}

void TestExport::rowLimitQuestion() {
  QFETCH(QString, name);
  QFETCH(int, rows);
  QFETCH(bool, asked);
  TTempWorkDir dir;
  TNamesGrid g;
  g.Fill(rows);
  // Answered No: the export ends without a file.
  MessageSeam::PushFileName(dir.file(name));
  // The queued No answers the truncation question. Where no question is asked, it is left unused
  // and init clears it before the next test.
  MessageSeam::PushConfirm(false);
  // A declined truncation makes the export return false, and it writes nothing.
  QCOMPARE(Names::ExportToExcel(QStringLiteral("x"), g.Grid), !asked);
  const QStringList questions = MessageSeam::Texts(MessageSeam::TKind::Confirm);
  if (asked) {
    QCOMPARE(questions, QStringList{u"Excel最大只能容纳65536行，将会截断超过部分，是否继续导出？"_s});
    QCOMPARE(FilesIn(dir.path()), QStringList());
    // Answered Yes: the sheet holds what fits.
    MessageSeam::Clear();
    MessageSeam::PushFileName(dir.file(name));
    MessageSeam::PushConfirm(true);
    QVERIFY(Names::ExportToExcel(QStringLiteral("x"), g.Grid));
    // After Yes the sheet is cut to the 65536 rows the format holds, caption included.
    QCOMPARE(ReadBack(dir.file(name), 1)[QStringLiteral("nrows")].toInt(), 65536);
  } else {
    QVERIFY(questions.isEmpty());
    QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Info), QStringList{u"数据导出完毕！"_s});
  }
}

void TestExport::overwriteQuestion_data() {
  QTest::addColumn<QString>("answer"); // see PushConfirmAnswer
  QTest::addColumn<bool>("overwritten");
  QTest::newRow("no") << "no" << false;
  QTest::newRow("yes") << "yes" << true;
  // A key pressed by habit on the real box answers No.
  QTest::newRow("SPACE") << "space" << false;
  QTest::newRow("Enter") << "enter" << false;
}

void TestExport::overwriteQuestion() {
  QFETCH(QString, answer);
  QFETCH(bool, overwritten);
  TTempWorkDir dir;
  dir.writeFile(QStringLiteral("old.xls"), QByteArray("old content"));
  TNamesGrid g;
  g.Fill(2);
  MessageSeam::PushFileName(dir.file(QStringLiteral("old.xls")));
  PushConfirmAnswer(answer);
  // The return value follows the overwrite answer: only "yes" writes the workbook.
  QCOMPARE(Names::ExportToExcel(QStringLiteral("x"), g.Grid), overwritten);
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm), QStringList{u"该文件已经存在，要覆盖吗？"_s});
  if (overwritten)
    QCOMPARE(ReadBack(dir.file(QStringLiteral("old.xls")))[QStringLiteral("nrows")].toInt(), 3);
  else
    QCOMPARE(dir.readFile(QStringLiteral("old.xls")), QByteArray("old content"));
  // Whether overwritten or kept, only the one file remains, with no temporary file beside it.
  QCOMPARE(FilesIn(dir.path()), QStringList{u"old.xls"_s});
}

void TestExport::failedExportKeepsOldFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("reason"); // how the reason after "数据导出失败！" begins; %1: the folder
  // Each workbook format is run under each of three faults. %1 in a reason becomes the native path
  // of the test folder.
  for (const QString &name : {QStringLiteral("old.xls"), QStringLiteral("old.xlsx")}) {
    QTest::newRow(qPrintable(name + u", disk takes no more bytes"_s))
        << name << "size limit" << QStringLiteral("写入文件时出错：文件超过了允许的大小");
    QTest::newRow(qPrintable(name + u", read-only folder"_s))
        << name << "read-only folder" << QStringLiteral("文件夹不能写入：%1，没有写入权限");
    QTest::newRow(qPrintable(name + u", name of a folder"_s))
        << name << "folder" << QStringLiteral("“%1/") + name + QStringLiteral("”是一个文件夹");
  }
}

void TestExport::failedExportKeepsOldFile() {
  QFETCH(QString, name);
  QFETCH(QString, fault);
  QFETCH(QString, reason);
  TTempWorkDir dir;
  const QByteArray old("old content");
  if (fault == u"folder"_s)
    QVERIFY(QDir(dir.path()).mkdir(name));
  else
    dir.writeFile(name, old);
  TNamesGrid g;
  // 3000 rows make a workbook larger than the 2048-byte limit used in the size-limit case.
  g.Fill(3000);
  MessageSeam::PushFileName(dir.file(name));
  MessageSeam::PushConfirm(true); // overwrite
  {
    // The limit lives inside this block, so it has ended before the old file is read back below.
    std::unique_ptr<TFileSizeLimit> limit;
    if (fault == u"size limit"_s) {
      limit = std::make_unique<TFileSizeLimit>(2048);
      QVERIFY(limit->Active());
    }
    // The folder's permissions are saved first so they can be restored after the read-only case.
    const QFileDevice::Permissions mode = QFileInfo(dir.path()).permissions();
    if (fault == u"read-only folder"_s) {
      QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      QFile probe(dir.file(QStringLiteral("probe")));
      // If a file can still be made in a read-only folder, this user bypasses permissions. The
      // folder is restored and the case is skipped, because no failure could happen.
      const bool root = probe.open(QIODevice::WriteOnly);
      if (root) {
        probe.remove();
        QFile::setPermissions(dir.path(), mode);
        QSKIP("this user writes into read-only folders (root)");
      }
    }
    QVERIFY(Names::ExportToExcel(QStringLiteral("x"), g.Grid));
    // Write permission is restored as soon as the export returns, so the folder's files can be
    // removed again when dir is destroyed.
    if (fault == u"read-only folder"_s) QFile::setPermissions(dir.path(), mode);
  }
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Confirm), QStringList{u"该文件已经存在，要覆盖吗？"_s});
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::Error);
  QCOMPARE(errors.size(), 1);
  // Only the beginning is compared, because the text after the reason may carry more detail.
  const QString expected = QStringLiteral("数据导出失败！\n") + reason.arg(QDir::toNativeSeparators(dir.path()));
  QVERIFY2(errors.first().startsWith(expected), qPrintable(errors.first() + u" / "_s + expected));
  // The old file keeps its bytes, and no temporary file is left beside it.
  if (fault == u"folder"_s) {
    // With the folder fault the folder stays, and no file of any kind is left in the directory.
    QVERIFY(QFileInfo(dir.file(name)).isDir());
    QCOMPARE(FilesIn(dir.path()), QStringList());
  } else {
    QCOMPARE(dir.readFile(name), old);
    QCOMPARE(FilesIn(dir.path()), QStringList{name});
  }
}

// Reads every cell of the first sheet with its kind: for .xlsx openpyxl's
// data type ('s' text, 'f' formula, 'n' number), for .xls xlrd's cell type
// (1 text, 2 number; xlrd reads a formula's value and would give its kind).
const char *const KReadKinds = R"PY(
import sys, json
if sys.argv[1].lower().endswith('.xlsx'):
    import openpyxl
    s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
    out = [[[c.data_type, c.value] for c in r] for r in s.iter_rows()]
else:
    import xlrd
    s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
    out = [[[{1: 's', 2: 'n'}.get(s.cell_type(r, c), str(s.cell_type(r, c))), s.cell_value(r, c)]
            for c in range(s.ncols)] for r in range(s.nrows)]
print(json.dumps(out))
)PY";

void TestExport::formulaLikeNamesStayText_data() {
  QTest::addColumn<QString>("suffix");
  QTest::newRow(".xls") << u".xls"_s;
  QTest::newRow(".xlsx") << u".xlsx"_s;
}

void TestExport::formulaLikeNamesStayText() {
  // Names that a spreadsheet would run as formulas are strings in both
  // workbook formats: read back they are text, exactly as in the database.
  QFETCH(QString, suffix);
  // Each name starts the way a spreadsheet formula or number starts (=, +, -, @, or leading
  // zeros), next to a plain name for comparison.
  const QStringList names = {u"=1+2"_s,
                             u"+86 138 0000 0000"_s,
                             u"-5"_s,
                             u"@SUM(A1:A9)"_s,
                             u"=HYPERLINK(\"http://example.com\",\"点我\")"_s,
                             u"张三"_s,
                             u"0012"_s};
  Names::TExportSheet sheet;
  sheet.Captions = QStringList{u"姓名"_s};
  for (const QString &n : names) sheet.Cells.push_back(n);
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath(u"名单"_s + suffix);
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteExcelFile(file, Names::ExcelFormatOf(file), sheet));
  QProcess p;
  p.start(qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s), {u"-c"_s, QString::fromUtf8(KReadKinds), file});
  QVERIFY(p.waitForFinished(60000));
  QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
  // The reader prints one array per sheet row. Each cell is a pair of its kind letter and its
  // value.
  const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
  // One row per name, plus the caption row.
  QCOMPARE(rows.size(), names.size() + 1);
  for (int i = 0; i < names.size(); ++i) {
    const QJsonArray cell = rows.at(i + 1).toArray().at(0).toArray();
    // Both readers report text as 's': openpyxl directly, and xlrd through the mapping of its type
    // 1.
    QCOMPARE(cell.at(0).toString(), u"s"_s);
    QCOMPARE(cell.at(1).toString(), names.at(i));
  }
}

void TestExport::exportClearsKilledExportsTempFiles() {
  // An export killed midway left its temporary file beside the workbook:
  // the next export into that folder removes it, and only it.
  QTemporaryDir dir;
  const QDir folder(dir.path());
  // These names follow the temporary-file pattern: a dot, the workbook name, sixteen hex digits,
  // then .tmp.
  const QStringList left = {u".名单.xlsx.0123456789abcdef.tmp"_s, u".old.xls.fedcba9876543210.tmp"_s};
  for (const QString &name : left) {
    QFile f(folder.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PK");
    f.close();
    // The file is reopened because QFileDevice::setFileTime works only on an open file. Backdating
    // it by an hour makes it an old leftover.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  {
    // notes.tmp is new and lacks the pattern, so it must survive the export.
    QFile f(folder.filePath(u"notes.tmp"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsxFile(folder.filePath(u"名单.xlsx"_s), SimpleSheet(3)));
  // Both leftovers are gone, including the one belonging to an .xls name, while notes.tmp and the
  // new workbook remain.
  QCOMPARE(FilesIn(dir.path()), (QStringList{u"notes.tmp"_s, u"名单.xlsx"_s}));
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
