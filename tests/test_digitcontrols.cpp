/*
 * Tests digit-only input with its up/down stepper. StepNumberText computes the stepped text on its
 * own. TUpDown applies it to the TDigitEdit it was built with, through its up button, the arrow
 * keys or StepUp and StepDown. TDigitEdit strips every non-digit from typed, pasted and
 * input-method text.
 */
#include <QtTest>

#include "DigitControls.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

class TestDigitControls : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void stepNumberText_data();
  void stepNumberText();
  void upDownStepsFromLastPosition();
  void upDownKeepingBeyondRange();
  void digitEditDropsOtherCharacters();
};

// noNumber is what a text with no number steps from, and keepBeyond decides whether an
// out-of-range value is left alone. "99" in 0..70 steps up to 70; "150" kept stays 150 going up
// but goes to 100 going down; "0001" at the minimum stepping down keeps its text; an empty text
// with noNumber 6 steps to 7; a value too big for 32 bits is clamped to 100000.
void TestDigitControls::stepNumberText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("delta");
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<qint64>("noNumber");
  QTest::addColumn<bool>("keepBeyond");
  QTest::addColumn<QString>("result");
  QTest::newRow("up") << "5" << 1 << 0 << 70 << qint64(0) << false << "6";
  QTest::newRow("down") << "5" << -1 << 0 << 70 << qint64(0) << false << "4";
  QTest::newRow("beyond pulled in") << "99" << 1 << 0 << 70 << qint64(0) << false << "70";
  QTest::newRow("beyond kept") << "150" << 1 << 1 << 100 << qint64(0) << true << "150";
  QTest::newRow("beyond kept, down") << "150" << -1 << 1 << 100 << qint64(0) << true << "100";
  QTest::newRow("below pulled in") << "0" << -1 << 1 << 20 << qint64(1) << false << "1";
  QTest::newRow("below kept") << "0" << -1 << 1 << 100 << qint64(0) << true << "0";
  QTest::newRow("at bound keeps its text") << "0001" << -1 << 1 << 20 << qint64(1) << false << "0001";
  QTest::newRow("leading zeros") << "007" << 1 << 1 << 100 << qint64(0) << true << "8";
  QTest::newRow("blanks around") << " 7 " << -1 << 1 << 100 << qint64(0) << false << "6";
  QTest::newRow("no number") << "" << 1 << 0 << 70 << qint64(6) << false << "7";
  QTest::newRow("no number, kept") << "" << -1 << 1 << 100 << qint64(0) << true << "";
  QTest::newRow("beyond 32 bits") << "99999999999" << 1 << 1 << 100000 << qint64(1) << false << "100000";
}

void TestDigitControls::stepNumberText() {
  QFETCH(QString, text);
  QFETCH(int, delta);
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(qint64, noNumber);
  QFETCH(bool, keepBeyond);
  QFETCH(QString, result);
  QCOMPARE(Common::StepNumberText(text, delta, min, max, noNumber, keepBeyond), result);
}

// After the field is cleared, the up button steps from the last value it set, 6, giving 7, not
// from the minimum.
void TestDigitControls::upDownStepsFromLastPosition() {
  QWidget w;
  auto *e = new TDigitEdit(QStringLiteral("5"), &w);
  auto *ud = new TUpDown(e, 0, 70, &w);
  w.show();
  QTest::mouseClick(ud->btnUp, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("6"));
  e->clear();
  QTest::mouseClick(ud->btnUp, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("7"));
  QTest::keyClick(e, Qt::Key_Down);
  QCOMPARE(e->text(), QStringLiteral("6"));
  // Typed text is not clamped.
  e->setText(QStringLiteral("500"));
  QCOMPARE(e->text(), QStringLiteral("500"));
  // Stepping down from 500, beyond the maximum of 70, lands on the maximum.
  QTest::keyClick(e, Qt::Key_Down);
  QCOMPARE(e->text(), QStringLiteral("70"));
}

// At the maximum, with out-of-range values kept, StepUp changes nothing and emits no textChanged;
// StepDown still moves to 99, and an empty field steps up to 1, the minimum.
void TestDigitControls::upDownKeepingBeyondRange() {
  QWidget w;
  auto *e = new TDigitEdit(QStringLiteral("100"), &w);
  TUpDown ud(e, 1, 100, &w);
  ud.SetKeepsBeyondRange(true);
  QVERIFY(ud.KeepsBeyondRange());
  QSignalSpy changed(e, &QLineEdit::textChanged);
  ud.StepUp();
  QCOMPARE(e->text(), QStringLiteral("100"));
  QCOMPARE(changed.count(), 0);
  ud.StepDown();
  QCOMPARE(e->text(), QStringLiteral("99"));
  e->clear();
  ud.StepUp();
  QCOMPARE(e->text(), QStringLiteral("1"));
}

void TestDigitControls::digitEditDropsOtherCharacters() {
  TDigitEdit e;
  e.show();
  QSignalSpy changed(&e, &QLineEdit::textChanged);
  QTest::keyClicks(&e, QStringLiteral("1a-2"));
  QCOMPARE(e.text(), QStringLiteral("12"));
  // Of the four keys "1a-2", only the digits change the text, hence two signals.
  QCOMPARE(changed.count(), 2); // a discarded key changes nothing
  e.setCursorPosition(1);
  e.insert(QStringLiteral("x3 y4")); // what a paste or a drop does
  // Only "34" of the inserted text survives, placed at cursor 1, so "12" becomes "1342" and the
  // cursor sits after the inserted digits, at 3.
  QCOMPARE(e.text(), QStringLiteral("1342"));
  QCOMPARE(e.cursorPosition(), 3);
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("五5"));
  QApplication::sendEvent(&e, &ime);
  // Of the committed "五5" only the ASCII digit is kept, inserted at cursor 3.
  QCOMPARE(e.text(), QStringLiteral("13452"));
  QVERIFY(Common::DigitFilterAccepts(QChar(u'\b')));
  QVERIFY(!Common::DigitFilterAccepts(QChar(u'x')));
  // Full-width parentheses and the Chinese numeral are dropped as well; only "4" and "6" remain.
  QCOMPARE(Common::DigitsOnly(QStringLiteral("（4）五6a")), QStringLiteral("46"));
}

QTEST_MAIN(TestDigitControls)
#include "test_digitcontrols.moc"
