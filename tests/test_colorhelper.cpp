/*
 * Checks the colour-name reader and writer. The table holds 52 names: the 22 fixed colours, then
 * 30 system-scheme entries. Each name reads in any case and writes back in its table spelling.
 * Decimal, $ hex and 0x hex numbers are accepted, some texts are refused, and a number is written
 * back as a name or as $ with eight hex digits. Values are 32-bit patterns held in qint64; fixed
 * colours keep red in the low byte, and scheme colours are 0xFF000000 plus an index.
 */
#include <QtTest>

#include "AppError.h"
#include "ColorHelper.h"

#include <QSet>

class TestColorHelper : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void nameTable_data();
  void nameTable();
  void tableShape();
  void standardNames();
  void stringToColor_data();
  void stringToColor();
  void invalidText_data();
  void invalidText();
  void colorToString_data();
  void colorToString();
};

// The whole table: every name with its value.
void TestColorHelper::nameTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<qint64>("value");
  // Red sits in the low byte: clRed is 0x0000FF and clBlue is 0xFF0000.
  const QList<QPair<const char *, qint64>> fixed = {
      {"clBlack", 0x000000},  {"clMaroon", 0x000080},   {"clGreen", 0x008000},      {"clOlive", 0x008080},
      {"clNavy", 0x800000},   {"clPurple", 0x800080},   {"clTeal", 0x808000},       {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0}, {"clMedGray", 0xA4A0A0},  {"clRed", 0x0000FF},        {"clLime", 0x00FF00},
      {"clYellow", 0x00FFFF}, {"clBlue", 0xFF0000},     {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},  {"clCream", 0xF0FBFF},    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000}};
  for (const auto &[name, value] : fixed) QTest::newRow(name) << QString::fromLatin1(name) << value;
  const QList<QPair<const char *, int>> scheme = {{"clScrollBar", 0},
                                                  {"clBackground", 1},
                                                  {"clActiveCaption", 2},
                                                  {"clInactiveCaption", 3},
                                                  {"clMenu", 4},
                                                  {"clWindow", 5},
                                                  {"clWindowFrame", 6},
                                                  {"clMenuText", 7},
                                                  {"clWindowText", 8},
                                                  {"clCaptionText", 9},
                                                  {"clActiveBorder", 10},
                                                  {"clInactiveBorder", 11},
                                                  {"clAppWorkSpace", 12},
                                                  {"clHighlight", 13},
                                                  {"clHighlightText", 14},
                                                  {"clBtnFace", 15},
                                                  {"clBtnShadow", 16},
                                                  {"clGrayText", 17},
                                                  {"clBtnText", 18},
                                                  {"clInactiveCaptionText", 19},
                                                  {"clBtnHighlight", 20},
                                                  {"cl3DDkShadow", 21},
                                                  {"cl3DLight", 22},
                                                  {"clInfoText", 23},
                                                  {"clInfoBk", 24},
                                                  {"clHotLight", 26},
                                                  {"clGradientActiveCaption", 27},
                                                  {"clGradientInactiveCaption", 28},
                                                  {"clMenuHighlight", 29},
                                                  {"clMenuBar", 30}};
  // Scheme entries count up from 0xFF000000 by index. Index 25 has no name, so the 30 names cover
  // 0 to 30.
  for (const auto &[name, index] : scheme)
    QTest::newRow(name) << QString::fromLatin1(name) << qint64(0xFF000000) + index;
}

// Each name must read back whatever its case and write back in its table spelling.
void TestColorHelper::nameTable() {
  QFETCH(QString, name);
  QFETCH(qint64, value);
  QVERIFY(Data::ColorNames().contains(name));
  QCOMPARE(Data::StringToColor(name), value);
  QCOMPARE(Data::StringToColor(name.toLower()), value);
  QCOMPARE(Data::StringToColor(name.toUpper()), value);
  QCOMPARE(Data::ColorToString(value), name);
}

// 52 distinct names with 52 distinct values, so name and value map one to one; clNone and
// clDefault sit at places 20 and 21, just before the scheme entries.
void TestColorHelper::tableShape() {
  const QStringList names = Data::ColorNames();
  QCOMPARE(names.size(), 52);
  QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 52);
  QSet<qint64> values;
  for (const QString &name : names) values.insert(Data::StringToColor(name));
  QCOMPARE(values.size(), 52);
  QCOMPARE(names.first(), QStringLiteral("clBlack"));
  QCOMPARE(names.indexOf(QStringLiteral("clNone")), 20);
  QCOMPARE(names.indexOf(QStringLiteral("clDefault")), 21);
  QCOMPARE(names.indexOf(QStringLiteral("clScrollBar")), 22);
  QCOMPARE(names.last(), QStringLiteral("clMenuBar"));
}

// The standard list is the full table without clNone and clDefault. Its first 20 entries match the
// table's. From place 20 on it matches the table from place 22, and all those scheme values are at
// or above 0xFF000000.
void TestColorHelper::standardNames() {
  const QStringList all = Data::ColorNames();
  const QStringList standard = Data::StandardColorNames();
  QCOMPARE(standard.size(), 50);
  QVERIFY(!standard.contains(QStringLiteral("clNone")));
  QVERIFY(!standard.contains(QStringLiteral("clDefault")));
  QCOMPARE(standard.mid(0, 20), all.mid(0, 20));
  QCOMPARE(standard.mid(20), all.mid(22));
  for (int i = 20; i < 50; ++i) QVERIFY(Data::StringToColor(standard[i]) >= 0xFF000000);
}

void TestColorHelper::stringToColor_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("value");
  QTest::newRow("lower-case name") << "clyellow" << qint64(0x00FFFF);
  QTest::newRow("mixed-case name") << "ClWhItE" << qint64(0xFFFFFF);
  QTest::newRow("hex with dollar") << "$00FF0000" << qint64(0xFF0000);
  QTest::newRow("hex with 0x") << "0x123456" << qint64(0x123456);
  QTest::newRow("decimal red") << "255" << qint64(0xFF);
  QTest::newRow("plus sign") << "+16" << qint64(16);
  QTest::newRow("zero") << "0" << qint64(0);
  // A negative decimal is taken as its 32-bit two's-complement pattern: 2^32 - 16777211 =
  // 4278190085 = 0xFF000005, the clWindow scheme value.
  QTest::newRow("negative is the 32-bit pattern") << "-16777211" << qint64(0xFF000005);
  QTest::newRow("all bits") << "$FFFFFFFF" << qint64(0xFFFFFFFF);
  QTest::newRow("scheme number") << "$FF00000F" << qint64(0xFF00000F);
}

void TestColorHelper::stringToColor() {
  QFETCH(QString, text);
  QFETCH(qint64, value);
  qint64 parsed = -1;
  // parsed starts at -1, so a success that wrote nothing would fail the compare below.
  QVERIFY(Data::TryStringToColor(text, &parsed));
  QCOMPARE(parsed, value);
  QCOMPARE(Data::StringToColor(text), value);
}

// Leading blanks, a missing cl prefix, trailing letters, a prefix with no digits, nine hex digits,
// a # prefix and values beyond 32 bits are all refused.
void TestColorHelper::invalidText_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("unknown name") << "clPinkish";
  QTest::newRow("empty") << "";
  QTest::newRow("blank before name") << " clRed";
  QTest::newRow("name without prefix") << "Red";
  QTest::newRow("trailing letters") << "12abc";
  QTest::newRow("too large") << "99999999999";
  QTest::newRow("prefix only") << "$";
  QTest::newRow("nine hex digits") << "$123456789";
  QTest::newRow("html colour") << "#FF0000";
}

// A refused text leaves the output at its earlier 42. StringToColor throws EAppError, and the
// message quotes the text as given.
void TestColorHelper::invalidText() {
  QFETCH(QString, text);
  qint64 value = 42;
  QVERIFY(!Data::TryStringToColor(text, &value));
  QCOMPARE(value, qint64(42));
  try {
    Data::StringToColor(text);
    QFAIL("no error for an invalid colour");
  } catch (const EAppError &e) {
    QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
  }
}

void TestColorHelper::colorToString_data() {
  QTest::addColumn<qint64>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("yellow") << qint64(0x00FFFF) << "clYellow";
  QTest::newRow("blue") << qint64(0xFF0000) << "clBlue";
  QTest::newRow("red") << qint64(255) << "clRed";
  QTest::newRow("black") << qint64(0) << "clBlack";
  QTest::newRow("no name") << qint64(0x123456) << "$00123456";
  QTest::newRow("upper-case digits") << qint64(0xABCDEF) << "$00ABCDEF";
  QTest::newRow("scheme index 25 has no name") << qint64(0xFF000019) << "$FF000019";
  QTest::newRow("window") << qint64(0xFF000005) << "clWindow";
  // -16777211 has the same low 32 bits as 0xFF000005, so it writes as clWindow; -1 has all 32 bits
  // set and no name.
  QTest::newRow("negative value") << qint64(-16777211) << "clWindow";
  QTest::newRow("minus one") << qint64(-1) << "$FFFFFFFF";
}

void TestColorHelper::colorToString() {
  QFETCH(qint64, value);
  QFETCH(QString, text);
  // A value whose low 32 bits match a table entry is written as that name, and any other value as
  // $ with eight upper-case hex digits. Reading the text back therefore gives the value masked to
  // 32 bits; for -1 that is 0xFFFFFFFF.
  QCOMPARE(Data::ColorToString(value), text);
  // What is written reads back as the same colour.
  QCOMPARE(Data::StringToColor(Data::ColorToString(value)), value & 0xFFFFFFFF);
}

// QTEST_GUILESS_MAIN runs these checks without a GUI application, since only parsing and
// formatting are tested.
QTEST_GUILESS_MAIN(TestColorHelper)
#include "test_colorhelper.moc"
