// The start-up check for a font that draws Chinese: over catalogs of fonts
// made here, over the installed fonts, and over a font database that holds no
// Chinese font (this program started again with fontconfig limited to a
// Latin font).
#include <QtTest>

#include <QFontDatabase>
#include <QProcess>

#include "FontHelper.h"
#include "MessageHelper.h"
#include "TestSupport.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Fonts that draw the characters listed for them, and nothing else.
class TFakeFonts : public TFontCatalog {
public:
  TFakeFonts() = default;
  TFakeFonts(std::initializer_list<std::pair<QString, QString>> Fonts) {
    for (const auto &[Family, Characters] : Fonts) Add(Family, Characters);
  }
  void Add(const QString &Family, const QString &Characters) {
    FFamilies << Family;
    FCharacters.insert(Family, Characters);
  }
  QStringList Families() const override { return FFamilies; }
  bool Draws(const QString &Family, const QString &Text) const override {
    for (const QChar c : Text)
      if (!FCharacters.value(Family).contains(c)) return false;
    return true;
  }

private:
  QStringList FFamilies;
  QHash<QString, QString> FCharacters;
};

const QString KLatin = u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s;

bool IsAscii(const QString &Text) {
  for (const QChar c : Text)
    if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != u'\n')) return false;
  return true;
}

// A folder of fonts that draw no Chinese, for fontconfig; empty when none is installed.
QString LatinFontFolder() {
  for (const QString &folder : {u"/usr/share/fonts/truetype/dejavu"_s, u"/usr/share/fonts/truetype/liberation"_s,
                                u"/usr/share/fonts/truetype/liberation2"_s})
    if (!QDir(folder).entryList({u"*.ttf"_s}, QDir::Files).isEmpty()) return folder;
  return QString();
}
} // namespace

class TestFonts : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { UseAutomaticSeams(); }
  void init() { MessageSeam::Clear(); }
  void cleanup() { FontSeam::SetCatalog(nullptr); }

  void familyDrawing_data();
  void familyDrawing();
  void noChineseFontSaysSoInEnglish();
  void chineseFontShowsNoBox();
  void installedFontsDrawChinese();
  void fontDatabaseWithoutChinese();
  void childWithoutChineseFonts();
};

void TestFonts::familyDrawing_data() {
  QTest::addColumn<QStringList>("families");
  QTest::addColumn<QStringList>("characters");
  QTest::addColumn<QString>("family");
  const QString sample = Common::ChineseSample();
  QTest::newRow("no font") << QStringList() << QStringList() << QString();
  QTest::newRow("Latin fonts only") << QStringList{u"DejaVu Sans"_s, u"Liberation Serif"_s}
                                    << QStringList{KLatin, KLatin} << QString();
  QTest::newRow("a Chinese font among Latin ones")
      << QStringList{u"DejaVu Sans"_s, u"WenQuanYi Zen Hei"_s, u"Liberation Serif"_s}
      << QStringList{KLatin, KLatin + sample, KLatin} << u"WenQuanYi Zen Hei"_s;
  QTest::newRow("a font lacking one character of the stage")
      << QStringList{u"Partial"_s} << QStringList{sample.left(sample.size() - 1)} << QString();
  QTest::newRow("the first that draws") << QStringList{u"AR PL UMing CN"_s, u"Noto Sans CJK SC"_s}
                                        << QStringList{sample, sample} << u"AR PL UMing CN"_s;
}

void TestFonts::familyDrawing() {
  QFETCH(QStringList, families);
  QFETCH(QStringList, characters);
  QFETCH(QString, family);
  // Each row's catalog: family i draws the characters of row i.
  TFakeFonts fonts;
  for (qsizetype i = 0; i < families.size(); ++i) fonts.Add(families.at(i), characters.at(i));
  QCOMPARE(Common::FamilyDrawing(fonts, Common::ChineseSample()), family);
}

void TestFonts::noChineseFontSaysSoInEnglish() {
  const TFakeFonts fonts{{u"DejaVu Sans"_s, KLatin}, {u"DejaVu Serif"_s, KLatin}};
  FontSeam::SetCatalog(&fonts);
  QVERIFY(!Common::CheckChineseFont());
  QCOMPARE(MessageSeam::Log().size(), 1);
  const MessageSeam::TRecord box = MessageSeam::Log().first();
  QCOMPARE(box.Kind, MessageSeam::TKind::Warning);
  // In words the Latin font draws: no character of the box would be an empty box.
  QVERIFY2(IsAscii(box.Caption), qPrintable(box.Caption));
  QVERIFY2(IsAscii(box.Text), qPrintable(box.Text));
  QVERIFY(box.Text.contains(u"Chinese"_s));
  QVERIFY(box.Text.contains(u"apt install fonts-noto-cjk"_s));
}

void TestFonts::chineseFontShowsNoBox() {
  const TFakeFonts fonts{{u"DejaVu Sans"_s, KLatin}, {u"Noto Sans CJK SC"_s, KLatin + Common::ChineseSample()}};
  FontSeam::SetCatalog(&fonts);
  QVERIFY(Common::CheckChineseFont());
  QVERIFY(MessageSeam::Log().isEmpty());
}

void TestFonts::installedFontsDrawChinese() {
  // The machines that build and test install a Chinese font (scripts/deps.sh).
  const QString family = Common::FamilyDrawing(Common::InstalledFonts(), Common::ChineseSample());
  QVERIFY2(!family.isEmpty(), "no installed font draws Chinese");
  QVERIFY(Common::CheckChineseFont());
  QVERIFY(MessageSeam::Log().isEmpty());
  // A Latin font is asked for itself, not for a fallback that Qt would choose.
  if (QFontDatabase::hasFamily(u"DejaVu Sans"_s)) {
    QVERIFY(!Common::InstalledFonts().Draws(u"DejaVu Sans"_s, Common::ChineseSample()));
    QVERIFY(Common::InstalledFonts().Draws(u"DejaVu Sans"_s, u"OK"_s));
  }
}

void TestFonts::fontDatabaseWithoutChinese() {
  const QString fonts = LatinFontFolder();
  if (fonts.isEmpty()) QSKIP("no Latin font folder to limit fontconfig to");
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString config = dir.filePath(u"fonts.conf"_s);
  QFile file(config);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(u"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             "  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n</fontconfig>\n"_s.arg(fonts, dir.filePath(u"cache"_s))
                 .toUtf8());
  file.close();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"FONTCONFIG_FILE"_s, config);
  env.insert(u"LUCKY_FONT_CHILD"_s, u"1"_s);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {u"childWithoutChineseFonts"_s});
  QVERIFY(child.waitForFinished(120000));
  const QByteArray out = child.readAll();
  QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
  QVERIFY2(out.contains("PASS   : TestFonts::childWithoutChineseFonts()"), out.constData());
}

void TestFonts::childWithoutChineseFonts() {
  if (!qEnvironmentVariableIsSet("LUCKY_FONT_CHILD")) QSKIP("runs as the child of fontDatabaseWithoutChinese");
  // The font database holds Latin fonts only: nothing draws the stage's Chinese.
  QVERIFY(!QFontDatabase::families().isEmpty());
  QVERIFY(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
  QCOMPARE(Common::FamilyDrawing(Common::InstalledFonts(), Common::ChineseSample()), QString());
  QVERIFY(!Common::CheckChineseFont());
  QCOMPARE(MessageSeam::Texts(MessageSeam::TKind::Warning).size(), 1);
}

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
