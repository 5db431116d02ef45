/*
 * Qt Test suite for the main stage window TFrmMain. It covers the stage's first look (captions,
 * fonts, pictures, button icons), full-screen toggling by ESC, by double-click and by the menu,
 * widget geometry at 1920 x 1080, the clock format and timer intervals, the context menu and About
 * box, and reporting of an error thrown inside a key handler. initTestCase calls UseAutomaticSeams
 * and creates one temporary work directory before any stage exists. After that, each test builds
 * its own fresh stage. Message boxes are checked through MessageSeam's log, which tests clear
 * first. main creates a TLuckyApplication before running the slots, and the error test depends on
 * that object.
 */
#include <QtTest>

#include "AppError.h"
#include "ClearMemoryHelper.h"
#include "Clock.h"
#include "MessageHelper.h"
#include "StretchImage.h"
#include "TestSupport.h"
#include "ufrmMain.h"
#include "LuckyApplication.h"
#include "LuckyVersion.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QAction>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// A stage whose SPACE handler raises an error, to see the standard error box.
class TThrowingStage : public TFrmMain {
public:
  using TFrmMain::TFrmMain;

protected:
  // Throws on SPACE with a message that has no final period. The error test expects one, so the
  // reporting path adds it.
  void DrawKey() override { throw EAppError(QStringLiteral("no such table: tb_Prize")); }
};

// Each private slot is one test, run by QTest::qExec in declaration order; initTestCase runs
// first, once.
class TestStage : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void designedLook();
  void escTogglesFullScreen();
  void doubleClicks_data();
  void doubleClicks();
  void layoutAt1920x1080();
  void clockFormat();
  void menuItems();
  void errorInHandlerShowsStandardBox();
  void memoryTrimHandlesNoMessages();
  void qtDialogsSpeakChinese();

private:
  TTempWorkDir *FDir = nullptr;
};

void TestStage::initTestCase() {
  // Must run before any TFrmMain is constructed, because every test builds its stage afterwards.
  UseAutomaticSeams();
  FDir = new TTempWorkDir;
}

void TestStage::designedLook() {
  TFrmMain stage;
  // The caption names the event folder open.
  QCOMPARE(stage.windowTitle(), QStringLiteral("Zorvane抽奖软件  V1.2 - ") + QDir(FDir->path()).dirName());
  // Expected texts are the design's exact captions, including any trailing spaces.
  QCOMPARE(Child<QLabel>(&stage, u"lblLucky"_s)->text(), QStringLiteral("请按空格键开始抽奖"));
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->text(), QStringLiteral("Zorvane抽奖软件 "));
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->text(), QStringLiteral("抽奖仪式"));
  QCOMPARE(Child<QLabel>(&stage, u"lblTime"_s)->text(), QStringLiteral("00:00:00"));
  QVERIFY(Child<QLabel>(&stage, u"lblLucky"_s)->font().bold());
  QCOMPARE(Child<QLabel>(&stage, u"lblLucky"_s)->font().pointSize(), 35);
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->font().pointSize(), 25);
  QCOMPARE(Child<QLabel>(&stage, u"lblCurrentPrize"_s)->font().pointSize(), 20);
  QCOMPARE(Child<QLabel>(&stage, u"lblTime"_s)->font().pointSize(), 12);
  // Chinese falls back to an installed CJK family.
  QVERIFY(Child<QLabel>(&stage, u"lblSubTitle"_s)->font().families().join(u',').contains(QStringLiteral("CJK")));
  // A new stage is idle, so no draw is rolling before SPACE.
  QCOMPARE(stage.DrawState(), dsIdle);
  QCOMPARE(stage.BaseDir(), QDir::currentPath());
  QVERIFY(Child<TStretchImage>(&stage, u"imgBg"_s)->HasPicture());
  // Thirteen button icons are expected, and each must render a non-null 20 x 20 pixmap.
  QCOMPARE(stage.imgButton().size(), 13);
  for (const QIcon &icon : stage.imgButton()) QVERIFY(!icon.pixmap(20, 20).isNull());
  // Before the stage is shown the titles and the prompt are hidden.
  QVERIFY(Child<QLabel>(&stage, u"lblMainTitle"_s)->isHidden());
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QVERIFY(Child<QLabel>(&stage, u"lblMainTitle"_s)->isVisible());
  QVERIFY(Child<QLabel>(&stage, u"lblLucky"_s)->isVisible());
}

void TestStage::escTogglesFullScreen() {
  TFrmMain stage;
  // Starts maximised, which is distinct from full-screen mode.
  stage.showMaximized();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QVERIFY(!stage.IsFullScreenMode());
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
  // Entering full-screen sets both the stay-on-top and frameless flags, and the menu caption
  // switches to the "exit" text.
  QVERIFY(stage.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(stage.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(Child<QAction>(&stage, u"NFullWindow"_s)->text(), QStringLiteral("退出全屏显示(&ESC)"));
  // Changing window flags re-creates the window, so the geometry settles asynchronously and QTRY
  // polls for it.
  QTRY_COMPARE(stage.geometry(), stage.screen()->geometry());
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(!stage.IsFullScreenMode());
  QVERIFY(!(stage.windowFlags() & Qt::WindowStaysOnTopHint));
  QCOMPARE(Child<QAction>(&stage, u"NFullWindow"_s)->text(), QStringLiteral("进入全屏显示(&ESC)"));
  // A third ESC re-enters full-screen, so the menu trigger below is tested as leaving it.
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
  // The menu item toggles too.
  Child<QAction>(&stage, u"NFullWindow"_s)->trigger();
  QVERIFY(!stage.IsFullScreenMode());
}

// Rows name controls whose double-click toggles full-screen (true) and those that ignore it
// (false).
void TestStage::doubleClicks_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<bool>("toggles");
  QTest::newRow("background") << "imgBg" << true;
  QTest::newRow("central text") << "lblLucky" << true;
  QTest::newRow("prize picture") << "imgPrizePic" << true;
  QTest::newRow("main title") << "lblMainTitle" << true;
  QTest::newRow("subtitle") << "lblSubTitle" << true;
  QTest::newRow("status line") << "lblCurrentPrize" << false;
  QTest::newRow("prize description") << "lblPrizeTitle" << false;
  QTest::newRow("clock") << "lblTime" << false;
  QTest::newRow("bottom strip") << "imgBottom" << false;
}

void TestStage::doubleClicks() {
  QFETCH(QString, control);
  QFETCH(bool, toggles);
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // Gives the prize description label text before it is double-clicked in its row.
  stage.SetLabelText(Child<QLabel>(&stage, u"lblPrizeTitle"_s), QStringLiteral("奖项：一等奖"));
  QWidget *w = Child<QWidget>(&stage, control);
  // Clicks the widget's centre; for example, a 200 x 40 label gets (100, 20).
  QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
  // The stage starts windowed, so the mode after one double-click equals whether that control
  // toggles.
  QCOMPARE(stage.IsFullScreenMode(), toggles);
}

void TestStage::layoutAt1920x1080() {
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  stage.resize(1920, 1080);
  // resize on a shown window may apply later, so QTRY waits for the exact size.
  QTRY_COMPARE(stage.size(), QSize(1920, 1080));
  const auto centreX = [](QWidget *W) { return W->geometry().center().x(); };
  // Titles stay centred at their designed tops.
  QVERIFY(qAbs(centreX(Child<QLabel>(&stage, u"lblMainTitle"_s)) - 960) <= 2);
  QVERIFY(qAbs(centreX(Child<QLabel>(&stage, u"lblSubTitle"_s)) - 960) <= 2);
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->y(), 65);
  // The subtitle sits at design top 123, or five pixels below the main title's bottom if that is
  // lower.
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->y(),
           qMax(123, Child<QLabel>(&stage, u"lblMainTitle"_s)->geometry().bottom() + 5));
  // The clock keeps its distance from the bottom-right corner.
  QCOMPARE(1920 - Child<QLabel>(&stage, u"lblTime"_s)->geometry().right() - 1, 856 - 846);
  // Bottom gap of 462 - 455 = 7 pixels.
  QCOMPARE(1080 - Child<QLabel>(&stage, u"lblTime"_s)->geometry().bottom() - 1, 462 - 455);
  // The prize picture keeps its distance from the right edge.
  QCOMPARE(1920 - Child<TStretchImage>(&stage, u"imgPrizePic"_s)->geometry().right() - 1, 856 - 840);
  QCOMPARE(Child<TStretchImage>(&stage, u"imgPrizePic"_s)->size(), QSize(230, 197));
  // The status line stays at the bottom, centred across, above the bottom strip's gold line.
  QCOMPARE(1080 - Child<QLabel>(&stage, u"lblCurrentPrize"_s)->geometry().bottom() - 1, 462 - 421);
  QVERIFY(Child<QLabel>(&stage, u"lblCurrentPrize"_s)->geometry().bottom() <
          Child<TStretchImage>(&stage, u"imgBottom"_s)->y());
  QVERIFY2(qAbs(centreX(Child<QLabel>(&stage, u"lblCurrentPrize"_s)) - 960) <= 2,
           qPrintable(QString::number(centreX(Child<QLabel>(&stage, u"lblCurrentPrize"_s))) + u" screen "_s +
                      QString::number(stage.ScreenWidth())));
  // The backdrop and the bottom strip cover the client area.
  QCOMPARE(Child<TStretchImage>(&stage, u"imgBottom"_s)->geometry(), QRect(0, 1045, 1920, 35));
  QCOMPARE(Child<TStretchImage>(&stage, u"imgBg"_s)->geometry(), QRect(0, 0, 1920, 1045));
  // A longer clock text still ends at the same place.
  stage.SetLabelText(Child<QLabel>(&stage, u"lblTime"_s), QStringLiteral("23:59:59 extra"));
  QCOMPARE(1920 - Child<QLabel>(&stage, u"lblTime"_s)->geometry().right() - 1, 856 - 846);
}

void TestStage::clockFormat() {
  TFrmMain stage;
  // With the time pinned, calling the tick slot directly shows zero-padded hh:mm:ss; for example,
  // 7:05:09 becomes "07:05:09".
  ClockSeam::SetFixed(QDateTime(QDate(2026, 12, 31), QTime(7, 5, 9)));
  stage.tmrTimeTimer();
  QCOMPARE(Child<QLabel>(&stage, u"lblTime"_s)->text(), QStringLiteral("07:05:09"));
  ClockSeam::SetFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0)));
  stage.tmrTimeTimer();
  QCOMPARE(Child<QLabel>(&stage, u"lblTime"_s)->text(), QStringLiteral("23:59:00"));
  ClockSeam::SetFixed(QDateTime());
  // The clock and memory-trim timers run from construction, while the preview timer exists but
  // stays stopped on an idle stage.
  QCOMPARE(Child<QTimer>(&stage, u"tmrTime"_s)->interval(), 1000);
  QVERIFY(Child<QTimer>(&stage, u"tmrTime"_s)->isActive());
  QCOMPARE(Child<QTimer>(&stage, u"tmrClearMemory"_s)->interval(), 5000);
  QVERIFY(Child<QTimer>(&stage, u"tmrClearMemory"_s)->isActive());
  QCOMPARE(Child<QTimer>(&stage, u"tmrPreview"_s)->interval(), 100);
  QVERIFY(!Child<QTimer>(&stage, u"tmrPreview"_s)->isActive());
}

void TestStage::menuItems() {
  TFrmMain stage;
  QStringList captions;
  // Separators are recorded as "-" so the expected list shows where the menu's groups split.
  for (QAction *a : Child<QMenu>(&stage, u"pmMain"_s)->actions())
    captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  QCOMPARE(captions, QStringList({QStringLiteral("第一步：设置奖项"),
                                  QStringLiteral("第二步：设置名单 "),
                                  QStringLiteral("第三步：开始抽奖"),
                                  u"-"_s,
                                  QStringLiteral("显示中奖名单"),
                                  QStringLiteral("导出中奖名单"),
                                  QStringLiteral("补抽未到场人员…"),
                                  QStringLiteral("重新开始抽奖"),
                                  u"-"_s,
                                  QStringLiteral("进入全屏显示 (&ESC)"),
                                  QStringLiteral("系统设置"),
                                  u"-"_s,
                                  QStringLiteral("打开活动文件夹"),
                                  QStringLiteral("打开抽奖记录所在文件夹"),
                                  QStringLiteral("切换活动文件夹..."),
                                  u"-"_s,
                                  u"封存名单并公布承诺"_s,
                                  u"输入见证数字…"_s,
                                  u"公布验证信息"_s,
                                  u"-"_s,
                                  QStringLiteral("演出前检查"),
                                  QStringLiteral("关于"),
                                  QStringLiteral("退出程序")}));
  // Every non-separator item must carry an icon.
  for (QAction *a : Child<QMenu>(&stage, u"pmMain"_s)->actions())
    if (!a->isSeparator()) QVERIFY(!a->icon().isNull());
  QCOMPARE(Child<QMenu>(&stage, u"pmMain"_s)->font().pointSize(), 11);
  // A right-click on the stage opens the menu.
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // A synthetic mouse context-menu event at (100, 100), with its global point mapped from the
  // stage.
  QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(100, 100), stage.mapToGlobal(QPoint(100, 100)));
  QApplication::sendEvent(&stage, &ev);
  // The popup may appear after the event returns, so QTRY polls for it.
  QTRY_VERIFY(Child<QMenu>(&stage, u"pmMain"_s)->isVisible());
  Child<QMenu>(&stage, u"pmMain"_s)->close();
  // "关于" shows the program's name and version.
  MessageSeam::Clear();
  Child<QAction>(&stage, u"NAbout"_s)->trigger();
  QCOMPARE(MessageSeam::Log().size(), 1);
  QCOMPARE(MessageSeam::Log().first().Kind, MessageSeam::TKind::About);
  QCOMPARE(MessageSeam::Log().first().Caption, u"关于"_s);
  // The text must begin with the program name, a newline, the version line built from AppVersion,
  // and another newline.
  QVERIFY(MessageSeam::Log().first().Text.startsWith(u"Zorvane抽奖软件\n版本 %1\n"_s.arg(QLatin1String(AppVersion))));
}

void TestStage::errorInHandlerShowsStandardBox() {
  MessageSeam::Clear();
  TThrowingStage stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // The key event travels through the application object, which reports the error.
  QTest::keyClick(&stage, Qt::Key_Space);
  const auto boxes = MessageSeam::Log();
  QCOMPARE(boxes.size(), 1);
  QCOMPARE(boxes[0].Kind, MessageSeam::TKind::AppError);
  QCOMPARE(boxes[0].Text, QStringLiteral("no such table: tb_Prize."));
  // The caption is the test executable's name.
  QCOMPARE(boxes[0].Caption, QStringLiteral("test_stage"));
  // The stage goes on: ESC still works.
  QTest::keyClick(&stage, Qt::Key_Escape);
  // One ESC from a windowed stage enters full-screen, so the stage kept handling keys after the
  // exception.
  QVERIFY(stage.IsFullScreenMode());
}

void TestStage::memoryTrimHandlesNoMessages() {
  // The trim timer also fires inside long actions that keep input out; the
  // trim itself must not handle waiting messages (a SPACE among them).
  bool ran = false;
  // Posts a lambda to the event queue; if ClearMemory dispatched pending events, the lambda would
  // set ran before the first check.
  QMetaObject::invokeMethod(
      this, [&ran] { ran = true; }, Qt::QueuedConnection);
  Stage::ClearMemory();
  QVERIFY(!ran);
  // Only this explicit event processing may run the queued lambda.
  QCoreApplication::processEvents();
  QVERIFY(ran);
}

void TestStage::qtDialogsSpeakChinese() {
  // Qt's own buttons in the program's boxes are Chinese, not "Yes" and "No".
  QMessageBox mb(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                 QMessageBox::Yes | QMessageBox::No);
  // Passes only if Qt's standard button texts are translated in this application; the failure
  // message prints the actual text.
  QVERIFY2(mb.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
           qPrintable(mb.button(QMessageBox::Yes)->text()));
  QVERIFY2(mb.button(QMessageBox::No)->text().contains(QStringLiteral("否")),
           qPrintable(mb.button(QMessageBox::No)->text()));
}

int main(int argc, char **argv) {
  // The application object must exist before qExec builds any widget. qExec returns non-zero if
  // any test failed.
  TLuckyApplication app(argc, argv);
  TestStage t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_stage.moc"
