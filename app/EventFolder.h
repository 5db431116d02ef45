#pragma once
// The event folder: the folder whose database, Config.ini and media folders
// the program works on. It is the working directory; `ZorvaneLucky FOLDER`
// makes FOLDER the working directory first, `ZorvaneLucky --default-event`
// the operator's own default event folder (the desktop menu starts it so).
#include <QString>
#include <QStringList>

namespace Stage {

// The option of the desktop entry: the per-user default event folder.
inline constexpr const char16_t *DefaultEventOption = u"--default-event";

// The per-user default event folder: "Zorvane抽奖" in the documents folder
// (~/Documents, ~/文档), or in the home folder when there is none.
QString DefaultEventFolder();

// The event folder asked for on the command line (the program's arguments,
// the program itself first): the first argument that is no option, the
// default folder for DefaultEventOption, or an empty text for none (the
// working directory stays the event folder).
QString EventFolderFromArguments(const QStringList &Arguments);

// Makes Folder and its three media folders ("奖品图片", "背景图片" and
// "抽奖音乐" with "Start" and "end") where they are missing. A picture
// folder made here gets the program's own pictures: a few prize pictures, so
// that the first prize can be saved at once, and a stage background; a music
// folder made here gets the program's music when it is installed beside it.
// False, with the reason for the operator in Error, when the folder cannot be
// made or written.
bool PrepareEventFolder(const QString &Folder, QString *Error = nullptr);

// PrepareEventFolder, then Folder becomes the working directory.
bool OpenEventFolder(const QString &Folder, QString *Error = nullptr);

// The name of the event shown in the stage's caption: the folder's name.
QString EventName(const QString &Folder);

// Where installed music is looked for: share/zorvane-lucky/music beside the
// program's bin folder.
QString InstalledMusicFolder();

} // namespace Stage
