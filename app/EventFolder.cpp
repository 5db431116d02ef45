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
constexpr qint64 KMaxBackgroundBytes = 200 * 1024; // the settings window's limit

struct TSeedPrize {
  const char16_t *Gift;
  const char16_t *File;
  QColor Color;
};

QString Shown(const QString &Path) { return QDir::toNativeSeparators(Path); }

bool SeedPrizePictures(const QDir &Dir) {
  const TSeedPrize Prizes[] = {
      {u"笔记本电脑", u"笔记本电脑.png", QColor(0xC6, 0x28, 0x28)},
      {u"智能手机", u"智能手机.png", QColor(0x1E, 0x6F, 0xC8)},
      {u"蓝牙耳机", u"蓝牙耳机.png", QColor(0x6A, 0x1B, 0x9A)},
      {u"新年红包", u"新年红包.png", QColor(0xE6, 0x51, 0x00)},
  };
  bool Ok = true;
  for (const TSeedPrize &p : Prizes)
    Ok = PrizePicture(QString::fromUtf16(p.Gift), p.Color).save(Dir.filePath(QString::fromUtf16(p.File)), "PNG") && Ok;
  return Ok;
}

bool SeedBackground(const QDir &Dir) {
  const QPixmap Picture = DefaultBackground(QSize(1600, 900));
  const QString File = Dir.filePath(u"舞台背景.jpg"_s);
  for (int Quality = 85; Quality >= 25; Quality -= 15) {
    if (!Picture.save(File, "JPG", Quality)) return false;
    if (QFileInfo(File).size() <= KMaxBackgroundBytes) return true;
  }
  QFile::remove(File);
  return false;
}

QString GInstalledMusic; // MusicSeam's folder; empty: the real one
} // namespace

QString DefaultEventFolder() {
  // Qt reads the documents folder from user-dirs.dirs ($XDG_CONFIG_HOME or
  // ~/.config), ~/Documents when it names none; a folder that is not there is
  // not made: the home folder stands in.
  const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString Base = !Documents.isEmpty() && QFileInfo(Documents).isDir() ? Documents : QDir::homePath();
  return QDir(Base).filePath(u"Zorvane抽奖"_s);
}

QString EventFolderFromArguments(const QStringList &Arguments) {
  const TCommandLine Line = ReadCommandLine(Arguments);
  if (Line.Action != TCommandAction::caRun) return QString();
  if (!Line.Folder.isEmpty()) return Line.Folder;
  return Line.DefaultEvent ? DefaultEventFolder() : QString();
}

QString InstalledMusicFolder() {
  if (!GInstalledMusic.isEmpty()) return GInstalledMusic;
  return QDir(QCoreApplication::applicationDirPath()).filePath(u"../share/zorvane-lucky/music"_s);
}

int CopyMissingFiles(const QString &From, const QString &To) {
  int Copied = 0;
  QDirIterator It(From, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString Source = It.next();
    const QString Target = QDir(To).filePath(QDir(From).relativeFilePath(Source));
    if (QFileInfo::exists(Target) || QFileInfo(Target).isSymLink()) continue;
    QDir().mkpath(QFileInfo(Target).absolutePath());
    if (QFile::copy(Source, Target)) ++Copied;
  }
  return Copied;
}

int AddInstalledMusic(const QString &EventFolder) {
  const QString From = InstalledMusicFolder();
  if (!QFileInfo(From).isDir()) return 0;
  return CopyMissingFiles(From, QDir(EventFolder).filePath(KMusicFolder));
}

void PrepareEventFolder(const QString &Folder) {
  const QFileInfo Info(Folder);
  if (Info.exists() && !Info.isDir()) throw EAppError(u"活动文件夹不是文件夹：%1"_s.arg(Shown(Info.absoluteFilePath())));
  QDir Dir(Info.absoluteFilePath());
  if (!Dir.mkpath(u"."_s)) throw EAppError(u"活动文件夹不能建立：%1"_s.arg(Shown(Dir.absolutePath())));
  const bool NewPrizes = !Dir.exists(KPrizeFolder);
  const bool NewBackgrounds = !Dir.exists(KBackgroundFolder);
  for (const QString &Sub : {KPrizeFolder, KBackgroundFolder, KMusicFolder + u"/Start"_s, KMusicFolder + u"/end"_s})
    if (!Dir.mkpath(Sub)) throw EAppError(u"活动文件夹中不能建立文件夹：%1"_s.arg(Shown(Dir.filePath(Sub))));
  // The pictures are a help, not a need: a folder that takes no picture still works.
  if (NewPrizes) SeedPrizePictures(QDir(Dir.filePath(KPrizeFolder)));
  if (NewBackgrounds) SeedBackground(QDir(Dir.filePath(KBackgroundFolder)));
  // The music files have fixed names: each one missing is the program's own
  // (a demo event made with empty music folders plays at once). A file that
  // cannot be copied is left out: the folder works without it.
  AddInstalledMusic(Dir.absolutePath());
}

void OpenEventFolder(const QString &Folder) {
  PrepareEventFolder(Folder);
  const QString Path = QFileInfo(Folder).absoluteFilePath();
  if (!QDir::setCurrent(Path)) throw EAppError(u"活动文件夹不能打开：%1"_s.arg(Shown(Path)));
}

QString EventName(const QString &Folder) {
  const QString Name = QDir(Folder).dirName();
  return Name.isEmpty() ? Shown(Folder) : Name;
}

} // namespace Stage

namespace MusicSeam {
void setInstalledFolder(const QString &Folder) { Stage::GInstalledMusic = Folder; }
} // namespace MusicSeam
