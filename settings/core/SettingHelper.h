#pragma once
// Plain logic of the settings window: the keys it owns, the background size
// rule, the digit filter and the texts of its message line and error box.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Settings {

// The section of Config.ini that holds the stage settings.
inline const QString SettingSection = QStringLiteral("Main");

// One key of the settings window and the value it shows when the key is missing.
struct TSettingKey {
  QString Key;
  QString Default;
};
// The twenty keys in the order in which they are loaded and written.
const QList<TSettingKey> &SettingKeys();
// The settings window's own default of Key (empty for an unknown key).
QString SettingDefault(const QString &Key);

// The background folder: the working directory's "背景图片".
QString BackgroundFolder();
// Largest background picture the stage accepts, in kilobytes.
constexpr qint64 MaxBackgroundPicKB = 200;
// Size of the background file FileName in whole kilobytes, rounded up.
// 0 when the name is empty or the file cannot be opened.
qint64 GetPicSizeKB(const QString &FileName);
// "150 KB".
QString PicSizeText(qint64 KB);
// The refusal shown for a background above MaxBackgroundPicKB.
QString PicTooLargeText();

// The draw music: files of fixed names in the event folder's "抽奖音乐",
// which the stage plays; the settings window replaces them with files the
// operator chooses.
struct TMusicFile {
  QString Caption; // "滚动音乐"
  QString Name;    // inside "抽奖音乐": "Start/worldcup.mp3"
};
// Rolling, stop, results: in that order.
const QList<TMusicFile> &MusicFiles();
// The working directory's file of Music.
QString MusicPath(const TMusicFile &Music);
// What the window shows of a music file: "已有，3.2 MB", or that there is none.
QString MusicStateText(const QString &Path);
// The filter of the file dialog that picks a music file.
QString MusicFileFilter();

// What a person calls the colour of a colour text (ColorHelper: a name or a
// number): "红色", "系统：窗口背景", "无（透明）", or "自定义 #RRGGBB" for a
// number without a name. Empty when the text is no colour.
QString ColorCaption(const QString &ColorText);

// The size lists: "15" to "70".
QStringList FontSizeItems();

// "在 hh:mm:ss 保存成功！ " (24-hour clock).
QString SavedMessageText(const QDateTime &Time);
// The message line when Config.ini could not be written.
QString SaveFailedText();

// Text with the blanks and control characters (code 32 and below) removed
// at both ends; other white space such as the ideographic space stays.
QString TrimBlanks(const QString &Text);

} // namespace Settings
