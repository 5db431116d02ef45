/*
 * Tests the settings window and the helper functions behind it: plain-logic tests call the
 * Settings, Data and Common helpers directly, and window tests drive TFrmSetting with simulated
 * keys, clicks, activated signals and input-method events. Before each test, init sets up the
 * seams, fixes the clock so save messages show a known time, and creates a fresh temporary working
 * directory; cleanup removes the directory and releases the clock. Dialogs are not shown: their
 * texts are read back from MessageSeam, and folder openings from ShellSeam. Results are checked
 * against the bytes or lines of Config.ini, the red message line, those seam logs and a counter
 * hooked to OnApplied. main builds a TLuckyApplication before running the suite through
 * QTest::qExec.
 */
#include <QtTest>

#include <sys/stat.h>

#include "AppError.h"
#include "ColorHelper.h"
#include "Clock.h"
#include "IniHelper.h"
#include "LuckyApplication.h"
#include "MessageHelper.h"
#include "SettingControls.h"
#include "SettingHelper.h"
#include "ShellHelper.h"
#include "StageLayout.h"
#include "TestSupport.h"
#include "ufrmMain.h"
#include "ufrmSetting.h"
#include "DigitControls.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {
// The fixed clock value set in init. Every expected "saved" message is this time of day or a shift
// of it made with addSecs, so a changed message proves that a new save happened.
const QDateTime KNoon(QDate(2024, 1, 2), QTime(12, 34, 56));

// The lines of Config.ini (a new file is UTF-8 with CRLF line ends).
QStringList IniLines() {
  // If the file is missing or cannot be opened, the result is an empty list, which no expected
  // list equals.
  QFile f(Data::IniPath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The text is split on CRLF only, so a file written with LF endings would come back as one long
  // line and fail every comparison.
  QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  // Drops the empty piece that follows the final CRLF, so a full save counts 21 lines: the section
  // header plus the 20 keys.
  lines.removeAll(QString());
  return lines;
}

// Raw bytes, for byte-for-byte checks that a refused or skipped save wrote nothing; empty when the
// file is absent.
QByteArray IniBytes() {
  QFile f(Data::IniPath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file as a save of the default values writes it, with some values changed.
QStringList ExpectedLines(const QMap<QString, QString> &Changed = {}) {
  // The header comes first, then one line per key in SettingKeys order, because callers compare
  // whole lists and order matters. For example, {MainTitleTop: "1"} changes only that line and
  // leaves the other 19 at their defaults.
  QStringList lines{QStringLiteral("[Main]")};
  for (const Settings::TSettingKey &k : Settings::SettingKeys())
    lines << k.Key + u'=' + Changed.value(k.Key, k.Default);
  return lines;
}

// A PNG picture padded with trailing bytes to exactly Size bytes.
QByteArray PngOfSize(qint64 Size) {
  // Zero padding keeps a valid PNG header at the front while the size hits an exact byte count,
  // such as 204801 for a 201 KB file. If the encoded picture is already larger than Size, it is
  // returned unpadded.
  QByteArray bytes = PngBytes(QSize(8, 8), Qt::darkBlue);
  if (bytes.size() < Size) bytes.append(QByteArray(Size - bytes.size(), '\0'));
  return bytes;
}

// Picks an entry as the operator would (the list's change signals fire).
void Pick(QComboBox *Combo, const QString &Text) {
  // Only an exact text match counts, so a near match fails the check instead of picking the wrong
  // entry.
  const int i = Combo->findText(Text, Qt::MatchExactly);
  QVERIFY2(i >= 0, qPrintable(Text));
  // setCurrentIndex fires currentIndexChanged but not activated. Emitting activated as well runs
  // handlers bound to either signal, as a choice made by the operator would.
  Combo->setCurrentIndex(i);
  Q_EMIT Combo->activated(i);
}

// Picks a colour by its text in Config.ini, as the operator picks its entry.
void PickColour(TColorBox *Box, const QString &Text) {
  // Matched by item data, which holds the Config.ini text such as clRed, because the visible
  // captions are localized names.
  const int i = Box->findData(Text);
  QVERIFY2(i >= 0, qPrintable(Text));
  Box->setCurrentIndex(i);
  Q_EMIT Box->activated(i);
}

// Types Text as key presses carrying each character (QTest::keyClicks only knows Latin-1).
void Type(QWidget *Widget, const QString &Text) {
  // Each character is sent as its own press and release with the character as the event text, so
  // the widget's key handling (and any filtering) sees one character at a time.
  for (QChar c : Text) {
    Qt::Key key = Qt::Key_unknown;
    // Only ASCII letters and digits get a real key code (their upper-case code). Every other
    // character, including full-width digits and control characters, goes out as Key_unknown with
    // its text attached.
    if (c.unicode() < 128 && c.isLetterOrNumber())
      key = Qt::Key(c.toUpper().unicode());
    else if (c == u' ')
      key = Qt::Key_Space;
    QTest::sendKeyEvent(QTest::Press, Widget, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, Widget, key, QString(c), Qt::NoModifier);
  }
}

// The select-all-and-backspace step is itself an edit, so a field that saves on every change saves
// once for the clearing and once per typed character. With Text empty, only the clearing happens.
void ClearAndType(QLineEdit *Edit, const QString &Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Backspace);
  Type(Edit, Text);
}

// Texts of the window's own error boxes, as recorded by the message seam.
QStringList ErrorTexts() { return MessageSeam::Texts(MessageSeam::TKind::Error); }
// Texts shown through the application's standard error box, kept apart from the window's own error
// boxes.
QStringList AppErrorTexts() { return MessageSeam::Texts(MessageSeam::TKind::AppError); }
} // namespace

// QTest runs each private slot as a test in declaration order, calling init before each one and
// cleanup after it; the `_data` slots feed rows to the slot of the same name.
class TestSettingWindow : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  // Plain logic.
  void settingKeys();
  void picSize_data();
  void picSize();
  void digitFilter_data();
  void digitFilter();
  void trimBlanks_data();
  void trimBlanks();
  void savedMessage();
  void writeIniStringsMatchesSingleWrites_data();
  void writeIniStringsMatchesSingleWrites();

  // The window.
  void windowKind();
  void firstShowingShowsDefaultsAndWritesNothing();
  void firstChangeWritesAllKeys_data();
  void firstChangeWritesAllKeys();
  void subtitleSavedTrimmed();
  void marginEmptiedSavedEmpty();
  void marginDigitFilterAndUpDown();
  void marginsKeepTheNamesOnStage_data();
  void marginsKeepTheNamesOnStage();
  void marginLimitIsExact();
  void handEditedMarginsLimitedOnLoad();
  void largerTitleFontRefusedAtTheLimit();
  void pastedTextKeepsDigits();
  void laterShowingSavesWhatDiffers();
  void unknownListTextKeepsSelection_data();
  void unknownListTextKeepsSelection();
  void unknownFontOnLaterShowingKeepsPrevious();
  void colourTexts_data();
  void colourTexts();
  void coloursRoundTripThroughConfig_data();
  void coloursRoundTripThroughConfig();
  void anyColourFromTheDialog();
  void badColourFailsLoad();
  void badColourOnLaterShowingKeepsLoaded();
  void pictureSizeRule();
  void refreshAndOpenFolder();
  void applyWhileNotLoaded();
  void unwritableFileReportsFailure();
  void enterSaves();
  void closeOnlyHides();
  void stageFollowsChanges();
  void stageErrorShownInSaveBox();
  void layoutFits_data();
  void layoutFits();

private:
  // The current test's temporary directory, created in init and released in cleanup. The tests
  // treat it as the working directory: bare relative paths like "Config.ini" and the picture
  // folder land inside it.
  std::unique_ptr<TTempWorkDir> FDir;
};

// Runs once for the whole run, so every TFrmMain made later shows no slide-in animation and plays
// no music.
void TestSettingWindow::initTestCase() {
  TFrmMain::SetSlideInEnabled(false);
  TFrmMain::SetMusicEnabled(false);
}

void TestSettingWindow::init() {
  // Seams first, then the clock, then a new empty directory, so every test starts without
  // Config.ini or pictures.
  UseAutomaticSeams();
  ClockSeam::SetFixed(KNoon);
  FDir = std::make_unique<TTempWorkDir>();
}

void TestSettingWindow::cleanup() {
  // The directory goes first, then a null QDateTime releases the fixed clock.
  FDir.reset();
  ClockSeam::SetFixed(QDateTime());
}

// ------------------------------------------------------------------ plain logic

void TestSettingWindow::settingKeys() {
  QStringList keys;
  for (const Settings::TSettingKey &k : Settings::SettingKeys()) keys << k.Key;
  // The exact order matters: ExpectedLines and every full save list the keys in this order.
  QCOMPARE(keys, (QStringList{u"BackgroundPic"_s,      u"MainTitle"_s,    u"MainTitleFont"_s,   u"MainTitleFontSize"_s,
                              u"MainTitleFontColor"_s, u"MainTitleTop"_s, u"MainTitleBottom"_s, u"MainTitleLeft"_s,
                              u"MainTitleRight"_s,     u"SubTitle"_s,     u"SubTitleFont"_s,    u"SubTitleFontSize"_s,
                              u"SubTitleFontColor"_s,  u"SubTitleTop"_s,  u"SubTitleBottom"_s,  u"SubTitleLeft"_s,
                              u"SubTitleRight"_s,      u"LuckyFont"_s,    u"LuckyFontSize"_s,   u"LuckyFontColor"_s}));
  QCOMPARE(Settings::SettingDefault(u"MainTitle"_s), QStringLiteral("Zorvane抽奖软件"));
  QCOMPARE(Settings::SettingDefault(u"SubTitleFontSize"_s), QStringLiteral("25"));
  QCOMPARE(Settings::SettingDefault(u"LuckyFont"_s), QStringLiteral("宋体"));
  // 56 entries from 15 to 70, which is one entry per whole size (70 − 15 + 1 = 56).
  QCOMPARE(Settings::FontSizeItems().size(), 56);
  QCOMPARE(Settings::FontSizeItems().first(), QStringLiteral("15"));
  QCOMPARE(Settings::FontSizeItems().last(), QStringLiteral("70"));
}

// Special byte counts: -1 means no file is created, -2 means a FIFO is created in place of the
// file. Sizes round up to whole KB, so 1025 bytes gives 2 and 204801 gives 201, while 0 bytes
// stays 0.
void TestSettingWindow::picSize_data() {
  QTest::addColumn<qint64>("bytes"); // -1: no file
  QTest::addColumn<QString>("name");
  QTest::addColumn<qint64>("kb");
  QTest::newRow("empty file") << qint64(0) << "a.jpg" << qint64(0);
  QTest::newRow("one byte") << qint64(1) << "a.jpg" << qint64(1);
  QTest::newRow("1024") << qint64(1024) << "a.jpg" << qint64(1);
  QTest::newRow("1025") << qint64(1025) << "a.jpg" << qint64(2);
  QTest::newRow("204800") << qint64(204800) << "a.jpg" << qint64(200);
  QTest::newRow("204801") << qint64(204801) << "a.jpg" << qint64(201);
  QTest::newRow("Chinese name") << qint64(3000) << "年会 背景.png" << qint64(3);
  QTest::newRow("missing") << qint64(-1) << "none.jpg" << qint64(0);
  QTest::newRow("no name") << qint64(-1) << "" << qint64(0);
  QTest::newRow("FIFO: never opened") << qint64(-2) << "pipe.jpg" << qint64(0);
}

void TestSettingWindow::picSize() {
  QFETCH(qint64, bytes);
  QFETCH(QString, name);
  QFETCH(qint64, kb);
  // Only non-negative counts write a file, filled with 'x' under the picture folder; a name with a
  // blank and Chinese characters checks non-ASCII paths.
  if (bytes >= 0) FDir->writeFile(u"背景图片/"_s + name, QByteArray(bytes, 'x'));
  // The folder is made relative to the working directory, and the FIFO is made with mkfifo at mode
  // 0600. The expected size is 0, and the row name says the FIFO is never opened.
  if (bytes == -2) {
    QDir().mkpath(QStringLiteral("背景图片"));
    QCOMPARE(mkfifo(QFile::encodeName(FDir->file(u"背景图片/"_s + name)).constData(), 0600), 0);
  }
  QCOMPARE(Settings::GetPicSizeKB(name), kb);
  // The label text is the number followed by " KB", with no unit scaling.
  QCOMPARE(Settings::PicSizeText(kb), QString::number(kb) + u" KB"_s);
}

// Only ASCII digits survive. Full-width digits, signs, blanks and control characters are dropped,
// so "1a-2+ 3.x" keeps "123".
void TestSettingWindow::digitFilter_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::newRow("digits") << "0123456789"
                          << "0123456789";
  QTest::newRow("letters and signs") << "1a-2+ 3.x"
                                     << "123";
  QTest::newRow("full-width digits") << "１２3"
                                     << "3";
  QTest::newRow("control characters") << u"4\t5\r\n6"_s << u"456"_s;
}

void TestSettingWindow::digitFilter() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  QCOMPARE(Common::DigitsOnly(typed), kept);
  // Backspace must pass the character filter or the field could not be edited; carriage return
  // must not, so Enter is not inserted as text.
  QVERIFY(Common::DigitFilterAccepts(QChar(u'\b')));
  QVERIFY(!Common::DigitFilterAccepts(QChar(u'\r')));
  // Typed into a margin field: the same characters stay.
  TDigitEdit edit;
  edit.show();
  Type(&edit, typed);
  QCOMPARE(edit.text(), kept);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QCOMPARE(edit.text(), kept.left(kept.size() - 1));
}

// Only ASCII blanks, tabs and line breaks are trimmed. The ideographic space U+3000 stays at both
// ends, and a text of blanks only becomes empty.
void TestSettingWindow::trimBlanks_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("trimmed");
  QTest::newRow("plain") << "年会"
                         << "年会";
  QTest::newRow("blanks") << "  年会 "
                          << "年会";
  QTest::newRow("tabs and breaks") << "\t年 会\r\n"
                                   << "年 会";
  QTest::newRow("ideographic space stays")
      << QString::fromUtf8("\u3000年会\u3000") << QString::fromUtf8("\u3000年会\u3000");
  QTest::newRow("only blanks") << "   "
                               << "";
}

void TestSettingWindow::trimBlanks() {
  QFETCH(QString, text);
  QFETCH(QString, trimmed);
  QCOMPARE(Settings::TrimBlanks(text), trimmed);
}

void TestSettingWindow::savedMessage() {
  // Hours, minutes and seconds are zero-padded in 24-hour form and the date is ignored. The
  // trailing blank is part of the expected text.
  QCOMPARE(Settings::SavedMessageText(QDateTime(QDate(2024, 5, 6), QTime(9, 5, 7))),
           QStringLiteral("在 09:05:07 保存成功！ "));
  QCOMPARE(Settings::SavedMessageText(QDateTime(QDate(2024, 5, 6), QTime(23, 59, 0))),
           QStringLiteral("在 23:59:00 保存成功！ "));
}

// An empty start means no file exists. The other rows start with foreign keys and comments, a key
// in other case with blanks around '=', another section, CRLF without the section, and UTF-16
// bytes behind a byte-order mark.
void TestSettingWindow::writeIniStringsMatchesSingleWrites_data() {
  QTest::addColumn<QByteArray>("start"); // empty: no file
  QTest::newRow("no file") << QByteArray();
  QTest::newRow("other keys and comments, LF")
      << QByteArray("; stage\n[Main]\nPrizeSort=desc\nmaintitle = Old\nNotAllowRepeat=True\n\n[Other]\nX=1\n");
  QTest::newRow("section missing, CRLF") << QByteArray("[Other]\r\nX=1\r\n");
  QTest::newRow("UTF-16 with byte-order mark")
      << QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char *>(u"[Main]\r\nSubTitle=旧\r\n"), qsizetype(2) * 17);
}

void TestSettingWindow::writeIniStringsMatchesSingleWrites() {
  QFETCH(QByteArray, start);
  // Includes an empty value and a non-ASCII picture name, so the batch and the single writes must
  // agree on these too.
  const QList<QPair<QString, QString>> values{{u"BackgroundPic"_s, u"新年.jpg"_s},
                                              {u"MainTitle"_s, u"年会"_s},
                                              {u"SubTitle"_s, u""_s},
                                              {u"MainTitleTop"_s, u"12"_s},
                                              {u"LuckyFontColor"_s, u"clRed"_s}};
  // Each variant gets its own nested TTempWorkDir, so both start from identical bytes and neither
  // sees the other's file.
  QByteArray single, batch;
  {
    TTempWorkDir a;
    if (!start.isEmpty()) a.writeFile(u"Config.ini"_s, start);
    for (const auto &kv : values) QVERIFY(Data::WriteIniString(u"Main"_s, kv.first, kv.second));
    single = a.readFile(u"Config.ini"_s);
  }
  {
    TTempWorkDir b;
    if (!start.isEmpty()) b.writeFile(u"Config.ini"_s, start);
    QVERIFY(Data::WriteIniStrings(u"Main"_s, values));
    batch = b.readFile(u"Config.ini"_s);
  }
  // A batch write must give exactly the bytes of the single writes done in order.
  QCOMPARE(batch, single);
  // A folder in the file's place cannot be written.
  QDir().mkdir(u"Config.ini"_s);
  QVERIFY(!Data::WriteIniStrings(u"Main"_s, values));
  QVERIFY(QFileInfo(u"Config.ini"_s).isDir());
}

// ------------------------------------------------------------------ the window

void TestSettingWindow::windowKind() {
  // The window is parented to the stage yet is its own top-level, non-modal window, so the stage
  // stays usable while settings are open.
  TFrmMain stage;
  TFrmSetting w(&stage);
  QCOMPARE(w.windowTitle(), QStringLiteral("系统设置"));
  QVERIFY(w.isWindow());
  QCOMPARE(w.parentWidget(), &stage);
  QVERIFY(!w.isModal());
  // Making the save button the default is what lets Enter in any field apply, as enterSaves
  // checks.
  QVERIFY(Child<QPushButton>(&w, u"btnSave"_s)->isDefault());
  QCOMPARE(Child<QPushButton>(&w, u"btnSave"_s)->text(), QStringLiteral("应用"));
  QCOMPARE(Child<QPushButton>(&w, u"btnCancel"_s)->text(), QStringLiteral("关闭"));
  QCOMPARE(Child<QPushButton>(&w, u"btnRefreshBackgroundPicList"_s)->text(), QStringLiteral("刷新图片列表"));
  QCOMPARE(Child<QPushButton>(&w, u"btnOpenBackgroundFolder"_s)->text(), QStringLiteral("打开图片夹"));
  QCOMPARE(Child<QLabel>(&w, u"lblPicWarning"_s)->text(),
           QStringLiteral("背景图片不能大于 200 KB，否则程序会很占系统资源！"));
  QCOMPARE(Child<QGroupBox>(&w, u"grpBackground"_s)->title(), QStringLiteral("背景图片"));
  QCOMPARE(Child<QGroupBox>(&w, u"grpMainTitle"_s)->title(), QStringLiteral("主标题区"));
  QCOMPARE(Child<QGroupBox>(&w, u"grpSubTitle"_s)->title(), QStringLiteral("副标题区"));
  QCOMPARE(Child<QGroupBox>(&w, u"grpLucky"_s)->title(), QStringLiteral("抽奖显示区"));
  QVERIFY(Child<QLineEdit>(&w, u"edtMainTitle"_s)->font().bold());
  QVERIFY(Child<QLineEdit>(&w, u"edtSubTitle"_s)->font().bold());
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->palette().color(QPalette::WindowText), QColor(Qt::red));
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Lists and boxes.
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s)->count(), 56);
  // The 50 named colours, by the names people use, with a swatch; then "其他颜色…".
  QCOMPARE(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s)->count(), 51);
  // 51 entries = 50 named colours + one "other colours" entry, which sits at OtherColorIndex.
  QCOMPARE(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s)->NamedCount(), 50);
  QStringList colours;
  // Each named entry keeps its Config.ini text as item data, in StandardColorNames order, and
  // shows its ColorCaption (no Latin letters) with a swatch icon.
  for (int i = 0; i < Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->NamedCount(); ++i) {
    colours << Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->itemData(i).toString();
    QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->itemText(i), Settings::ColorCaption(colours.last()));
    QVERIFY2(!Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->itemText(i).contains(QRegularExpression(u"[A-Za-z]"_s)),
             qPrintable(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->itemText(i)));
    QVERIFY(!Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->itemIcon(i).isNull());
  }
  QCOMPARE(colours, Data::StandardColorNames());
  QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)
               ->itemText(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->OtherColorIndex()),
           u"其他颜色…"_s);
  // The font lists are filled from FontNames, so the lucky-font list has exactly that many
  // entries.
  const QStringList fonts = TFrmSetting::FontNames();
  QVERIFY(fonts.contains(QStringLiteral("宋体")));
  QVERIFY(fonts.contains(QStringLiteral("Noto Sans CJK SC")));
  QCOMPARE(Child<QComboBox>(&w, u"cbbLuckyFont"_s)->count(), fonts.size());
  // The up-downs step 0 to 70 beside their fields.
  for (TUpDown *ud : {Child<TUpDown>(&w, u"udMainTitleTop"_s), Child<TUpDown>(&w, u"udMainTitleBottom"_s),
                      Child<TUpDown>(&w, u"udMainTitleLeft"_s), Child<TUpDown>(&w, u"udMainTitleRight"_s),
                      Child<TUpDown>(&w, u"udSubTitleTop"_s), Child<TUpDown>(&w, u"udSubTitleBottom"_s),
                      Child<TUpDown>(&w, u"udSubTitleLeft"_s), Child<TUpDown>(&w, u"udSubTitleRight"_s)}) {
    // Every margin up-down spans 0 to 70 and is tied to the digit field beside it.
    QCOMPARE(ud->Min(), 0);
    QCOMPARE(ud->Max(), 70);
  }
  QCOMPARE(Child<TUpDown>(&w, u"udMainTitleTop"_s)->Associate(), Child<TDigitEdit>(&w, u"edtMainTitleTop"_s));
  QCOMPARE(Child<TUpDown>(&w, u"udSubTitleRight"_s)->Associate(), Child<TDigitEdit>(&w, u"edtSubTitleRight"_s));
  // Chinese has a CJK font behind the window's font.
  QVERIFY(w.font().families().join(u',').contains(QStringLiteral("CJK")));
}

void TestSettingWindow::firstShowingShowsDefaultsAndWritesNothing() {
  // One picture exists, but the first showing must not choose it.
  FDir->writeFile(u"背景图片/a.jpg"_s, QByteArray(10, 'x'));
  TFrmSetting w;
  // Before the first show nothing is loaded: the size label shows "0 KB" and the message line is
  // empty.
  QVERIFY(!w.Loaded());
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("0 KB"));
  QVERIFY(Child<QLabel>(&w, u"lblMsg"_s)->text().isEmpty());
  w.show();
  // Showing loads. The picture is listed but not selected (index -1), so the size stays "0 KB".
  QVERIFY(w.Loaded());
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->count(), 1);
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->currentIndex(), -1);
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("0 KB"));
  QCOMPARE(Child<QLineEdit>(&w, u"edtMainTitle"_s)->text(), QStringLiteral("Zorvane抽奖软件"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFont"_s)->currentText(), QStringLiteral("宋体"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s)->currentText(), QStringLiteral("35"));
  QCOMPARE(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s)->ColorText(), QStringLiteral("clWhite"));
  QCOMPARE(Child<QLineEdit>(&w, u"edtSubTitle"_s)->text(), QStringLiteral("抽奖仪式"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbSubTitleFont"_s)->currentText(), QStringLiteral("宋体"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbSubTitleFontSize"_s)->currentText(), QStringLiteral("25"));
  QCOMPARE(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s)->ColorText(), QStringLiteral("clYellow"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbLuckyFont"_s)->currentText(), QStringLiteral("宋体"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbLuckyFontSize"_s)->currentText(), QStringLiteral("35"));
  QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->ColorText(), QStringLiteral("clYellow"));
  // All eight margin fields show the default "0".
  for (QLineEdit *e : {Child<TDigitEdit>(&w, u"edtMainTitleTop"_s), Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s),
                       Child<TDigitEdit>(&w, u"edtMainTitleLeft"_s), Child<TDigitEdit>(&w, u"edtMainTitleRight"_s),
                       Child<TDigitEdit>(&w, u"edtSubTitleTop"_s), Child<TDigitEdit>(&w, u"edtSubTitleBottom"_s),
                       Child<TDigitEdit>(&w, u"edtSubTitleLeft"_s), Child<TDigitEdit>(&w, u"edtSubTitleRight"_s)})
    QCOMPARE(e->text(), QStringLiteral("0"));
  QVERIFY(Child<QLabel>(&w, u"lblMsg"_s)->text().isEmpty());
  // Loading defaults writes no Config.ini and shows no message.
  QVERIFY(!QFile::exists(Data::IniPath()));
  QVERIFY(MessageSeam::Log().isEmpty());
}

// One kind of first edit per row; each travels through the data table as an int.
enum TChange {
  chTitleTyped,
  chFontPicked,
  chSizePicked,
  chSizeByKey,
  chColourPicked,
  chUpDown,
  chMarginTyped,
  chApply
};

// Each row names the key that the edit changes and the value expected after it. Down from size 35
// gives 36, one up-down step from 0 gives 1, and typing 5 after "0" gives "05", saved without
// normalizing. The apply row changes no key, so every default is expected.
void TestSettingWindow::firstChangeWritesAllKeys_data() {
  QTest::addColumn<int>("change");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::newRow("title typed") << int(chTitleTyped) << "MainTitle"
                               << "Zorvane抽奖软件!";
  QTest::newRow("font picked") << int(chFontPicked) << "SubTitleFont"
                               << "DejaVu Sans";
  QTest::newRow("size picked") << int(chSizePicked) << "LuckyFontSize"
                               << "40";
  QTest::newRow("size by key") << int(chSizeByKey) << "MainTitleFontSize"
                               << "36";
  QTest::newRow("colour picked") << int(chColourPicked) << "MainTitleFontColor"
                                 << "clRed";
  QTest::newRow("up-down") << int(chUpDown) << "MainTitleLeft"
                           << "1";
  QTest::newRow("margin typed") << int(chMarginTyped) << "SubTitleRight"
                                << "05";
  QTest::newRow("apply") << int(chApply) << ""
                         << "";
}

// Whatever the first change is, the save writes all 20 keys, shows the success line once and runs
// OnApplied once.
void TestSettingWindow::firstChangeWritesAllKeys() {
  QFETCH(int, change);
  QFETCH(QString, key);
  QFETCH(QString, value);
  TFrmSetting w;
  int applied = 0;
  // Counts how often the window reports an applied change.
  w.OnApplied = [&] { ++applied; };
  w.show();
  // Key and mouse events need an exposed window to land on its widgets.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Confirms that loading wrote nothing, so the file found after the switch comes from the change
  // alone.
  QVERIFY(!QFile::exists(Data::IniPath()));
  switch (TChange(change)) {
  case chTitleTyped:
    Child<QLineEdit>(&w, u"edtMainTitle"_s)->setFocus();
    // Moves the cursor to the end without selecting, so the typed character is appended instead of
    // replacing the text.
    Child<QLineEdit>(&w, u"edtMainTitle"_s)->end(false);
    Type(Child<QLineEdit>(&w, u"edtMainTitle"_s), u"!"_s);
    break;
  case chFontPicked: Pick(Child<QComboBox>(&w, u"cbbSubTitleFont"_s), u"DejaVu Sans"_s); break;
  case chSizePicked: Pick(Child<QComboBox>(&w, u"cbbLuckyFontSize"_s), u"40"_s); break;
  case chSizeByKey:
    Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s)->setFocus();
    QTest::keyClick(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s), Qt::Key_Down);
    break;
  case chColourPicked: PickColour(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s), u"clRed"_s); break;
  case chUpDown: QTest::mouseClick(Child<TUpDown>(&w, u"udMainTitleLeft"_s)->btnUp, Qt::LeftButton); break;
  case chMarginTyped:
    Child<TDigitEdit>(&w, u"edtSubTitleRight"_s)->setFocus();
    Child<TDigitEdit>(&w, u"edtSubTitleRight"_s)->end(false);
    Type(Child<TDigitEdit>(&w, u"edtSubTitleRight"_s), u"5"_s);
    break;
  case chApply: QTest::mouseClick(Child<QPushButton>(&w, u"btnSave"_s), Qt::LeftButton); break;
  }
  QMap<QString, QString> changed;
  if (!key.isEmpty()) changed[key] = value;
  QCOMPARE(IniLines(), ExpectedLines(changed));
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:34:56 保存成功！ "));
  QCOMPARE(applied, 1);
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestSettingWindow::subtitleSavedTrimmed() {
  TFrmSetting w;
  w.show();
  // The field keeps the blanks as typed, but the stored value is trimmed; "?" as default tells a
  // missing key apart from an empty one.
  ClearAndType(Child<QLineEdit>(&w, u"edtSubTitle"_s), u" 年会 "_s);
  QCOMPARE(Child<QLineEdit>(&w, u"edtSubTitle"_s)->text(), QStringLiteral(" 年会 "));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitle"_s, u"?"_s), QStringLiteral("年会"));
  QVERIFY(IniLines().contains(QStringLiteral("SubTitle=年会")));
}

// An emptied margin field is saved as an empty value, not as "0".
void TestSettingWindow::marginEmptiedSavedEmpty() {
  TFrmSetting w;
  w.show();
  Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s)->setFocus();
  Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s)->selectAll();
  QTest::keyClick(Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s), Qt::Key_Backspace);
  QCOMPARE(Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s)->text(), QString());
  QCOMPARE(IniLines(), ExpectedLines({{u"MainTitleBottom"_s, u""_s}}));
}

// The letter in "9x9" is dropped and 99 is saved even though the up-down stops at 70. A step up
// from 99 then yields 70, a step down 69, and the Up arrow key steps back to 70.
void TestSettingWindow::marginDigitFilterAndUpDown() {
  TFrmSetting w;
  w.show();
  TDigitEdit *e = Child<TDigitEdit>(&w, u"edtSubTitleTop"_s);
  ClearAndType(e, u"9x9"_s);
  QCOMPARE(e->text(), QStringLiteral("99"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitleTop"_s, u"?"_s), QStringLiteral("99"));
  // Typed values are not clamped; a step comes back into 0..70.
  QTest::mouseClick(Child<TUpDown>(&w, u"udSubTitleTop"_s)->btnUp, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("70"));
  QTest::mouseClick(Child<TUpDown>(&w, u"udSubTitleTop"_s)->btnDown, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("69"));
  // The arrow keys step too.
  QTest::keyClick(e, Qt::Key_Up);
  QCOMPARE(e->text(), QStringLiteral("70"));
  // At 0 a step down stays at 0, and that value is saved.
  ClearAndType(e, u"0"_s);
  QTest::mouseClick(Child<TUpDown>(&w, u"udSubTitleTop"_s)->btnDown, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("0"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitleTop"_s, u"?"_s), QStringLiteral("0"));
  // An emptied field steps from the last position.
  ClearAndType(e, u""_s);
  QTest::mouseClick(Child<TUpDown>(&w, u"udSubTitleTop"_s)->btnUp, Qt::LeftButton);
  QCOMPARE(e->text(), QStringLiteral("1"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitleTop"_s, u"?"_s), QStringLiteral("1"));
}

// The refusal column holds the start of the error box text; empty means the value is saved. Bottom
// margins move a title up: with all margins 0 the main title sits at y 65, so a bottom of 65 puts
// it at 0 and 66 would put it above the screen. The same holds for the subtitle at 123 versus 124.
// The 11-digit value does not fit in a 32-bit int, and that row expects it saved as typed, with no
// refusal.
void TestSettingWindow::marginsKeepTheNamesOnStage_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("refusal"); // the start of the box's text; empty when saved
  QTest::addColumn<bool>("noSubtitle");
  const QString mainLow = u"主标题区的上边距最大为"_s, mainHigh = u"主标题区的下边距最大为"_s;
  const QString subLow = u"副标题区的上边距最大为"_s, subHigh = u"副标题区的下边距最大为"_s;
  QTest::newRow("main top at the spinner's end") << u"MainTitleTop"_s << u"70"_s << QString() << false;
  QTest::newRow("main top 300") << u"MainTitleTop"_s << u"300"_s << QString() << false;
  QTest::newRow("main top 900") << u"MainTitleTop"_s << u"900"_s << mainLow << false;
  QTest::newRow("main top 1100") << u"MainTitleTop"_s << u"1100"_s << mainLow << false;
  QTest::newRow("main top 99999999999") << u"MainTitleTop"_s << u"99999999999"_s << QString() << false;
  QTest::newRow("main bottom to the top edge") << u"MainTitleBottom"_s << u"65"_s << QString() << false;
  QTest::newRow("main bottom beyond it") << u"MainTitleBottom"_s << u"66"_s << mainHigh << false;
  QTest::newRow("sub top 900") << u"SubTitleTop"_s << u"900"_s << subLow << false;
  QTest::newRow("sub bottom beyond the edge") << u"SubTitleBottom"_s << u"124"_s << subHigh << false;
  QTest::newRow("sub top 900, no subtitle shown") << u"SubTitleTop"_s << u"900"_s << QString() << true;
}

void TestSettingWindow::marginsKeepTheNamesOnStage() {
  // The margin fields take typed values beyond their spinners; those that
  // would push the winners off the stage are refused with the reason, and
  // the field shows again what was saved.
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(QString, refusal);
  QFETCH(bool, noSubtitle);
  TFrmSetting w;
  int applied = 0;
  w.OnApplied = [&] { ++applied; };
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Clearing the subtitle saves on its own, so the applied count is reset and the "before" bytes
  // are taken after it.
  if (noSubtitle) ClearAndType(Child<QLineEdit>(&w, u"edtSubTitle"_s), QString());
  applied = 0;
  const QByteArray before = IniBytes();
  const QMap<QString, QLineEdit *> fields = {{u"MainTitleTop"_s, Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)},
                                             {u"MainTitleBottom"_s, Child<TDigitEdit>(&w, u"edtMainTitleBottom"_s)},
                                             {u"SubTitleTop"_s, Child<TDigitEdit>(&w, u"edtSubTitleTop"_s)},
                                             {u"SubTitleBottom"_s, Child<TDigitEdit>(&w, u"edtSubTitleBottom"_s)}};
  QLineEdit *edit = fields.value(key);
  QVERIFY(edit);
  // A programmatic setText goes through the same change handling as typing, in one step.
  edit->setText(value);
  if (refusal.isEmpty()) {
    QVERIFY2(ErrorTexts().isEmpty(), qPrintable(ErrorTexts().join(u'|')));
    QCOMPARE(Data::ReadIniString(u"Main"_s, key, u"?"_s), value);
    QCOMPARE(applied, 1);
    return;
  }
  // A refusal shows one error box that names the limit and mentions the screen. It writes nothing,
  // skips OnApplied, and puts the saved value ("0") back into the field.
  QCOMPARE(ErrorTexts().size(), 1);
  QVERIFY2(ErrorTexts().first().startsWith(refusal), qPrintable(ErrorTexts().first()));
  QVERIFY(ErrorTexts().first().contains(u"屏幕"_s));
  QCOMPARE(IniBytes(), before); // nothing saved, the stage not applied
  QCOMPARE(applied, 0);
  QCOMPARE(edit->text(), Data::ReadIniString(u"Main"_s, key, u"0"_s));
  QCOMPARE(edit->text(), QStringLiteral("0"));
}

void TestSettingWindow::marginLimitIsExact() {
  // The limit the box names is taken, one more is refused; typing keeps
  // what was typed up to the refusal.
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // 5000 is far past any limit, so the refusal text carries the limit.
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setText(u"5000"_s);
  QCOMPARE(ErrorTexts().size(), 1);
  bool ok = false;
  // The limit is the second blank-separated word of the refusal text, cut at the full-width colon.
  const int limit = ErrorTexts().first().section(u' ', 1, 1).section(u'：', 0, 0).toInt(&ok);
  QVERIFY2(ok && limit > 70 && limit < 540, qPrintable(ErrorTexts().first()));
  MessageSeam::Clear();
  // Exactly the named limit is saved; limit + 1 is refused, and the field shows the limit again.
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setText(QString::number(limit));
  QVERIFY(ErrorTexts().isEmpty());
  QCOMPARE(Data::ReadIniInteger(u"Main"_s, u"MainTitleTop"_s, -1), limit);
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setText(QString::number(limit + 1));
  QCOMPARE(ErrorTexts().size(), 1);
  QCOMPARE(Data::ReadIniInteger(u"Main"_s, u"MainTitleTop"_s, -1), limit);
  QCOMPARE(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->text(), QString::number(limit));
  // Typed: "9", "90" are saved, "900" is refused.
  MessageSeam::Clear();
  // Each keystroke is its own save attempt: "9" and "90" are saved, the third digit is refused,
  // and the field keeps the last accepted text.
  ClearAndType(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s), u"900"_s);
  QCOMPARE(ErrorTexts().size(), 1);
  QCOMPARE(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->text(), QStringLiteral("90"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleTop"_s, u"?"_s), QStringLiteral("90"));
}

void TestSettingWindow::handEditedMarginsLimitedOnLoad() {
  // Config.ini edited by hand: the window shows the margins at their limits,
  // says so, and the next save writes them.
  FDir->writeFile(u"Config.ini"_s, "[Main]\r\nMainTitleTop=1100\r\nSubTitleBottom=900\r\n");
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Limiting on load shows no error box; the message line reports each changed margin instead.
  QVERIFY(ErrorTexts().isEmpty());
  const int top = Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->text().toInt();
  QVERIFY2(top > 70 && top < 540, qPrintable(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->text()));
  // The subtitle's bottom margin is cut to Stage::SubTitleDesignedTop, the value at which the
  // subtitle reaches the top edge; the test expects 123.
  QCOMPARE(Child<TDigitEdit>(&w, u"edtSubTitleBottom"_s)->text(), QString::number(Stage::SubTitleDesignedTop));
  QVERIFY2(Child<QLabel>(&w, u"lblMsg"_s)->text().contains(u"主标题区的上边距已改为 %1"_s.arg(top)),
           qPrintable(Child<QLabel>(&w, u"lblMsg"_s)->text()));
  QVERIFY(Child<QLabel>(&w, u"lblMsg"_s)->text().contains(u"副标题区的下边距已改为 123"_s));
  // The next change saves the limited values, not the hand-edited ones.
  ClearAndType(Child<QLineEdit>(&w, u"edtMainTitle"_s), u"年会"_s);
  QVERIFY(ErrorTexts().isEmpty());
  QCOMPARE(Data::ReadIniInteger(u"Main"_s, u"MainTitleTop"_s, -1), top);
  QCOMPARE(Data::ReadIniInteger(u"Main"_s, u"SubTitleBottom"_s, -1), 123);
}

void TestSettingWindow::largerTitleFontRefusedAtTheLimit() {
  // A title at its lowest place grows with a larger size past the limit:
  // the size is refused and the list shows the saved one again.
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Size 35 is set first so the limit found next belongs to that size.
  Pick(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s), u"35"_s);
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setText(u"5000"_s);
  const int limit = ErrorTexts().first().section(u' ', 1, 1).section(u'：', 0, 0).toInt();
  MessageSeam::Clear();
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setText(QString::number(limit));
  QVERIFY(ErrorTexts().isEmpty());
  // Size 70 at the 35-size limit is refused: one error box, and both the list and Config.ini keep
  // "35".
  Pick(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s), u"70"_s);
  QCOMPARE(ErrorTexts().size(), 1);
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s)->currentText(), QStringLiteral("35"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontSize"_s, u"?"_s), QStringLiteral("35"));
}

void TestSettingWindow::pastedTextKeepsDigits() {
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  TDigitEdit *e = Child<TDigitEdit>(&w, u"edtMainTitleRight"_s);
  ClearAndType(e, u"1"_s);
  // From "2a 3\n" only "23" is pasted, after the "1" already typed.
  QGuiApplication::clipboard()->setText(QStringLiteral("2a 3\n"));
  QTest::keySequence(e, QKeySequence::Paste);
  QCOMPARE(e->text(), QStringLiteral("123"));
  // Shift+Insert is a second paste shortcut, and it passes through the same filter.
  QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
  QCOMPARE(e->text(), QStringLiteral("12323"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleRight"_s, u"?"_s), QStringLiteral("12323"));
  // Letters only: nothing is pasted.
  QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
  QTest::keySequence(e, QKeySequence::Paste);
  QCOMPARE(e->text(), QStringLiteral("12323"));
  // The context menu's paste goes through the same filter.
  ClearAndType(e, u""_s);
  QGuiApplication::clipboard()->setText(QStringLiteral("x4y5"));
  // The context menu is opened with a real event so that its own Paste action is used, not the key
  // path.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), e->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(e, &menuEvent);
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  QVERIFY(menu);
  QAction *paste = nullptr;
  for (QAction *a : menu->actions())
    if (a->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste"))) paste = a;
  QVERIFY(paste);
  paste->trigger();
  menu->close();
  QCOMPARE(e->text(), QStringLiteral("45"));
  // Input methods commit digits only.
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("6七8"));
  QApplication::sendEvent(e, &ime);
  QCOMPARE(e->text(), QStringLiteral("4568"));
}

void TestSettingWindow::laterShowingSavesWhatDiffers() {
  TFrmSetting w;
  w.show();
  // The trailing blank stays in the field but not in the file.
  ClearAndType(Child<QLineEdit>(&w, u"edtMainTitle"_s), u"年会 "_s);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitle"_s, u"?"_s), QStringLiteral("年会"));
  w.hide();
  ClockSeam::SetFixed(KNoon.addSecs(60));
  // This showing reads the trimmed title. It differs from what the field showed, so it counts as a
  // change and saves again, one minute later than the first save.
  w.show();
  // The stored title lacks the blank the field showed: loading it is a change.
  QCOMPARE(Child<QLineEdit>(&w, u"edtMainTitle"_s)->text(), QStringLiteral("年会"));
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:35:56 保存成功！ "));
  w.hide();
  // Nothing differs now: no save.
  ClockSeam::SetFixed(KNoon.addSecs(120));
  const QByteArray before = IniBytes();
  w.show();
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:35:56 保存成功！ "));
  QCOMPARE(IniBytes(), before);
}

// Matching is case-sensitive and exact. An unknown font or picture leaves the list with no
// selection (shown ""), while a size that is not exactly an entry falls back to the first entry,
// "15"; "035" and "14" both fall back.
void TestSettingWindow::unknownListTextKeepsSelection_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  QTest::newRow("font not installed") << "MainTitleFont"
                                      << "NoSuchFont 123"
                                      << "";
  QTest::newRow("font in other case") << "SubTitleFont"
                                      << "dejavu sans"
                                      << "";
  QTest::newRow("font installed") << "LuckyFont"
                                  << "DejaVu Sans"
                                  << "DejaVu Sans";
  QTest::newRow("size too large") << "MainTitleFontSize"
                                  << "80"
                                  << "15";
  QTest::newRow("size too small") << "SubTitleFontSize"
                                  << "14"
                                  << "15";
  QTest::newRow("size not a number") << "LuckyFontSize"
                                     << "abc"
                                     << "15";
  QTest::newRow("size with a zero") << "MainTitleFontSize"
                                    << "035"
                                    << "15";
  QTest::newRow("size in range") << "LuckyFontSize"
                                 << "70"
                                 << "70";
  QTest::newRow("background missing") << "BackgroundPic"
                                      << "gone.jpg"
                                      << "";
  QTest::newRow("background in other case") << "BackgroundPic"
                                            << "A.JPG"
                                            << "";
  QTest::newRow("background present") << "BackgroundPic"
                                      << "a.jpg"
                                      << "a.jpg";
}

void TestSettingWindow::unknownListTextKeepsSelection() {
  QFETCH(QString, key);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  // 2048 bytes, shown as 2 KB when this picture is selected.
  FDir->writeFile(u"背景图片/a.jpg"_s, QByteArray(2048, 'x'));
  QVERIFY(Data::WriteIniString(u"Main"_s, key, stored));
  TFrmSetting w;
  w.show();
  QVERIFY(w.Loaded());
  // The list of each key: cbbMainTitleFont for MainTitleFont, the background's list for BackgroundPic.
  const QString list = key == u"BackgroundPic"_s ? u"cbbBackgroundPicList"_s : u"cbb"_s + key;
  QCOMPARE(Child<QComboBox>(&w, list)->currentText(), shown);
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("%1 KB").arg(shown == u"a.jpg"_s ? 2 : 0));
  // Loading wrote nothing; the next save writes the selection.
  QCOMPARE(IniLines(), (QStringList{u"[Main]"_s, key + u'=' + stored}));
  // Saving writes whatever is selected, even nothing, together with all the other keys: 21 lines.
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(Data::ReadIniString(u"Main"_s, key, u"?"_s), shown);
  QCOMPARE(IniLines().size(), 21);
}

// At the first showing an unknown font empties the selection; at a later showing the previous
// selection stays, while an unknown size still falls back to "15".
void TestSettingWindow::unknownFontOnLaterShowingKeepsPrevious() {
  QVERIFY(Data::WriteIniString(u"Main"_s, u"MainTitleFont"_s, u"DejaVu Serif"_s));
  TFrmSetting w;
  w.show();
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFont"_s)->currentText(), QStringLiteral("DejaVu Serif"));
  w.hide();
  QVERIFY(Data::WriteIniString(u"Main"_s, u"MainTitleFont"_s, u"NoSuchFont"_s));
  QVERIFY(Data::WriteIniString(u"Main"_s, u"MainTitleFontSize"_s, u"99"_s));
  w.show();
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFont"_s)->currentText(), QStringLiteral("DejaVu Serif"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbMainTitleFontSize"_s)->currentText(), QStringLiteral("15"));
  // Selecting during a load is no change of its own.
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFont"_s, u"?"_s), QStringLiteral("NoSuchFont"));
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFont"_s, u"?"_s), QStringLiteral("DejaVu Serif"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontSize"_s, u"?"_s), QStringLiteral("15"));
}

// Stored texts are shown normalized: case is fixed, and $000000FF and 255 both name clRed, because
// the lowest byte holds red. Texts outside the named list are kept as they are.
void TestSettingWindow::colourTexts_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  QTest::newRow("name") << "clAqua"
                        << "clAqua";
  QTest::newRow("other case") << "clyellow"
                              << "clYellow";
  QTest::newRow("hexadecimal number") << "$000000FF"
                                      << "clRed";
  QTest::newRow("decimal number") << "255"
                                  << "clRed";
  QTest::newRow("desktop colour") << "clBtnFace"
                                  << "clBtnFace";
  QTest::newRow("unnamed number") << "$00123456"
                                  << "$00123456";
  QTest::newRow("clNone") << "clNone"
                          << "clNone";
}

void TestSettingWindow::colourTexts() {
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  QVERIFY(Data::WriteIniString(u"Main"_s, u"SubTitleFontColor"_s, stored));
  TFrmSetting w;
  w.show();
  QVERIFY(w.Loaded());
  QCOMPARE(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s)->ColorText(), shown);
  const bool named = Data::StandardColorNames().contains(shown);
  // A text outside StandardColorNames gets one extra entry after the 51, giving 52.
  QCOMPARE(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s)->count(), named ? 51 : 52);
  QCOMPARE(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s)->currentText(), Settings::ColorCaption(shown));
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitleFontColor"_s, u"?"_s), shown);
  // Picking a named colour again drops the extra entry.
  PickColour(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s), u"clLime"_s);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"SubTitleFontColor"_s, u"?"_s), QStringLiteral("clLime"));
  w.hide();
  w.show();
  QCOMPARE(Child<TColorBox>(&w, u"clrbxSubTitleFontColor"_s)->count(), 51);
}

// Each name in ColorNames round-trips as itself. 1193046 is 0x123456, so it comes back as
// $00123456; hexadecimal with 0x or a set high byte keeps its number.
void TestSettingWindow::coloursRoundTripThroughConfig_data() {
  // Every colour text a Config.ini can hold reads as before: the window shows
  // it by the name people use, and a save writes the same text back.
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("written");
  for (const QString &name : Data::ColorNames()) QTest::newRow(qPrintable(name)) << name << name;
  QTest::newRow("name in other case") << u"clmoneygreen"_s << u"clMoneyGreen"_s;
  QTest::newRow("hexadecimal of a name") << u"$00FFFFFF"_s << u"clWhite"_s;
  QTest::newRow("0x hexadecimal") << u"0x00123456"_s << u"$00123456"_s;
  QTest::newRow("decimal") << u"1193046"_s << u"$00123456"_s;
  QTest::newRow("negative: a desktop colour") << u"-16777211"_s << u"clWindow"_s;
  QTest::newRow("unnamed number") << u"$00ABCDEF"_s << u"$00ABCDEF"_s;
  QTest::newRow("high byte set") << u"$01000000"_s << u"$01000000"_s;
}

void TestSettingWindow::coloursRoundTripThroughConfig() {
  QFETCH(QString, stored);
  QFETCH(QString, written);
  QVERIFY(Data::WriteIniString(u"Main"_s, u"LuckyFontColor"_s, stored));
  TFrmSetting w;
  w.show();
  QVERIFY(w.Loaded());
  QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->ColorText(), written);
  QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->currentText(), Settings::ColorCaption(written));
  // The caption is the name people use, never the Config.ini text starting with "cl".
  QVERIFY(!Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->currentText().startsWith(u"cl"_s));
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"LuckyFontColor"_s, u"?"_s), written);
  // Normalizing never changes the colour's number. The mask keeps the low 32 bits, so a negative
  // decimal compares equal to its 32-bit form.
  QCOMPARE(Data::StringToColor(written), Data::StringToColor(stored) & 0xFFFFFFFF);
  // And once more: the written text reads back to itself.
  w.hide();
  w.show();
  QCOMPARE(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s)->ColorText(), written);
}

void TestSettingWindow::anyColourFromTheDialog() {
  TFrmSetting w;
  int applied = 0;
  w.OnApplied = [&] { ++applied; };
  w.show();
  QVERIFY(w.Loaded());
  TColorBox *box = Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s);
  const QString before = box->ColorText();
  // Cancelled: the colour stays, nothing is saved.
  box->setCurrentIndex(box->OtherColorIndex());
  QCOMPARE(box->ColorText(), before); // "其他颜色…" never is the selection
  // QTRY waits for the dialog, since it runs after the selection event returns.
  QTRY_COMPARE(MessageSeam::Texts(MessageSeam::TKind::Color).size(), 1);
  QCOMPARE(box->ColorText(), before);
  QCOMPARE(applied, 0);
  // A colour without a name: saved as its number (0x00BBGGRR), shown as #RRGGBB.
  MessageSeam::PushColor(QColor(0x12, 0x34, 0x56));
  box->setCurrentIndex(box->OtherColorIndex());
  QTRY_COMPARE(box->ColorText(), u"$00563412"_s);
  QCOMPARE(box->currentText(), u"自定义 #123456"_s);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontColor"_s, u"?"_s), u"$00563412"_s);
  QCOMPARE(applied, 1);
  // Another one: the extra entry changes in place, and that is saved too.
  MessageSeam::PushColor(QColor(0xAB, 0xCD, 0xEF));
  box->setCurrentIndex(box->OtherColorIndex());
  QTRY_COMPARE(box->ColorText(), u"$00EFCDAB"_s);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontColor"_s, u"?"_s), u"$00EFCDAB"_s);
  // The second custom colour replaces the extra entry instead of adding one, so the count stays
  // 52.
  QCOMPARE(box->count(), 52);
  QCOMPARE(applied, 2);
  // A colour that has a name is that named entry; the extra entry goes.
  MessageSeam::PushColor(QColor(Qt::red));
  box->setCurrentIndex(box->OtherColorIndex());
  QTRY_COMPARE(box->ColorText(), u"clRed"_s);
  QCOMPARE(box->currentText(), u"红色"_s);
  QCOMPARE(box->count(), 51);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontColor"_s, u"?"_s), u"clRed"_s);
}

void TestSettingWindow::badColourFailsLoad() {
  QVERIFY(Data::WriteIniString(u"Main"_s, u"MainTitle"_s, u"年会"_s));
  QVERIFY(Data::WriteIniString(u"Main"_s, u"MainTitleFontColor"_s, u"notacolor"_s));
  const QByteArray stored = IniBytes();
  TFrmSetting w;
  int applied = 0;
  w.OnApplied = [&] { ++applied; };
  w.show();
  // An invalid colour text reaches the application error box with the conversion message, and the
  // window stays unloaded.
  QCOMPARE(AppErrorTexts(), QStringList{QStringLiteral("'notacolor' is not a valid integer value.")});
  QVERIFY(!w.Loaded());
  // The load stopped at the colour: the title came before it, the margins after.
  QCOMPARE(Child<QLineEdit>(&w, u"edtMainTitle"_s)->text(), QStringLiteral("年会"));
  QCOMPARE(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->text(), QString());
  // Changes are not saved automatically ...
  ClearAndType(Child<QLineEdit>(&w, u"edtMainTitle"_s), u"新"_s);
  PickColour(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s), u"clRed"_s);
  QCOMPARE(IniBytes(), stored);
  QCOMPARE(applied, 0);
  // ... but "应用" saves.
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(applied, 1);
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitle"_s, u"?"_s), QStringLiteral("新"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitleFontColor"_s, u"?"_s), QStringLiteral("clBlack"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"LuckyFontColor"_s, u"?"_s), QStringLiteral("clRed"));
  // A later showing that loads completely sets FLoaded.
  w.hide();
  w.show();
  QVERIFY(w.Loaded());
  QCOMPARE(AppErrorTexts().size(), 1);
}

// Once a showing has loaded, a later failing load leaves Loaded true.
void TestSettingWindow::badColourOnLaterShowingKeepsLoaded() {
  TFrmSetting w;
  w.show();
  QVERIFY(w.Loaded());
  w.hide();
  QVERIFY(Data::WriteIniString(u"Main"_s, u"LuckyFontColor"_s, u"yellowish"_s));
  w.show();
  QCOMPARE(AppErrorTexts(), QStringList{QStringLiteral("'yellowish' is not a valid integer value.")});
  QVERIFY(w.Loaded());
}

void TestSettingWindow::pictureSizeRule() {
  // 204801 bytes round up to 201 KB, just over the limit; 204800 bytes are exactly 200 KB.
  FDir->writeFile(u"背景图片/big.png"_s, PngOfSize(204801));
  FDir->writeFile(u"背景图片/fit.png"_s, PngOfSize(204800));
  TFrmSetting w;
  int applied = 0;
  w.OnApplied = [&] { ++applied; };
  w.show();
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->count(), 2);
  // A first save of defaults sets the baseline bytes and message that the refused steps must leave
  // alone.
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(applied, 1);
  const QByteArray saved = IniBytes();
  const QString savedMsg = Child<QLabel>(&w, u"lblMsg"_s)->text();
  // The clock moves, so a success message after this point would differ from the saved one.
  ClockSeam::SetFixed(KNoon.addSecs(5));

  // Choosing the big picture is refused.
  Pick(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s), u"big.png"_s);
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("201 KB"));
  QCOMPARE(ErrorTexts(), QStringList{QStringLiteral("背景图片不能大于 200 KB！")});
  QCOMPARE(MessageSeam::Log().last().Caption, QStringLiteral("错误"));
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->currentText(), QStringLiteral("big.png"));
  QCOMPARE(IniBytes(), saved);
  // While it stays chosen, every save is refused and writes nothing.
  PickColour(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s), u"clRed"_s);
  ClearAndType(Child<QLineEdit>(&w, u"edtSubTitle"_s), u"x"_s);
  QTest::mouseClick(Child<TUpDown>(&w, u"udMainTitleTop"_s)->btnUp, Qt::LeftButton);
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  // Six refusals: the picture choice 1, the colour 1, the subtitle 2 (clearing and typing "x"),
  // the up-down 1 and the save button 1.
  QCOMPARE(ErrorTexts().size(), 1 + 1 + 2 + 1 + 1);
  for (const QString &t : ErrorTexts()) QCOMPARE(t, QStringLiteral("背景图片不能大于 200 KB！"));
  QCOMPARE(IniBytes(), saved);
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), savedMsg);
  QCOMPARE(applied, 1);

  // 200 KB exactly is accepted and saves everything shown.
  MessageSeam::Clear();
  // Choosing the fitting picture saves, and with it every change refused before, five seconds
  // after the fixed time.
  Pick(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s), u"fit.png"_s);
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("200 KB"));
  QVERIFY(ErrorTexts().isEmpty());
  QCOMPARE(applied, 2);
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:35:01 保存成功！ "));
  QCOMPARE(IniLines(), ExpectedLines({{u"BackgroundPic"_s, u"fit.png"_s},
                                      {u"MainTitleFontColor"_s, u"clRed"_s},
                                      {u"SubTitle"_s, u"x"_s},
                                      {u"MainTitleTop"_s, u"1"_s}}));

  // Refreshing leaves no picture chosen; the next save writes none.
  Pick(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s), u"big.png"_s);
  QCOMPARE(ErrorTexts().size(), 1);
  // Refreshing the list clears the selection, so the next save writes an empty picture name and
  // shows no error.
  Child<QPushButton>(&w, u"btnRefreshBackgroundPicList"_s)->click();
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->currentIndex(), -1);
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->count(), 2);
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(ErrorTexts().size(), 1);
  QCOMPARE(Child<QLabel>(&w, u"lblFileSize"_s)->text(), QStringLiteral("0 KB"));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"BackgroundPic"_s, u"?"_s), QString());
}

void TestSettingWindow::refreshAndOpenFolder() {
  TFrmSetting w;
  w.show();
  // The picture folder has nothing yet, so the list is empty.
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->count(), 0);
  FDir->writeFile(u"背景图片/新年.jpg"_s, QByteArray(10, 'x'));
  FDir->writeFile(u"背景图片/b.png"_s, QByteArray(10, 'x'));
  // A subfolder must not be listed; only the two files appear.
  QDir().mkpath(FDir->file(u"背景图片/folder"_s));
  Child<QPushButton>(&w, u"btnRefreshBackgroundPicList"_s)->click();
  QStringList names;
  for (int i = 0; i < Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->count(); ++i)
    names << Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->itemText(i);
  names.sort();
  // Sorted first, since the test does not rely on the order the list uses.
  QCOMPARE(names, (QStringList{u"b.png"_s, u"新年.jpg"_s}));
  QCOMPARE(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s)->currentIndex(), -1);
  // Refreshing writes nothing.
  QVERIFY(!QFile::exists(Data::IniPath()));
  Child<QPushButton>(&w, u"btnOpenBackgroundFolder"_s)->click();
  // The folder is handed to the shell as a native path ending with a separator.
  QCOMPARE(ShellSeam::Opened(), QStringList{QDir::toNativeSeparators(FDir->path() + u"/背景图片/"_s)});
}

void TestSettingWindow::applyWhileNotLoaded() {
  // Before the first showing nothing saves by itself, but "应用" does.
  TFrmSetting w;
  // Before any showing a change does not save by itself.
  Child<QLineEdit>(&w, u"edtMainTitle"_s)->setText(u"x"_s);
  QVERIFY(!QFile::exists(Data::IniPath()));
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QVERIFY(QFile::exists(Data::IniPath()));
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"MainTitle"_s, u"?"_s), QStringLiteral("x"));
  // The button writes all 20 keys, with the field's text for the title.
  QCOMPARE(IniLines().size(), 21);
}

void TestSettingWindow::unwritableFileReportsFailure() {
  // A folder named Config.ini makes both reading and writing the file fail.
  QDir().mkdir(u"Config.ini"_s);
  TFrmSetting w;
  int applied = 0;
  w.OnApplied = [&] { ++applied; };
  // A file that cannot be read gives empty texts: the empty colour text ends the load.
  w.show();
  // The unreadable file gives empty texts, and the empty colour text stops the load with an
  // application error.
  QCOMPARE(AppErrorTexts(), QStringList{QStringLiteral("'' is not a valid integer value.")});
  MessageSeam::Clear();
  // An earlier success line, so the test can see the failure replace it.
  Child<QLabel>(&w, u"lblMsg"_s)->setText(Settings::SavedMessageText(KNoon.addSecs(-60))); // an earlier save's line
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  // The red message line names the failure and why; nothing was saved, so the stage keeps its look.
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("保存失败！无法写入 Config.ini"));
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The label is wide enough to show the whole failure text.
  QVERIFY(Child<QLabel>(&w, u"lblMsg"_s)->width() >=
          Child<QLabel>(&w, u"lblMsg"_s)->fontMetrics().horizontalAdvance(Child<QLabel>(&w, u"lblMsg"_s)->text()));
  QCOMPARE(applied, 0);
  QVERIFY(MessageSeam::Log().isEmpty());
  QVERIFY(QFileInfo(Data::IniPath()).isDir());
  // Once the file can be written again, the next save succeeds.
  QVERIFY(QDir().rmdir(u"Config.ini"_s));
  Child<QPushButton>(&w, u"btnSave"_s)->click();
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:34:56 保存成功！ "));
  QCOMPARE(applied, 1);
  QVERIFY(QFileInfo(Data::IniPath()).isFile());
}

void TestSettingWindow::enterSaves() {
  TFrmSetting w;
  w.show();
  QVERIFY(!QFile::exists(Data::IniPath()));
  Child<TDigitEdit>(&w, u"edtMainTitleTop"_s)->setFocus();
  // Enter in a margin field triggers the default save button, which writes the defaults.
  QTest::keyClick(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s), Qt::Key_Return);
  QCOMPARE(IniLines(), ExpectedLines());
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:34:56 保存成功！ "));
}

void TestSettingWindow::closeOnlyHides() {
  TFrmSetting w;
  w.show();
  ClearAndType(Child<QLineEdit>(&w, u"edtMainTitle"_s), u"abc"_s);
  const QByteArray saved = IniBytes();
  // Escape does not close the window.
  QTest::keyClick(&w, Qt::Key_Escape);
  QVERIFY(w.isVisible());
  // The close button only hides: nothing is written and the fields keep their text, here "abc",
  // for the next showing.
  Child<QPushButton>(&w, u"btnCancel"_s)->click();
  QVERIFY(w.isHidden());
  QCOMPARE(IniBytes(), saved);
  QCOMPARE(Child<QLineEdit>(&w, u"edtMainTitle"_s)->text(), QStringLiteral("abc"));
  w.show();
  QVERIFY(w.isVisible());
  // close() hides the window as well.
  w.close();
  QVERIFY(w.isHidden());
}

void TestSettingWindow::stageFollowsChanges() {
  TFrmMain stage;
  stage.show();
  QVERIFY(QTest::qWaitForWindowExposed(&stage));
  TFrmSetting w(&stage);
  // Each applied save re-lays out the stage from the stored settings.
  w.OnApplied = [&stage] { stage.ApplyStageSettings(); };
  w.ShowWindow();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // With all margins 0 the main title sits at y 65. The subtitle sits at the larger of 123 and
  // five pixels below the main title.
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->y(), 65);
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->y(),
           qMax(123, Child<QLabel>(&stage, u"lblMainTitle"_s)->geometry().bottom() + 5));

  // Moves.
  ClearAndType(Child<TDigitEdit>(&w, u"edtMainTitleTop"_s), u"20"_s);
  // The title's y is 65 + top − bottom: top 20 gives 85, and bottom 1 then gives 84.
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->y(), 85);
  QTest::mouseClick(Child<TUpDown>(&w, u"udMainTitleBottom"_s)->btnUp, Qt::LeftButton); // Bottom 1
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->y(), 84);
  // With no side margins the title is centred on the screen width; a left margin of 50 shifts it
  // 50 to the right.
  const int centred = (stage.ScreenWidth() - Child<QLabel>(&stage, u"lblMainTitle"_s)->width()) / 2;
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->x(), centred);
  ClearAndType(Child<TDigitEdit>(&w, u"edtMainTitleLeft"_s), u"50"_s);
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->x(), centred + 50);
  // A subtitle bottom margin of 3 lowers its base from 123 to 120, still kept at least five pixels
  // below the main title.
  ClearAndType(Child<TDigitEdit>(&w, u"edtSubTitleBottom"_s), u"3"_s);
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->y(),
           qMax(120, Child<QLabel>(&stage, u"lblMainTitle"_s)->geometry().bottom() + 5));

  // Recolours, resizes, retitles.
  PickColour(Child<TColorBox>(&w, u"clrbxMainTitleFontColor"_s), u"clRed"_s);
  // clRed and clLime are applied as pure red and pure green on the stage labels.
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  PickColour(Child<TColorBox>(&w, u"clrbxLuckyFontColor"_s), u"clLime"_s);
  QCOMPARE(Child<QLabel>(&stage, u"lblLucky"_s)->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  Pick(Child<QComboBox>(&w, u"cbbSubTitleFontSize"_s), u"40"_s);
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->font().pointSize(), 40);
  Pick(Child<QComboBox>(&w, u"cbbMainTitleFont"_s), u"DejaVu Serif"_s);
  QCOMPARE(Child<QLabel>(&stage, u"lblMainTitle"_s)->font().families().value(0), QStringLiteral("DejaVu Serif"));
  ClearAndType(Child<QLineEdit>(&w, u"edtSubTitle"_s), u" 2024 年会 "_s);
  // The stage shows the trimmed subtitle.
  QCOMPARE(Child<QLabel>(&stage, u"lblSubTitle"_s)->text(), QStringLiteral("2024 年会"));
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestSettingWindow::stageErrorShownInSaveBox() {
  // A file that has the picture's name but not its content, so applying it on the stage fails.
  FDir->writeFile(u"背景图片/broken.png"_s, QByteArray("not a picture"));
  TFrmMain stage;
  stage.show();
  TFrmSetting w(&stage);
  w.OnApplied = [&stage] { stage.ApplyStageSettings(); };
  w.show();
  Pick(Child<QComboBox>(&w, u"cbbBackgroundPicList"_s), u"broken.png"_s);
  // The keys are written and the message line shows success before the stage fails.
  QCOMPARE(Data::ReadIniString(u"Main"_s, u"BackgroundPic"_s, u"?"_s), QStringLiteral("broken.png"));
  QCOMPARE(IniLines().size(), 21);
  QCOMPARE(Child<QLabel>(&w, u"lblMsg"_s)->text(), QStringLiteral("在 12:34:56 保存成功！ "));
  // The application's standard error box: the message, never the name of a type.
  QVERIFY(ErrorTexts().isEmpty());
  const QStringList errors = AppErrorTexts();
  QCOMPARE(errors.size(), 1);
  QVERIFY2(errors[0].contains(QStringLiteral("broken.png")), qPrintable(errors[0]));
  for (const QString &typeWord : {u"Exception"_s, u"EAppError"_s, u"异常类名"_s, u"std::"_s})
    QVERIFY2(!errors[0].contains(typeWord), qPrintable(errors[0]));
}

// The designed size and a larger one; both must lay out without clipping or overlap.
void TestSettingWindow::layoutFits_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("designed") << QSize(TFrmSetting::DesignWidth, TFrmSetting::DesignHeight);
  QTest::newRow("enlarged") << QSize(900, 640);
}

void TestSettingWindow::layoutFits() {
  QFETCH(QSize, size);
  // A long file name makes the picture list ask for more width.
  FDir->writeFile(u"背景图片/a-rather-long-background-file-name.jpg"_s, QByteArray(100, 'x'));
  TFrmSetting w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.resize(size);
  // A short wait lets the resize and layout finish before geometry is read.
  QTest::qWait(20);
  QCOMPARE(w.size(), size);
  // The window must accept its designed size, so its minimum never exceeds it.
  QVERIFY(w.minimumSizeHint().width() <= TFrmSetting::DesignWidth);
  QVERIFY(w.minimumSizeHint().height() <= TFrmSetting::DesignHeight);
  // The longest expected texts are set before measuring, so the labels are checked at their
  // widest.
  Child<QLabel>(&w, u"lblMsg"_s)->setText(Settings::SavedMessageText(KNoon));
  Child<QLabel>(&w, u"lblFileSize"_s)->setText(QStringLiteral("9999 KB"));
  QTest::qWait(20);
  const QRect client = w.rect();
  for (QWidget *c : w.findChildren<QWidget *>()) {
    // Hidden widgets and separate windows, such as popups, are skipped.
    if (!c->isVisible() || c->isWindow()) continue;
    const QString what = QLatin1String(c->metaObject()->className()) + QStringLiteral(" ") + c->objectName();
    // Inside its parent and the window.
    QVERIFY2(c->parentWidget()->rect().contains(c->geometry()), qPrintable(what));
    QVERIFY2(client.contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size())), qPrintable(what));
    // Never smaller than it needs.
    if (qobject_cast<QComboBox *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QLabel *>(c) ||
        qobject_cast<QPushButton *>(c)) {
      QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(what));
      QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(what));
    }
    // Label texts must fit whole, push buttons must get their preferred width, and group titles
    // need 20 pixels beyond their text.
    if (auto *l = qobject_cast<QLabel *>(c))
      QVERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()), qPrintable(l->text()));
    if (auto *b = qobject_cast<QPushButton *>(c)) QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
    if (auto *g = qobject_cast<QGroupBox *>(c))
      QVERIFY2(g->width() >= g->fontMetrics().horizontalAdvance(g->title()) + 20, qPrintable(g->title()));
  }
  // Nothing overlaps inside a group.
  for (QGroupBox *g : w.findChildren<QGroupBox *>()) {
    // Only visible direct children of each group are compared pairwise, so nested widgets inside a
    // child are not counted as overlaps.
    QList<QWidget *> kids;
    for (QWidget *k : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (k->isVisible()) kids << k;
    for (int i = 0; i < kids.size(); ++i)
      for (int j = i + 1; j < kids.size(); ++j)
        QVERIFY2(!kids[i]->geometry().intersects(kids[j]->geometry()),
                 qPrintable(g->title() + u": "_s + QLatin1String(kids[i]->metaObject()->className()) + u" / "_s +
                            QLatin1String(kids[j]->metaObject()->className())));
  }
}

int main(int argc, char **argv) {
  // The application object must exist before any widget is made; qExec runs every slot and returns
  // nonzero when a test fails.
  TLuckyApplication app(argc, argv);
  TestSettingWindow t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_settingwindow.moc"
