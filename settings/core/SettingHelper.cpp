#include "SettingHelper.h"

#include "AppError.h"
#include "IniHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Settings {

const QList<TSettingKey> &SettingKeys() {
  static const QList<TSettingKey> keys = {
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
  return keys;
}

QString SettingDefault(const QString &Key) {
  for (const TSettingKey &k : SettingKeys())
    if (k.Key == Key) return k.Default;
  return QString();
}

QString BackgroundFolder() { return QDir::current().filePath(QStringLiteral("背景图片")); }

qint64 GetPicSizeKB(const QString &FileName) {
  if (FileName.isEmpty()) return 0;
  // Only a regular file has a size to tell; a FIFO would block an open.
  const QFileInfo info(QDir(BackgroundFolder()).filePath(FileName));
  if (!info.isFile() || !info.isReadable()) return 0;
  return (info.size() + 1023) / 1024;
}

QString PicSizeText(qint64 KB) { return QString::number(KB) + QStringLiteral(" KB"); }

QString PicTooLargeText() { return QStringLiteral("背景图片不能大于 200 KB！"); }

const QList<TMusicFile> &MusicFiles() {
  static const QList<TMusicFile> files = {
      {QStringLiteral("滚动音乐"), QStringLiteral("Start/worldcup.mp3")},
      {QStringLiteral("停止音效"), QStringLiteral("end/end.mp3")},
      {QStringLiteral("结果音乐"), QStringLiteral("背景音乐1.mp3")},
  };
  return files;
}

QString MusicPath(const TMusicFile &Music) {
  return QDir::current().filePath(QStringLiteral("抽奖音乐/") + Music.Name);
}

QString MusicStateText(const QString &Path) {
  const QFileInfo info(Path);
  if (!info.isFile() || info.isSymLink()) return QStringLiteral("没有（抽奖时不放这段音乐）");
  return QStringLiteral("已有，%1 MB").arg(double(info.size()) / (1024 * 1024), 0, 'f', 1);
}

QString PictureFileFilter() { return QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif);;所有文件 (*)"); }

QString MusicFileFilter() { return QStringLiteral("MP3 音乐 (*.mp3);;所有文件 (*)"); }

QStringList FontSizeItems() {
  QStringList sizes;
  for (int i = 15; i <= 70; ++i) sizes << QString::number(i);
  return sizes;
}

QString SavedMessageText(const QDateTime &Time) {
  return QStringLiteral("在 ") + Time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" 保存成功！ ");
}

QString SaveFailedText() { return QStringLiteral("保存失败！无法写入 Config.ini"); }

namespace {
QString Demangled(const std::type_info &Type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status), std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : Type.name());
}
} // namespace

QString ExceptionClassName(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const std::exception &e) {
    return Demangled(typeid(e));
  } catch (...) {}
  return QStringLiteral("Exception");
}

QString SaveErrorText(std::exception_ptr Error) {
  return QStringLiteral("异常类名 Exception class：") + ExceptionClassName(Error) + QStringLiteral("\r\n") +
         QStringLiteral("异常信息 Exception Information：") + Common::InnermostMessage(Error);
}

QString TrimBlanks(const QString &Text) {
  qsizetype begin = 0, end = Text.size();
  while (begin < end && Text[begin].unicode() <= u' ') ++begin;
  while (end > begin && Text[end - 1].unicode() <= u' ') --end;
  return Text.mid(begin, end - begin);
}

} // namespace Settings
