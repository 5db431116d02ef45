#include "EventFolder.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "StageArt.h"

namespace Stage {

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KPrizeFolder = u"奖品图片"_s;
const QString KBackgroundFolder = u"背景图片"_s;
const QString KMusicFolder = u"抽奖音乐"_s;
constexpr qint64 KMaxBackgroundBytes = qint64(200) * 1024; // the settings window's limit

struct TSeedPrize {
  const char16_t *Gift;
  const char16_t *File;
  QColor Color;
};

QString Shown(const QString &Path) { return QDir::toNativeSeparators(Path); }

bool SeedPrizePictures(const QDir &Dir) {
  const TSeedPrize prizes[] = {
      {u"笔记本电脑", u"笔记本电脑.png", QColor(0xC6, 0x28, 0x28)},
      {u"智能手机", u"智能手机.png", QColor(0x1E, 0x6F, 0xC8)},
      {u"蓝牙耳机", u"蓝牙耳机.png", QColor(0x6A, 0x1B, 0x9A)},
      {u"新年红包", u"新年红包.png", QColor(0xE6, 0x51, 0x00)},
  };
  bool ok = true;
  for (const TSeedPrize &p : prizes)
    ok = PrizePicture(QString::fromUtf16(p.Gift), p.Color).save(Dir.filePath(QString::fromUtf16(p.File)), "PNG") && ok;
  return ok;
}

bool SeedBackground(const QDir &Dir) {
  const QPixmap picture = DefaultBackground(QSize(1600, 900));
  const QString file = Dir.filePath(u"舞台背景.jpg"_s);
  for (int quality = 85; quality >= 25; quality -= 15) {
    if (!picture.save(file, "JPG", quality)) return false;
    if (QFileInfo(file).size() <= KMaxBackgroundBytes) return true;
  }
  QFile::remove(file);
  return false;
}

QString GInstalledMusic; // MusicSeam's folder; empty: the real one
} // namespace

QString DefaultEventFolder() {
  // Qt reads the documents folder from user-dirs.dirs ($XDG_CONFIG_HOME or
  // ~/.config), ~/Documents when it names none; a folder that is not there is
  // not made: the home folder stands in.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString base = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
  return QDir(base).filePath(u"Zorvane抽奖"_s);
}

QString EventFolderFromArguments(const QStringList &Arguments) {
  const TCommandLine line = ReadCommandLine(Arguments);
  if (line.Action != TCommandAction::Run) return QString();
  if (!line.Folder.isEmpty()) return line.Folder;
  return line.DefaultEvent ? DefaultEventFolder() : QString();
}

QString InstalledMusicFolder() {
  if (!GInstalledMusic.isEmpty()) return GInstalledMusic;
  return QDir(QCoreApplication::applicationDirPath()).filePath(u"../share/zorvane-lucky/music"_s);
}

int CopyMissingFiles(const QString &From, const QString &To) {
  int copied = 0;
  QDirIterator it(From, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = QDir(To).filePath(QDir(From).relativeFilePath(source));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFile::copy(source, target)) ++copied;
  }
  return copied;
}

int AddInstalledMusic(const QString &EventFolder) {
  const QString from = InstalledMusicFolder();
  if (!QFileInfo(from).isDir()) return 0;
  return CopyMissingFiles(from, QDir(EventFolder).filePath(KMusicFolder));
}

void PrepareEventFolder(const QString &Folder) {
  const QFileInfo info(Folder);
  if (info.exists() && !info.isDir())
    throw EAppError(u"活动文件夹不是文件夹：%1"_s.arg(Shown(info.absoluteFilePath())));
  QDir dir(info.absoluteFilePath());
  if (!dir.mkpath(u"."_s)) throw EAppError(u"活动文件夹不能建立：%1"_s.arg(Shown(dir.absolutePath())));
  const bool newPrizes = !dir.exists(KPrizeFolder);
  const bool newBackgrounds = !dir.exists(KBackgroundFolder);
  for (const QString &sub : {KPrizeFolder, KBackgroundFolder, KMusicFolder + u"/Start"_s, KMusicFolder + u"/end"_s})
    if (!dir.mkpath(sub)) throw EAppError(u"活动文件夹中不能建立文件夹：%1"_s.arg(Shown(dir.filePath(sub))));
  // The pictures are a help, not a need: a folder that takes no picture still works.
  if (newPrizes) SeedPrizePictures(QDir(dir.filePath(KPrizeFolder)));
  if (newBackgrounds) SeedBackground(QDir(dir.filePath(KBackgroundFolder)));
  // The music files have fixed names: each one missing is the program's own
  // (a demo event made with empty music folders plays at once). A file that
  // cannot be copied is left out: the folder works without it.
  AddInstalledMusic(dir.absolutePath());
}

void OpenEventFolder(const QString &Folder) {
  PrepareEventFolder(Folder);
  const QString path = QFileInfo(Folder).absoluteFilePath();
  if (!QDir::setCurrent(path)) throw EAppError(u"活动文件夹不能打开：%1"_s.arg(Shown(path)));
}

QString EventName(const QString &Folder) {
  const QString name = QDir(Folder).dirName();
  return name.isEmpty() ? Shown(Folder) : name;
}

} // namespace Stage

namespace MusicSeam {
void SetInstalledFolder(const QString &Folder) { Stage::GInstalledMusic = Folder; }
} // namespace MusicSeam
