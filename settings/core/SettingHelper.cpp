/*
 * Holds the settings window's fixed data and text rules: the twenty keys with their defaults, the
 * background and music locations, the colour captions and the message texts. The key, music and
 * caption lists are function-local or file-local constants, so every caller sees the same order,
 * and SettingDefault and ColorCaption search them one entry at a time. The folder and music paths
 * are resolved against QDir::current() on each call, so they follow the working directory at the
 * moment they are asked.
 */
#include "SettingHelper.h"

#include "AppError.h"
#include "ColorHelper.h"
#include "IniHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace Settings {

// Built once on first call and returned by reference. This order is the load and write order, and
// SaveSettings in the window lists the same keys in the same order by hand, so the two lists must
// change together.
const QList<TSettingKey> &SettingKeys() {
  static const QList<TSettingKey> Keys = {
      {QStringLiteral("BackgroundPic"), QString()},
      {QStringLiteral("MainTitle"), QStringLiteral("Zorvane抽奖软件")},
      {QStringLiteral("MainTitleFont"), QStringLiteral("宋体")},
      {QStringLiteral("MainTitleFontSize"), QStringLiteral("35")},
      {QStringLiteral("MainTitleFontColor"), QStringLiteral("clWhite")},
      {QStringLiteral("MainTitleTop"), QStringLiteral("0")},
      {QStringLiteral("MainTitleBottom"), QStringLiteral("0")},
      {QStringLiteral("MainTitleLeft"), QStringLiteral("0")},
      {QStringLiteral("MainTitleRight"), QStringLiteral("0")},
      {QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式")},
      {QStringLiteral("SubTitleFont"), QStringLiteral("宋体")},
      {QStringLiteral("SubTitleFontSize"), QStringLiteral("25")},
      {QStringLiteral("SubTitleFontColor"), QStringLiteral("clYellow")},
      {QStringLiteral("SubTitleTop"), QStringLiteral("0")},
      {QStringLiteral("SubTitleBottom"), QStringLiteral("0")},
      {QStringLiteral("SubTitleLeft"), QStringLiteral("0")},
      {QStringLiteral("SubTitleRight"), QStringLiteral("0")},
      {QStringLiteral("LuckyFont"), QStringLiteral("宋体")},
      {QStringLiteral("LuckyFontSize"), QStringLiteral("35")},
      {QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow")},
  };
  return Keys;
}

// A plain linear search. An unknown key gives a null string, the same value BackgroundPic has as
// its own default, so a caller cannot tell the two apart from the result.
QString SettingDefault(const QString &Key) {
  for (const TSettingKey &k : SettingKeys())
    if (k.Key == Key) return k.Default;
  return QString();
}

QString BackgroundFolder() { return QDir::current().filePath(QStringLiteral("背景图片")); }

// The name is taken relative to the background folder as it is at the moment of the call, not
// relative to any other folder.
qint64 GetPicSizeKB(const QString &FileName) {
  if (FileName.isEmpty()) return 0;
  // Only a regular file has a size to tell; a FIFO would block an open.
  const QFileInfo info(QDir(BackgroundFolder()).filePath(FileName));
  // A missing file, a directory or an unreadable file all give 0, so they pass the 200 KB rule
  // rather than being refused by it.
  if (!info.isFile() || !info.isReadable()) return 0;
  // Rounds up to whole kilobytes: 1 byte gives 1, 1024 bytes give 1, 1025 give 2. So 204800 bytes
  // give 200 and are accepted, while 204801 bytes give 201 and are refused.
  return (info.size() + 1023) / 1024;
}

QString PicSizeText(qint64 KB) { return QString::number(KB) + QStringLiteral(" KB"); }

QString PicTooLargeText() { return QStringLiteral("背景图片不能大于 200 KB！"); }

const QList<TMusicFile> &MusicFiles() {
  static const QList<TMusicFile> Files = {
      {QStringLiteral("滚动音乐"), QStringLiteral("Start/worldcup.mp3")},
      {QStringLiteral("停止音效"), QStringLiteral("end/end.mp3")},
      {QStringLiteral("结果音乐"), QStringLiteral("背景音乐1.mp3")},
  };
  return Files;
}

QString MusicPath(const TMusicFile &Music) {
  return QDir::current().filePath(QStringLiteral("抽奖音乐/") + Music.Name);
}

QString MusicStateText(const QString &Path) {
  const QFileInfo info(Path);
  // A symbolic link counts as no file, even when it points at a real MP3.
  if (!info.isFile() || info.isSymLink()) return QStringLiteral("没有（抽奖时不放这段音乐）");
  // One decimal place in binary megabytes: 3355443 bytes give "已有，3.2 MB".
  return QStringLiteral("已有，%1 MB").arg(double(info.size()) / (1024 * 1024), 0, 'f', 1);
}

namespace {
// The captions are char16_t literals so QString::fromUtf16 reads them directly, whatever encoding
// the source file was compiled with.
struct TColorCaption {
  const char *Name;
  const char16_t *Caption;
};
const TColorCaption KColorCaptions[] = {
    {"clBlack", u"黑色"},
    {"clMaroon", u"栗色"},
    {"clGreen", u"绿色"},
    {"clOlive", u"橄榄色"},
    {"clNavy", u"藏青色"},
    {"clPurple", u"紫色"},
    {"clTeal", u"蓝绿色"},
    {"clGray", u"灰色"},
    {"clSilver", u"银色"},
    {"clRed", u"红色"},
    {"clLime", u"亮绿色"},
    {"clYellow", u"黄色"},
    {"clBlue", u"蓝色"},
    {"clFuchsia", u"洋红色"},
    {"clAqua", u"青色"},
    {"clWhite", u"白色"},
    {"clMoneyGreen", u"淡绿色"},
    {"clSkyBlue", u"天蓝色"},
    {"clCream", u"奶油色"},
    {"clMedGray", u"中灰色"},
    {"clNone", u"无（透明）"},
    {"clDefault", u"默认颜色"},
    {"clScrollBar", u"系统：滚动条"},
    {"clBackground", u"系统：桌面背景"},
    {"clActiveCaption", u"系统：活动标题栏"},
    {"clInactiveCaption", u"系统：非活动标题栏"},
    {"clMenu", u"系统：菜单"},
    {"clWindow", u"系统：窗口背景"},
    {"clWindowFrame", u"系统：窗口边框"},
    {"clMenuText", u"系统：菜单文字"},
    {"clWindowText", u"系统：窗口文字"},
    {"clCaptionText", u"系统：标题文字"},
    {"clActiveBorder", u"系统：活动边框"},
    {"clInactiveBorder", u"系统：非活动边框"},
    {"clAppWorkSpace", u"系统：工作区"},
    {"clHighlight", u"系统：选中背景"},
    {"clHighlightText", u"系统：选中文字"},
    {"clBtnFace", u"系统：按钮表面"},
    {"clBtnShadow", u"系统：按钮阴影"},
    {"clGrayText", u"系统：灰色文字"},
    {"clBtnText", u"系统：按钮文字"},
    {"clInactiveCaptionText", u"系统：非活动标题文字"},
    {"clBtnHighlight", u"系统：按钮高光"},
    {"cl3DDkShadow", u"系统：立体深阴影"},
    {"cl3DLight", u"系统：立体亮面"},
    {"clInfoText", u"系统：提示文字"},
    {"clInfoBk", u"系统：提示背景"},
    {"clHotLight", u"系统：超链接"},
    {"clGradientActiveCaption", u"系统：活动标题渐变"},
    {"clGradientInactiveCaption", u"系统：非活动标题渐变"},
    {"clMenuHighlight", u"系统：菜单选中"},
    {"clMenuBar", u"系统：菜单栏"},
};
} // namespace

QString ColorCaption(const QString &ColorText) {
  qint64 value = 0;
  // A text that ColorHelper cannot read as a colour gives an empty caption, and no fallback
  // caption is made for it.
  if (!Data::TryStringToColor(ColorText, &value)) return QString();
  // The text goes through its value and back, so whatever spelling ColorHelper accepts for a named
  // colour is compared in the form ColorToString produces.
  const QString name = Data::ColorToString(value);
  for (const TColorCaption &c : KColorCaptions)
    if (name == QLatin1String(c.Name)) return QString::fromUtf16(c.Caption);
  // 0x00BBGGRR as the #RRGGBB people know.
  const int r = int(value & 0xFF), g = int((value >> 8) & 0xFF), b = int((value >> 16) & 0xFF);
  return QStringLiteral("自定义 #") + QStringLiteral("%1%2%3")
                                          .arg(r, 2, 16, QLatin1Char('0'))
                                          .arg(g, 2, 16, QLatin1Char('0'))
                                          .arg(b, 2, 16, QLatin1Char('0'))
                                          .toUpper();
}

QString MusicFileFilter() { return QStringLiteral("MP3 音乐 (*.mp3);;所有文件 (*)"); }

QStringList FontSizeItems() {
  QStringList sizes;
  // Fifty-six entries, "15" through "70", in rising order; LoadSettings compares the lists against
  // exactly this.
  for (int i = 15; i <= 70; ++i) sizes << QString::number(i);
  return sizes;
}

QString SavedMessageText(const QDateTime &Time) {
  return QStringLiteral("在 ") + Time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" 保存成功！ ");
}

QString SaveFailedText() { return QStringLiteral("保存失败！无法写入 Config.ini"); }

QString TrimBlanks(const QString &Text) {
  qsizetype begin = 0, end = Text.size();
  while (begin < end && Text[begin].unicode() <= u' ') ++begin;
  while (end > begin && Text[end - 1].unicode() <= u' ') --end;
  return Text.mid(begin, end - begin);
}

} // namespace Settings
