// The stage on screens of every size, and rounds of every size on it: every
// name of a round lies inside the stage area, clear of the titles and the
// status line, at a legible size, and every winner is on screen at least once.
// Runs with four offscreen screens (test_stagelayout.json).
#include <QtTest>

#include "DrawEngine.h"
#include "IniHelper.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "StageLayout.h"
#include "StageText.h"
#include "StretchImage.h"
#include "TestSupport.h"
#include "ufrmMain.h"

#include <QLabel>
#include <QScreen>
#include <QtMath>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Participant names of two to four Chinese characters, and some longer ones.
QStringList PeopleNames(int N) {
  const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
  const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
  QStringList out;
  for (int i = 0; out.size() < N; ++i) {
    QString name = family.at(i % family.size());
    name += given.at((i / family.size()) % given.size());
    if (i % 3 == 0) name += given.at((i * 7 + 3) % given.size());
    if (i % 97 == 5) name = QStringLiteral("欧阳") + name + QStringLiteral("（市场部）");
    name += QString::number(i / (family.size() * given.size()) + 1); // distinct titles
    out << name;
  }
  return out;
}

void Seed(int Places, int Names) {
  TDbTransaction tx;
  tx.Db().ExecSQL(
      QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,?,0,?,?,'',1)"),
      {QStringLiteral("幸运奖"), Places * 2, Places, QStringLiteral("精美礼品一份")});
  TSQLiteStatement st(tx.Db(), QStringLiteral("insert into tb_Name(Title) values(?)"));
  for (const QString &n : PeopleNames(Names)) st.Exec({n});
  tx.Commit();
}

QStringList Lines(const QString &Text) {
  QStringList l = Text.split(QLatin1Char('\n'));
  while (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

// Collects the regions a widget paints.
class TPaintRecorder : public QObject {
public:
  explicit TPaintRecorder(QWidget *Watched) { Watched->installEventFilter(this); }
  QRegion Painted;
  int Paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint) {
      Painted += static_cast<QPaintEvent *>(Event)->region();
      ++Paints;
    }
    return false;
  }
};

QScreen *ScreenNamed(const QString &Name) {
  for (QScreen *s : QGuiApplication::screens())
    if (s->name() == Name) return s;
  return nullptr;
}
} // namespace

class TestStageLayout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void scaleArithmetic_data();
  void scaleArithmetic();
  void layoutArithmetic();
  void roundsFitTheStage_data();
  void roundsFitTheStage();
  void stageScalesToItsScreen_data();
  void stageScalesToItsScreen();
  void titleMarginsAreLimited_data();
  void titleMarginsAreLimited();
  void titlesAtTheirLimitLeaveTheNamesRoom_data();
  void titlesAtTheirLimitLeaveTheNamesRoom();
  void ticksRepaintTheChangedNames_data();
  void ticksRepaintTheChangedNames();

private:
  TTempWorkDir *FDir = nullptr;
  TFrmMain *FStage = nullptr;
  void NewStage(QScreen *Screen);
  // Checks the names on screen: inside the area, clear of the titles and the
  // status line, each name within its cell.
  void CheckNamesFit(const QString &Where, int FontSize = 35);
};

void TestStageLayout::init() {
  UseQuietStage();
  FDir = new TTempWorkDir;
}

void TestStageLayout::cleanup() {
  delete FStage;
  FStage = nullptr;
  delete FDir;
  FDir = nullptr;
}

void TestStageLayout::NewStage(QScreen *Screen) {
  delete FStage;
  FStage = new TFrmMain;
  FStage->setScreen(Screen);
  FStage->setGeometry(Screen->geometry());
  FStage->show();
  QVERIFY(QTest::qWaitForWindowExposed(FStage));
  QTRY_COMPARE(FStage->size(), Screen->size());
}

void TestStageLayout::CheckNamesFit(const QString &Where, int FontSize) {
  const QRect area = FStage->NamesArea();
  const QRect names = Child<QLabel>(FStage, u"lblLucky"_s)->geometry();
  const QString info =
      Where + QStringLiteral(" names ") + QString::number(names.x()) + u',' + QString::number(names.y()) + u' ' +
      QString::number(names.width()) + u'x' + QString::number(names.height()) + QStringLiteral(" area ") +
      QString::number(area.x()) + u',' + QString::number(area.y()) + u' ' + QString::number(area.width()) + u'x' +
      QString::number(area.height()) + QStringLiteral(" at ") +
      QString::number(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF()) + QStringLiteral(" pt congrats ") +
      QString::number(Child<QLabel>(FStage, u"lblCongrats"_s)->isVisible()) + u' ' +
      QString::number(Child<QLabel>(FStage, u"lblCongrats"_s)->y()) + u' ' +
      QString::number(Child<QLabel>(FStage, u"lblLucky"_s)->text().count(u'\n'));
  QVERIFY2(area.contains(names), qPrintable(info));
  // Nothing is cut off: the label holds every line it lays out.
  QVERIFY2(names.height() >= Child<QLabel>(FStage, u"lblLucky"_s)->sizeHint().height(), qPrintable(info));
  QVERIFY2(names.width() >= Child<QLabel>(FStage, u"lblLucky"_s)->sizeHint().width(), qPrintable(info));
  for (QLabel *other : {Child<QLabel>(FStage, u"lblMainTitle"_s), Child<QLabel>(FStage, u"lblSubTitle"_s),
                        Child<QLabel>(FStage, u"lblCurrentPrize"_s)})
    QVERIFY2(!names.intersects(other->geometry()), qPrintable(info + QStringLiteral(" overlaps ") + other->text()));
  QVERIFY2(!names.intersects(Child<TStretchImage>(FStage, u"imgPrizePic"_s)->geometry()), qPrintable(info));
  // Each name fits its column.
  const Stage::TNamesLayout &l = FStage->NamesLayout();
  const QFontMetrics fm(Child<QLabel>(FStage, u"lblLucky"_s)->font());
  const int cell = l.Columns > 1 ? l.Cell.width() : names.width();
  for (const QString &n : Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text()))
    QVERIFY2(fm.horizontalAdvance(n) <= cell, qPrintable(info + u' ' + n));
  // Legible: never below the smallest size, never above the configured one.
  const double scale = FStage->StageScale();
  QVERIFY2(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF() >= qRound(Stage::MinNameFontSize * scale) - 0.01,
           qPrintable(info));
  // A small round of winners may be larger than the configured size (the
  // smallest it gets); a roll and a large round never are.
  const int count = int(Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text()).size());
  const bool moment = FStage->DrawState() != dsRolling && count <= 6;
  QVERIFY2(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF() <=
               qRound(FontSize * scale) * (moment ? 2.6 : 1.0) + 0.01,
           qPrintable(info));
  if (moment)
    QVERIFY2(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF() >= qRound(FontSize * scale) - 0.01,
             qPrintable(info));
}

void TestStageLayout::scaleArithmetic_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<double>("scale");
  QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 1.0;
  QTest::newRow("1366 x 768") << QSize(1366, 768) << 768.0 / 1080;
  QTest::newRow("3840 x 2160") << QSize(3840, 2160) << 2.0;
  QTest::newRow("LED wall 3840 x 1080") << QSize(3840, 1080) << 1.0;
  QTest::newRow("portrait 1080 x 1920") << QSize(1080, 1920) << 1080.0 / 1920;
  QTest::newRow("no screen") << QSize() << 1.0;
}

void TestStageLayout::scaleArithmetic() {
  QFETCH(QSize, screen);
  QFETCH(double, scale);
  QCOMPARE(Stage::StageScale(screen), scale);
}

void TestStageLayout::layoutArithmetic() {
  // A cell of 100 x 50 at 40 pt, shrinking in proportion.
  const auto cell = [](int Pt) { return QSize(100 * Pt / 40, 50 * Pt / 40); };
  const QSize area(1000, 500);
  // 8 names fit one column at full size.
  Stage::TNamesLayout l = Stage::LayOutNames(8, area, 40, 20, cell);
  QCOMPARE(l.PointSize, 40);
  QCOMPARE(l.Columns, 1);
  QCOMPARE(l.Rows, 8);
  // 25 names: more columns at full size, balanced (9, 8, 8 rather than 10, 10, 5).
  l = Stage::LayOutNames(25, area, 40, 20, cell);
  QCOMPARE(l.PointSize, 40);
  QCOMPARE(l.Columns, 3);
  QCOMPARE(l.Rows, 9);
  QCOMPARE(l.Pages, 1);
  // 150 names: the font shrinks until they fit.
  l = Stage::LayOutNames(150, area, 40, 20, cell);
  QVERIFY(l.PointSize < 40 && l.PointSize >= 20);
  QCOMPARE(l.Pages, 1);
  QVERIFY(l.Columns * l.Rows >= 150);
  QVERIFY(l.Columns * l.Cell.width() <= area.width() && l.Rows * l.Cell.height() <= area.height());
  // 1000 names: the smallest size, on pages.
  l = Stage::LayOutNames(1000, area, 40, 20, cell);
  QCOMPARE(l.PointSize, 20);
  QCOMPARE(l.PerPage, 20 * 20);
  QCOMPARE(l.Pages, 3);
  // Nothing to show.
  QCOMPARE(Stage::LayOutNames(0, area, 40, 20, cell).Rows, 0);
  // The block keeps its preferred middle, moved only as far as the area asks.
  QCOMPARE(Stage::PlaceNamesBlock(QSize(100, 100), QRect(0, 100, 400, 400), 300), QRect(150, 250, 100, 100));
  QCOMPARE(Stage::PlaceNamesBlock(QSize(100, 100), QRect(0, 100, 400, 400), 480), QRect(150, 400, 100, 100));
  QCOMPARE(Stage::PlaceNamesBlock(QSize(100, 100), QRect(0, 100, 400, 400), 50), QRect(150, 100, 100, 100));
}

void TestStageLayout::roundsFitTheStage_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<int>("places");
  QTest::addColumn<int>("fontSize");
  for (const char *screen : {"hd", "hall"}) {
    for (int places : {1, 10, 50, 500})
      QTest::addRow("%s, %d names", screen, places) << QString::fromLatin1(screen) << places << 35;
    QTest::addRow("%s, 10 names at 50 pt", screen) << QString::fromLatin1(screen) << 10 << 50;
  }
}

void TestStageLayout::roundsFitTheStage() {
  QFETCH(QString, screen);
  QFETCH(int, places);
  QFETCH(int, fontSize);
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("LuckyFontSize"), QString::number(fontSize)));
  Seed(places, places + 20);
  NewStage(ScreenNamed(screen));
  QTest::keyClick(FStage, Qt::Key_Space);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTRY_COMPARE(FStage->Picked().size(), places);
  CheckNamesFit(QStringLiteral("rolling"), fontSize);
  QTest::keyClick(FStage, Qt::Key_Space);
  const QStringList winners = FStage->Picked();
  // Every winner is on screen at least once: page by page for rounds too large.
  QSet<QString> seen;
  const int pages = FStage->NamePages();
  QCOMPARE(Child<QTimer>(FStage, u"tmrNamePage"_s)->isActive(), pages > 1);
  for (int p = 0; p < pages; ++p) {
    QCOMPARE(FStage->NamePage(), p);
    CheckNamesFit(QStringLiteral("page %1").arg(p), fontSize);
    for (const QString &n : Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text())) seen.insert(n);
    FStage->tmrNamePageTimer();
  }
  QCOMPARE(seen, QSet<QString>(winners.begin(), winners.end()));
  QCOMPARE(FStage->NamePage(), 0); // the pages come round again
  // Only rounds that do not fit at the smallest size go on pages; the
  // configured size is used while the names fit.
  if (places <= 10 && fontSize == 35) {
    const double configured = qRound(fontSize * FStage->StageScale());
    if (places == 1)
      QVERIFY(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF() > configured * 1.5); // a single winner's moment
    else
      QCOMPARE(Child<QLabel>(FStage, u"lblLucky"_s)->font().pointSizeF(), configured);
  }
  if (places <= 50) QCOMPARE(pages, 1);
  if (qEnvironmentVariableIsSet("LUCKY_SHOTS"))
    FStage->grab().save(QStringLiteral("%1/round-%2-%3-%4.png")
                            .arg(qEnvironmentVariable("LUCKY_SHOTS"), screen)
                            .arg(places)
                            .arg(fontSize));
  // The next roll clears the pages.
  QTest::keyClick(FStage, Qt::Key_Space);
  QVERIFY(!Child<QTimer>(FStage, u"tmrNamePage"_s)->isActive());
}

void TestStageLayout::stageScalesToItsScreen_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<double>("scale");
  QTest::newRow("1920 x 1080") << "hd" << 1.0;
  QTest::newRow("1366 x 768") << "hall" << 768.0 / 1080;
  QTest::newRow("3840 x 2160") << "uhd" << 2.0;
  QTest::newRow("LED wall 3840 x 1080") << "wall" << 1.0;
}

void TestStageLayout::stageScalesToItsScreen() {
  QFETCH(QString, screen);
  QFETCH(double, scale);
  Seed(10, 30);
  Data::RunSql(QStringLiteral("update tb_Prize set PicName = 'gift.png'"));
  FDir->writeFile(QStringLiteral("奖品图片/gift.png"), PngBytes(QSize(230, 197), Qt::darkCyan));
  QScreen *s = ScreenNamed(screen);
  NewStage(s);
  QCOMPARE(FStage->StageScale(), scale);
  const int w = s->size().width();
  // Every size of the 1920 x 1080 design, times the scale.
  const auto near = [](int Actual, double Expected) { return qAbs(Actual - Expected) <= 2.0; };
  QVERIFY(near(Child<TStretchImage>(FStage, u"imgBottom"_s)->height(), 35 * scale));
  QVERIFY(near(Child<TStretchImage>(FStage, u"imgPrizePic"_s)->width(), 230 * scale));
  QVERIFY(near(Child<TStretchImage>(FStage, u"imgPrizePic"_s)->height(), 197 * scale));
  // On a wall wider than the design the stage keeps its design distances in a
  // centred part of the design's proportions: the prize stays near the names.
  const int frameRight = w - (w - qMin(w, qRound(1920 * scale))) / 2;
  QVERIFY(near(frameRight - Child<TStretchImage>(FStage, u"imgPrizePic"_s)->geometry().right() - 1, 16 * scale));
  QVERIFY(near(Child<QLabel>(FStage, u"lblMainTitle"_s)->y(), 65 * scale));
  QVERIFY(near(
      Child<QLabel>(FStage, u"lblSubTitle"_s)->y(),
      qMax(123 * scale, Child<QLabel>(FStage, u"lblMainTitle"_s)->geometry().bottom() + 1 + qRound(4 * scale) * 1.0)));
  QCOMPARE(Child<QLabel>(FStage, u"lblMainTitle"_s)->font().pointSizeF(), 35 * scale);
  QCOMPARE(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->font().pointSizeF(), 20 * scale);
  QVERIFY(qAbs(Child<QLabel>(FStage, u"lblMainTitle"_s)->geometry().center().x() - w / 2) <= 2);
  // Margins of the settings file are design pixels too.
  QVERIFY(Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("MainTitleTop"), QStringLiteral("20")));
  FStage->ApplyStageSettings();
  QVERIFY(near(Child<QLabel>(FStage, u"lblMainTitle"_s)->y(), 85 * scale));
  // A round on this screen.
  QTest::keyClick(FStage, Qt::Key_Space);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTRY_COMPARE(FStage->Picked().size(), 10);
  QTest::keyClick(FStage, Qt::Key_Space);
  CheckNamesFit(screen);
  // The status line and the prize description stay on screen, above the strip.
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->geometry().bottom() <
          Child<TStretchImage>(FStage, u"imgBottom"_s)->y());
  QVERIFY(Child<QLabel>(FStage, u"lblCurrentPrize"_s)->x() >= 0 &&
          Child<QLabel>(FStage, u"lblCurrentPrize"_s)->geometry().right() < w);
  const QRect desc = Child<QLabel>(FStage, u"lblPrizeTitle"_s)->geometry();
  QVERIFY(desc.x() >= 0 && desc.right() < w && desc.bottom() < Child<TStretchImage>(FStage, u"imgPrizePic"_s)->y());
  QVERIFY(Child<TStretchImage>(FStage, u"imgPrizePic"_s)->HasPicture());
  if (qEnvironmentVariableIsSet("LUCKY_SHOTS"))
    FStage->grab().save(QStringLiteral("%1/screen-%2.png").arg(qEnvironmentVariable("LUCKY_SHOTS"), screen));
}

void TestStageLayout::titleMarginsAreLimited_data() {
  // A title 57 design pixels high at the main title's designed top of 65: it
  // may move down by 540 - 57 - 65 = 418 at most, and up by 65.
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("bottom");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("limitedTop");
  QTest::addColumn<int>("limitedBottom");
  QTest::newRow("no margins") << 0 << 0 << 57 << 0 << 0;
  QTest::newRow("within the spinners") << 70 << 0 << 57 << 70 << 0;
  QTest::newRow("at the lowest place") << 418 << 0 << 57 << 418 << 0;
  QTest::newRow("one below it") << 419 << 0 << 57 << 418 << 0;
  QTest::newRow("top 900 (one row at the bottom edge)") << 900 << 0 << 57 << 418 << 0;
  QTest::newRow("top 1100 (the names off screen)") << 1100 << 0 << 57 << 418 << 0;
  QTest::newRow("top and bottom") << 1100 << 200 << 57 << 618 << 200;
  QTest::newRow("bottom lifts it to the top edge") << 0 << 65 << 57 << 0 << 65;
  QTest::newRow("bottom beyond the top edge") << 0 << 300 << 57 << 0 << 65;
  QTest::newRow("top and a larger bottom") << 100 << 500 << 57 << 100 << 165;
  QTest::newRow("a huge number") << 2147483647 << 0 << 57 << 418 << 0;
  QTest::newRow("a huge negative bottom") << 0 << -2147483647 - 1 << 57 << 0 << -418;
  QTest::newRow("too tall for any place") << 50 << 0 << 600 << 0 << 65;
  QTest::newRow("negative top") << -65 << 0 << 57 << -65 << 0;
  QTest::newRow("negative top beyond the edge") << -100 << 0 << 57 << -65 << 0;
}

void TestStageLayout::titleMarginsAreLimited() {
  QFETCH(int, top);
  QFETCH(int, bottom);
  QFETCH(int, height);
  QFETCH(int, limitedTop);
  QFETCH(int, limitedBottom);
  const Stage::TTitleMargins m = Stage::ClampTitleMargins({top, bottom, 12, -7}, Stage::MainTitleDesignedTop, height);
  QCOMPARE(m.Top, limitedTop);
  QCOMPARE(m.Bottom, limitedBottom);
  QCOMPARE(m.Left, 12);
  QCOMPARE(m.Right, -7);
  // Where the stage then puts the title: on it, above the limit.
  const int placed = Stage::TitlePlace(1920, 100, Stage::MainTitleDesignedTop, m.Top, m.Bottom, 0, 0, 1.0).y();
  QVERIFY(placed >= 0);
  if (height <= Stage::MaxTitleBottom) QVERIFY(placed + height <= Stage::MaxTitleBottom);
}

void TestStageLayout::titlesAtTheirLimitLeaveTheNamesRoom_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<int>("titleSize");
  QTest::newRow("1920 x 1080") << u"hd"_s << 35;
  QTest::newRow("1366 x 768") << u"hall"_s << 35;
  QTest::newRow("1920 x 1080, titles at 70 pt") << u"hd"_s << 70;
}

void TestStageLayout::titlesAtTheirLimitLeaveTheNamesRoom() {
  // Both titles as low as the settings let them go: a round of ten names
  // still shows on one page, at a legible size, clear of the titles.
  QFETCH(QString, screen);
  QFETCH(int, titleSize);
  Seed(10, 30);
  NewStage(ScreenNamed(screen));
  const QString kMain = u"Main"_s;
  for (const QString &prefix : {u"MainTitle"_s, u"SubTitle"_s})
    QVERIFY(Data::WriteIniString(kMain, prefix + u"FontSize"_s, QString::number(titleSize)));
  FStage->ApplyStageSettings();
  const double scale = FStage->StageScale();
  const auto limitTop = [&](QLabel *Title, int DesignedTop) {
    const int height = qCeil(Title->height() / scale);
    return Stage::ClampTitleMargins({100000, 0, 0, 0}, DesignedTop, height).Top;
  };
  QVERIFY(Data::WriteIniString(
      kMain, u"MainTitleTop"_s,
      QString::number(limitTop(Child<QLabel>(FStage, u"lblMainTitle"_s), Stage::MainTitleDesignedTop))));
  QVERIFY(Data::WriteIniString(
      kMain, u"SubTitleTop"_s,
      QString::number(limitTop(Child<QLabel>(FStage, u"lblSubTitle"_s), Stage::SubTitleDesignedTop))));
  FStage->ApplyStageSettings();
  for (QLabel *title : {Child<QLabel>(FStage, u"lblMainTitle"_s), Child<QLabel>(FStage, u"lblSubTitle"_s)})
    QVERIFY(title->geometry().bottom() <= qCeil(Stage::MaxTitleBottom * scale) + 1);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTRY_COMPARE(FStage->Picked().size(), 10);
  QTest::keyClick(FStage, Qt::Key_Space);
  CheckNamesFit(u"titles at their limit"_s);
  QCOMPARE(FStage->NamePages(), 1);
  QCOMPARE(Lines(Child<QLabel>(FStage, u"lblLucky"_s)->text()).size(), 10);
  QVERIFY(FStage->rect().contains(Child<QLabel>(FStage, u"lblLucky"_s)->geometry()));
}

void TestStageLayout::ticksRepaintTheChangedNames_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<int>("places");
  QTest::addColumn<int>("names");
  // As many names as places: each tick shows the same names in another
  // order, so some may keep their cell; more names than places: most change.
  for (const char *screen : {"hd", "hall", "uhd"}) {
    QTest::addRow("%s, 1 of 3", screen) << QString::fromLatin1(screen) << 1 << 3;
    QTest::addRow("%s, 6 of 6", screen) << QString::fromLatin1(screen) << 6 << 6;
    QTest::addRow("%s, 40 of 40", screen) << QString::fromLatin1(screen) << 40 << 40;
    QTest::addRow("%s, 500 of 520", screen) << QString::fromLatin1(screen) << 500 << 520;
  }
}

void TestStageLayout::ticksRepaintTheChangedNames() {
  QFETCH(QString, screen);
  QFETCH(int, places);
  QFETCH(int, names);
  Seed(places, names);
  NewStage(ScreenNamed(screen));
  Child<QTimer>(FStage, u"tmrTime"_s)->stop(); // the clock does not change between two pictures
  QTest::keyClick(FStage, Qt::Key_Space);
  QTest::keyClick(FStage, Qt::Key_Space);
  QTRY_COMPARE(FStage->Picked().size(), places);
  Child<QTimer>(FStage, u"tmrPreview"_s)->stop(); // the ticks come from here
  auto *text = static_cast<TStageText *>(Child<QLabel>(FStage, u"lblLucky"_s));
  TPaintRecorder recorder(text);
  int same = 0;
  for (int tick = 0; tick < 12; ++tick) {
    QCoreApplication::processEvents();
    const QStringList before = Lines(text->text());
    const QRect geometry = text->geometry();
    const QFont font = text->font();
    recorder.Painted = QRegion();
    recorder.Paints = 0;
    FStage->tmrPreviewTimer();
    QCoreApplication::processEvents();
    // The names on the stage are the draw's, page by page.
    const QStringList shown = Lines(text->text());
    const int perPage = FStage->NamesLayout().PerPage;
    QCOMPARE(shown, perPage > 0 ? FStage->Picked().mid(0, perPage) : FStage->Picked());
    if (text->geometry() != geometry || text->font() != font || shown.size() != before.size()) continue;
    // The same block: only the cells whose name changed are painted (the
    // whole block when most of them did).
    QRegion changed;
    int count = 0;
    for (int i = 0; i < shown.size(); ++i)
      if (shown.at(i) != before.at(i)) {
        changed += text->LineRect(i);
        ++count;
      }
    if (TStageText::MostChanged(count, int(shown.size()))) {
      QCOMPARE(recorder.Painted, QRegion(text->rect()));
    } else {
      QCOMPARE(recorder.Painted, changed & text->rect());
    }
    ++same;
  }
  QVERIFY(same > 0);
  // A few names changed in place (every third one, and at least one): only
  // their cells are painted.
  QCoreApplication::processEvents();
  QStringList lines = Lines(text->text());
  QRegion changed;
  for (int i = 0; i < lines.size(); i += 3) {
    lines[i] = QStringLiteral("新") + lines.at(i).mid(1);
    changed += text->LineRect(i);
  }
  recorder.Painted = QRegion();
  text->SetLines(lines.join(u'\n') + u'\n');
  QCoreApplication::processEvents();
  const int edited = (int(lines.size()) + 2) / 3;
  QCOMPARE(recorder.Painted,
           TStageText::MostChanged(edited, int(lines.size())) ? QRegion(text->rect()) : changed & text->rect());
  // The names on screen after the ticks are what a whole new paint shows.
  QTest::qWait(50);
  const QRect block = text->geometry();
  const QImage onScreen = FStage->screen()
                              ->grabWindow(FStage->winId(), block.x(), block.y(), block.width(), block.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  const QImage painted = FStage->grab(block).toImage().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(onScreen.size(), painted.size());
  QVERIFY(onScreen == painted);
}

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TestStageLayout t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_stagelayout.moc"
