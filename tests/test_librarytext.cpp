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
  QString rest = Text;
  rest.remove(u"XML"_s);
  rest.remove(u"ZIP"_s);
  return rest.contains(QRegularExpression(u"[A-Za-z]{3,}"_s));
}

Names::TExportSheet OneColumn() {
  Names::TExportSheet sheet;
  sheet.Captions = QStringList{u"姓名"_s};
  for (int i = 0; i < 50; ++i) sheet.Cells.push_back(u"名字%1"_s.arg(i));
  return sheet;
}

QByteArray ReadAll(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &Path, const QByteArray &Bytes) {
  QFile f(Path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(Bytes);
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
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) reader.readNext();
  QVERIFY(reader.hasError());
  const QString text = Names::XmlErrorText(reader);
  QVERIFY2(text.contains(said), qPrintable(text + u" / "_s + reader.errorString()));
  QVERIFY2(!HasEnglish(text), qPrintable(text));
  QVERIFY2(text.contains(u"（第 %1 行第 %2 列）"_s.arg(reader.lineNumber()).arg(reader.columnNumber())),
           qPrintable(text));
}

void TestLibraryText::entityBombWorkbookReportedInChinese() {
  // A workbook whose sheet is an entity bomb: the import's box says so in Chinese.
  TTempWorkDir dir;
  const QString good = dir.file(u"good.xlsx"_s), bad = dir.file(u"bad.xlsx"_s), sheet = dir.file(u"sheet.xml"_s);
  QVERIFY_THROWS_NO_EXCEPTION(Names::WriteXlsxFile(good, OneColumn()));
  WriteAll(sheet, KEntityBomb);
  // The same package with its sheet replaced.
  QProcess python;
  python.start(
      qEnvironmentVariable("LUCKY_PYTHON", u"/usr/bin/python3"_s),
      {u"-c"_s,
       u"import sys, zipfile\n"
       "src = zipfile.ZipFile(sys.argv[1])\n"
       "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
       "for i in src.infolist():\n"
       "    data = open(sys.argv[3], 'rb').read() if i.filename == 'xl/worksheets/sheet1.xml' else src.read(i)\n"
       "    out.writestr(i.filename, data)\n"
       "out.close()\n"_s,
       good, bad, sheet});
  QVERIFY(python.waitForFinished(60000));
  QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
  try {
    Names::ReadSheetFile(bad);
    QFAIL("the workbook was read");
  } catch (const EAppError &e) {
    // Refused in Chinese: the reader stops at the document type definition
    // that declares the entities, before any of them expands.
    QVERIFY2(e.Message().contains(u"实体展开后超过了长度上限"_s) || e.Message().contains(u"文档类型定义（DTD）"_s),
             qPrintable(e.Message()));
    QVERIFY2(!e.Message().contains(u"Entity"_s), qPrintable(e.Message()));
  }
}

void TestLibraryText::gsfMessagesStayOffTheTerminal_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("compound file with a broken allocation table") << u"xls"_s;
  QTest::newRow("zip package with broken members") << u"xlsx"_s;
}

void TestLibraryText::gsfMessagesStayOffTheTerminal() {
  QFETCH(QString, kind);
  TTempWorkDir dir;
  const auto run = [&](bool Debug) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"G_MESSAGES_DEBUG"_s);
    if (Debug) env.insert(u"G_MESSAGES_DEBUG"_s, u"all"_s);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.start(QCoreApplication::applicationFilePath(), {u"--damaged-workbook"_s, kind});
    child.waitForFinished(60000);
    return std::make_pair(child.exitCode(), QString::fromLocal8Bit(child.readAllStandardError()));
  };
  // Asked for (GLib's switch), the library's messages show: the file does set them off.
  const auto loud = run(true);
  QCOMPARE(loud.first, 0);
  QVERIFY2(loud.second.contains(u"CRITICAL"_s) || loud.second.contains(u"WARNING"_s), qPrintable(loud.second));
  // Otherwise the terminal stays quiet; the reader's error is what tells.
  const auto quiet = run(false);
  QCOMPARE(quiet.first, 0);
  QVERIFY2(!quiet.second.contains(u"CRITICAL"_s) && !quiet.second.contains(u"WARNING"_s), qPrintable(quiet.second));
}

// Child mode of gsfMessagesStayOffTheTerminal: writes a workbook, breaks it
// and reads it; 0 when the reader refused it, 2 when the workbook could not
// be written.
static int DamagedWorkbookChild(const QString &Kind) {
  const bool xls = Kind == u"xls"_s;
  const QString path = QDir::current().filePath(xls ? u"w.xls"_s : u"w.xlsx"_s);
  try {
    if (xls)
      Names::WriteXlsFile(path, OneColumn());
    else
      Names::WriteXlsxFile(path, OneColumn());
  } catch (const EAppError &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  QByteArray bytes = ReadAll(path);
  if (xls) {
    bytes.replace(0x4C, 4, QByteArray(4, '\x7F')); // the first sector of the allocation table
    WriteAll(path, bytes);
    return Names::ProbeCompoundFile(QFile::encodeName(path).constData()) == Names::TCompoundKind::Damaged ? 0 : 3;
  }
  // Every member's local header signature but the first (which tells a zip
  // package), the central directory left whole.
  for (qsizetype at = bytes.indexOf("PK\x03\x04", 4); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
    bytes[at + 2] = 'X';
  WriteAll(path, bytes);
  try {
    Names::ReadXlsxFile(path);
  } catch (const EAppError &) {
    return 0;
  }
  return 3;
}

void TestLibraryText::containerReasonsInChinese_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("bytes"); // the file's bytes; empty: no file at all
  QTest::addColumn<QString>("reason");
  const QByteArray ole = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(4000, '\x07');
  QTest::newRow("zip: no file") << u"zip"_s << QByteArray() << u"文件无法打开"_s;
  QTest::newRow("zip: not a zip") << u"zip"_s << QByteArray(3000, 'x') << u"不是有效的 ZIP 压缩包"_s;
  QTest::newRow("zip: cut short") << u"zip"_s << QByteArray("PK\x03\x04\x14\x00", 6) << u"不是有效的 ZIP 压缩包"_s;
  QTest::newRow("compound: no file") << u"ole"_s << QByteArray() << u"文件无法打开"_s;
  QTest::newRow("compound: not one") << u"ole"_s << QByteArray(3000, 'x') << u"文件结构已损坏"_s;
  QTest::newRow("compound: damaged") << u"ole"_s << ole << u"文件结构已损坏"_s;
  QTest::newRow("package: no such part") << u"part"_s << QByteArray() << u"压缩包中没有 a/b"_s;
}

void TestLibraryText::containerReasonsInChinese() {
  // Why a workbook's container cannot be read is said in Chinese, never in
  // the library's English.
  QFETCH(QString, kind);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  TTempWorkDir dir;
  const QString path = dir.file(u"book.bin"_s);
  if (!bytes.isEmpty()) WriteAll(path, bytes);
  const QByteArray name = QFile::encodeName(path);
  QString error;
  if (kind == u"zip"_s) {
    const Names::TZipPackage package(name.constData());
    QVERIFY(!package.IsOpen());
    error = QString::fromStdString(package.Error());
  } else if (kind == u"ole"_s) {
    const Names::TCompoundStream stream(name.constData());
    QVERIFY(!stream.IsOpen());
    error = QString::fromStdString(stream.Error());
  } else {
    const Names::TMemoryPackage package;
    std::string why;
    QVERIFY(!package.Read(
        "a/b", [](const char *, std::size_t) { return true; }, why));
    error = QString::fromStdString(why);
  }
  QCOMPARE(error, reason);
  QVERIFY2(!HasEnglish(error), qPrintable(error));
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--damaged-workbook")
    return DamagedWorkbookChild(QString::fromLatin1(argv[2]));
  TestLibraryText t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_librarytext.moc"
