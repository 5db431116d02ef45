// The stage's look from Config.ini.
#include <QtTest>

#include "IniHelper.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "StretchImage.h"
#include "TestSupport.h"
#include "ufrmMain.h"

#include <QLabel>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Writes Value under Key in the Main section of the ini file that ApplyStageSettings reads, and
// fails the current test when the write reports failure; the margins rows pass empty text through
// here like any other value.
void Set(const QString &Key, const QString &Value) {
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), Key, Value));
}
// QLabel paints its text with the WindowText role, so this reads the colour the stage gave the
// label.
QColor TextColor(QLabel *L) { return L->palette().color(QPalette::WindowText); }
} // namespace

// Each test gets a fresh temporary working folder and a newly built, shown stage;
// defaultsWithoutConfig relies on what the stage shows right after construction, without calling
// ApplyStageSettings.
class TestAppearance : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The folder is made before TFrmMain is constructed, and waiting for exposure gives the widgets
  // their final geometry before the tests read x() and y().
  void init() {
    UseQuietStage();
    FDir = new TTempWorkDir;
    FStage = new TFrmMain;
    FStage->show();
    QVERIFY(QTest::qWaitForWindowExposed(FStage));
  }
  // The stage is deleted before the folder it was built in.
  void cleanup() {
    delete FStage;
    delete FDir;
  }
  void defaultsWithoutConfig();
  void margins_data();
  void margins();
  void fontsAndColours();
  void longTitleStaysCentred();
  void fontSizesOutOfRangeGiveDefaults_data();
  void fontSizesOutOfRangeGiveDefaults();
  void badColourStopsTheRest();
  void backgroundKeptWhenFileMissing();
  void escDuringRollKeepsRolling();
  void fontChangeWhileResultsScroll();
  void longPrizeDescriptionStaysInItsColumn();

private:
  TTempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  // Left edge that centres L on the screen, by integer halving: a screen 1920 wide and a label 801
  // wide give (1920 - 801) / 2 = 559; a label wider than the screen would get a negative left
  // edge.
  int CentredLeft(QLabel *L) { return (FStage->ScreenWidth() - L->width()) / 2; }
};

// With no ini file the stage shows its built-in texts, 35 and 25 point bold titles, bold names, a
// main title top of 65, both titles centred, and repeat wins forbidden.
void TestAppearance::defaultsWithoutConfig() {
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->text(), QStringLiteral("Zorvane抽奖软件"));
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->text(), QStringLiteral("抽奖仪式"));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().families().first(), QStringLiteral("Tahoma"));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().pointSize(), 35);
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->font().pointSize(), 25);
  QVERIFY(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().bold() &&
          Child<QLabel>(FStage, u"lblSubTitle"_s)->font().bold() &&
          Child<QLabel>(FStage, u"lblLucky"_s)->font().bold());
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblMainTitle"_s)), QColor(Qt::white));
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblSubTitle"_s)), QColor(Qt::yellow));
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblLucky"_s)), QColor(Qt::yellow));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->y(), 65);
  // The subtitle keeps its designed top unless the main title reaches below it.
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->y(),
           qMax(123, Child<QLabel>(FStage, u"lblMainTitle"_s)->geometry().bottom() + 5));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->x(), CentredLeft(Child<QLabel>(FStage, u"lblMainTitle"_s)));
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->x(), CentredLeft(Child<QLabel>(FStage, u"lblSubTitle"_s)));
  QVERIFY(FStage->NotAllowRepeat());
  QVERIFY(!QFile::exists(Data::IniPath())); // reading writes nothing
}

// dx and dy are the expected shifts from the centred left and the default tops: dy is Top minus
// Bottom, dx is Left minus Right, and an empty or unparsable value counts as 0. In "hex and sign",
// 0x10 is 16 and -4 subtracts, so dy = 16 - (-4) = 20, while $A gives dx = 10.
void TestAppearance::margins_data() {
  QTest::addColumn<QString>("top");
  QTest::addColumn<QString>("bottom");
  QTest::addColumn<QString>("left");
  QTest::addColumn<QString>("right");
  QTest::addColumn<int>("dx");
  QTest::addColumn<int>("dy");
  QTest::newRow("down 20") << "20"
                           << ""
                           << ""
                           << "" << 0 << 20;
  QTest::newRow("down and up cancel") << "20"
                                      << "20"
                                      << ""
                                      << "" << 0 << 0;
  QTest::newRow("right 50") << ""
                            << ""
                            << "50"
                            << "" << 50 << 0;
  QTest::newRow("left 50") << ""
                           << ""
                           << ""
                           << "50" << -50 << 0;
  QTest::newRow("hex and sign") << "0x10"
                                << "-4"
                                << "$A"
                                << "" << 10 << 20;
  QTest::newRow("not numbers") << "abc"
                               << "1.5"
                               << ""
                               << "" << 0 << 0;
  // Extreme values are kept within +/- 5000 pixels before any arithmetic, and
  // a title never goes below the stage's upper half (the names keep their area).
  QTest::newRow("largest integers") << "2147483647"
                                    << "-2147483648"
                                    << "2147483647"
                                    << "-2147483648" << 10000 << 10000;
  // Both vertical values clamp to 5000 and cancel, so dy is 0; the expected dx of -5000 means
  // $80000000 is taken as the negative 32-bit value and clamped, with Right left empty.
  QTest::newRow("hex extremes") << "$7FFFFFFF"
                                << "$7FFFFFFF"
                                << "$80000000"
                                << "" << -5000 << 0;
}

// Each row writes the same four margins for both titles, so both titles move by the same dx and
// dy.
void TestAppearance::margins() {
  QFETCH(QString, top);
  QFETCH(QString, bottom);
  QFETCH(QString, left);
  QFETCH(QString, right);
  QFETCH(int, dx);
  QFETCH(int, dy);
  for (const QString &prefix : {QStringLiteral("MainTitle"), QStringLiteral("SubTitle")}) {
    Set(prefix + QStringLiteral("Top"), top);
    Set(prefix + QStringLiteral("Bottom"), bottom);
    Set(prefix + QStringLiteral("Left"), left);
    Set(prefix + QStringLiteral("Right"), right);
  }
  FStage->ApplyStageSettings();
  // Only the "largest integers" row reaches this branch: 5000 - (-5000) gives dy = 10000, far past
  // the stage, so instead of exact tops the test only asks that both titles lie between the top
  // edge and row 541.
  if (dy > 400) {
    for (QLabel *title : {Child<QLabel>(FStage, u"lblMainTitle"_s), Child<QLabel>(FStage, u"lblSubTitle"_s)})
      QVERIFY(title->y() >= 0 && title->geometry().bottom() <= 541);
  } else {
    // The main title's top is the default 65 moved by dy; the subtitle takes 123 + dy unless that
    // would overlap, and then sits 5 pixels below the main title.
    QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->y(), 65 + dy);
    QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->y(),
             qMax(123 + dy, Child<QLabel>(FStage, u"lblMainTitle"_s)->geometry().bottom() + 5));
  }
  // Horizontal shifts are checked exactly for every row, including dx = 10000, so x is not held on
  // screen the way y is.
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->x(), CentredLeft(Child<QLabel>(FStage, u"lblMainTitle"_s)) + dx);
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->x(), CentredLeft(Child<QLabel>(FStage, u"lblSubTitle"_s)) + dx);
}

// Each colour form is used once. A lower-case name is read. A $ hex value has red in its low byte.
// Decimal 65280 = 0x00FF00 lands in the middle byte and shows as pure green. 0x30 gives 48 points,
// and "0" turns NotAllowRepeat off.
void TestAppearance::fontsAndColours() {
  Set(QStringLiteral("MainTitleFont"), QStringLiteral("DejaVu Serif"));
  Set(QStringLiteral("MainTitleFontSize"), QStringLiteral("0x30"));
  Set(QStringLiteral("MainTitleFontColor"), QStringLiteral("clyellow"));
  Set(QStringLiteral("SubTitleFontColor"), QStringLiteral("$000000FF"));
  Set(QStringLiteral("LuckyFont"), QStringLiteral("宋体"));
  Set(QStringLiteral("LuckyFontSize"), QStringLiteral("50"));
  Set(QStringLiteral("LuckyFontColor"), QStringLiteral("65280"));
  Set(QStringLiteral("NotAllowRepeat"), QStringLiteral("0"));
  FStage->ApplyStageSettings();
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().families().first(), QStringLiteral("DejaVu Serif"));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().pointSize(), 48);
  // Bold survives a changed family and size.
  QVERIFY(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().bold());
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblMainTitle"_s)), QColor(Qt::yellow));
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblSubTitle"_s)), QColor(Qt::red));
  QCOMPARE(TextColor(Child<QLabel>(FStage, u"lblLucky"_s)), QColor(0, 255, 0));
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSize(), 50);
  // The test checks the joined family list for a CJK family rather than the requested family name
  // itself.
  QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->font().families().join(u',').contains(QStringLiteral("CJK")));
  QVERIFY(!FStage->NotAllowRepeat());
}

// Sizes up to 300 are kept. Zero, a negative number and 2000000000 fall back to 35, both for the
// main title and for the names.
void TestAppearance::fontSizesOutOfRangeGiveDefaults_data() {
  QTest::addColumn<QString>("size");
  QTest::addColumn<int>("title");
  QTest::addColumn<int>("names");
  QTest::newRow("usual") << "48" << 48 << 48;
  QTest::newRow("largest kept") << "300" << 300 << 300;
  QTest::newRow("too large") << "2000000000" << 35 << 35;
  QTest::newRow("zero") << "0" << 35 << 35;
  QTest::newRow("negative") << "-12" << 35 << 35;
}

void TestAppearance::fontSizesOutOfRangeGiveDefaults() {
  QFETCH(QString, size);
  Set(QStringLiteral("MainTitleFontSize"), size);
  Set(QStringLiteral("LuckyFontSize"), size);
  FStage->ApplyStageSettings();
  QTEST(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().pointSize(), "title");
  QTEST(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSize(), "names");
}

// A long title at 60 points must widen the label past 800 pixels, which shows the label grew to
// fit the text. It must also stay centred by the same halving that short titles get.
void TestAppearance::longTitleStaysCentred() {
  Set(QStringLiteral("MainTitle"), QStringLiteral("二〇二七年度优秀员工表彰暨新春年会幸运大抽奖"));
  Set(QStringLiteral("MainTitleFontSize"), QStringLiteral("60"));
  FStage->ApplyStageSettings();
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->text(),
           QStringLiteral("二〇二七年度优秀员工表彰暨新春年会幸运大抽奖"));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->x(), CentredLeft(Child<QLabel>(FStage, u"lblMainTitle"_s)));
  QVERIFY(Child<QLabel>(FStage, u"lblMainTitle"_s)->width() > 800);
}

void TestAppearance::badColourStopsTheRest() {
  Set(QStringLiteral("MainTitle"), QStringLiteral("New main"));
  Set(QStringLiteral("MainTitleFontColor"), QStringLiteral("clPinkish"));
  Set(QStringLiteral("SubTitle"), QStringLiteral("New sub"));
  Set(QStringLiteral("NotAllowRepeat"), QStringLiteral("False"));
  MessageSeam::Clear();
  // RunGuarded returns false when the call throws; exactly one application error is reported, and
  // its text names the bad value.
  QVERIFY(!RunGuarded([&] { FStage->ApplyStageSettings(); }));
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  QVERIFY(errors[0].contains(QStringLiteral("clPinkish")));
  // The steps after the failing one keep their previous state.
  QCOMPARE(Child<QLabel>(FStage, u"lblSubTitle"_s)->text(), QStringLiteral("抽奖仪式"));
  // NotAllowRepeat keeps its default true although "False" was written.
  QVERIFY(FStage->NotAllowRepeat());
}

// Background pictures are looked up by file name in a folder under the working directory. A 64x36
// red image is written there, so one pixel shows which picture is on the stage.
void TestAppearance::backgroundKeptWhenFileMissing() {
  const QImage before = Child<TStretchImage>(FStage, u"imgBg"_s)->Picture().toImage();
  QImage red(64, 36, QImage::Format_RGB32);
  red.fill(Qt::red);
  QDir().mkpath(QStringLiteral("背景图片"));
  QVERIFY(red.save(QStringLiteral("背景图片/red.png")));
  Set(QStringLiteral("BackgroundPic"), QStringLiteral("red.png"));
  FStage->ApplyStageSettings();
  QCOMPARE(Child<TStretchImage>(FStage, u"imgBg"_s)->Picture().toImage().pixelColor(5, 5), QColor(Qt::red));
  // A deleted file keeps the last background; so does an empty value.
  QFile::remove(QStringLiteral("背景图片/red.png"));
  FStage->ApplyStageSettings();
  QCOMPARE(Child<TStretchImage>(FStage, u"imgBg"_s)->Picture().toImage().pixelColor(5, 5), QColor(Qt::red));
  Set(QStringLiteral("BackgroundPic"), QString());
  FStage->ApplyStageSettings();
  QCOMPARE(Child<TStretchImage>(FStage, u"imgBg"_s)->Picture().toImage().pixelColor(5, 5), QColor(Qt::red));
  // The first picture was not this red image, so the red pixels above came from the loaded file.
  QVERIFY(before != red);
}

// One prize with 3 places, drawn 3 at a time, among 4 names; after two Space presses, QTRY_COMPARE
// polls until 3 names are picked.
void TestAppearance::escDuringRollKeepsRolling() {
  Data::RunSql(QStringLiteral(
      "insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values('A',3,0,3,'g','',1)"));
  for (const char *n : {"a", "b", "c", "d"})
    Data::RunSql(QStringLiteral("insert into tb_Name(Title) values(?)"), {QString::fromLatin1(n)});
  QTest::keyClick(FStage, Qt::Key_Space);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTRY_COMPARE(FStage->Picked().size(), 3);
  // Esc while rolling leaves the stage in full-screen mode and in the rolling state, with the
  // preview timer running; a second Esc does not stop the timer either.
  QTest::keyClick(FStage, Qt::Key_Escape);
  QVERIFY(FStage->IsFullScreenMode());
  QCOMPARE(FStage->DrawState(), dsRolling);
  QVERIFY(Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
  QTest::keyClick(FStage, Qt::Key_Escape);
  QVERIFY(Child<QTimer>(FStage, u"tmrPreview"_s)->isActive());
}

// The only prize already has its 1 of 1 place won, and the one name is seeded as its winner.
void TestAppearance::fontChangeWhileResultsScroll() {
  Data::RunSql(QStringLiteral(
      "insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values('A',1,1,1,'g','',1)"));
  Data::RunSql(QStringLiteral("insert into tb_Name(Title) values('Winner with a rather long name')"));
  SeedWins(QStringLiteral("1 = 1"), 1);
  QTest::keyClick(FStage, Qt::Key_Space); // nothing open: the last winners stay
  QTest::keyClick(FStage, Qt::Key_Space); // the results
  QCOMPARE(FStage->DrawState(), dsShowingResults);
  // top is the label's place while the results scroll; it is the reference for the check after the
  // font change.
  const int top = Child<QLabel>(FStage, u"lblLucky"_s)->y();
  // A larger font while the results scroll: the whole text shows at once, from where it is.
  Set(QStringLiteral("LuckyFontSize"), QStringLiteral("60"));
  FStage->ApplyStageSettings();
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSize(), 60);
  // The label is resized to its size hint for the new font. It stays within 5 pixels of its
  // scrolled top and within 1 pixel of the stage's centre, the slack for integer halving.
  QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->size(), Child<QLabel>(FStage, u"lblLucky"_s)->sizeHint());
  QVERIFY(qAbs(Child<QLabel>(FStage, u"lblLucky"_s)->y() - top) <= 5);
  QVERIFY(qAbs(Child<QLabel>(FStage, u"lblLucky"_s)->geometry().center().x() - FStage->width() / 2) <= 1);
}

// One prize with a long description and no picture name; one Space gives the description label and
// the prize picture their places.
void TestAppearance::longPrizeDescriptionStaysInItsColumn() {
  Data::RunSql(
      QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,1,0,1,?,'',1)"),
      {QStringLiteral("年度特别贡献大奖"), QStringLiteral("价值一万元的欧洲七日双人豪华游（含往返机票及五星级酒店）")});
  QTest::keyClick(FStage, Qt::Key_Space);
  const QRect desc = Child<QLabel>(FStage, u"lblPrizeTitle"_s)->geometry();
  const QRect pic = Child<TStretchImage>(FStage, u"imgPrizePic"_s)->geometry();
  // Wrapped inside the picture's column, standing above the picture, on screen.
  QVERIFY(desc.x() >= pic.x() - 1);
  QVERIFY(desc.right() < FStage->width());
  QVERIFY(desc.bottom() < pic.y());
  QVERIFY(desc.y() > Child<QLabel>(FStage, u"lblSubTitle"_s)->geometry().bottom());
  // The height is at least what the label needs for its text at this width, so the wrapped text is
  // not cut off.
  QVERIFY(desc.height() >= Child<QLabel>(FStage, u"lblPrizeTitle"_s)->heightForWidth(desc.width()));
}

// TLuckyApplication is created before the test object and lives for the whole run, because the
// stage's widgets need an application.
int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestAppearance t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_appearance.moc"
