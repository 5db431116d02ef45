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
  QString Plain;
  switch (Code) {
  case ENOSPC: Plain = QStringLiteral("磁盘已满"); break;
#ifdef EDQUOT
  case EDQUOT: Plain = QStringLiteral("磁盘配额已用完"); break;
#endif
  case EFBIG: Plain = QStringLiteral("文件超过了允许的大小"); break;
  case EACCES:
  case EPERM: Plain = QStringLiteral("没有写入权限"); break;
  case EROFS: Plain = QStringLiteral("磁盘是只读的"); break;
  case EIO: Plain = QStringLiteral("磁盘读写出错"); break;
  case EISDIR: Plain = QStringLiteral("这是一个文件夹"); break;
  case ENOENT: Plain = QStringLiteral("文件或文件夹不存在"); break;
  default: break;
  }
  const QString System = QString::fromLocal8Bit(std::strerror(Code));
  return Plain.isEmpty() ? System : Plain + QStringLiteral("（") + System + QStringLiteral("）");
}

Data::TFileOpen Data::OpenRegularFile(QFile &File, const QString &Path, QIODevice::OpenMode Mode, QString *Error) {
  const auto refuse = [Error](const QString &Why) {
    if (Error) *Error = Why;
    return TFileOpen::Refused;
  };
  const bool Write = Mode.testFlag(QIODevice::WriteOnly);
  // O_NONBLOCK: a FIFO never holds the open; it is refused below. O_NOFOLLOW:
  // a link in the file's place is refused by the open itself.
  const int Flags = (Write ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int Fd;
  do {
    Fd = ::open(QFile::encodeName(Path).constData(), Flags, 0644);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    const int Code = errno;
    if (Code == ENOENT && !Write) return TFileOpen::Missing;
    return refuse(OpenRefusal(Code));
  }
  struct stat St {};
  const bool Checked = ::fstat(Fd, &St) == 0;
  if (!Checked || !S_ISREG(St.st_mode)) {
    const QString Why = Checked ? KindText(St.st_mode) : SystemErrorText(errno);
    ::close(Fd);
    return refuse(Why);
  }
  // A regular file: reads and writes block as usual from here on.
  const int Status = ::fcntl(Fd, F_GETFL);
  if (Status != -1) ::fcntl(Fd, F_SETFL, Status & ~O_NONBLOCK);
  if (!File.open(Fd, Mode, QFileDevice::AutoCloseHandle)) {
    const QString Why = File.errorString();
    ::close(Fd);
    return refuse(Why);
  }
  return TFileOpen::Opened;
}

Data::TFileOpen Data::ReadRegularFile(const QString &Path, QByteArray *Bytes, QString *Error) {
  QFile File;
  const TFileOpen Result = OpenRegularFile(File, Path, QIODevice::ReadOnly, Error);
  if (Result != TFileOpen::Opened) return Result;
  const QByteArray Read = File.readAll();
  if (File.error() != QFileDevice::NoError) {
    if (Error) *Error = File.errorString();
    return TFileOpen::Refused;
  }
  if (Bytes) *Bytes = Read;
  return TFileOpen::Opened;
}

QString Data::ReserveTempFileBeside(const QString &Target, QString *Error) {
  const QFileInfo Info(Target);
  const QDir Dir = Info.absoluteDir();
  for (int Attempt = 0; Attempt < 16; ++Attempt) {
    const QString Name = Dir.filePath(QStringLiteral(".%1.%2.tmp")
                                          .arg(Info.fileName())
                                          .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    const int Fd =
        ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd >= 0) {
      ::close(Fd);
      return Name;
    }
    const int Code = errno;
    if (Code == EEXIST) continue;
    if (Error) *Error = QStringLiteral("文件夹不能写入：%1，%2").arg(Shown(Dir.absolutePath()), SystemErrorText(Code));
    return QString();
  }
  if (Error) *Error = QStringLiteral("文件夹中不能建立临时文件：%1").arg(Shown(Dir.absolutePath()));
  return QString();
}

bool Data::ReplaceWithTempFile(const QString &Temp, const QString &Target, QString *Error) {
  const QByteArray TempName = QFile::encodeName(Temp);
  const QByteArray TargetName = QFile::encodeName(Target);
  const auto Refuse = [&](const QString &Why) {
    if (Error) *Error = Why;
    ::unlink(TempName.constData());
    return false;
  };
  // The reason of the system call that just failed.
  const auto Failed = [](const char16_t *What) {
    const int Code = errno;
    return QString::fromUtf16(What) + SystemErrorText(Code);
  };
  const int Fd = ::open(TempName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return Refuse(Failed(u"写好的文件不能再打开："));
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } Closer{Fd};
  if (::fsync(Fd) != 0) return Refuse(Failed(u"文件不能写入磁盘："));
  // A temporary file is private to its owner; the file gets the permissions
  // of the regular file it replaces, or the usual ones for a new file.
  struct stat OldSt {};
  const mode_t Mode = ::lstat(TargetName.constData(), &OldSt) == 0 && S_ISREG(OldSt.st_mode)
                          ? mode_t(OldSt.st_mode & 07777)
                          : mode_t(0644);
  if (::fchmod(Fd, Mode) != 0) return Refuse(Failed(u"文件权限不能设置："));
  // rename() replaces the name itself: a link there is replaced, not followed.
  if (::rename(TempName.constData(), TargetName.constData()) != 0) return Refuse(Failed(u"文件不能替换："));
  const int DirFd = ::open(QFile::encodeName(QFileInfo(Target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
  if (DirFd >= 0) {
    ::fsync(DirFd); // the rename is done; a folder that cannot be synced changes nothing of it
    ::close(DirFd);
  }
  return true;
}

bool Data::WriteFileSafely(const QString &Path, const QByteArray &Bytes, QString *Error) {
  const auto fail = [Error](const QString &Why) {
    if (Error) *Error = Why;
    return false;
  };
  struct stat St {};
  if (::lstat(QFile::encodeName(Path).constData(), &St) == 0 && !S_ISREG(St.st_mode))
    return fail(KindText(St.st_mode) + QStringLiteral("：") + Shown(Path));
  const QString Temp = ReserveTempFileBeside(Path, Error);
  if (Temp.isEmpty()) return false;
  const QByteArray TempName = QFile::encodeName(Temp);
  const int Fd = ::open(TempName.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0 || !WriteAll(Fd, Bytes.constData(), Bytes.size())) {
    const QString Why = SystemErrorText(errno);
    if (Fd >= 0) ::close(Fd);
    ::unlink(TempName.constData());
    return fail(Why);
  }
  if (::close(Fd) != 0) {
    const QString Why = SystemErrorText(errno);
    ::unlink(TempName.constData());
    return fail(Why);
  }
  return ReplaceWithTempFile(Temp, Path, Error);
}

bool Data::CopyFileSafely(const QString &Source, const QString &Target, QString *Error) {
  const auto fail = [Error](const QString &Why) {
    if (Error) *Error = Why;
    return false;
  };
  // The file the operator chose, a link followed to it.
  const QString Real = QFileInfo(Source).canonicalFilePath();
  if (Real.isEmpty()) return fail(QStringLiteral("文件不存在：") + Shown(Source));
  QFile In;
  QString Why;
  if (OpenRegularFile(In, Real, QIODevice::ReadOnly, &Why) != TFileOpen::Opened)
    return fail(Why + QStringLiteral("：") + Shown(Source));
  struct stat St {};
  const QByteArray TargetName = QFile::encodeName(Target);
  if (::lstat(TargetName.constData(), &St) == 0 && !S_ISREG(St.st_mode) && !S_ISLNK(St.st_mode))
    return fail(KindText(St.st_mode) + QStringLiteral("：") + Shown(Target));
  const QString Folder = QFileInfo(Target).absolutePath();
  if (!QDir().mkpath(Folder)) return fail(QStringLiteral("文件夹不能建立：") + Shown(Folder));
  const QString Temp = ReserveTempFileBeside(Target, Error);
  if (Temp.isEmpty()) return false;
  const QByteArray TempName = QFile::encodeName(Temp);
  const int Fd = ::open(TempName.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool Ok = Fd >= 0;
  QString Failure;
  char Buffer[64 * 1024];
  while (Ok) {
    const qint64 n = In.read(Buffer, sizeof Buffer);
    if (n < 0) {
      Failure = QStringLiteral("文件读取出错：") + In.errorString();
      Ok = false;
    } else if (n == 0) {
      break;
    } else if (!WriteAll(Fd, Buffer, n)) {
      Failure = SystemErrorText(errno);
      Ok = false;
    }
  }
  if (Fd < 0) Failure = SystemErrorText(errno);
  if (Fd >= 0 && ::close(Fd) != 0 && Ok) {
    Failure = SystemErrorText(errno);
    Ok = false;
  }
  if (!Ok) {
    ::unlink(TempName.constData());
    return fail(Failure);
  }
  return ReplaceWithTempFile(Temp, Target, Error);
}

namespace {
// The SHA-256 of a regular file's bytes; empty when it cannot be read.
QByteArray FileDigest(const QString &Path) {
  QFile File;
  if (Data::OpenRegularFile(File, Path, QIODevice::ReadOnly) != Data::TFileOpen::Opened) return QByteArray();
  QCryptographicHash Hash(QCryptographicHash::Sha256);
  return Hash.addData(&File) ? Hash.result() : QByteArray();
}

// "name (n).ext" of "name.ext", or "name (n)" of a name without extension.
QString NumberedName(const QString &Name, int n) {
  const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
  if (Dot <= 0) return QStringLiteral("%1 (%2)").arg(Name).arg(n);
  return QStringLiteral("%1 (%2)%3").arg(Name.left(Dot)).arg(n).arg(Name.mid(Dot));
}
} // namespace

QString Data::CopyIntoFolder(const QString &Source, const QString &Folder) {
  const QFileInfo Info(Source);
  const QString Real = Info.canonicalFilePath();
  if (Real.isEmpty() || !QFileInfo(Real).isFile())
    throw EAppError(QStringLiteral("文件不存在或不是普通文件：") + Shown(Source));
  const QByteArray Digest = FileDigest(Real);
  if (Digest.isEmpty()) throw EAppError(QStringLiteral("文件不能读取：") + Shown(Source));
  const QDir Dir(Folder);
  for (int n = 1; n < 10000; ++n) {
    const QString Name = n == 1 ? Info.fileName() : NumberedName(Info.fileName(), n);
    const QString Path = Dir.filePath(Name);
    struct stat St {};
    if (::lstat(QFile::encodeName(Path).constData(), &St) != 0) {
      QString Why;
      if (!CopyFileSafely(Real, Path, &Why)) throw EAppError(QStringLiteral("文件不能复制到活动文件夹：") + Why);
      return Name;
    }
    // The same bytes under that name: nothing to copy.
    if (S_ISREG(St.st_mode) && qint64(St.st_size) == QFileInfo(Real).size() && FileDigest(Path) == Digest) return Name;
  }
  throw EAppError(QStringLiteral("文件夹中同名的文件太多：") + Shown(Folder));
}

bool Data::IsSafeWriteTempName(const QString &FileName) {
  static const QRegularExpression Pattern(QStringLiteral("^\\..+\\.[0-9a-f]{16}\\.tmp$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return Pattern.match(FileName).hasMatch();
}

int Data::RemoveLeftoverTempFiles(const QString &Folder) {
  const QDir Dir(Folder);
  // A write under way touches its file all the time; a minute of quiet is a write that ended midway.
  constexpr time_t KQuietSeconds = 60;
  const time_t Now = std::time(nullptr);
  int Removed = 0;
  for (const QString &Name : Dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!IsSafeWriteTempName(Name)) continue;
    const QByteArray Path = QFile::encodeName(Dir.filePath(Name));
    struct stat St {};
    if (::lstat(Path.constData(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid()) continue;
    if (std::llabs(static_cast<long long>(Now - St.st_mtime)) < KQuietSeconds) continue;
    if (::unlink(Path.constData()) == 0) ++Removed;
  }
  return Removed;
}
