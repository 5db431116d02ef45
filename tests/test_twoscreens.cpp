// The stage on the projector, the operator's windows and boxes on the laptop.
// Runs with two offscreen screens (test_twoscreens.json): "laptop", 1366 x 768,
// the primary, and "projector", 1920 x 1080, to its right.
#include <QtTest>

#include "IniHelper.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "ScreenChoice.h"
#include "ScreenHelper.h"
#include "TestSupport.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QAction>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KMain = u"Main"_s;

QScreen *ScreenNamed(const QString &Name) {
  for (QScreen *s : QGuiApplication::screens())
    if (s->name() == Name) return s;
  qFatal("no screen %s", qPrintable(Name));
}

// Whether Window stands centred on Screen (within a pixel of rounding).
bool CentredOn(const QWidget *Window, const QScreen *Screen) {
  const QPoint d = Window->frameGeometry().center() - Screen->availableGeometry().center();
  return Window->screen() == Screen && qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1;
}

QString Where(const QWidget *Window) {
  const QRect r = Window->frameGeometry();
  return u"%1 at %2,%3 %4x%5 on %6"_s.arg(QLatin1StringView(Window->metaObject()->className()))
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .arg(Window->screen() ? Window->screen()->name() : u"-"_s);
}
} // namespace

class TestTwoScreens : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init() { FDir.emplace(); }
  void cleanup() { FDir.reset(); }
  void screenChoice_data();
  void screenChoice();
  void stageScreenToSave_data();
  void stageScreenToSave();
  void stageAndOperatorScreens_data();
  void stageAndOperatorScreens();
  void settingsMoveTheStage();
  void nothingChosenStaysAsToday();

private:
  // The stage's first show: full screen on Screen.
  void CheckStageFills(TFrmMain &Stage, QScreen *Screen);
  // A real confirmation box, answered with Enter: where it stood while it was up.
  QRect ConfirmBoxPlace(QScreen **Screen);
  std::optional<TQuietStageFolder> FDir; // each test in a fresh working folder
};

void TestTwoScreens::screenChoice_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<int>("primary");
  QTest::addColumn<QString>("saved");
  QTest::addColumn<int>("stage");
  QTest::addColumn<int>("operatorScreen");
  const QStringList two = {u"laptop"_s, u"projector"_s};
  QTest::newRow("saved: the other screen") << two << 0 << u"projector"_s << 1 << 0;
  QTest::newRow("saved: the primary") << two << 0 << u"laptop"_s << 0 << 1;
  QTest::newRow("saved screen gone") << two << 0 << u"HDMI-2"_s << 0 << 1;
  // Nothing chosen: everything on the primary, as with one screen.
  QTest::newRow("nothing saved") << two << 0 << QString() << 0 << 0;
  QTest::newRow("primary listed second") << two << 1 << QString() << 1 << 1;
  QTest::newRow("primary second, stage first") << two << 1 << u"laptop"_s << 0 << 1;
  QTest::newRow("names differ in case") << two << 0 << u"Projector"_s << 0 << 1;
  const QStringList three = {u"a"_s, u"b"_s, u"c"_s};
  QTest::newRow("three, nothing saved") << three << 1 << QString() << 1 << 1;
  QTest::newRow("three, stage on the primary") << three << 1 << u"b"_s << 1 << 0;
  QTest::newRow("three, stage on the last") << three << 1 << u"c"_s << 2 << 1;
  QTest::newRow("one screen, other saved") << QStringList{u"laptop"_s} << 0 << u"projector"_s << 0 << 0;
  QTest::newRow("one screen, it is saved") << QStringList{u"laptop"_s} << 0 << u"laptop"_s << 0 << 0;
  QTest::newRow("primary out of range") << two << 5 << u"x"_s << 0 << 1;
  QTest::newRow("no screen") << QStringList() << 0 << u"laptop"_s << -1 << -1;
}

void TestTwoScreens::screenChoice() {
  QFETCH(QStringList, names);
  QFETCH(int, primary);
  QFETCH(QString, saved);
  QFETCH(int, stage);
  QFETCH(int, operatorScreen);
  const TScreenChoice c = Common::ChooseScreens(names, primary, saved);
  QCOMPARE(c.Stage, stage);
  QCOMPARE(c.Operator, operatorScreen);
  if (names.size() > 1 && !saved.isEmpty()) QVERIFY(c.Stage != c.Operator);
  QCOMPARE(Common::ScreenCaption(u"HDMI-1"_s, QSize(1920, 1080)), u"HDMI-1（1920 x 1080）"_s);
}

void TestTwoScreens::stageScreenToSave_data() {
  QTest::addColumn<QString>("saved");
  QTest::addColumn<int>("chosen");
  QTest::addColumn<bool>("picked");
  QTest::addColumn<QString>("written");
  QTest::newRow("nothing saved, another setting saved") << QString() << 0 << false << QString();
  QTest::newRow("nothing saved, the primary picked") << QString() << 0 << true << u"laptop"_s;
  QTest::newRow("nothing saved, the other picked") << QString() << 1 << true << u"projector"_s;
  QTest::newRow("back to the primary") << u"projector"_s << 0 << true << u"laptop"_s;
  QTest::newRow("saved kept") << u"projector"_s << 1 << false << u"projector"_s;
  QTest::newRow("gone screen kept") << u"HDMI-2"_s << 0 << false << u"HDMI-2"_s;
  QTest::newRow("gone screen, the other picked") << u"HDMI-2"_s << 1 << true << u"projector"_s;
  QTest::newRow("no choice") << u"HDMI-2"_s << -1 << true << u"HDMI-2"_s;
}

void TestTwoScreens::stageScreenToSave() {
  QFETCH(QString, saved);
  QFETCH(int, chosen);
  QFETCH(bool, picked);
  QFETCH(QString, written);
  QCOMPARE(Common::StageScreenToSave({u"laptop"_s, u"projector"_s}, saved, chosen, picked), written);
}

void TestTwoScreens::CheckStageFills(TFrmMain &Stage, QScreen *Screen) {
  QTRY_VERIFY(Stage.IsFullScreenMode());
  QTRY_COMPARE(Stage.screen(), Screen);
  QTRY_COMPARE(Stage.geometry(), Screen->geometry());
  QVERIFY(Stage.isFullScreen());
  QCOMPARE(Stage.ScreenWidth(), Screen->geometry().width());
}

QRect TestTwoScreens::ConfirmBoxPlace(QScreen **Screen) {
  QRect place;
  *Screen = nullptr;
  // Runs once the box is up, before the seam presses Enter on it.
  QTimer::singleShot(0, this, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      place = box->frameGeometry();
      *Screen = box->screen();
    }
  });
  PushConfirmAnswer(u"enter"_s);
  Common::AskConfirm(u"清空所有中奖结果？"_s);
  return place;
}

void TestTwoScreens::stageAndOperatorScreens_data() {
  QTest::addColumn<QString>("saved");
  QTest::addColumn<QString>("stageScreen");
  QTest::addColumn<QString>("operatorScreen");
  QTest::newRow("projector chosen") << u"projector"_s << u"projector"_s << u"laptop"_s;
  QTest::newRow("laptop chosen") << u"laptop"_s << u"laptop"_s << u"projector"_s;
  QTest::newRow("chosen screen gone") << u"HDMI-9"_s << u"laptop"_s << u"projector"_s;
}

void TestTwoScreens::stageAndOperatorScreens() {
  QFETCH(QString, saved);
  QFETCH(QString, stageScreen);
  QFETCH(QString, operatorScreen);
  if (!saved.isNull()) QVERIFY(Data::WriteIniString(KMain, StageScreenKey, saved));
  QScreen *stageOn = ScreenNamed(stageScreen);
  QScreen *operatorOn = ScreenNamed(operatorScreen);
  QCOMPARE(Common::StageScreen(), stageOn);
  QCOMPARE(Common::OperatorScreen(), operatorOn);

  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  // Its first frame is already on its screen, not on the primary.
  QCOMPARE(stage.screen(), stageOn);
  QCOMPARE(stage.geometry(), stageOn->geometry());
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  CheckStageFills(stage, stageOn);

  // A real box, with the stage active behind it.
  stage.activateWindow();
  QScreen *boxScreen = nullptr;
  const QRect box = ConfirmBoxPlace(&boxScreen);
  QVERIFY(!box.isEmpty());
  QCOMPARE(boxScreen, operatorOn);
  QVERIFY2(operatorOn->availableGeometry().contains(box), qPrintable(operatorScreen));
  QVERIFY(qAbs(box.center().x() - operatorOn->availableGeometry().center().x()) <= 1);

  // The setup windows from the stage's menu, and their dialogs.
  Child<QAction>(&stage, u"NSetting"_s)->trigger();
  Child<QAction>(&stage, u"NPrize"_s)->trigger();
  Child<QAction>(&stage, u"NName"_s)->trigger();
  w.frmPrizeEdit->show();
  w.frmCreateNum->show();
  for (QWidget *window :
       std::initializer_list<QWidget *>{w.frmSetting, w.frmPrize, w.frmName, w.frmPrizeEdit, w.frmCreateNum}) {
    QTRY_VERIFY(window->isVisible());
    QVERIFY2(CentredOn(window, operatorOn), qPrintable(Where(window)));
  }
  // "显示屏" lists both screens and shows the stage's.
  QComboBox *list = Child<QComboBox>(w.frmSetting, u"cbbStageScreen"_s);
  QCOMPARE(list->count(), 2);
  QCOMPARE(list->itemText(0), u"laptop（1366 x 768）"_s);
  QCOMPARE(list->itemText(1), u"projector（1920 x 1080）"_s);
  QCOMPARE(list->currentText(), Common::ScreenCaption(stageScreen, stageOn->size()));
  // Another setting saved leaves the choice as it was, also a gone screen
  // and no choice at all (which keeps following the primary).
  Child<QLineEdit>(w.frmSetting, u"edtSubTitle"_s)->setText(u"年会"_s);
  QCOMPARE(Data::ReadIniString(KMain, u"SubTitle"_s, QString()), u"年会"_s);
  QCOMPARE(Data::IniKeyExists(KMain, StageScreenKey), !saved.isNull());
  QCOMPARE(Data::ReadIniString(KMain, StageScreenKey, QString()), saved);
  QCOMPARE(stage.screen(), stageOn);
  for (QWidget *window : std::initializer_list<QWidget *>{w.frmPrizeEdit, w.frmCreateNum}) window->close();
}

void TestTwoScreens::settingsMoveTheStage() {
  QVERIFY(Data::WriteIniString(KMain, StageScreenKey, u"projector"_s));
  QScreen *laptop = ScreenNamed(u"laptop"_s);
  QScreen *projector = ScreenNamed(u"projector"_s);
  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  CheckStageFills(stage, projector);
  Child<QAction>(&stage, u"NSetting"_s)->trigger();
  QTRY_VERIFY(w.frmSetting->isVisible());
  QVERIFY(CentredOn(w.frmSetting, laptop));

  // The laptop chosen: saved at once, the stage moves there full screen and
  // the settings window goes to the projector, off the stage.
  QComboBox *list = Child<QComboBox>(w.frmSetting, u"cbbStageScreen"_s);
  QCOMPARE(list->currentIndex(), 1);
  list->setCurrentIndex(0);
  QCOMPARE(Data::ReadIniString(KMain, StageScreenKey, QString()), u"laptop"_s);
  CheckStageFills(stage, laptop);
  QVERIFY2(CentredOn(w.frmSetting, projector), qPrintable(Where(w.frmSetting)));
  QCOMPARE(Common::OperatorScreen(), projector);
  QScreen *boxScreen = nullptr;
  QVERIFY(projector->availableGeometry().contains(ConfirmBoxPlace(&boxScreen)));
  QCOMPARE(boxScreen, projector);

  // Out of full screen the stage keeps its mode when it moves back.
  QTest::keyClick(&stage, Qt::Key_Escape);
  QVERIFY(!stage.IsFullScreenMode());
  list->setCurrentIndex(1);
  QCOMPARE(Data::ReadIniString(KMain, StageScreenKey, QString()), u"projector"_s);
  QTRY_COMPARE(stage.screen(), projector);
  QVERIFY(!stage.IsFullScreenMode());
  QVERIFY(projector->geometry().contains(stage.geometry().center()));
  // ESC again: full screen on the projector.
  QTest::keyClick(&stage, Qt::Key_Escape);
  CheckStageFills(stage, projector);
  QVERIFY2(CentredOn(w.frmSetting, laptop), qPrintable(Where(w.frmSetting)));
}

void TestTwoScreens::nothingChosenStaysAsToday() {
  // Two screens, but no screen chosen for the stage: everything opens where
  // it did with one screen, and the stage is not made full screen.
  QScreen *laptop = ScreenNamed(u"laptop"_s);
  QVERIFY(!Common::HasOperatorScreen());
  QCOMPARE(Common::StageScreen(), laptop);
  TFrmMain stage;
  const Stage::TLuckyWindows w = Stage::CreateLuckyWindows(&stage);
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  QTest::qWait(50);
  QCOMPARE(stage.screen(), laptop);
  QVERIFY(!stage.IsFullScreenMode());
  QScreen *boxScreen = nullptr;
  QVERIFY(!ConfirmBoxPlace(&boxScreen).isEmpty());
  QCOMPARE(boxScreen, laptop);
  // Picking the laptop itself is a choice: saved, and from then on the
  // operator's windows go to the projector.
  Child<QAction>(&stage, u"NSetting"_s)->trigger();
  QTRY_VERIFY(w.frmSetting->isVisible());
  QComboBox *list = Child<QComboBox>(w.frmSetting, u"cbbStageScreen"_s);
  QCOMPARE(list->currentIndex(), 0);
  Child<QLineEdit>(w.frmSetting, u"edtSubTitle"_s)->setText(u"年会"_s);
  QVERIFY(!Data::IniKeyExists(KMain, StageScreenKey));
  list->setCurrentIndex(1);
  list->setCurrentIndex(0);
  QCOMPARE(Data::ReadIniString(KMain, StageScreenKey, QString()), u"laptop"_s);
  QVERIFY(Common::HasOperatorScreen());
  QCOMPARE(Common::OperatorScreen(), ScreenNamed(u"projector"_s));
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestTwoScreens t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_twoscreens.moc"
