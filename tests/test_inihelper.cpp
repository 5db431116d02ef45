/*
 * Exercises the settings-file layer in the Data namespace through its public calls. Most tests
 * make a scratch working directory, put raw bytes into Config.ini there, then check what
 * ReadIniString, ReadIniInteger, ReadIniBool, IniKeyExists and WriteIniString return and which
 * bytes end up on disk. Data-driven cases pair a _data slot that fills a QTest table with a slot
 * that fetches one row per run. The tests pin down case-insensitive lookup, first-match rules,
 * byte-exact keeping of untouched lines, kept text encodings, a length cap, and the values given
 * when the file is a folder, a FIFO, read-only or cannot be fully written. Tests that change
 * process state (working directory, permissions, file-size limit) put it back before asserting.
 */
#include <QtTest>

#include "IniHelper.h"
#include "ProfileFile.h"
#include "CoreTestSupport.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Registers the encoding enum with the meta-type system so it can be a QTest column type and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(TTextEncoding)

namespace {

// Section name used by most lookups; the reader matches section names in any case, as the
// readString rows show.
const QString Main = QStringLiteral("Main");

// True when this process can create files in a folder whose mode forbids it
// (running as root), so permission tests cannot show a refusal.
bool PermissionsIgnored(const QString &Folder) {
  // A plain open is the probe, so success means the folder's mode bits are not enforced for this
  // user; the file is removed at once so later folder listings still show only Config.ini.
  QFile probe(QDir(Folder).filePath(QStringLiteral("probe.tmp")));
  if (probe.open(QIODevice::WriteOnly)) {
    probe.close();
    probe.remove();
    return true;
  }
  return false;
}

} // namespace

// Each private slot is one QtTest case, run in declaration order; a slot named X_data supplies the
// rows that slot X runs once each.
class TestIniHelper : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void pathFollowsWorkingDirectory();
  void missingFileSectionOrKeyGivesDefault();
  void readString_data();
  void readString();
  void readCapsLongValues();
  void readInteger_data();
  void readInteger();
  void readBool_data();
  void readBool();
  void write_data();
  void write();
  void writtenValuesReadBack();
  void encodingsAreKept_data();
  void encodingsAreKept();
  void gb18030WithoutMarkIsRead();
  void garbageGivesDefaultsAndSurvivesWrites_data();
  void garbageGivesDefaultsAndSurvivesWrites();
  void unreadableFileGivesFailureValues();
  void readOnlyFolderRefusesWrite();
  void readOnlyFileRefusesWrite();
  void tryStrToInt_data();
  void tryStrToInt();
  void fullDiskKeepsOldFile_data();
  void fullDiskKeepsOldFile();
  void utf16KeepsEveryCharacter_data();
  void utf16KeepsEveryCharacter();
  void fifoIsNotRead();
  void keyExists();
};

// Checks that IniPath is not fixed at first use but follows the current directory: a nested
// scratch folder switches it to an empty place, and leaving that scope brings back the first
// folder and its value.
void TestIniHelper::pathFollowsWorkingDirectory() {
  // Creating the scratch folder makes it the working directory, as the IniPath check right after
  // shows.
  TTempWorkDir first;
  QCOMPARE(Data::IniPath(), first.file(QStringLiteral("Config.ini")));
  first.writeFile(QStringLiteral("Config.ini"), "[Main]\r\nMainTitle=First\r\n");
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("none")), QStringLiteral("First"));
  {
    TTempWorkDir second;
    QCOMPARE(Data::IniPath(), second.file(QStringLiteral("Config.ini")));
    QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("none")), QStringLiteral("none"));
  }
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("none")), QStringLiteral("First"));
}

// The same four checks run against four file states; the two ReadIniBool calls with opposite
// defaults show that a missing key gives back whichever default is passed, never a fixed boolean.
void TestIniHelper::missingFileSectionOrKeyGivesDefault() {
  TTempWorkDir dir;
  auto checkDefaults = [] {
    QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("Zorvane抽奖软件")),
             QStringLiteral("Zorvane抽奖软件"));
    QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 35), 35);
    QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), true), true);
    QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), false), false);
  };
  checkDefaults();                                                     // no file
  QVERIFY(!QFileInfo::exists(dir.file(QStringLiteral("Config.ini")))); // reading creates nothing
  dir.writeFile(QStringLiteral("Config.ini"), "[Other]\r\nMainTitle=x\r\nMainTitleFontSize=1\r\n");
  checkDefaults(); // no section Main
  dir.writeFile(QStringLiteral("Config.ini"), "[Main]\r\nSubTitle=x\r\n");
  checkDefaults(); // no such key
  dir.writeFile(QStringLiteral("Config.ini"), "");
  checkDefaults(); // empty file
}

// Each row gives raw file bytes, the key looked up in section Main, the default and the expected
// result. Lookup ignores case in both names, trims blanks around names and values, accepts LF or
// CRLF and a last line without end, strips one pair of matching quotes, and takes the first
// matching key in the first matching section only, so a later section of the same name is never
// searched.
void TestIniHelper::readString_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("fallback");
  QTest::addColumn<QString>("expected");

  QTest::newRow("plain") << QByteArray("[Main]\r\nMainTitle=Hello\r\n") << "MainTitle"
                         << "d"
                         << "Hello";
  QTest::newRow("lower-case key and section") << QByteArray("[main]\r\nsubtitlebottom=12\r\n") << "SubTitleBottom"
                                              << "d"
                                              << "12";
  QTest::newRow("upper-case key and section") << QByteArray("[MAIN]\r\nSUBTITLEBOTTOM=13\r\n") << "SubTitleBottom"
                                              << "d"
                                              << "13";
  QTest::newRow("blanks trimmed") << QByteArray("  [ Main ]  \r\n\t Key \t=  two words \t\r\n") << "Key"
                                  << "d"
                                  << "two words";
  QTest::newRow("LF only") << QByteArray("[Main]\nA=1\nKey=lf\n") << "Key"
                           << "d"
                           << "lf";
  QTest::newRow("no final line end") << QByteArray("[Main]\r\nKey=last") << "Key"
                                     << "d"
                                     << "last";
  // An empty value still counts as found, so the default is not used.
  QTest::newRow("empty value is no default") << QByteArray("[Main]\r\nKey=\r\n") << "Key"
                                             << "d"
                                             << "";
  QTest::newRow("equals inside value") << QByteArray("[Main]\r\nKey=a=b\r\n") << "Key"
                                       << "d"
                                       << "a=b";
  // Only the quotes go; the blanks inside them stay.
  QTest::newRow("double quotes dropped") << QByteArray("[Main]\r\nKey=\" x \"\r\n") << "Key"
                                         << "d"
                                         << " x ";
  QTest::newRow("single quotes dropped") << QByteArray("[Main]\r\nKey='x'\r\n") << "Key"
                                         << "d"
                                         << "x";
  QTest::newRow("unmatched quote kept") << QByteArray("[Main]\r\nKey=\"x\r\n") << "Key"
                                        << "d"
                                        << "\"x";
  QTest::newRow("first key wins") << QByteArray("[Main]\r\nKey=1\r\nkey=2\r\n") << "Key"
                                  << "d"
                                  << "1";
  QTest::newRow("first section wins") << QByteArray("[Main]\r\nA=1\r\n[Other]\r\nKey=o\r\n[main]\r\nKey=2\r\n") << "Key"
                                      << "d"
                                      << "d";
  QTest::newRow("key of another section") << QByteArray("[Other]\r\nKey=o\r\n[Main]\r\nA=1\r\n") << "Key"
                                          << "d"
                                          << "d";
  // A key above every header belongs to no section, so Main does not see it.
  QTest::newRow("key before any section") << QByteArray("Key=top\r\n[Main]\r\n") << "Key"
                                          << "d"
                                          << "d";
  QTest::newRow("line without equals") << QByteArray("[Main]\r\nKey\r\n") << "Key"
                                       << "d"
                                       << "d";
  QTest::newRow("comment lines are no keys")
      << QByteArray("; comment\r\n[Main]\r\n; Key is below\r\nKey=v\r\n") << "Key"
      << "d"
      << "v";
  QTest::newRow("text after header bracket") << QByteArray("[Main] trailing\r\nKey=v\r\n") << "Key"
                                             << "d"
                                             << "v";
  QTest::newRow("chinese value") << QByteArray("[Main]\r\nSubTitle=抽奖仪式\r\n") << "SubTitle"
                                 << "d"
                                 << "抽奖仪式";
  // The default is trimmed at its end only: "abc  " comes back as "abc" while "  abc" keeps its
  // leading blanks.
  QTest::newRow("default loses trailing spaces") << QByteArray("[Main]\r\n") << "Key"
                                                 << "abc  "
                                                 << "abc";
  QTest::newRow("default keeps leading spaces") << QByteArray("[Main]\r\n") << "Key"
                                                << "  abc"
                                                << "  abc";
}

// The row's bytes are written unchanged, so detection and parsing see exactly the test content.
void TestIniHelper::readString() {
  QFETCH(QByteArray, content);
  QFETCH(QString, key);
  QFETCH(QString, fallback);
  QFETCH(QString, expected);
  TTempWorkDir dir;
  dir.writeFile(QStringLiteral("Config.ini"), content);
  QCOMPARE(Data::ReadIniString(Main, key, fallback), expected);
}

// Builds 3000 characters: 1000 'a', 1000 '中', 1000 'z'. A read is cut to 2047 characters, here all
// the 'a's, all the '中's and 47 'z's, while the file keeps all 3000.
void TestIniHelper::readCapsLongValues() {
  TTempWorkDir dir;
  const QString longValue = QString(1000, u'a') + QString(1000, u'中') + QString(1000, u'z');
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("MainTitle"), longValue));
  const QString read = Data::ReadIniString(Main, QStringLiteral("MainTitle"), QString());
  QCOMPARE(read.size(), 2047);
  QCOMPARE(read, longValue.left(2047));
  // Exactly 2047 is kept whole; the file itself holds the full value.
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("Exact"), QString(2047, u'b')));
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("Exact"), QString()), QString(2047, u'b'));
  QVERIFY(dir.readFile(QStringLiteral("Config.ini")).contains(longValue.toUtf8()));
  // A long default is cut as well.
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("Missing"), QString(3000, u'd')).size(), 2047);
}

// Stored text is written as a string, then read as an integer with default 7; every row expecting
// 7 is text the parser rejects. Hex takes 0x, 0X or $ in either letter case, a minus sign may come
// before a hex prefix, and decimal outside the int range fails.
void TestIniHelper::readInteger_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("expected"); // the default is 7
  QTest::newRow("decimal") << "35" << 35;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("leading zeros") << "007" << 7;
  QTest::newRow("minus") << "-5" << -5;
  QTest::newRow("plus") << "+7" << 7;
  QTest::newRow("0x") << "0x30" << 48;
  QTest::newRow("0X") << "0X30" << 48;
  QTest::newRow("dollar") << "$1F" << 31;
  QTest::newRow("dollar lower case") << "$ff" << 255;
  QTest::newRow("negative hex") << "-$10" << -16;
  QTest::newRow("max") << "2147483647" << 2147483647;
  // Spelled as -2147483647 - 1 so no literal of a wider type is involved in forming the smallest
  // int.
  QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
  // The eight hex digits fill 32 bits, and that pattern read as a signed int is -1; one more digit
  // overflows, as the "hex too large" row shows.
  QTest::newRow("all 32 bits hex") << "$FFFFFFFF" << -1;
  // ReadIniInteger accepts surrounding blanks although TryStrToInt alone rejects them, so the
  // value is trimmed before conversion.
  QTest::newRow("blanks around") << "  12  " << 12;
  QTest::newRow("trailing letters") << "12abc" << 7;
  QTest::newRow("empty") << "" << 7;
  QTest::newRow("too large") << "99999999999" << 7;
  QTest::newRow("just too large") << "2147483648" << 7;
  QTest::newRow("just too small") << "-2147483649" << 7;
  QTest::newRow("hex too large") << "$100000000" << 7;
  QTest::newRow("blank inside") << "1 2" << 7;
  QTest::newRow("prefix only") << "$" << 7;
  QTest::newRow("0x only") << "0x" << 7;
  QTest::newRow("bad hex digit") << "0x1G" << 7;
  QTest::newRow("sign only") << "-" << 7;
  QTest::newRow("two signs") << "--1" << 7;
  QTest::newRow("fraction") << "1.5" << 7;
  QTest::newRow("word") << "abc" << 7;
  QTest::newRow("full-width digits") << "１２" << 7;
}

// Goes through WriteIniString instead of raw bytes, so each row also relies on the writer storing
// the text as given.
void TestIniHelper::readInteger() {
  QFETCH(QString, stored);
  QFETCH(int, expected);
  TTempWorkDir dir;
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("MainTitleFontSize"), stored));
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 7), expected);
}

// Only the exact words True and False are read as words; other text is tried as an integer, where
// zero is false and any other number true, and text that is neither keeps the default. Letter case
// matters: "true" and "FALSE" keep the default.
void TestIniHelper::readBool_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("fallback");
  QTest::addColumn<bool>("expected");
  QTest::newRow("True") << "True" << false << true;
  QTest::newRow("False") << "False" << true << false;
  QTest::newRow("true is no boolean") << "true" << false << false;
  QTest::newRow("true is no boolean, default true") << "true" << true << true;
  QTest::newRow("FALSE is no boolean") << "FALSE" << true << true;
  QTest::newRow("0") << "0" << true << false;
  QTest::newRow("1") << "1" << false << true;
  QTest::newRow("-3") << "-3" << false << true;
  QTest::newRow("hex zero") << "0x0" << true << false;
  QTest::newRow("yes, default true") << "yes" << true << true;
  QTest::newRow("yes, default false") << "yes" << false << false;
  QTest::newRow("empty") << "" << true << true;
  QTest::newRow("blanks around True") << "  True " << false << true;
}

void TestIniHelper::readBool() {
  QFETCH(QString, stored);
  QFETCH(bool, fallback);
  QFETCH(bool, expected);
  TTempWorkDir dir;
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("NotAllowRepeat"), stored));
  QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), fallback), expected);
}

// Each row: whether Config.ini exists first, its bytes, the section, key and value written, and
// the exact bytes expected after. New files and CRLF files get CRLF, LF files get LF, and each old
// line keeps its own ending. A new key goes right after the last key of the first matching
// section, ahead of blank and comment lines that lead into the next section. A replaced key keeps
// its spelling, the blanks around '=' and its place; the old value's trailing blanks go with it.
void TestIniHelper::write_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QByteArray>("after");

  QTest::newRow("new file") << false << QByteArray() << "Main"
                            << "MainTitle"
                            << "abc" << QByteArray("[Main]\r\nMainTitle=abc\r\n");
  QTest::newRow("empty file") << true << QByteArray() << "Main"
                              << "K"
                              << "v" << QByteArray("[Main]\r\nK=v\r\n");
  QTest::newRow("new section after others, LF kept") << true << QByteArray("[Other]\nA=1\n") << "Main"
                                                     << "K"
                                                     << "v" << QByteArray("[Other]\nA=1\n[Main]\nK=v\n");
  QTest::newRow("new section, file without final line end") << true << QByteArray("[Other]\r\nA=1") << "Main"
                                                            << "K"
                                                            << "v" << QByteArray("[Other]\r\nA=1\r\n[Main]\r\nK=v\r\n");
  QTest::newRow("new key after the section's last key")
      << true << QByteArray("; top\r\n[Main]\r\nA=1\r\n\r\n; about Other\r\n[Other]\r\nB=2\r\n") << "Main"
      << "K"
      << "v" << QByteArray("; top\r\n[Main]\r\nA=1\r\nK=v\r\n\r\n; about Other\r\n[Other]\r\nB=2\r\n");
  // The header keeps its own spelling "Main" although the write asked for "main".
  QTest::newRow("new key in a section without keys") << true << QByteArray("[Main]\r\n\r\n[Other]\r\n") << "main"
                                                     << "K"
                                                     << "v" << QByteArray("[Main]\r\nK=v\r\n\r\n[Other]\r\n");
  QTest::newRow("new key in last section without line end") << true << QByteArray("[Main]\r\nA=1") << "Main"
                                                            << "K"
                                                            << "v" << QByteArray("[Main]\r\nA=1\r\nK=v\r\n");
  QTest::newRow("replace keeps spelling and position")
      << true << QByteArray("[MAIN]\r\nmaintitle = old value \r\nB=2\r\n") << "Main"
      << "MainTitle"
      << "new" << QByteArray("[MAIN]\r\nmaintitle = new\r\nB=2\r\n");
  QTest::newRow("replace in LF file") << true << QByteArray("[Main]\nK=1\nL=2") << "Main"
                                      << "L"
                                      << "3" << QByteArray("[Main]\nK=1\nL=3");
  QTest::newRow("replace only in the first matching section")
      << true << QByteArray("[Main]\r\nK=1\r\n[Main]\r\nK=2\r\n") << "Main"
      << "K"
      << "9" << QByteArray("[Main]\r\nK=9\r\n[Main]\r\nK=2\r\n");
  QTest::newRow("replace with empty value") << true << QByteArray("[Main]\r\nK=1\r\n") << "Main"
                                            << "K"
                                            << "" << QByteArray("[Main]\r\nK=\r\n");
  // CR and LF inside a value each become one blank, so "a\r\nb" is stored as "a  b" and no line is
  // added.
  QTest::newRow("line breaks in a value become blanks") << true << QByteArray("[Main]\r\n") << "Main"
                                                        << "K"
                                                        << "a\r\nb" << QByteArray("[Main]\r\nK=a  b\r\n");
  QTest::newRow("other lines byte for byte")
      << true
      << QByteArray("\r\n;; settings\r\n  odd line without equals\t\r\n[Other]\r\nX = 1 \r\n\r\n"
                    "[Main]\r\n# note\r\nK=1\r\nTail=  spaced  \r\n\r\n\r\n")
      << "Main"
      << "K"
      << "2"
      << QByteArray("\r\n;; settings\r\n  odd line without equals\t\r\n[Other]\r\nX = 1 \r\n\r\n"
                    "[Main]\r\n# note\r\nK=2\r\nTail=  spaced  \r\n\r\n\r\n");
  QTest::newRow("mixed line ends stay") << true << QByteArray("[Main]\nA=1\r\nB=2\n") << "Main"
                                        << "A"
                                        << "x" << QByteArray("[Main]\nA=x\r\nB=2\n");
}

// The file is created only when the row says so, so the "new file" row shows that WriteIniString
// creates Config.ini itself.
void TestIniHelper::write() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, before);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(QByteArray, after);
  TTempWorkDir dir;
  if (exists) dir.writeFile(QStringLiteral("Config.ini"), before);
  QVERIFY(Data::WriteIniString(section, key, value));
  QCOMPARE(dir.readFile(QStringLiteral("Config.ini")), after);
  // Nothing but the settings file is left in the folder.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{QStringLiteral("Config.ini")});
}

// Writes eleven typical settings one by one into a file that does not exist yet, then overwrites
// one key spelled in lower case; the other ten must read back unchanged.
void TestIniHelper::writtenValuesReadBack() {
  TTempWorkDir dir;
  const QList<QPair<QString, QString>> values = {{u"BackgroundPic"_s, u"背景 1.jpg"_s},
                                                 {u"MainTitle"_s, u"Zorvane抽奖软件"_s},
                                                 {u"MainTitleFont"_s, u"宋体"_s},
                                                 {u"MainTitleFontSize"_s, u"35"_s},
                                                 {u"MainTitleFontColor"_s, u"clWhite"_s},
                                                 {u"MainTitleTop"_s, u"-20"_s},
                                                 {u"SubTitle"_s, u"抽奖仪式"_s},
                                                 {u"SubTitleFontColor"_s, u"$00123456"_s},
                                                 {u"LuckyFont"_s, u"Tahoma"_s},
                                                 {u"NotAllowRepeat"_s, u"False"_s},
                                                 {u"PrizeSort"_s, u"desc"_s}};
  for (const auto &[key, value] : values) QVERIFY(Data::WriteIniString(Main, key, value));
  // Overwrite one of them; it keeps its place.
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("maintitlefontsize"), QStringLiteral("0x30")));
  for (const auto &[key, value] : values)
    if (key != QLatin1String("MainTitleFontSize")) QCOMPARE(Data::ReadIniString(Main, key, QStringLiteral("?")), value);
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 0), 48);
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleTop"), 0), -20);
  QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), true), false);
  const QByteArray bytes = dir.readFile(QStringLiteral("Config.ini"));
  QVERIFY(bytes.startsWith("[Main]\r\nBackgroundPic="));
  // The overwritten key is still between the same neighbours and still spelled as first written,
  // not in the lower case used to overwrite it.
  QVERIFY(bytes.contains("MainTitleFont=\xE5\xAE\x8B\xE4\xBD\x93\r\nMainTitleFontSize=0x30\r\nMainTitleFontColor"));
  // A file created from nothing is UTF-8 without a mark.
  QCOMPARE(Data::DetectTextEncoding(bytes), TTextEncoding::Utf8);
}

// Each row names an encoding and the mark EncodeText must put first; plain UTF-8 and GB18030 get
// none.
void TestIniHelper::encodingsAreKept_data() {
  QTest::addColumn<TTextEncoding>("encoding");
  QTest::addColumn<QByteArray>("bom");
  QTest::newRow("UTF-8") << TTextEncoding::Utf8 << QByteArray();
  QTest::newRow("UTF-8 with mark") << TTextEncoding::Utf8Bom << QByteArray("\xEF\xBB\xBF");
  QTest::newRow("UTF-16LE with mark") << TTextEncoding::Utf16LE << QByteArray("\xFF\xFE");
  QTest::newRow("UTF-16BE with mark") << TTextEncoding::Utf16BE << QByteArray("\xFE\xFF");
  QTest::newRow("GB18030") << TTextEncoding::Gb18030 << QByteArray();
}

// Starts from a file in the given encoding, reads a Chinese section name with a lower-case key,
// then adds one key and replaces another. The whole rewritten file must equal the expected text in
// the same encoding, so the writer keeps both mark and encoding instead of switching to UTF-8.
void TestIniHelper::encodingsAreKept() {
  QFETCH(TTextEncoding, encoding);
  QFETCH(QByteArray, bom);
  TTempWorkDir dir;
  const QString before = QStringLiteral("; 注释\r\n[Main]\r\nMainTitle=抽奖仪式\r\n; 其他\r\n[其他]\r\nA=乙\r\n");
  const QByteArray bytes = Data::EncodeText(before, encoding);
  QVERIFY(bytes.startsWith(bom));
  dir.writeFile(QStringLiteral("Config.ini"), bytes);

  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QString()), QStringLiteral("抽奖仪式"));
  QCOMPARE(Data::ReadIniString(QStringLiteral("其他"), QStringLiteral("a"), QString()), QStringLiteral("乙"));

  QVERIFY(Data::WriteIniString(Main, QStringLiteral("SubTitle"), QStringLiteral("中文标题")));
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("新年快乐")));
  // SubTitle, though written first, sits after MainTitle because a new key follows the section's
  // last key and the replaced MainTitle stays where it was.
  const QString after =
      QStringLiteral("; 注释\r\n[Main]\r\nMainTitle=新年快乐\r\nSubTitle=中文标题\r\n; 其他\r\n[其他]\r\nA=乙\r\n");
  const QByteArray written = dir.readFile(QStringLiteral("Config.ini"));
  QVERIFY(written.startsWith(bom));
  QCOMPARE(written, Data::EncodeText(after, encoding));
  QCOMPARE(Data::DetectTextEncoding(written), encoding);
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("SubTitle"), QString()), QStringLiteral("中文标题"));
}

// An unmarked GB18030 file is read as such: both values decode, rewriting SubTitleFont with the
// same text leaves its bytes alone, and the new MainTitle is stored as the same bytes that end the
// SubTitle value.
void TestIniHelper::gb18030WithoutMarkIsRead() {
  TTempWorkDir dir;
  // "抽奖仪式" and "宋体" in GB18030 (GBK) bytes, written without any mark.
  const QByteArray chouJiang = QByteArray::fromHex("b3e9bdb1d2c7cabd");
  const QByteArray songTi = QByteArray::fromHex("cbcecce5");
  dir.writeFile(QStringLiteral("Config.ini"),
                "[Main]\r\nSubTitle=" + chouJiang + "\r\nSubTitleFont=" + songTi + "\r\n");
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("SubTitle"), QString()), QStringLiteral("抽奖仪式"));
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("SubTitleFont"), QString()), QStringLiteral("宋体"));
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("SubTitleFont"), QStringLiteral("宋体")));
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("仪式")));
  QCOMPARE(dir.readFile(QStringLiteral("Config.ini")), "[Main]\r\nSubTitle=" + chouJiang +
                                                           "\r\nSubTitleFont=" + songTi +
                                                           "\r\nMainTitle=" + QByteArray::fromHex("d2c7cabd") + "\r\n");
}

void TestIniHelper::garbageGivesDefaultsAndSurvivesWrites_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("bytesKept"); // every byte of the file is still there, in order
  QByteArray noise;
  // A fixed formula, so every run feeds the same 4096 bytes.
  for (int i = 0; i < 4096; ++i) noise.append(static_cast<char>((i * 7919 + 13) % 256));
  QTest::newRow("noise") << noise << true;
  QTest::newRow("invalid GB18030 bytes") << QByteArray(
                                                "\x81\x30\xFF\n[Main]\n\xFE\xFE\xFE\nMainTitleFontSize=\xFF\xFF\n\x80")
                                         << true;
  // The explicit length 34 keeps every NUL, which a plain C string would stop at; the NUL inside
  // the key name means MainTitleFontSize is not found, so its default stays.
  QTest::newRow("NUL bytes") << QByteArray("[Main]\0\r\nMainTitleFontSize\0=1\r\n\0\0\0", 34) << true;
  QTest::newRow("mark only") << QByteArray("\xFE\xFF") << true;
  // A stray half character at the end of UTF-16 text cannot stay as it is
  // once a line follows it.
  QTest::newRow("UTF-16LE with odd length") << QByteArray("\xFF\xFE[\0M\0a\0i\0n\0]\0\n", 15) << false;
}

// First checks that TProfileDocument gives back exactly the bytes it was built from, whatever they
// are. Then reads must give defaults, a write must land and read back, and the other key must keep
// its default. When bytesKept is set, the loop does a subsequence check: each old byte must be
// found in the new file after the place where the byte before it was found.
void TestIniHelper::garbageGivesDefaultsAndSurvivesWrites() {
  QFETCH(QByteArray, content);
  QFETCH(bool, bytesKept);
  QCOMPARE(TProfileDocument::FromBytes(content).ToBytes(), content);
  TTempWorkDir dir;
  dir.writeFile(QStringLiteral("Config.ini"), content);
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("d")), QStringLiteral("d"));
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 35), 35);
  QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), true), true);
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("Title")));
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("d")), QStringLiteral("Title"));
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 35), 35);
  if (bytesKept) {
    const QByteArray after = dir.readFile(QStringLiteral("Config.ini"));
    qsizetype at = 0;
    for (char c : content) {
      at = after.indexOf(c, at);
      QVERIFY2(at >= 0, "a byte of the old file is gone");
      ++at;
    }
  }
}

// A folder named Config.ini cannot be read as a file: strings come back empty and integers as -1
// instead of their defaults, while booleans keep theirs; the write fails and the folder stays in
// place.
void TestIniHelper::unreadableFileGivesFailureValues() {
  TTempWorkDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Config.ini")));
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("d")), QString());
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleFontSize"), 35), -1);
  // A yes/no option keeps its default: the draw's no-repeat rule stays on.
  QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("NotAllowRepeat"), true), true);
  QCOMPARE(Data::ReadIniBool(Main, QStringLiteral("SomeOption"), false), false);
  QVERIFY(!Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("x")));
  QVERIFY(QFileInfo(dir.file(QStringLiteral("Config.ini"))).isDir());
}

// The folder becomes read and execute only, so Config.ini can be read but nothing can be created
// beside it. The working directory moves into the folder because IniPath follows it, and moves
// back before any check so a failure cannot leave it there.
void TestIniHelper::readOnlyFolderRefusesWrite() {
  TTempWorkDir dir;
  const QString folder = dir.file(QStringLiteral("locked"));
  QVERIFY(QDir().mkpath(folder));
  const QByteArray before("; keep\r\n[Main]\r\nMainTitle=old\r\n");
  dir.writeFile(QStringLiteral("locked/Config.ini"), before);
  QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::ExeOther));
  const bool ignored = PermissionsIgnored(folder);
  bool written = false;
  if (!ignored) {
    const QString old = QDir::currentPath();
    QDir::setCurrent(folder);
    written = Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("new"));
    QDir::setCurrent(old);
  }
  // Write permission comes back before QSKIP or QVERIFY, since either ends the test and the
  // scratch folder must be removable afterwards.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (ignored) QSKIP("this user can write into read-only folders (root)");
  QVERIFY(!written);
  QCOMPARE(dir.readFile(QStringLiteral("locked/Config.ini")), before);
  // No temporary file is left in the locked folder either.
  QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{QStringLiteral("Config.ini")});
}

// The folder stays writable while the file itself becomes read-only, so the write must fail
// because of the file's own mode; access with W_OK tells whether this user is bound by that mode,
// and the root case restores it and skips.
void TestIniHelper::readOnlyFileRefusesWrite() {
  TTempWorkDir dir;
  const QByteArray before("[Main]\r\nMainTitle=old\r\n");
  dir.writeFile(QStringLiteral("Config.ini"), before);
  const QString path = dir.file(QStringLiteral("Config.ini"));
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  if (::access(QFile::encodeName(path).constData(), W_OK) == 0) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QSKIP("this user can write read-only files (root)");
  }
  // Permissions are put back before asserting, so the scratch file can be removed whatever the
  // outcome.
  const bool written = Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("new"));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  QVERIFY(!written);
  QCOMPARE(dir.readFile(QStringLiteral("Config.ini")), before);
}

// TryStrToInt takes the text exactly as given: any blank fails it, 'x' without a leading '0' is no
// prefix, and empty text fails. A hex value with the top bit set wraps to a negative int, and a
// minus sign may come before 0x.
void TestIniHelper::tryStrToInt_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("value");
  QTest::newRow("decimal") << "123" << true << 123;
  QTest::newRow("hex 0x") << "0x7FFFFFFF" << true << 2147483647;
  QTest::newRow("hex top bit") << "$80000000" << true << int(-2147483647 - 1);
  QTest::newRow("minus 0x") << "-0x1" << true << -1;
  QTest::newRow("leading blank") << " 1" << false << 0;
  QTest::newRow("trailing blank") << "1 " << false << 0;
  QTest::newRow("x alone") << "x10" << false << 0;
  QTest::newRow("empty") << "" << false << 0;
}

void TestIniHelper::tryStrToInt() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(int, value);
  int result = 0;
  // The value is compared only on success; what it holds after a failure is not checked.
  QCOMPARE(Data::TryStrToInt(text, &result), ok);
  if (ok) QCOMPARE(result, value);
}

// Generates main(), which creates the test object and runs its slots; the moc include must follow
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestIniHelper)
#include "test_inihelper.moc"

void TestIniHelper::fullDiskKeepsOldFile_data() {
  QTest::addColumn<qint64>("room");
  // The file system takes this many bytes of the new file, then refuses.
  QTest::newRow("nothing") << qint64(0);
  // 60 bytes is short of the old file's 77, and the new file adds a 300-character value, so the
  // write fails partway.
  QTest::newRow("part of it") << qint64(60);
}

// SIGXFSZ is ignored so that passing RLIMIT_FSIZE makes the write fail with an error instead of
// ending the process. After the failed write the old file must be byte for byte the same and alone
// in the folder; after the limit is lifted a write goes through and the untouched Database section
// still reads.
void TestIniHelper::fullDiskKeepsOldFile() {
  QFETCH(qint64, room);
  TTempWorkDir dir;
  const QByteArray old = "[Main]\r\nMainTitle=Annual party\r\nPrizeSort=desc\r\n[Database]\r\nPassPhrase=ours\r\n";
  dir.writeFile(QStringLiteral("Config.ini"), old);
  // A write beyond the file-size limit fails as a full disk does (EFBIG
  // instead of ENOSPC): buffered, it shows only when the data is flushed.
  std::signal(SIGXFSZ, SIG_IGN);
  // The old limit is kept and restored right after the one write, before any check, so a failing
  // check cannot leave the process unable to grow files.
  rlimit saved{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = rlim_t(room);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = Data::WriteIniString(Main, QStringLiteral("SubTitle"), QString(300, QLatin1Char('x')));
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
  QVERIFY(!written);
  QCOMPARE(dir.readFile(QStringLiteral("Config.ini")), old);
  // No temporary file is left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Config.ini")});
  // With room again, the write goes through.
  QVERIFY(Data::WriteIniString(Main, QStringLiteral("SubTitle"), QStringLiteral("ok")));
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("SubTitle"), QString()), QStringLiteral("ok"));
  QCOMPARE(Data::ReadIniString(QStringLiteral("Database"), QStringLiteral("PassPhrase"), QString()),
           QStringLiteral("ours"));
}

// Each row is a UTF-16 body with no mark in front and the text DecodeTextBody must give: each
// unpaired surrogate and a lone last byte become one U+FFFD, a valid pair becomes one code point,
// and a mark inside the body is kept as the character U+FEFF.
void TestIniHelper::utf16KeepsEveryCharacter_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("bigEndian");
  QTest::addColumn<QString>("text");
  const QChar bad(QChar::ReplacementCharacter);
  QTest::newRow("lone high surrogate before a letter")
      << QByteArray("\x00\xD8K\x00", 4) << false << QString(bad) + u'K';
  QTest::newRow("lone low surrogate") << QByteArray("a\x00\x00\xDC"
                                                    "b\x00",
                                                    6)
                                      << false << QString(u'a') + bad + u'b';
  QTest::newRow("high surrogate at the end") << QByteArray("a\x00\x3D\xD8", 4) << false << QString(u'a') + bad;
  QTest::newRow("two high surrogates, then a pair") << QByteArray("\x3D\xD8\x3D\xD8\x3D\xD8\x00\xDE", 8) << false
                                                    << QString(bad) + bad + QString::fromUtf16(u"\U0001F600");
  QTest::newRow("big endian pair and odd byte")
      << QByteArray("\xD8\x3D\xDE\x00\x00K\x00", 7) << true << QString::fromUtf16(u"\U0001F600") + u'K' + bad;
  QTest::newRow("mark inside the text stays")
      << QByteArray("\xFF\xFEZ\x00", 4) << false << QString(QChar(0xFEFF)) + QLatin1Char('Z');
}

// Calls the decoder directly, with no file, so only the byte-to-text step is tested.
void TestIniHelper::utf16KeepsEveryCharacter() {
  QFETCH(QByteArray, body);
  QFETCH(bool, bigEndian);
  QFETCH(QString, text);
  QCOMPARE(Data::DecodeTextBody(body, bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE), text);
}

void TestIniHelper::fifoIsNotRead() {
  // A FIFO named Config.ini is not a settings file: reading never blocks.
  TTempWorkDir dir;
  // Opening a FIFO for reading waits for a writer, so the test returning at all shows the reader
  // does not wait on it; like a folder, it gives an empty string, -1 for an integer and a failed
  // write.
  QCOMPARE(mkfifo(QFile::encodeName(dir.file(QStringLiteral("Config.ini"))).constData(), 0600), 0);
  QCOMPARE(Data::ReadIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("d")), QString());
  QCOMPARE(Data::ReadIniInteger(Main, QStringLiteral("MainTitleTop"), 5), -1);
  QVERIFY(!Data::WriteIniString(Main, QStringLiteral("MainTitle"), QStringLiteral("x")));
}

void TestIniHelper::keyExists() {
  TTempWorkDir dir;
  QVERIFY(!Data::IniKeyExists(Main, QStringLiteral("PrizeSort"))); // no file
  dir.writeFile(QStringLiteral("Config.ini"), "[Main]\r\nPrizeSort=\r\n[Other]\r\nTitle=x\r\n");
  QVERIFY(Data::IniKeyExists(Main, QStringLiteral("PrizeSort"))); // an empty value is a key
  // Section and key both match in any letter case.
  QVERIFY(Data::IniKeyExists(QStringLiteral("MAIN"), QStringLiteral("prizesort")));
  QVERIFY(!Data::IniKeyExists(Main, QStringLiteral("Title"))); // another section's key
  QVERIFY(!Data::IniKeyExists(Main, QStringLiteral("NotAllowRepeat")));
}
