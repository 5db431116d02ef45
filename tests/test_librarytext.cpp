// The libraries' English never reaches the operator: the XML reader's
// messages come out in Chinese, and libgsf's warnings about a damaged
// workbook stay off the terminal (the reader's own error says what is wrong).
#include <QtTest>

#include "AppError.h"
#include "CoreTestSupport.h"
#include "ExcelHelper.h"
#include "LibraryText.h"
#include "PackageReadHelper.h"
#include "SheetReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// An XML document whose entities expand to far more than the reader allows.
const QByteArray KEntityBomb = "<?xml version=\"1.0\"?>\n"
                               "<!DOCTYPE lolz [\n"
                               " <!ENTITY lol \"lollollollollollollollollollol\">\n"
                               " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                               " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                               " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
                               "]>\n"
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol4;</t></is></c></row>"
                               "</sheetData></worksheet>";

// Words of three or more Latin letters, but the names XML and ZIP.
bool HasEnglish(const QString &Text) {
  QString Rest = Text;
  Rest.remove(u"XML"_s);
  Rest.remove(u"ZIP"_s);
  return Rest.contains(QRegularExpression(u"[A-Za-z]{3,}"_s));
}

Names::TExportSheet OneColumn() {
  Names::TExportSheet Sheet;
  Sheet.Captions = QStringList{u"姓名"_s};
  for (int i = 0; i < 50; ++i) Sheet.Cells.push_back(u"名字%1"_s.arg(i));
  return Sheet;
}

QByteArray ReadAll(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) F.write(Bytes);
}

} // namespace

class TestLibraryText : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void xmlErrorText_data();
  void xmlErrorText();
  void entityBombWorkbookReportedInChinese();
  void gsfMessagesStayOffTheTerminal_data();
  void gsfMessagesStayOffTheTerminal();
  void containerReasonsInChinese_data();
  void containerReasonsInChinese();
};

void TestLibraryText::xmlErrorText_data() {
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<QString>("said");
  QTest::newRow("entity bomb") << KEntityBomb << u"实体展开后超过了长度上限"_s;
  QTest::newRow("tags crossed") << QByteArray("<a><b></a></b>") << u"开始标记和结束标记不匹配"_s;
  QTest::newRow("cut short") << QByteArray("<a><b>text") << u"文档没有完整结束"_s;
  QTest::newRow("two roots") << QByteArray("<a/><b/>") << u"文档结束后还有多余的内容"_s;
  QTest::newRow("attribute twice") << QByteArray("<a x='1' x='2'/>") << u"同一个属性出现了两次"_s;
  QTest::newRow("unknown entity") << QByteArray("<a>&nope;</a>") << u"引用了没有声明的实体"_s;
  QTest::newRow("not XML") << QByteArray("hello") << u"这里应当是开始标记"_s;
}

void TestLibraryText::xmlErrorText() {
  QFETCH(QByteArray, xml);
  QFETCH(QString, said);
  QXmlStreamReader Xml(xml);
  while (!Xml.atEnd()) Xml.readNext();
  QVERIFY(Xml.hasError());
  const QString Text = Names::XmlErrorText(Xml);
  QVERIFY2(Text.contains(said), qPrintable(Text + u" / "_s + Xml.errorString()));
  QVERIFY2(!HasEnglish(Text), qPrintable(Text));
  QVERIFY2(Text.contains(u"（第 %1 行第 %2 列）"_s.arg(Xml.lineNumber()).arg(Xml.columnNumber())), qPrintable(Text));
}

void TestLibraryText::entityBombWorkbookReportedInChinese() {
  // A workbook whose sheet is an entity bomb: the import's box says so in Chinese.
  TempWorkDir Dir;
  const QString Good = Dir.file(u"good.xlsx"_s), Bad = Dir.file(u"bad.xlsx"_s), Sheet = Dir.file(u"sheet.xml"_s);
  QVERIFY(Names::WriteXlsxFile(Good, OneColumn()));
  WriteAll(Sheet, KEntityBomb);
  // The same package with its sheet replaced.
  QProcess Python;
  Python.start(
      qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s),
      {u"-c"_s,
       u"import sys, zipfile\n"
       "src = zipfile.ZipFile(sys.argv[1])\n"
       "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
       "for i in src.infolist():\n"
       "    data = open(sys.argv[3], 'rb').read() if i.filename == 'xl/worksheets/sheet1.xml' else src.read(i)\n"
       "    out.writestr(i.filename, data)\n"
       "out.close()\n"_s,
       Good, Bad, Sheet});
  QVERIFY(Python.waitForFinished(60000));
  QVERIFY2(Python.exitCode() == 0, Python.readAllStandardError().constData());
  try {
    Names::ReadSheetFile(Bad);
    QFAIL("the workbook was read");
  } catch (const EAppError &e) {
    // Refused in Chinese: the reader stops at the document type definition
    // that declares the entities, before any of them expands.
    QVERIFY2(e.message().contains(u"实体展开后超过了长度上限"_s) || e.message().contains(u"文档类型定义（DTD）"_s),
             qPrintable(e.message()));
    QVERIFY2(!e.message().contains(u"Entity"_s), qPrintable(e.message()));
  }
}

void TestLibraryText::gsfMessagesStayOffTheTerminal_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("compound file with a broken allocation table") << u"xls"_s;
  QTest::newRow("zip package with broken members") << u"xlsx"_s;
}

void TestLibraryText::gsfMessagesStayOffTheTerminal() {
  QFETCH(QString, kind);
  TempWorkDir Dir;
  const auto Run = [&](bool Debug) {
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(u"G_MESSAGES_DEBUG"_s);
    if (Debug) Env.insert(u"G_MESSAGES_DEBUG"_s, u"all"_s);
    Child.setProcessEnvironment(Env);
    Child.setWorkingDirectory(Dir.path());
    Child.start(QCoreApplication::applicationFilePath(), {u"--damaged-workbook"_s, kind});
    Child.waitForFinished(60000);
    return std::make_pair(Child.exitCode(), QString::fromLocal8Bit(Child.readAllStandardError()));
  };
  // Asked for (GLib's switch), the library's messages show: the file does set them off.
  const auto Loud = Run(true);
  QCOMPARE(Loud.first, 0);
  QVERIFY2(Loud.second.contains(u"CRITICAL"_s) || Loud.second.contains(u"WARNING"_s), qPrintable(Loud.second));
  // Otherwise the terminal stays quiet; the reader's error is what tells.
  const auto Quiet = Run(false);
  QCOMPARE(Quiet.first, 0);
  QVERIFY2(!Quiet.second.contains(u"CRITICAL"_s) && !Quiet.second.contains(u"WARNING"_s), qPrintable(Quiet.second));
}

// Child mode of gsfMessagesStayOffTheTerminal: writes a workbook, breaks it
// and reads it; 0 when the reader refused it.
static int DamagedWorkbookChild(const QString &Kind) {
  if (Kind == u"xls"_s) {
    const QString Path = QDir::current().filePath(u"w.xls"_s);
    if (!Names::WriteXlsFile(Path, OneColumn())) return 2;
    QByteArray Bytes = ReadAll(Path);
    Bytes.replace(0x4C, 4, QByteArray(4, '\x7F')); // the first sector of the allocation table
    WriteAll(Path, Bytes);
    return Names::ProbeCompoundFile(QFile::encodeName(Path).constData()) == Names::TCompoundKind::Damaged ? 0 : 3;
  }
  const QString Path = QDir::current().filePath(u"w.xlsx"_s);
  if (!Names::WriteXlsxFile(Path, OneColumn())) return 2;
  QByteArray Bytes = ReadAll(Path);
  // Every member's local header signature but the first (which tells a zip
  // package), the central directory left whole.
  for (qsizetype At = Bytes.indexOf("PK\x03\x04", 4); At >= 0; At = Bytes.indexOf("PK\x03\x04", At + 4))
    Bytes[At + 2] = 'X';
  WriteAll(Path, Bytes);
  try {
    Names::ReadXlsxFile(Path);
  } catch (const EAppError &) {
    return 0;
  }
  return 3;
}

void TestLibraryText::containerReasonsInChinese_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("bytes"); // the file's bytes; empty: no file at all
  QTest::addColumn<QString>("reason");
  const QByteArray Ole = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(4000, '\x07');
  QTest::newRow("zip: no file") << u"zip"_s << QByteArray() << u"文件无法打开"_s;
  QTest::newRow("zip: not a zip") << u"zip"_s << QByteArray(3000, 'x') << u"不是有效的 ZIP 压缩包"_s;
  QTest::newRow("zip: cut short") << u"zip"_s << QByteArray("PK\x03\x04\x14\x00", 6) << u"不是有效的 ZIP 压缩包"_s;
  QTest::newRow("compound: no file") << u"ole"_s << QByteArray() << u"文件无法打开"_s;
  QTest::newRow("compound: not one") << u"ole"_s << QByteArray(3000, 'x') << u"文件结构已损坏"_s;
  QTest::newRow("compound: damaged") << u"ole"_s << Ole << u"文件结构已损坏"_s;
  QTest::newRow("package: no such part") << u"part"_s << QByteArray() << u"压缩包中没有 a/b"_s;
}

void TestLibraryText::containerReasonsInChinese() {
  // Why a workbook's container cannot be read is said in Chinese, never in
  // the library's English.
  QFETCH(QString, kind);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  TempWorkDir Dir;
  const QString Path = Dir.file(u"book.bin"_s);
  if (!bytes.isEmpty()) WriteAll(Path, bytes);
  const QByteArray Name = QFile::encodeName(Path);
  QString Error;
  if (kind == u"zip"_s) {
    const Names::TZipPackage Package(Name.constData());
    QVERIFY(!Package.IsOpen());
    Error = QString::fromStdString(Package.Error());
  } else if (kind == u"ole"_s) {
    const Names::TCompoundStream Stream(Name.constData());
    QVERIFY(!Stream.IsOpen());
    Error = QString::fromStdString(Stream.Error());
  } else {
    const Names::TMemoryPackage Package;
    std::string Why;
    QVERIFY(!Package.Read(
        "a/b", [](const char *, std::size_t) { return true; }, Why));
    Error = QString::fromStdString(Why);
  }
  QCOMPARE(Error, reason);
  QVERIFY2(!HasEnglish(Error), qPrintable(Error));
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--damaged-workbook")
    return DamagedWorkbookChild(QString::fromLatin1(argv[2]));
  TestLibraryText t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_librarytext.moc"
