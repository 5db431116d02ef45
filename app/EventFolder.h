#pragma once
// The event folder: the folder whose database, Config.ini and media folders
// the program works on. It is the working directory; `ZorvaneLucky FOLDER`
// makes FOLDER the working directory first, `ZorvaneLucky --default-event`
// the operator's own default event folder (the desktop menu starts it so).
#include <QString>
#include <QStringList>

#include "CommandLine.h"

namespace Stage {

// The per-user default event folder: "Zorvane抽奖" in the desktop's documents
// folder when that folder exists (XDG_DOCUMENTS_DIR of the user's
// user-dirs.dirs, as `xdg-user-dir DOCUMENTS` tells it; ~/Documents when
// that file names none), else in the home folder. Nothing is made here.
QString DefaultEventFolder();

// The event folder asked for on the command line (the program's arguments,
// the program itself first, as ReadCommandLine reads them): the folder named,
// else the default folder for DefaultEventOption, else an empty text (the
// working directory stays the event folder). Empty too for a command line
// that is not a run (help, version, refused).
QString EventFolderFromArguments(const QStringList &Arguments);

// Makes Folder and its three media folders ("奖品图片", "背景图片" and
// "抽奖音乐" with "Start" and "end") where they are missing. A picture
// folder made here gets the program's own pictures: a few prize pictures, so
// that the first prize can be saved at once, and a stage background. When the
// program is installed, every music file of the program that the event lacks
// is copied in (AddInstalledMusic). Raises EAppError, with the reason for
// the operator, when the folder cannot be made or written.
void PrepareEventFolder(const QString &Folder);

// PrepareEventFolder, then Folder becomes the working directory (EAppError
// when it cannot).
void OpenEventFolder(const QString &Folder);

// The name of the event shown in the stage's caption: the folder's name.
QString EventName(const QString &Folder);

// Where installed music is looked for: share/zorvane-lucky/music beside the
// program's bin folder (MusicSeam may name another folder).
QString InstalledMusicFolder();

// Copies each file under From that is missing under To, file by file, into
// the same place under To (folders are made as needed); a file that is there
// is never overwritten. The number of files copied.
int CopyMissingFiles(const QString &From, const QString &To);

// The installed music (InstalledMusicFolder) into the event folder's
// "抽奖音乐", wherever a file is missing (CopyMissingFiles). The number of
// files copied; 0 when the program is not installed with its music.
int AddInstalledMusic(const QString &EventFolder);

} // namespace Stage

// Tests name the folder of the "installed" music.
namespace MusicSeam {
// Folder stands for InstalledMusicFolder(); an empty text: the real one.
void SetInstalledFolder(const QString &Folder);
} // namespace MusicSeam
