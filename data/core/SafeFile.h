#pragma once
// Opening the event folder's files as regular files only, and replacing a
// file without ever leaving it empty or half written.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

class QFile;

namespace Data {

// What OpenRegularFile found at a path. An enum rather than an error: a
// missing file is an answer its callers branch on (a settings file or log
// not written yet), and the draw log's writer goes on without its file,
// saying the refusal in its notice.
enum class TFileOpen { Opened, Missing, Refused };

// Opens Path as a regular file and nothing else: a symbolic link in its place
// is not followed (a link would send the writes to a file anywhere on the
// disk), and a FIFO, device or folder is refused without waiting (opening a
// FIFO waits until another program opens its other end). Mode is
// QIODevice::ReadOnly, or WriteOnly | Append, which makes a missing file
// (mode 0644). Missing when a file to read does not exist; Refused, with
// Error saying why in the operator's words, when Path is no regular file or
// cannot be opened. File is open only when the result is Opened.
[[nodiscard]] TFileOpen OpenRegularFile(QFile &File, const QString &Path, QIODevice::OpenMode Mode,
                                        QString *Error = nullptr);
// The bytes of the regular file at Path, opened as OpenRegularFile does;
// none when no file is there. Raises EAppError, saying why in the operator's
// words, when Path is no regular file or cannot be read.
[[nodiscard]] std::optional<QByteArray> ReadRegularFile(const QString &Path);

// Writes Bytes to a temporary file beside Path, flushes it, checks every
// step for errors (a full disk shows only when buffered data is flushed),
// syncs it to the disk and renames it over Path. On any error the old file
// keeps its bytes, the temporary file is removed and EAppError says why.
// Path must be a regular file or not exist yet; a symbolic link, FIFO or
// folder of that name is refused, never followed.
void WriteFileSafely(const QString &Path, const QByteArray &Bytes);

// Copies the regular file Source to Target the same safe way, reading and
// writing a piece at a time; Target's folder is made when missing. A link at
// Source is followed (the operator chose it); a FIFO, device or folder is
// refused without waiting. A link at Target is replaced, never followed.
// Raises EAppError when it cannot be done; Target then keeps its bytes.
void CopyFileSafely(const QString &Source, const QString &Target);
// Copies the file Source into Folder (made when missing) under its own name
// or, when a different file of that name is there already, under
// "name (2).ext", "name (3).ext" and so on; a file of that name with the same
// bytes is taken as it is, and nothing is copied. The file's name in Folder.
// Raises EAppError when Source cannot be read or Folder cannot be written.
QString CopyIntoFolder(const QString &Source, const QString &Folder);

// The temporary files of a safe write: ".<name>.<16 hex digits>.tmp" beside
// the file they replace.
// A fresh, empty temporary file beside Target (mode 0600), made here so that
// a refusal keeps its reason: EAppError when none can be made.
QString ReserveTempFileBeside(const QString &Target);
// Syncs the finished temporary file Temp to the disk, gives it the
// permissions of the file it replaces (0644 for a new one) and renames it
// over Target; the folder is synced too so that the new name lasts. A
// symbolic link at Target is replaced, never followed. On any error Temp is
// removed, Target keeps its bytes and EAppError says why.
void ReplaceWithTempFile(const QString &Temp, const QString &Target);
// Whether FileName (a name without folder) is one of those temporary files.
bool IsSafeWriteTempName(const QString &FileName);
// Removes from Folder (not its subfolders) the temporary files that a write
// killed midway left behind: only names of that form, only regular files of
// this user, and only those nobody has written to for a minute (a write under
// way keeps its own). The number removed.
int RemoveLeftoverTempFiles(const QString &Folder);

// A system error code as a reason the operator can act on ("磁盘已满"), with
// the system's own words after it.
QString SystemErrorText(int Code);

} // namespace Data
