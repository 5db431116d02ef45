// Colours of the settings file as the windows paint them: fixed colours by
// their bytes, scheme colours from the application's palette.
#include <QtTest>

#include "ColorPaint.h"

#include <QGuiApplication>
#include <QPalette>

// Each `_data` slot fills a table that QtTest runs row by row through the test slot of the same
// name without the suffix.
class TestColorPaint : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void fixedColorsByBytes_data();
  void fixedColorsByBytes();
  void schemeColorsFollowPalette_data();
  void schemeColorsFollowPalette();
  void specialColors();
};

// Each expected colour is exact. In the "$" row, the lowest byte 0x56 becomes red, 0x34 becomes
// green and 0x12 becomes blue: the bytes read from high to low as blue, green, red.
void TestColorPaint::fixedColorsByBytes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QColor>("color");
  QTest::newRow("clRed") << "clRed" << QColor(255, 0, 0);
  QTest::newRow("clYellow") << "clYellow" << QColor(255, 255, 0);
  QTest::newRow("clBlue") << "clBlue" << QColor(0, 0, 255);
  QTest::newRow("clWhite") << "clWhite" << QColor(255, 255, 255);
  QTest::newRow("clSkyBlue") << "clSkyBlue" << QColor(0xA6, 0xCA, 0xF0);
  QTest::newRow("bytes blue green red") << "$00123456" << QColor(0x56, 0x34, 0x12);
}

void TestColorPaint::fixedColorsByBytes() {
  QFETCH(QString, text);
  QFETCH(QColor, color);
  QCOMPARE(Data::ColorToQColor(Data::StringToColor(text)), color);
}

// Group and role are stored as plain int columns and cast back to the QPalette enums in the test
// slot. clGrayText is the only row that reads the Disabled group.
void TestColorPaint::schemeColorsFollowPalette_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("group");
  QTest::addColumn<int>("role");
  QTest::newRow("window") << "clWindow" << int(QPalette::Active) << int(QPalette::Base);
  QTest::newRow("window text") << "clWindowText" << int(QPalette::Active) << int(QPalette::Text);
  QTest::newRow("button face") << "clBtnFace" << int(QPalette::Active) << int(QPalette::Button);
  QTest::newRow("button text") << "clBtnText" << int(QPalette::Active) << int(QPalette::ButtonText);
  QTest::newRow("highlight") << "clHighlight" << int(QPalette::Active) << int(QPalette::Highlight);
  QTest::newRow("highlight text") << "clHighlightText" << int(QPalette::Active) << int(QPalette::HighlightedText);
  QTest::newRow("grey text") << "clGrayText" << int(QPalette::Disabled) << int(QPalette::Text);
  QTest::newRow("info background") << "clInfoBk" << int(QPalette::Active) << int(QPalette::ToolTipBase);
  QTest::newRow("hot light") << "clHotLight" << int(QPalette::Active) << int(QPalette::Link);
}

void TestColorPaint::schemeColorsFollowPalette() {
  QFETCH(QString, text);
  QFETCH(int, group);
  QFETCH(int, role);
  // The expected colour is read from the running application's palette when the test runs, so
  // these rows follow the current style rather than fixed bytes.
  const QPalette palette = QGuiApplication::palette();
  QCOMPARE(Data::ColorToQColor(Data::StringToColor(text)),
           palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
}

void TestColorPaint::specialColors() {
  // For clNone only the alpha is checked: zero, fully transparent, whatever its other channels
  // are.
  QCOMPARE(Data::ColorToQColor(clNone).alpha(), 0);
  QCOMPARE(Data::ColorToQColor(clDefault), QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
  QCOMPARE(Data::ColorToQColor(0xFF000019), QColor(Qt::black)); // no scheme colour 25
  QCOMPARE(Data::ColorToQColor(0xFF0000FF), QColor(Qt::black)); // beyond the scheme
  // Every name gives a valid colour.
  for (const QString &name : Data::ColorNames())
    QVERIFY2(Data::ColorToQColor(Data::StringToColor(name)).isValid(), qPrintable(name));
}

// QTEST_MAIN builds a GUI application object before any test runs, which QGuiApplication::palette
// needs.
QTEST_MAIN(TestColorPaint)
#include "test_colorpaint.moc"
