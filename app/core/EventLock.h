#pragma once
// One copy of the program per event folder: two copies drawing on one
// database would announce winners that the other overwrites.
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Who holds an event folder, as its lock file says.
struct TLockInfo {
  qint64 Pid = 0;       // 0 when the file does not say
  QString App;          // the program's name
  QString Host;         // the computer's name
  QByteArray MachineId; // the computer's unique id (empty when unknown)
  QByteArray BootId;    // the computer's start (empty when unknown)
  QDateTime Since;      // when it opened the folder; invalid when unknown
};

// What TEventLock::Acquire found.
enum class TLockState {
  Locked,        // the folder is this copy's
  HeldHere,      // a copy running on this computer has the folder open
  HeldElsewhere, // the lock was written on another computer
  NoLockFile     // no lock file can be made in the folder
};

// Holds the lock file "Kalvandra.lock" in the event folder (the working
// directory) while it lives: the file names the process, the computer and
// the time, and the process keeps an exclusive lock (flock) on it, which the
// system lets go when the process ends, however it ends. A lock that no
// running copy holds is stale and taken over without a word: an empty or
// unreadable file (a power cut right after a start), one written before this
// computer last started, one whose process has ended, and anything but a
// file in its place (an empty folder, a link). A lock written on another
// computer (the folder copied to a spare laptop while the first one ran) is
// taken over only when the operator says so (TakeOver).
class TEventLock {
public:
  TEventLock();
  // Releases the folder: the lock file goes, unless another copy has taken it over since.
  ~TEventLock();
  TEventLock(const TEventLock &) = delete;
  TEventLock &operator=(const TEventLock &) = delete;

  // "Kalvandra.lock"
  static QString FileName();
  QString FilePath() const { return FPath; }

  // Tries to take the folder (see the class).
  TLockState Acquire();
  // The holder the lock file names, after HeldHere or HeldElsewhere.
  const TLockInfo &Holder() const { return FHolder; }
  // The operator's message for what Acquire answered: what the lock file
  // is, who has the folder since when and what to do. For HeldElsewhere
  // and NoLockFile it ends in the question whether to open the event here.
  QString Message(TLockState State) const;
  // Opens the event here after HeldElsewhere or NoLockFile, once the
  // operator said so. A lock of another computer is replaced by this copy's,
  // and the takeover is a line of the draw log. Answers why that line could
  // not be written (empty when it was; the folder is this copy's all the
  // same). Raises EAppError when the lock of another computer cannot be
  // replaced, and after any other answer of Acquire.
  [[nodiscard]] QString TakeOver();

  // This computer and this process, as a lock file of this copy names them.
  static TLockInfo ThisCopy();

private:
  // Acquire's work: opens, locks and reads the lock file.
  TLockState Judge();
  // Raises EAppError when the file cannot be written.
  void WriteOwnLock();
  void Release();

  QString FPath;
  int FFd = -1;
  bool FLocked = false;
  TLockState FState = TLockState::HeldHere; // what Acquire answered last
  TLockInfo FHolder;
  QString FProblem; // why no lock file could be made
  QByteArray FOwnBytes;
};
