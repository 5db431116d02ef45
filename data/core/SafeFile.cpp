#include "SafeFile.h"

#include "AppError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Shown(const QString &Path) { return QDir::toNativeSeparators(Path); }

// Why an open refused a path, in the operator's words.
QString OpenRefusal(int Code) {
  // O_NOFOLLOW fails with ELOOP on a link; a FIFO opened for writing with no
  // reader fails with ENXIO.
  if (Code == ELOOP || Code == EMLINK) return QStringLiteral("这是一个符号链接（指向别处的文件），不会被打开");
  if (Code == ENXIO) return QStringLiteral("这不是普通文件");
  return Data::SystemErrorText(Code);
}

// What a path holds when it is no regular file.
QString KindText(mode_t Mode) {
  if (S_ISDIR(Mode)) return QStringLiteral("这是一个文件夹，不是普通文件");
  if (S_ISLNK(Mode)) return QStringLiteral("这是一个符号链接（指向别处的文件），不会被打开");
  if (S_ISFIFO(Mode)) return QStringLiteral("这是一个管道（FIFO），不是普通文件");
  return QStringLiteral("这不是普通文件");
}

// Removes the temporary file of a write that failed. Its own failure is not
// reported: the first error is the one the operator needs, and a temporary
// file left behind is cleared by RemoveLeftoverTempFiles.
void DiscardTemp(const QByteArray &Name) { ::unlink(Name.constData()); }

// Closes a descriptor through which nothing was written, or whose write has
// failed already: its close has nothing more to tell.
void CloseQuietly(int Fd) { ::close(Fd); }

bool WriteAll(int Fd, const char *Data, qint64 Size) {
  while (Size > 0) {
    const ssize_t n = ::write(Fd, Data, size_t(Size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data += n;
    Size -= n;
  }
  return true;
}

} // namespace

QString Data::SystemErrorText(int Code) {
  QString plain;
  switch (Code) {
  case ENOSPC: plain = QStringLiteral("磁盘已满"); break;
#ifdef EDQUOT
  case EDQUOT: plain = QStringLiteral("磁盘配额已用完"); break;
#endif
  case EFBIG: plain = QStringLiteral("文件超过了允许的大小"); break;
  case EACCES:
  case EPERM: plain = QStringLiteral("没有写入权限"); break;
  case EROFS: plain = QStringLiteral("磁盘是只读的"); break;
  case EIO: plain = QStringLiteral("磁盘读写出错"); break;
  case EISDIR: plain = QStringLiteral("这是一个文件夹"); break;
  case ENOENT: plain = QStringLiteral("文件或文件夹不存在"); break;
  default: break;
  }
  const QString system = QString::fromLocal8Bit(std::strerror(Code));
  return plain.isEmpty() ? system : plain + QStringLiteral("（") + system + QStringLiteral("）");
}

Data::TFileOpen Data::OpenRegularFile(QFile &File, const QString &Path, QIODevice::OpenMode Mode, QString *Error) {
  const auto refuse = [Error](const QString &Why) {
    if (Error) *Error = Why;
    return TFileOpen::Refused;
  };
  const bool write = Mode.testFlag(QIODevice::WriteOnly);
  // O_NONBLOCK: a FIFO never holds the open; it is refused below. O_NOFOLLOW:
  // a link in the file's place is refused by the open itself.
  const int flags = (write ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd;
  do {
    fd = ::open(QFile::encodeName(Path).constData(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT && !write) return TFileOpen::Missing;
    return refuse(OpenRefusal(code));
  }
  struct stat st {};
  const bool checked = ::fstat(fd, &st) == 0;
  if (!checked || !S_ISREG(st.st_mode)) {
    const QString why = checked ? KindText(st.st_mode) : SystemErrorText(errno);
    CloseQuietly(fd);
    return refuse(why);
  }
  // A regular file: reads and writes block as usual from here on.
  // O_NONBLOCK changes nothing for a regular file's reads and writes, so a
  // flag that could not be cleared is left as it is.
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  if (!File.open(fd, Mode, QFileDevice::AutoCloseHandle)) {
    const QString why = File.errorString();
    CloseQuietly(fd);
    return refuse(why);
  }
  return TFileOpen::Opened;
}

std::optional<QByteArray> Data::ReadRegularFile(const QString &Path) {
  QFile file;
  QString why;
  switch (OpenRegularFile(file, Path, QIODevice::ReadOnly, &why)) {
  case TFileOpen::Missing: return std::nullopt;
  case TFileOpen::Refused: throw EAppError(why);
  case TFileOpen::Opened: break;
  }
  QByteArray read = file.readAll();
  if (file.error() != QFileDevice::NoError) throw EAppError(file.errorString());
  return read;
}

QString Data::ReserveTempFileBeside(const QString &Target) {
  const QFileInfo info(Target);
  const QDir dir = info.absoluteDir();
  for (int attempt = 0; attempt < 16; ++attempt) {
    QString name = dir.filePath(QStringLiteral(".%1.%2.tmp")
                                    .arg(info.fileName())
                                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    const int fd =
        ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      CloseQuietly(fd); // an empty file, only made to hold the name
      return name;
    }
    const int code = errno;
    if (code == EEXIST) continue;
    throw EAppError(QStringLiteral("文件夹不能写入：%1，%2").arg(Shown(dir.absolutePath()), SystemErrorText(code)));
  }
  throw EAppError(QStringLiteral("文件夹中不能建立临时文件：%1").arg(Shown(dir.absolutePath())));
}

void Data::ReplaceWithTempFile(const QString &Temp, const QString &Target) {
  const QByteArray tempName = QFile::encodeName(Temp);
  const QByteArray targetName = QFile::encodeName(Target);
  const auto refuse = [&](const QString &Why) {
    DiscardTemp(tempName);
    throw EAppError(Why);
  };
  // The reason of the system call that just failed.
  const auto failed = [](const char16_t *What) {
    const int code = errno;
    return QString::fromUtf16(What) + SystemErrorText(code);
  };
  const int fd = ::open(tempName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) refuse(failed(u"写好的文件不能再打开："));
  struct TCloser {
    int Fd;
    ~TCloser() { CloseQuietly(Fd); } // synced, or failed already
  } closer{fd};
  if (::fsync(fd) != 0) refuse(failed(u"文件不能写入磁盘："));
  // A temporary file is private to its owner; the file gets the permissions
  // of the regular file it replaces, or the usual ones for a new file.
  struct stat oldSt {};
  const mode_t mode = ::lstat(targetName.constData(), &oldSt) == 0 && S_ISREG(oldSt.st_mode)
                          ? mode_t(oldSt.st_mode & 07777)
                          : mode_t(0644);
  if (::fchmod(fd, mode) != 0) refuse(failed(u"文件权限不能设置："));
  // rename() replaces the name itself: a link there is replaced, not followed.
  if (::rename(tempName.constData(), targetName.constData()) != 0) refuse(failed(u"文件不能替换："));
  const int dirFd = ::open(QFile::encodeName(QFileInfo(Target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
  if (dirFd >= 0) {
    // The rename is done: a folder that cannot be synced or closed changes nothing of it.
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void Data::WriteFileSafely(const QString &Path, const QByteArray &Bytes) {
  struct stat st {};
  if (::lstat(QFile::encodeName(Path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EAppError(KindText(st.st_mode) + QStringLiteral("：") + Shown(Path));
  const QString temp = ReserveTempFileBeside(Path);
  const QByteArray tempName = QFile::encodeName(temp);
  const int fd = ::open(tempName.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || !WriteAll(fd, Bytes.constData(), Bytes.size())) {
    const QString why = SystemErrorText(errno);
    if (fd >= 0) CloseQuietly(fd);
    DiscardTemp(tempName);
    throw EAppError(why);
  }
  if (::close(fd) != 0) {
    const QString why = SystemErrorText(errno);
    DiscardTemp(tempName);
    throw EAppError(why);
  }
  ReplaceWithTempFile(temp, Path);
}

void Data::CopyFileSafely(const QString &Source, const QString &Target) {
  // The file the operator chose, a link followed to it.
  const QString real = QFileInfo(Source).canonicalFilePath();
  if (real.isEmpty()) throw EAppError(QStringLiteral("文件不存在：") + Shown(Source));
  QFile in;
  QString why;
  if (OpenRegularFile(in, real, QIODevice::ReadOnly, &why) != TFileOpen::Opened)
    throw EAppError(why + QStringLiteral("：") + Shown(Source));
  struct stat st {};
  const QByteArray targetName = QFile::encodeName(Target);
  if (::lstat(targetName.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw EAppError(KindText(st.st_mode) + QStringLiteral("：") + Shown(Target));
  const QString folder = QFileInfo(Target).absolutePath();
  if (!QDir().mkpath(folder)) throw EAppError(QStringLiteral("文件夹不能建立：") + Shown(folder));
  const QString temp = ReserveTempFileBeside(Target);
  const QByteArray tempName = QFile::encodeName(temp);
  const int fd = ::open(tempName.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  QString failure;
  char buffer[64 * 1024];
  while (ok) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0) {
      failure = QStringLiteral("文件读取出错：") + in.errorString();
      ok = false;
    } else if (n == 0) {
      break;
    } else if (!WriteAll(fd, buffer, n)) {
      failure = SystemErrorText(errno);
      ok = false;
    }
  }
  if (fd < 0) failure = SystemErrorText(errno);
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    failure = SystemErrorText(errno);
    ok = false;
  }
  if (!ok) {
    DiscardTemp(tempName);
    throw EAppError(failure);
  }
  ReplaceWithTempFile(temp, Target);
}

namespace {
// The SHA-256 of a regular file's bytes; empty when it cannot be read.
QByteArray FileDigest(const QString &Path) {
  QFile file;
  if (Data::OpenRegularFile(file, Path, QIODevice::ReadOnly) != Data::TFileOpen::Opened) return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  return hash.addData(&file) ? hash.result() : QByteArray();
}

// "name (n).ext" of "name.ext", or "name (n)" of a name without extension.
QString NumberedName(const QString &Name, int N) {
  const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return QStringLiteral("%1 (%2)").arg(Name).arg(N);
  return QStringLiteral("%1 (%2)%3").arg(Name.left(dot)).arg(N).arg(Name.mid(dot));
}
} // namespace

QString Data::CopyIntoFolder(const QString &Source, const QString &Folder) {
  const QFileInfo info(Source);
  const QString real = info.canonicalFilePath();
  if (real.isEmpty() || !QFileInfo(real).isFile())
    throw EAppError(QStringLiteral("文件不存在或不是普通文件：") + Shown(Source));
  const QByteArray digest = FileDigest(real);
  if (digest.isEmpty()) throw EAppError(QStringLiteral("文件不能读取：") + Shown(Source));
  const QDir dir(Folder);
  for (int n = 1; n < 10000; ++n) {
    QString name = n == 1 ? info.fileName() : NumberedName(info.fileName(), n);
    const QString path = dir.filePath(name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      try {
        CopyFileSafely(real, path);
      } catch (const EAppError &e) {
        // The reason, said with what was being done.
        throw EAppError(QStringLiteral("文件不能复制到活动文件夹：") + e.Message());
      }
      return name;
    }
    // The same bytes under that name: nothing to copy.
    if (S_ISREG(st.st_mode) && qint64(st.st_size) == QFileInfo(real).size() && FileDigest(path) == digest) return name;
  }
  throw EAppError(QStringLiteral("文件夹中同名的文件太多：") + Shown(Folder));
}

bool Data::IsSafeWriteTempName(const QString &FileName) {
  static const QRegularExpression Pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return Pattern.match(FileName).hasMatch();
}

int Data::RemoveLeftoverTempFiles(const QString &Folder) {
  const QDir dir(Folder);
  // A write under way touches its file all the time; a minute of quiet is a write that ended midway.
  constexpr time_t KQuietSeconds = 60;
  const time_t now = std::time(nullptr);
  int removed = 0;
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!IsSafeWriteTempName(name)) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (std::llabs(static_cast<long long>(now - st.st_mtime)) < KQuietSeconds) continue;
    if (::unlink(path.constData()) == 0) ++removed;
  }
  return removed;
}
