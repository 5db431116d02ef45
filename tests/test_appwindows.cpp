/*
 * Checks the secondary windows that CreateLuckyWindows builds for a stage. They start hidden, as
 * separate windows owned by the stage. The stage's menu actions open them while the stage stays
 * full-screen and its clock timer keeps running. An edit in the settings window shows on the stage
 * at once. Each test builds its own stage inside the fresh working folder held in FDir.
 */
#include <QtTest>

#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "TestSupport.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

class TestAppWindows : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // emplace makes the folder before each test and reset removes it after, so no test sees another
  // test's files.
  void init() { FDir.emplace(); }
  void cleanup() { FDir.reset(); }
  void startupCreatesHiddenWindowsOwnedByStage();
  void menuOpensWindowsAboveFullScreenStage_data();
  void menuOpensWindowsAboveFullScreenStage();
  void settingsSaveReachesStage();

private:
  std::optional<TQuietStageFolder> FDir; // each test in a fresh working folder
};

void TestAppWindows::startupCreatesHiddenWindowsOwnedByStage() {
  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  for (QWidget *win :
       {static_cast<QWidget *>(w.frmName), static_cast<QWidget *>(w.frmSetting), static_cast<QWidget *>(w.frmPrize)}) {
    QVERIFY(win->isWindow());
    QVERIFY(!win->isVisible());
    QCOMPARE(win->parentWidget(), &stage);
  }
  // The prize-edit and number windows are only checked to exist and to stay hidden.
  QVERIFY(w.frmPrizeEdit && w.frmCreateNum);
  QVERIFY(!w.frmPrizeEdit->isVisible());
  QVERIFY(!w.frmCreateNum->isVisible());
  // No error was reported while the windows read their data at creation.
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::AppError).isEmpty());
}

// The item number indexes both the action array and the window array in
// menuOpensWindowsAboveFullScreenStage, which list prizes, participants and settings in the same
// order.
void TestAppWindows::menuOpensWindowsAboveFullScreenStage_data() {
  QTest::addColumn<int>("item");
  QTest::newRow("prizes") << 0;
  QTest::newRow("participants") << 1;
  QTest::newRow("settings") << 2;
}

void TestAppWindows::menuOpensWindowsAboveFullScreenStage() {
  QFETCH(int, item);
  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // Esc puts the stage into full-screen mode before the menu is used.
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
  QAction *actions[] = {Child<QAction>(&stage, u"NPrize"_s), Child<QAction>(&stage, u"NName"_s),
                        Child<QAction>(&stage, u"NSetting"_s)};
  QWidget *windows[] = {w.frmPrize, w.frmName, w.frmSetting};
  actions[item]->trigger();
  // QTRY_VERIFY polls, since the window may become visible only after queued events run.
  QTRY_VERIFY(windows[item]->isVisible());
  // Owned by the stage: the window system keeps it above the stage.
  QCOMPARE(windows[item]->parentWidget(), &stage);
  QVERIFY(windows[item]->isWindow());
  // The stage keeps running beside it.
  QVERIFY(Child<QTimer>(&stage, u"tmrTime"_s)->isActive());
  windows[item]->close();
  QVERIFY(!windows[item]->isVisible());
}

void TestAppWindows::settingsSaveReachesStage() {
  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  Child<QAction>(&stage, u"NSetting"_s)->trigger();
  QTRY_VERIFY(w.frmSetting->isVisible());
  // selectAll makes the typed text replace the old title; the stage label is compared straight
  // after typing, with no save step in between.
  Child<QLineEdit>(w.frmSetting, u"edtMainTitle"_s)->setFocus();
  Child<QLineEdit>(w.frmSetting, u"edtMainTitle"_s)->selectAll();
  QTest::keyClicks(Child<QLineEdit>(w.frmSetting, u"edtMainTitle"_s), QStringLiteral("Gala 2027"));
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->text(), QStringLiteral("Gala 2027"));
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestAppWindows t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_appwindows.moc"
