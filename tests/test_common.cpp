/*
 * Pins down how Common::StandardErrorText ends a message: a full stop is added after a letter,
 * digit, Chinese character or slash, and nothing is added after ".", "!", ")" or to an empty
 * message. For example, "code 26" ends in a digit and becomes "code 26.".
 */
#include <QtTest>
#include "AppError.h"
#include "MessageHelper.h"
#include "TestSupport.h"

class TestCommon : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  void fullStopRule_data();
  void fullStopRule();
};

void TestCommon::fullStopRule_data() {
  QTest::addColumn<QString>("msg");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "no such table: tb_Prize"
                          << "no such table: tb_Prize.";
  QTest::newRow("dot") << "Failed."
                       << "Failed.";
  QTest::newRow("digit") << "code 26"
                         << "code 26.";
  QTest::newRow("chinese") << QStringLiteral("错误") << QStringLiteral("错误.");
  QTest::newRow("bang") << "Stop!"
                        << "Stop!";
  QTest::newRow("paren") << "(x)"
                         << "(x)";
  QTest::newRow("slash") << "a/"
                         << "a/.";
  QTest::newRow("empty") << ""
                         << "";
}

void TestCommon::fullStopRule() {
  QFETCH(QString, msg);
  QFETCH(QString, shown);
  QCOMPARE(Common::StandardErrorText(msg), shown);
}

QTEST_MAIN(TestCommon)
#include "test_common.moc"
