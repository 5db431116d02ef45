// Hostile participant files: workbooks that unpack to gigabytes, entities,
// far columns, giant lines, NUL characters and stray bytes. Each is refused
// with a message that names the bound passed, or read within bounded
// memory; nothing of a refused file is written, and a read can be cancelled.
// The fixtures are made here: zip archives written byte by byte, whose
// repeated pieces are deflated once and written many times.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "AppError.h"
#include "ExcelHelper.h"
#include "MessageHelper.h"
#include "NameImportHelper.h"
#include "SheetReadSupport.h"
#include "SheetReader.h"
#include "TestSupport.h"
#include "ufrmName.h"
#include "ufrmSheetImport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// ------------------------------------------------------------------ memory

// The rise of this process's resident memory from the moment it is made:
// the peak is reset (clear_refs) and read back (VmHWM).
class TPeakMemory {
public:
  TPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    FBase = Field("VmRSS:");
  }
  qint64 RiseMb() const { return (Field("VmHWM:") - FBase) / 1024; }
  // The bound of an import: 200 MB above what the program holds already.
  static constexpr qint64 BoundMb = 200;
  // Sanitizers keep freed memory in quarantine: the bound is not measured there.
  static bool Measured() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return true;
  }

private:
  static qint64 Field(const char *Name) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
      if (Line.rfind(Name, 0) == 0) return std::stoll(Line.substr(std::strlen(Name)));
    return -1;
  }
  qint64 FBase = 0;
};

// ------------------------------------------------------------------ zip archives

// A member: Head, then Block Repeat times, then Tail.
struct TZipPart {
  QByteArray Name, Head, Block;
  qint64 Repeat = 0;
  QByteArray Tail;
  qint64 Size() const { return Head.size() + Block.size() * Repeat + Tail.size(); }
};

void PutLe(QByteArray &Out, quint64 Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.append(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// Deflates In into the raw stream of Z; Flush Z_FULL_FLUSH leaves the stream
// where a repeated piece deflates to the same bytes every time.
QByteArray Deflate(z_stream &Z, const QByteArray &In, int Flush) {
  QByteArray Out;
  Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
  Z.avail_in = static_cast<uInt>(In.size());
  char Buffer[65536];
  int Rc = Z_OK;
  do {
    Z.next_out = reinterpret_cast<Bytef *>(Buffer);
    Z.avail_out = sizeof Buffer;
    Rc = deflate(&Z, Flush);
    Out.append(Buffer, static_cast<qsizetype>(sizeof Buffer - Z.avail_out));
  } while (Z.avail_out == 0 || (Flush == Z_FINISH && Rc != Z_STREAM_END));
  return Out;
}

// Writes a zip archive of the parts (deflated; each under 4 GiB).
void WriteZip(const QString &Path, const QList<TZipPart> &Parts) {
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray Central;
  for (const TZipPart &Part : Parts) {
    QVERIFY(Part.Size() < (qint64(1) << 32));
    z_stream Z{};
    QCOMPARE(deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray H = Deflate(Z, Part.Head, Z_FULL_FLUSH);
    const QByteArray B = Part.Repeat > 0 ? Deflate(Z, Part.Block, Z_FULL_FLUSH) : QByteArray();
    const QByteArray T = Deflate(Z, Part.Tail, Z_FINISH);
    deflateEnd(&Z);
    const auto Crc = [](const QByteArray &b) {
      return crc32(0, reinterpret_cast<const Bytef *>(b.constData()), static_cast<uInt>(b.size()));
    };
    uLong C = Crc(Part.Head);
    const uLong CBlock = Crc(Part.Block);
    for (qint64 i = 0; i < Part.Repeat; ++i) C = crc32_combine(C, CBlock, Part.Block.size());
    C = crc32_combine(C, Crc(Part.Tail), Part.Tail.size());
    const qint64 Packed = H.size() + B.size() * Part.Repeat + T.size();
    const qint64 At = File.pos();
    QByteArray Local;
    PutLe(Local, 0x04034b50, 4);
    PutLe(Local, 20, 2); // version needed
    PutLe(Local, 0, 2);  // flags
    PutLe(Local, 8, 2);  // deflated
    PutLe(Local, 0, 4);  // time and date
    PutLe(Local, C, 4);
    PutLe(Local, quint64(Packed), 4);
    PutLe(Local, quint64(Part.Size()), 4);
    PutLe(Local, quint64(Part.Name.size()), 2);
    PutLe(Local, 0, 2);
    File.write(Local + Part.Name);
    File.write(H);
    for (qint64 i = 0; i < Part.Repeat; ++i) File.write(B);
    File.write(T);
    PutLe(Central, 0x02014b50, 4);
    PutLe(Central, 20, 2);
    Central.append(Local.mid(4, 26));
    PutLe(Central, 0, 2); // comment
    PutLe(Central, 0, 2); // disk
    PutLe(Central, 0, 2); // internal attributes
    PutLe(Central, 0, 4); // external attributes
    PutLe(Central, quint64(At), 4);
    Central.append(Part.Name);
  }
  const qint64 CentralAt = File.pos();
  QByteArray End;
  PutLe(End, 0x06054b50, 4);
  PutLe(End, 0, 4);
  PutLe(End, quint64(Parts.size()), 2);
  PutLe(End, quint64(Parts.size()), 2);
  PutLe(End, quint64(Central.size()), 4);
  PutLe(End, quint64(CentralAt), 4);
  PutLe(End, 0, 2);
  File.write(Central + End);
  QVERIFY(File.flush());
}

const QByteArray KMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const QByteArray KRelNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

TZipPart Plain(const QByteArray &Name, const QByteArray &Text) { return {Name, Text, {}, 0, {}}; }

// The parts of a workbook of one sheet, with Strings and Sheet as given
// (Styles too when it has a name).
QList<TZipPart> Workbook(const TZipPart &Strings, const TZipPart &Sheet, const TZipPart &Styles = {}) {
  QList<TZipPart> Parts{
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
  TZipPart s = Strings, w = Sheet;
  s.Name = "xl/sharedStrings.xml";
  w.Name = "xl/worksheets/sheet1.xml";
  Parts << s << w;
  if (!Styles.Name.isEmpty()) Parts << Styles;
  return Parts;
}

// A sheet whose column A holds the shared strings 0 .. Count - 1, row by row.
TZipPart SheetOfStrings(int Count) {
  QByteArray Rows;
  for (int i = 0; i < Count; ++i)
    Rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A" + QByteArray::number(i + 1) + "\" t=\"s\"><v>" +
            QByteArray::number(i) + "</v></c></row>";
  return Plain({}, "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData>" + Rows + "</sheetData></worksheet>");
}

TZipPart StringsOf(const QList<QByteArray> &Texts) {
  QByteArray Items;
  for (const QByteArray &t : Texts) Items += "<si><t>" + t + "</t></si>";
  return Plain({}, "<?xml version=\"1.0\"?><sst " + KMain + ">" + Items + "</sst>");
}

constexpr qint64 KMiB = 1024 * 1024;

// ------------------------------------------------------------------ the window

struct TFixture {
  TempWorkDir Dir;
  QWidget Stage;
  TFrmName *Names;
  explicit TFixture(const QStringList &Existing = {}) {
    AddNameTitles(Existing);
    Names = new TFrmName(&Stage);
  }
  void Show() {
    Names->show();
    QVERIFY(QTest::qWaitForWindowExposed(Names));
  }
};

// Answers the next preview (Act may look at it and change it), then OK or Cancel.
struct TPreviewAnswer {
  bool Shown = false;
  QTimer *Poll = nullptr;
  TPreviewAnswer(QObject *Context, bool Accept, std::function<void(TFrmSheetImport *)> Act = {}) {
    Poll = new QTimer(Context);
    QObject::connect(Poll, &QTimer::timeout, Context, [this, Accept, Act] {
      auto *Dialog = qobject_cast<TFrmSheetImport *>(QApplication::activeModalWidget());
      if (!Dialog) return;
      Poll->stop();
      Shown = true;
      if (Act) Act(Dialog);
      (Accept ? Dialog->btnOK : Dialog->btnCancel)->click();
    });
    Poll->start(5);
  }
  ~TPreviewAnswer() { delete Poll; }
};

} // namespace

class TestSheetBounds : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  void init() { MessageSeam::clear(); }

  void zipFixtureReadsBack();
  void hostileWorkbooksRefused_data();
  void hostileWorkbooksRefused();
  void limitsRefuse_data();
  void limitsRefuse();
  void longTextKeptShort();
  void farColumnStaysSparse();
  void xmlGuard_data();
  void xmlGuard();
  void nulNamesItsLine_data();
  void nulNamesItsLine();
  void strayByteStaysUtf8();
  void encodingGuess_data();
  void encodingGuess();
  void decoderInPieces_data();
  void decoderInPieces();
  void titleBuilderLimit_data();
  void titleBuilderLimit();
  void giantLine();
  void cancelStopsRead();
};

void TestSheetBounds::zipFixtureReadsBack() {
  // The fixtures' archives are read as the program reads any workbook.
  TempWorkDir Dir;
  TZipPart Strings = StringsOf({"张三", "&amp;李四"});
  Strings.Block = "<si><t>王五</t></si>";
  Strings.Repeat = 3;
  Strings.Tail = Strings.Head.right(6);
  Strings.Head.chop(6);
  WriteZip(Dir.file(u"ok.xlsx"_s), Workbook(Strings, SheetOfStrings(5)));
  const Names::TSheetBook Book = Names::ReadXlsxFile(Dir.file(u"ok.xlsx"_s));
  QCOMPARE(Names::SheetColumnTexts(Book.Table, 0, 0),
           (QStringList{u"张三"_s, u"&李四"_s, u"王五"_s, u"王五"_s, u"王五"_s}));
  QCOMPARE(Book.Sheets.size(), 1);
  QCOMPARE(Book.Sheets.first().Name, u"名单"_s);
}

void TestSheetBounds::hostileWorkbooksRefused_data() {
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
  QTest::newRow("entity in the sheet") << u"sheetentity"_s << u"含有文档类型定义（DTD）"_s;
  // A little over 2 million shared strings.
  QTest::newRow("shared strings beyond their count") << u"count"_s << u"的共享字符串超过 200 万个"_s;
  // A tag of 64 MB (an attribute's value).
  QTest::newRow("endless tag") << u"tag"_s << u"有一个标记长于 256 KB"_s;
  QTest::newRow("part in UTF-16") << u"utf16"_s << u"是 UTF-16 编码的"_s;
}

void TestSheetBounds::hostileWorkbooksRefused() {
  QFETCH(QString, kind);
  QFETCH(QString, message);
  TFixture F({u"Anna"_s});
  F.Show();
  const QString Path = F.Dir.file(u"hostile.xlsx"_s);
  const QByteArray Head = "<?xml version=\"1.0\"?><sst " + KMain + "><si><t>";
  const QByteArray Tail = "</t></si></sst>";
  if (kind == u"bomb"_s) {
    WriteZip(Path, Workbook({{}, Head, QByteArray(KMiB, 'A'), 3072, Tail}, SheetOfStrings(1)));
  } else if (kind == u"many"_s) {
    QByteArray Block;
    for (int i = 0; i < 61680; ++i) Block += "<si><t>a</t></si>";
    WriteZip(Path,
             Workbook({{}, "<?xml version=\"1.0\"?><sst " + KMain + ">", Block, 1622, "</sst>"}, SheetOfStrings(1)));
  } else if (kind == u"total"_s) {
    const QByteArray Spaces(KMiB, ' ');
    WriteZip(Path, Workbook({{}, Head, Spaces, 400, Tail},
                            {{}, "<?xml version=\"1.0\"?><worksheet " + KMain + ">", Spaces, 400, "</worksheet>"},
                            {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet " + KMain + ">", Spaces, 300,
                             "</styleSheet>"}));
  } else if (kind == u"entity"_s || kind == u"sheetentity"_s) {
    const QByteArray Dtd = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"" + QByteArray(4000, 'A') + "\">]>";
    QByteArray Refs;
    for (int i = 0; i < 1000; ++i) Refs += "&e;";
    if (kind == u"entity"_s)
      WriteZip(Path, Workbook({{}, Dtd + "<sst " + KMain + "><si><t>", Refs, 2000, Tail}, SheetOfStrings(1)));
    else
      WriteZip(Path, Workbook(StringsOf({"x"}), {{},
                                                 Dtd + "<worksheet " + KMain +
                                                     "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                                                 Refs,
                                                 2000,
                                                 "</t></is></c></row></sheetData></worksheet>"}));
  } else if (kind == u"count"_s) {
    QByteArray Block;
    for (int i = 0; i < 10000; ++i) Block += "<si><t>a</t></si>";
    WriteZip(Path,
             Workbook({{}, "<?xml version=\"1.0\"?><sst " + KMain + ">", Block, 201, "</sst>"}, SheetOfStrings(1)));
  } else if (kind == u"tag"_s) {
    WriteZip(Path, Workbook(StringsOf({"x"}),
                            {{},
                             "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"",
                             QByteArray(KMiB, 'x'),
                             64,
                             "\"/></row></sheetData></worksheet>"}));
  } else if (kind == u"utf16"_s) {
    QByteArray Utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><sst " + KMain + "/>"))
      Utf16.append(c).append('\0');
    WriteZip(Path, Workbook(Plain({}, Utf16), SheetOfStrings(0)));
  }
  QVERIFY(QFileInfo(Path).size() < 20 * KMiB);
  MessageSeam::pushFileName(Path);
  TPreviewAnswer Answer(F.Names, true);
  QElapsedTimer Clock;
  Clock.start();
  const TPeakMemory Memory;
  F.Names->btnImportClick();
  const qint64 Rise = Memory.RiseMb();
  qInfo("%s: %lld MB more at the peak, %lld ms", qPrintable(kind), Rise, Clock.elapsed());
  QVERIFY(!Answer.Shown);
  const QStringList Errors = MessageSeam::texts(MessageSeam::Kind::AppError);
  QCOMPARE(Errors.size(), 1);
  QVERIFY2(Errors.first().contains(message), qPrintable(Errors.first()));
  QVERIFY2(Errors.first().contains(QDir::toNativeSeparators(Path)), qPrintable(Errors.first()));
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  QVERIFY(MessageSeam::texts(MessageSeam::Kind::Info).isEmpty());
  if (TPeakMemory::Measured()) QVERIFY2(Rise <= TPeakMemory::BoundMb, qPrintable(QString::number(Rise)));
}

void TestSheetBounds::limitsRefuse_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("limit");
  QTest::addColumn<QString>("message");
  QTest::newRow("cells of a workbook") << u"a.xlsx"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("cells of a CSV file") << u"a.csv"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("lines of a text file") << u"a.txt"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("cells of an .xls") << u"a.xls"_s << u"cells"_s << u"有内容的单元格超过 1000 个"_s;
  QTest::newRow("characters of a workbook") << u"a.xlsx"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("characters of a CSV file") << u"a.csv"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("characters of an .xls") << u"a.xls"_s << u"characters"_s << u"的文字超过 5000 个字符"_s;
  QTest::newRow("shared strings of a workbook") << u"a.xlsx"_s << u"strings"_s << u"的共享字符串超过 100 个"_s;
  QTest::newRow("shared strings of an .xls") << u"a.xls"_s << u"strings"_s << u"的共享字符串超过 100 个"_s;
  QTest::newRow("bytes of a CSV file") << u"a.csv"_s << u"bytes"_s << u"大于 64 KB"_s;
  QTest::newRow("a part of a workbook") << u"a.xlsx"_s << u"bytes"_s << u"解压后大于 64 KB"_s;
  QTest::newRow("the stream of an .xls") << u"a.xls"_s << u"bytes"_s << u"的工作簿数据大于 64 KB"_s;
}

void TestSheetBounds::limitsRefuse() {
  // Each bound of a read, made small: 4,000 different names of 9 characters.
  QFETCH(QString, file);
  QFETCH(QString, limit);
  QFETCH(QString, message);
  TempWorkDir Dir;
  QStringList Names;
  for (int i = 0; i < 4000; ++i) Names << u"参加者编号%1"_s.arg(i, 4, 10, QLatin1Char('0'));
  const QString Path = Dir.file(file);
  if (file.endsWith(u".xlsx"_s)) {
    QList<QByteArray> Texts;
    for (const QString &n : Names) Texts << n.toUtf8();
    WriteZip(Path, Workbook(StringsOf(Texts), SheetOfStrings(static_cast<int>(Texts.size()))));
  } else if (file.endsWith(u".xls"_s)) {
    Names::TExportSheet Sheet;
    Sheet.Captions = QStringList{u"姓名"_s};
    for (const QString &n : Names) Sheet.Cells.push_back(n);
    QVERIFY(Names::WriteXlsFile(Path, Sheet));
  } else {
    Dir.writeFile(file, Names.join(u"\r\n"_s).toUtf8());
  }
  Names::TSheetReadOptions Options;
  if (limit == u"cells"_s) Options.Limits.Cells = 1000;
  if (limit == u"characters"_s) Options.Limits.Characters = 5000;
  if (limit == u"strings"_s) Options.Limits.SharedStrings = 100;
  if (limit == u"bytes"_s) Options.Limits.PartBytes = Options.Limits.TotalBytes = 64 * 1024;
  try {
    Names::ReadSheetFile(Path, Options);
    QFAIL("no error raised");
  } catch (const EAppError &e) {
    QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    QVERIFY2(e.message().contains(QDir::toNativeSeparators(Path)), qPrintable(e.message()));
  }
  // Within the bounds the same file is read whole.
  QCOMPARE(Names::ReadSheetFile(Path).Table.CellCount(), file.endsWith(u".xls"_s) ? 4001 : 4000);
}

void TestSheetBounds::longTextKeptShort() {
  // One shared string of 256 MiB, within the bound of a part: read, but
  // kept as a title too long to import, and the others are imported.
  TFixture F({u"Anna"_s});
  F.Show();
  const QString Path = F.Dir.file(u"long.xlsx"_s);
  const QByteArray Head = "<?xml version=\"1.0\"?><sst " + KMain + "><si><t>姓名</t></si><si><t>张三</t></si><si><t>";
  WriteZip(Path,
           Workbook({{}, Head, QByteArray(KMiB, 'A'), 256, "</t></si><si><t>李四</t></si></sst>"}, SheetOfStrings(4)));
  MessageSeam::pushFileName(Path);
  QString Shown;
  TPreviewAnswer Answer(F.Names, true, [&Shown](TFrmSheetImport *D) { Shown = D->tblPreview->item(2, 0)->text(); });
  const TPeakMemory Memory;
  F.Names->btnImportClick();
  const qint64 Rise = Memory.RiseMb();
  qInfo("256 MiB shared string: %lld MB more at the peak", Rise);
  QVERIFY(Answer.Shown);
  QCOMPARE(Shown, QString(Names::MaxTitleLength + 1, u'A'));
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Info), QStringList{Names::ImportResultText({2, 0, 0, 1})});
  QCOMPARE(NameTitles(), (QStringList{u"Anna"_s, u"张三"_s, u"李四"_s}));
  if (TPeakMemory::Measured()) QVERIFY2(Rise <= TPeakMemory::BoundMb, qPrintable(QString::number(Rise)));
}

void TestSheetBounds::farColumnStaysSparse() {
  // 60,000 rows with a name in column A and one cell in column XFD: no row
  // is padded to its last column; the preview shows the two columns.
  TFixture F;
  F.Show();
  const QString Path = F.Dir.file(u"far.xlsx"_s);
  QByteArray Rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";
  for (int r = 2; r <= 60001; ++r) {
    const QByteArray n = QByteArray::number(r);
    Rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>P" + n + "</t></is></c><c r=\"XFD" + n +
            "\"><v>1</v></c></row>";
  }
  WriteZip(Path, Workbook(StringsOf({}), Plain({}, "<?xml version=\"1.0\"?><worksheet " + KMain + "><sheetData>" +
                                                       Rows + "</sheetData></worksheet>")));
  QVERIFY(QFileInfo(Path).size() < 2 * KMiB);
  MessageSeam::pushFileName(Path);
  QStringList Headers;
  QString Summary;
  TPreviewAnswer Answer(F.Names, true, [&](TFrmSheetImport *D) {
    for (int c = 0; c < D->tblPreview->columnCount(); ++c) Headers << D->tblPreview->horizontalHeaderItem(c)->text();
    Summary = D->lblSummary->text();
  });
  const TPeakMemory Memory;
  F.Names->btnImportClick();
  const qint64 Rise = Memory.RiseMb();
  qInfo("60,000 rows to column XFD: %lld MB more at the peak", Rise);
  QVERIFY(Answer.Shown);
  QCOMPARE(Headers, (QStringList{u"▶ A"_s, u"XFD"_s}));
  QCOMPARE(Summary, u"将导入 A 列的 60000 行"_s);
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Info), QStringList{Names::ImportResultText({60000, 0, 0, 0})});
  if (TPeakMemory::Measured()) QVERIFY2(Rise <= TPeakMemory::BoundMb, qPrintable(QString::number(Rise)));
}

void TestSheetBounds::xmlGuard_data() {
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QByteArray>("passed"); // empty: passed unchanged
  const QByteArray Long(Names::TXmlGuard::KeepBytes + 100, 'x');
  const QByteArray Kept(Names::TXmlGuard::KeepBytes, 'x');
  QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><a x=\"1>2\" y='<'><b>text &amp; more</b><c/></a>")
                         << QByteArray();
  QTest::newRow("cdata and comment") << QByteArray("<a><![CDATA[ <not a tag> ]]]><!-- a -- comment --></a>")
                                     << QByteArray("<a><![CDATA[ <not a tag> ]]]><!---->\x3c/a>");
  QTest::newRow("long text cut") << "<a>" + Long + "</a>"
                                 << "<a>" + Kept + "</a>";
  // Cut after a whole reference and a whole character.
  QTest::newRow("reference at the cut") << "<a>" + Kept.left(Kept.size() - 2) + "&amp;" + Long + "</a>"
                                        << "<a>" + Kept.left(Kept.size() - 2) + "&amp;</a>";
  QTest::newRow("character at the cut") << "<a>" + Kept.left(Kept.size() - 1) + "张" + Long + "</a>"
                                        << "<a>" + Kept.left(Kept.size() - 1) + "张</a>";
  QTest::newRow("long cdata cut") << "<a><![CDATA[" + Long + "]]></a>"
                                  << "<a><![CDATA[" + Kept + "]]></a>";
}

void TestSheetBounds::xmlGuard() {
  // Every split of the bytes into two pieces gives the same.
  QFETCH(QByteArray, xml);
  QFETCH(QByteArray, passed);
  if (passed.isEmpty()) passed = xml;
  const int Step = xml.size() > 1000 ? 997 : 1;
  for (qsizetype At = 0; At <= xml.size(); At += Step) {
    Names::TXmlGuard Guard(u"x.xlsx"_s, u"part"_s);
    QByteArray Out = Guard.Filter(xml.constData(), At);
    Out += Guard.Filter(xml.constData() + At, xml.size() - At);
    QVERIFY2(Out == passed, qPrintable(u"split at %1"_s.arg(At)));
  }
}

void TestSheetBounds::nulNamesItsLine_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("line");
  // The file: a NUL after its second row; 8 more people follow.
  QByteArray Csv = "姓名,部门\r\n张三,销售\r\n";
  Csv.append('\0');
  for (int i = 0; i < 8; ++i) Csv += "参加者" + QByteArray::number(i) + ",财务\r\n";
  QTest::newRow("csv") << u"list.csv"_s << Csv << 3;
  QByteArray Quoted = "姓名\n\"王\n五\"\nA";
  Quoted.append('\0').append("B\n");
  QTest::newRow("csv, line break in quotes") << u"list.csv"_s << Quoted << 4;
  QByteArray Text = "张三\r\n李四\r\n王";
  Text.append('\0').append("五\r\n");
  QTest::newRow("txt") << u"list.txt"_s << Text << 3;
  QTest::newRow("txt, first line") << u"list.txt"_s << QByteArray("\0", 1) << 1;
  // UTF-16 without a mark is read as UTF-16: its zero bytes are no NUL.
  QTest::newRow("utf-16 without mark, a NUL character")
      << u"list.txt"_s
      << Data::EncodeTextBody(u"Anna\nBob\nCarl\nDora\nEve"_s + QChar(0) + u"\n"_s, TextEncoding::Utf16LE) << 5;
}

void TestSheetBounds::nulNamesItsLine() {
  QFETCH(QString, file);
  QFETCH(QByteArray, bytes);
  QFETCH(int, line);
  TFixture F({u"Anna"_s});
  F.Show();
  F.Dir.writeFile(file, bytes);
  MessageSeam::pushFileName(F.Dir.file(file));
  TPreviewAnswer Answer(F.Names, true);
  F.Names->btnImportClick();
  QVERIFY(!Answer.Shown);
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::AppError),
           QStringList{
               u"请在记事本或 Excel 中打开它，检查这一行并另存后再导入。\n\n名单文件第 %1 行有空字符（NUL），文件可能"
               u"已损坏，不能导入：%2."_s.arg(line)
                   .arg(QDir::toNativeSeparators(F.Dir.file(file)))});
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
}

void TestSheetBounds::strayByteStaysUtf8() {
  // A UTF-8 file with one stray byte: read as UTF-8 with that byte
  // replaced; the preview says so, finds the caption, and lets the operator
  // read it as GB18030 instead.
  TFixture F;
  F.Show();
  QByteArray Bytes = "姓名,部门\r\n张三,销售\r\n李四,财";
  Bytes.append('\xFF').append("务\r\n王五,人事\r\n");
  F.Dir.writeFile(u"list.csv"_s, Bytes);
  MessageSeam::pushFileName(F.Dir.file(u"list.csv"_s));
  QString Encoding, Note, Cell, OtherEncoding, OtherCell;
  bool Caption = false;
  TPreviewAnswer Answer(F.Names, true, [&](TFrmSheetImport *D) {
    Encoding = D->cbbEncoding->currentText();
    Note = D->lblEncoding->text();
    Caption = D->chkCaption->isChecked();
    Cell = D->tblPreview->item(2, 1)->text();
    // The other encoding garbles the names: read again, shown, then back.
    D->cbbEncoding->setCurrentIndex(1);
    Q_EMIT D->cbbEncoding->activated(1);
    OtherEncoding = D->cbbEncoding->currentText();
    OtherCell = D->tblPreview->item(0, 0)->text();
    D->cbbEncoding->setCurrentIndex(0);
    Q_EMIT D->cbbEncoding->activated(0);
  });
  F.Names->btnImportClick();
  QVERIFY(Answer.Shown);
  QCOMPARE(Encoding, u"UTF-8"_s);
  QVERIFY2(Note.startsWith(u"有 1 处字节不是此编码的文字"_s), qPrintable(Note));
  QVERIFY(Caption);
  QCOMPARE(Cell, u"财\uFFFD务"_s);
  QCOMPARE(OtherEncoding, u"GB18030（GBK）"_s);
  QCOMPARE(OtherCell, u"濮撳悕"_s);
  QCOMPARE(NameTitles(), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s}));
}

void TestSheetBounds::encodingGuess_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("replaced");
  const QString Names = u"姓名\n张三\n李四\n王五\n赵六\n"_s;
  const QByteArray Gbk = Data::EncodeText(Names, TextEncoding::Gb18030);
  QTest::newRow("utf-8") << Names.toUtf8() << int(TextEncoding::Utf8) << Names << 0;
  QTest::newRow("utf-8 with mark") << "\xEF\xBB\xBF" + Names.toUtf8() << int(TextEncoding::Utf8Bom) << Names << 0;
  QTest::newRow("gb18030") << Gbk << int(TextEncoding::Gb18030) << Names << 0;
  QByteArray Stray = Names.toUtf8();
  Stray.insert(3, '\xFF');
  QTest::newRow("utf-8 and a stray byte")
      << Stray << int(TextEncoding::Utf8) << u"姓\uFFFD名\n张三\n李四\n王五\n赵六\n"_s << 1;
  QByteArray Cut = Names.toUtf8();
  Cut.chop(2); // half of the last character and the line break
  QTest::newRow("utf-8 cut in a character")
      << Cut << int(TextEncoding::Utf8) << u"姓名\n张三\n李四\n王五\n赵\uFFFD"_s << 1;
  QTest::newRow("gb18030 and a stray byte") << Gbk + "\x80" << int(TextEncoding::Gb18030) << Names + u"\uFFFD"_s << 1;
  QTest::newRow("utf-16le without mark") << Data::EncodeTextBody(u"Anna\nBob\n"_s, TextEncoding::Utf16LE)
                                         << int(TextEncoding::Utf16LE) << u"Anna\nBob\n"_s << 0;
  QTest::newRow("utf-16be without mark") << Data::EncodeTextBody(u"Anna\nBob\n"_s, TextEncoding::Utf16BE)
                                         << int(TextEncoding::Utf16BE) << u"Anna\nBob\n"_s << 0;
  QTest::newRow("utf-16le with mark, lone half") << QByteArray("\xFF\xFE"
                                                               "A\0\x00\xD8"
                                                               "B\0",
                                                               8)
                                                 << int(TextEncoding::Utf16LE) << u"A\uFFFDB"_s << 1;
  QTest::newRow("ascii") << QByteArray("Anna\nBob") << int(TextEncoding::Utf8) << u"Anna\nBob"_s << 0;
  QTest::newRow("empty") << QByteArray() << int(TextEncoding::Utf8) << QString() << 0;
}

void TestSheetBounds::encodingGuess() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, encoding);
  QFETCH(QString, text);
  QFETCH(int, replaced);
  Data::TTextSniffer Sniffer;
  for (qsizetype At = 0; At < bytes.size(); At += 5)
    Sniffer.Feed(bytes.constData() + At, qMin<qsizetype>(5, bytes.size() - At));
  QCOMPARE(int(Sniffer.Encoding()), encoding);
  Data::TTextDecoder Decoder(Sniffer.Encoding());
  QString Out;
  Decoder.Decode(bytes.constData(), bytes.size(), Out);
  Decoder.Finish(Out);
  QCOMPARE(Out, text);
  QCOMPARE(Decoder.Replaced(), replaced);
}

void TestSheetBounds::decoderInPieces_data() {
  QTest::addColumn<int>("encoding");
  QTest::addColumn<QByteArray>("bytes");
  const QString Text = u"姓名 😀 Ärger\r\n张三"_s;
  QTest::newRow("utf-8") << int(TextEncoding::Utf8) << "\xEF\xBB\xBF" + Text.toUtf8() + "\xE5\xBC";
  QTest::newRow("utf-16le") << int(TextEncoding::Utf16LE) << Data::EncodeText(Text, TextEncoding::Utf16LE) + "A";
  QTest::newRow("utf-16be") << int(TextEncoding::Utf16BE) << Data::EncodeText(Text, TextEncoding::Utf16BE);
  QTest::newRow("gb18030") << int(TextEncoding::Gb18030) << Data::EncodeText(Text, TextEncoding::Gb18030);
  QTest::newRow("mark begun only") << int(TextEncoding::Utf8) << QByteArray("\xEF\xBB");
}

void TestSheetBounds::decoderInPieces() {
  // A character split between pieces is kept whole: every piece size gives the same.
  QFETCH(int, encoding);
  QFETCH(QByteArray, bytes);
  const auto Decode = [&](qsizetype Piece, qint64 &Replaced) {
    Data::TTextDecoder Decoder(static_cast<TextEncoding>(encoding));
    QString Out;
    for (qsizetype At = 0; At < bytes.size(); At += Piece)
      Decoder.Decode(bytes.constData() + At, qMin(Piece, bytes.size() - At), Out);
    Decoder.Finish(Out);
    Replaced = Decoder.Replaced();
    return Out;
  };
  qint64 WholeReplaced = 0;
  const QString Whole = Decode(qMax<qsizetype>(1, bytes.size()), WholeReplaced);
  QVERIFY(!Whole.startsWith(QChar(0xFEFF)));
  for (qsizetype Piece = 1; Piece <= 7; ++Piece) {
    qint64 Replaced = 0;
    QCOMPARE(Decode(Piece, Replaced), Whole);
    QCOMPARE(Replaced, WholeReplaced);
  }
}

void TestSheetBounds::titleBuilderLimit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QString>("title");
  QTest::newRow("short") << u"  Anna  "_s << 5 << u"Anna"_s;
  QTest::newRow("at the limit") << u" abcde "_s << 5 << u"abcde"_s;
  QTest::newRow("one more") << u"abcdef"_s << 5 << u"abcdef"_s;
  QTest::newRow("far more") << u"abcdefghij"_s << 5 << u"abcdef"_s;
  QTest::newRow("blanks inside count") << u"ab     cd"_s << 5 << u"ab   c"_s;
  QTest::newRow("many blanks at the end") << u"ab"_s + QString(1000, u' ') << 5 << u"ab"_s;
  QTest::newRow("surrogate pairs count once") << u"😀😀😀😀😀"_s << 5 << u"😀😀😀😀😀"_s;
  QTest::newRow("surrogate pairs beyond") << u"😀😀😀😀😀😀😀"_s << 5 << u"😀😀😀😀😀😀"_s;
}

void TestSheetBounds::titleBuilderLimit() {
  // The title of a text built in pieces of every size: at most Limit + 1
  // characters, too long exactly when the whole title would be.
  QFETCH(QString, text);
  QFETCH(int, limit);
  QFETCH(QString, title);
  for (qsizetype Piece = 1; Piece <= 4; ++Piece) {
    Names::TTitleBuilder Builder(limit);
    for (qsizetype At = 0; At < text.size(); At += Piece) Builder.Append(QStringView(text).mid(At, Piece));
    QCOMPARE(Builder.IsTooLong(), Names::CleanTitle(text).toUcs4().size() > limit);
    QCOMPARE(Builder.Take(), title);
  }
}

void TestSheetBounds::giantLine() {
  // A CSV file of 200 MB without a line break: one row of one cell, read in
  // bounded memory, and counted too long by the import.
  TFixture F({u"Anna"_s});
  F.Show();
  const QString Path = F.Dir.file(u"giant.csv"_s);
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    const QByteArray Piece(KMiB, 'x');
    for (int i = 0; i < 200; ++i) QCOMPARE(File.write(Piece), Piece.size());
  }
  MessageSeam::pushFileName(Path);
  QString Summary;
  TPreviewAnswer Answer(F.Names, true, [&](TFrmSheetImport *D) { Summary = D->lblSummary->text(); });
  QElapsedTimer Clock;
  Clock.start();
  const TPeakMemory Memory;
  F.Names->btnImportClick();
  const qint64 Rise = Memory.RiseMb();
  qInfo("200 MB line: %lld MB more at the peak, %lld ms", Rise, Clock.elapsed());
  QVERIFY(Answer.Shown);
  QCOMPARE(Summary, u"将导入 A 列的 1 行"_s);
  QCOMPARE(MessageSeam::texts(MessageSeam::Kind::Info), QStringList{Names::ImportResultText({0, 0, 0, 1})});
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  if (TPeakMemory::Measured()) QVERIFY2(Rise <= TPeakMemory::BoundMb, qPrintable(QString::number(Rise)));
}

void TestSheetBounds::cancelStopsRead() {
  // 取消 in the progress box stops the read: no preview, no message, nothing written.
  TFixture F({u"Anna"_s});
  F.Show();
  const QString Path = F.Dir.file(u"big.csv"_s);
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QByteArray Piece;
    for (int i = 0; i < 100000; ++i) Piece += "参加者" + QByteArray::number(i) + ",部门\r\n";
    for (int i = 0; i < 40; ++i) File.write(Piece);
  }
  MessageSeam::pushFileName(Path);
  TPreviewAnswer Answer(F.Names, true);
  bool Cancelled = false;
  QTimer Watch;
  connect(&Watch, &QTimer::timeout, this, [&] {
    if (auto *Box = F.Names->findChild<QProgressDialog *>(u"dlgReadProgress"_s)) {
      Box->cancel();
      Cancelled = true;
      Watch.stop();
    }
  });
  Watch.start(0);
  F.Names->btnImportClick();
  QVERIFY(Cancelled);
  QVERIFY(!Answer.Shown);
  QVERIFY(MessageSeam::texts(MessageSeam::Kind::AppError).isEmpty());
  QVERIFY(MessageSeam::texts(MessageSeam::Kind::Info).isEmpty());
  QCOMPARE(NameTitles(), QStringList{u"Anna"_s});
  QVERIFY(!F.Names->pbWork->isVisible());
}

QTEST_MAIN(TestSheetBounds)
#include "test_sheetbounds.moc"
