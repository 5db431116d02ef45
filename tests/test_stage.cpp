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

using namespace Qt::Literals::StringLiterals;

// A stage whose SPACE handler raises an error, to see the standard error box.
class TThrowingStage : public TFrmMain {
public:
  using TFrmMain::TFrmMain;

protected:
  void DrawKey() override { throw EAppError(QStringLiteral("no such table: tb_Prize")); }
};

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
  TempWorkDir *FDir = nullptr;
};

void TestStage::initTestCase() {
  UseAutomaticSeams();
  FDir = new TempWorkDir;
}

void TestStage::designedLook() {
  TFrmMain stage;
  // The caption names the event folder open.
  QCOMPARE(stage.windowTitle(), QStringLiteral("Zorvane抽奖软件  V1.2 - ") + QDir(FDir->path()).dirName());
  QCOMPARE(stage.lblLucky->text(), QStringLiteral("请按空格键开始抽奖"));
  QCOMPARE(stage.lblMainTitle->text(), QStringLiteral("Zorvane抽奖软件 "));
  QCOMPARE(stage.lblSubTitle->text(), QStringLiteral("抽奖仪式"));
  QCOMPARE(stage.lblTime->text(), QStringLiteral("00:00:00"));
  QVERIFY(stage.lblLucky->font().bold());
  QCOMPARE(stage.lblLucky->font().pointSize(), 35);
  QCOMPARE(stage.lblSubTitle->font().pointSize(), 25);
  QCOMPARE(stage.lblCurrentPrize->font().pointSize(), 20);
  QCOMPARE(stage.lblTime->font().pointSize(), 12);
  // Chinese falls back to an installed CJK family.
  QVERIFY(stage.lblSubTitle->font().families().join(u',').contains(QStringLiteral("CJK")));
  QCOMPARE(stage.DrawState(), dsIdle);
  QCOMPARE(stage.BaseDir(), QDir::currentPath());
  QVERIFY(stage.imgBg->hasPicture());
  QCOMPARE(stage.imgButton().size(), 13);
  for (const QIcon &icon : stage.imgButton()) QVERIFY(!icon.pixmap(20, 20).isNull());
  // Before the stage is shown the titles and the prompt are hidden.
  QVERIFY(stage.lblMainTitle->isHidden());
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QVERIFY(stage.lblMainTitle->isVisible());
  QVERIFY(stage.lblLucky->isVisible());
}

void TestStage::escTogglesFullScreen() {
  TFrmMain stage;
  stage.showMaximized();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QVERIFY(!stage.IsFullScreenMode());
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
  QVERIFY(stage.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(stage.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(stage.NFullWindow->text(), QStringLiteral("退出全屏显示(&ESC)"));
  QTRY_COMPARE(stage.geometry(), stage.screen()->geometry());
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(!stage.IsFullScreenMode());
  QVERIFY(!(stage.windowFlags() & Qt::WindowStaysOnTopHint));
  QCOMPARE(stage.NFullWindow->text(), QStringLiteral("进入全屏显示(&ESC)"));
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
  // The menu item toggles too.
  stage.NFullWindow->trigger();
  QVERIFY(!stage.IsFullScreenMode());
}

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
  stage.SetLabelText(stage.lblPrizeTitle, QStringLiteral("奖项：一等奖"));
  const QMap<QString, QWidget *> controls{{u"imgBg"_s, stage.imgBg},
                                          {u"lblLucky"_s, stage.lblLucky},
                                          {u"imgPrizePic"_s, stage.imgPrizePic},
                                          {u"lblMainTitle"_s, stage.lblMainTitle},
                                          {u"lblSubTitle"_s, stage.lblSubTitle},
                                          {u"lblCurrentPrize"_s, stage.lblCurrentPrize},
                                          {u"lblPrizeTitle"_s, stage.lblPrizeTitle},
                                          {u"lblTime"_s, stage.lblTime},
                                          {u"imgBottom"_s, stage.imgBottom}};
  QWidget *w = controls.value(control);
  QVERIFY(w);
  QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
  QCOMPARE(stage.IsFullScreenMode(), toggles);
}

void TestStage::layoutAt1920x1080() {
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  stage.resize(1920, 1080);
  QTRY_COMPARE(stage.size(), QSize(1920, 1080));
  const auto centreX = [](QWidget *W) { return W->geometry().center().x(); };
  // Titles stay centred at their designed tops.
  QVERIFY(qAbs(centreX(stage.lblMainTitle) - 960) <= 2);
  QVERIFY(qAbs(centreX(stage.lblSubTitle) - 960) <= 2);
  QCOMPARE(stage.lblMainTitle->y(), 65);
  QCOMPARE(stage.lblSubTitle->y(), qMax(123, stage.lblMainTitle->geometry().bottom() + 5));
  // The clock keeps its distance from the bottom-right corner.
  QCOMPARE(1920 - stage.lblTime->geometry().right() - 1, 856 - 846);
  QCOMPARE(1080 - stage.lblTime->geometry().bottom() - 1, 462 - 455);
  // The prize picture keeps its distance from the right edge.
  QCOMPARE(1920 - stage.imgPrizePic->geometry().right() - 1, 856 - 840);
  QCOMPARE(stage.imgPrizePic->size(), QSize(230, 197));
  // The status line stays at the bottom, centred across, above the bottom strip's gold line.
  QCOMPARE(1080 - stage.lblCurrentPrize->geometry().bottom() - 1, 462 - 421);
  QVERIFY(stage.lblCurrentPrize->geometry().bottom() < stage.imgBottom->y());
  QVERIFY2(qAbs(centreX(stage.lblCurrentPrize) - 960) <= 2,
           qPrintable(QString::number(centreX(stage.lblCurrentPrize)) + u" screen "_s +
                      QString::number(stage.ScreenWidth())));
  // The backdrop and the bottom strip cover the client area.
  QCOMPARE(stage.imgBottom->geometry(), QRect(0, 1045, 1920, 35));
  QCOMPARE(stage.imgBg->geometry(), QRect(0, 0, 1920, 1045));
  // A longer clock text still ends at the same place.
  stage.SetLabelText(stage.lblTime, QStringLiteral("23:59:59 extra"));
  QCOMPARE(1920 - stage.lblTime->geometry().right() - 1, 856 - 846);
}

void TestStage::clockFormat() {
  TFrmMain stage;
  ClockSeam::setFixed(QDateTime(QDate(2026, 12, 31), QTime(7, 5, 9)));
  stage.tmrTimeTimer();
  QCOMPARE(stage.lblTime->text(), QStringLiteral("07:05:09"));
  ClockSeam::setFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0)));
  stage.tmrTimeTimer();
  QCOMPARE(stage.lblTime->text(), QStringLiteral("23:59:00"));
  ClockSeam::setFixed(QDateTime());
  QCOMPARE(stage.tmrTime->interval(), 1000);
  QVERIFY(stage.tmrTime->isActive());
  QCOMPARE(stage.tmrClearMemory->interval(), 5000);
  QVERIFY(stage.tmrClearMemory->isActive());
  QCOMPARE(stage.tmrPreview->interval(), 100);
  QVERIFY(!stage.tmrPreview->isActive());
}

void TestStage::menuItems() {
  TFrmMain stage;
  QStringList captions;
  for (QAction *a : stage.pmMain->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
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
  for (QAction *a : stage.pmMain->actions())
    if (!a->isSeparator()) QVERIFY(!a->icon().isNull());
  QCOMPARE(stage.pmMain->font().pointSize(), 11);
  // A right-click on the stage opens the menu.
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(100, 100), stage.mapToGlobal(QPoint(100, 100)));
  QApplication::sendEvent(&stage, &ev);
  QTRY_VERIFY(stage.pmMain->isVisible());
  stage.pmMain->close();
  // "关于" shows the program's name and version.
  MessageSeam::clear();
  stage.NAbout->trigger();
  QCOMPARE(MessageSeam::log().size(), 1);
  QCOMPARE(MessageSeam::log().first().kind, MessageSeam::Kind::About);
  QCOMPARE(MessageSeam::log().first().caption, u"关于"_s);
  QVERIFY(MessageSeam::log().first().text.startsWith(u"Zorvane抽奖软件\n版本 %1\n"_s.arg(QLatin1String(AppVersion))));
}

void TestStage::errorInHandlerShowsStandardBox() {
  MessageSeam::clear();
  TThrowingStage stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  // The key event travels through the application object, which reports the error.
  QTest::keyClick(&stage, Qt::Key_Space);
  const auto boxes = MessageSeam::log();
  QCOMPARE(boxes.size(), 1);
  QCOMPARE(boxes[0].kind, MessageSeam::Kind::AppError);
  QCOMPARE(boxes[0].text, QStringLiteral("no such table: tb_Prize."));
  QCOMPARE(boxes[0].caption, QStringLiteral("test_stage"));
  // The stage goes on: ESC still works.
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(stage.IsFullScreenMode());
}

void TestStage::memoryTrimHandlesNoMessages() {
  // The trim timer also fires inside long actions that keep input out; the
  // trim itself must not handle waiting messages (a SPACE among them).
  bool ran = false;
  QMetaObject::invokeMethod(
      this, [&ran] { ran = true; }, Qt::QueuedConnection);
  Stage::ClearMemory();
  QVERIFY(!ran);
  QCoreApplication::processEvents();
  QVERIFY(ran);
}

void TestStage::qtDialogsSpeakChinese() {
  // Qt's own buttons in the program's boxes are Chinese, not "Yes" and "No".
  QMessageBox mb(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                 QMessageBox::Yes | QMessageBox::No);
  QVERIFY2(mb.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
           qPrintable(mb.button(QMessageBox::Yes)->text()));
  QVERIFY2(mb.button(QMessageBox::No)->text().contains(QStringLiteral("否")),
           qPrintable(mb.button(QMessageBox::No)->text()));
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestStage t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_stage.moc"
