#pragma once
// The draw's plain logic: round arithmetic, stage texts, fair picking and the
// statements of a round. The stage window drives it.
#include <QList>
#include <QString>
#include <QStringList>

#include "CandidateList.h"
#include "DrawMachine.h"
#include "People.h"
#include "SqliteHelper.h"

#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// Who may win a prize: everybody, only the participants of some groups
// (their 部门), or everybody but those of some groups.
enum class TGroupMode { Everyone = 0, Only = 1, Except = 2 };
struct TPrizeGroups {
  TGroupMode Mode = TGroupMode::Everyone;
  QStringList Groups;
  bool IsLimited() const { return Mode != TGroupMode::Everyone && !Groups.isEmpty(); }
  bool operator==(const TPrizeGroups &) const = default;
};

// The current prize as read from tb_Prize.
struct TPrizeRow {
  QString Id;
  QString Title;
  QString PrizeTitle;
  QString PicName;
  int AllNum = 0;
  int HadNum = 0;
  int PerNum = 0;
  TPrizeGroups Groups{};
};

// Places and rounds of a prize. A prize whose per-round count is 0 or less is
// drawn in one round of all its open places.
struct TRoundPlan {
  int LeftNum = 0;    // open places
  int ThisNum = 0;    // places of the coming round
  int RoundTotal = 0; // number of rounds of the prize
  int RoundNo = 0;    // number of the coming round
};
// What a recorded round was: a regular round of the prize, or a redraw of
// absent winners' places.
struct TRoundTag {
  int RoundNo = 0;
  bool Redraw = false;
};
namespace Stage {
TRoundPlan PlanRound(int AllNum, int HadNum, int PerNum);

// "奖项：<title>\r奖品：<gift>"
QString PrizeDescription(const QString &Title, const QString &PrizeTitle);
// "准备抽取 <title>，本轮抽取 n 名（第r轮 / 总t轮，已抽h名 / 共 a名）"
QString StatusLine(const QString &Title, const TRoundPlan &Plan, int HadNum, int AllNum);
// The names of a roll as shown: one per line, each followed by a line break.
QString RollText(const QStringList &Names);

// The draw order from the settings: "asc" or "desc" in any letter case, empty
// for ascending. Anything else raises an error.
QString PrizeSortKeyword(const QString &Value);

// Loads the prize to draw next (open places, by Sort in the given order), or
// returns false when none has open places.
bool LoadNextPrize(const QString &SortKeyword, TPrizeRow &Prize);
// Loads the prize of the given id, or returns false when it is gone.
bool LoadPrizeById(const QString &Id, TPrizeRow &Prize);
// The candidates of a roll: every participant, or only those who have not won;
// never a winner recorded absent (see Absences.h); for a prize limited to
// groups only the participants those groups allow. Each person appears once,
// by name, or by their shown text when they share it (see People.h), in a
// shuffled order.
// Labels, when given, gets the shown texts the candidates were made with.
TCandidateList LoadCandidates(bool NotAllowRepeat, const TPrizeGroups &Groups = {}, TPersonLabels *Labels = nullptr);
// "仅限：研发部、市场部" / "不含：高管"; empty for a prize everybody may win.
QString GroupsText(const TPrizeGroups &Groups);
// The groups as stored in tb_Prize (GroupMode, Groups: one group a line).
TPrizeGroups GroupsFromColumns(const QString &Mode, const QString &Groups);
// Records a round in one transaction: every winner's win is kept (beside
// any earlier win of theirs, with the round and the time), and the prize's
// drawn count grows by the number of winners. All or nothing: a winner or a prize that no longer exists (deleted
// meanwhile in a setup window), a count beyond the prize's places, or, when
// NotAllowRepeat holds, a winner who has already won (another copy of the
// program drew them meanwhile) fails the whole round with an error.
// Labels: the shown texts of same-name colleagues as the candidates had
// them (read again when not given).
void RecordRound(const QString &PrizeId, const QStringList &Winners, bool NotAllowRepeat, const TRoundTag &Tag = {},
                 const TPersonLabels *Labels = nullptr);
// The places to draw again for absent winners, by prize, in the order the
// absences were recorded; kept in the database, so they outlive a restart.
QList<TRedrawPlan> PendingRedraws();
// Whether any place of any prize has been drawn.
bool HasWinners();
// The number of participants.
int NameCount();
// Clears every result in one transaction: all counts to 0, nobody a winner,
// nobody recorded absent.
void ResetResults();
// The closing-credits text of the results ("\r" breaks the lines).
QString BuildResultsText(const QString &MainTitle);
} // namespace Stage

// A long-lived thread of the draw's own, where what the next roll and stop
// need is made ready, one job after the other. Its connection to the database
// is its own (kept per thread), opened by its first job and closed when the
// thread ends.
class TDrawWorker {
public:
  TDrawWorker();
  ~TDrawWorker(); // after the running job
  TDrawWorker(const TDrawWorker &) = delete;
  TDrawWorker &operator=(const TDrawWorker &) = delete;
  // Runs Job on the worker, then Done on the thread that made the worker, as
  // soon as that thread runs its events (never once the worker is gone).
  void Run(std::function<void()> Job, std::function<void()> Done);
  // From a job: runs Ask on the thread that made the worker, while the job
  // waits for it (that thread must be running its events, as it does while it
  // waits for the job). True once Ask ran; false when it did not run within
  // TimeoutMs (it then never runs).
  bool AskOwner(const std::function<void()> &Ask, int TimeoutMs = 2000);

private:
  QObject FOwner; // lives in the thread that made the worker
  QThread FThread;
  QObject FContext; // lives in the worker's thread
};

// What a job of the worker shares with the thread that asked for it: the
// worker marks it done (and failed, when the job raised an error) once, after
// everything it made; whoever sees it done may read what the job made.
class TWorkerTask {
public:
  bool Done() const { return FDone.load(std::memory_order_acquire); }
  // Meaningful once Done: the asking thread does the work itself, and meets the error.
  bool Failed() const { return FFailed.load(std::memory_order_acquire); }
  // Once Done and Failed: raises the error the job met, on the asking thread.
  [[noreturn]] void Rethrow() const;
  // On the worker: runs Body, then marks the task done and tells a waiting thread.
  void Finish(const std::function<void()> &Body);
  // On the asking thread: returns once the task is done, running the
  // thread's events meanwhile (the stage paints and takes its keys).
  void Wait();

private:
  QMutex FLock; // orders the waiter against the end of the job
  QPointer<QEventLoop> FWaiter;
  std::atomic<bool> FDone{false};
  std::atomic<bool> FFailed{false};
  std::exception_ptr FError; // written before FDone
};

// The candidates of the rolls, kept between them: loaded again only when the
// database changed otherwise than through the rounds recorded here (a name
// added, renamed or deleted in the participant window, an import, a reset,
// another program), so a roll over a million names starts at once. The list
// is read on a worker thread of the pool's own (with its own connection), so
// the thread that asks for it goes on meanwhile.
class TCandidatePool {
public:
  TCandidatePool();
  ~TCandidatePool();
  TCandidatePool(const TCandidatePool &) = delete;
  TCandidatePool &operator=(const TCandidatePool &) = delete;

  // Starts reading the candidates on the worker, unless the kept list is
  // current or a read for the same option runs already; returns at once.
  void Prepare(bool NotAllowRepeat, const TPrizeGroups &Groups = {});
  // Whether a read runs on the worker.
  bool Preparing() const;
  // The candidates for a roll now, each title once, in a shuffled order.
  // A read of the worker is taken when it is still current (nothing was
  // written since it started); while one runs, the calling thread waits for
  // it with its events processed. A list changed meanwhile is read again,
  // so the list returned is never stale nor incomplete.
  const TCandidateList &ForRoll(bool NotAllowRepeat, const TPrizeGroups &Groups = {});
  // Records a round (see RecordRound) and keeps the pool current: without
  // repeats, the winners leave it. Positions, when given, are where the
  // winners stand in the list ForRoll returned (Winners[i] at Positions[i]):
  // they then leave it in time proportional to their number; positions that
  // do not match are ignored and the winners are looked for by title.
  void RecordRound(const QString &PrizeId, const QStringList &Winners, bool NotAllowRepeat,
                   const std::vector<int> &Positions = {}, const TRoundTag &Tag = {});
  // A round recorded by a worker's connection, in two halves on the pool's
  // thread. BeginRecord, while the recording holds the database's write lock
  // (nobody else commits): whether the kept list is current for
  // NotAllowRepeat, and then Labels gets its shown texts for the winners'
  // rows; the list counts as changing until EndRecord. EndRecord, once the
  // round is committed: WasCurrent is what BeginRecord said; After, when
  // given, is this thread's stamp taken while nobody but the recording had
  // written since BeginRecord (the list then stays current, less the winners).
  bool BeginRecord(bool NotAllowRepeat, TPersonLabels &Labels);
  void EndRecord(const QStringList &Winners, bool NotAllowRepeat, const std::vector<int> &Positions, bool WasCurrent,
                 const TDbStamp *After);
  // Forgets the kept list (the next roll loads it).
  void Clear();
  // Whether the next roll loads the list from the database.
  bool IsStale(bool NotAllowRepeat, const TPrizeGroups &Groups = {}) const;
  // The thread the list is read on (the pool makes one of its own when none is given).
  void SetWorker(std::shared_ptr<TDrawWorker> Worker) { FWorker = std::move(Worker); }
  // This program wrote what does not change who is a candidate (the seal's
  // rows, the log's waiting lines) and the database went from Before to
  // After: a list current at Before stays current.
  void KeepCurrent(const TDbStamp &Before, const TDbStamp &After);

private:
  struct TRead;
  void RemoveWinners(const QStringList &Winners, const std::vector<int> &Positions);
  // Whether Winners stand at Positions of the list.
  bool AtPositions(const QStringList &Winners, const std::vector<int> &Positions) const;
  // Runs Job on the worker as the read Read (a read of the database, or a
  // change of a list handed over); the pool takes it like a read.
  void Start(const std::shared_ptr<TRead> &Read, std::function<void(TRead &)> Job);
  // Takes the finished read when it is current for NotAllowRepeat; true then.
  bool TakeRead(bool NotAllowRepeat, const TPrizeGroups &Groups);
  // Waits for the running read, the calling thread's events processed.
  void WaitForRead();

  std::shared_ptr<TDrawWorker> FWorker;
  std::shared_ptr<bool> FAlive =
      std::make_shared<bool>(true); // what the worker tells after the pool is gone finds nothing
  std::shared_ptr<TRead> FRead;     // the last read started, until it is taken or given up
  TCandidateList FTitles;
  TPersonLabels FLabels;
  TPrizeGroups FGroups;
  TDbStamp FStamp;
  bool FNotAllowRepeat = true;
  bool FValid = false;
};

// Fair picking of distinct candidates: a generator seeded from the operating
// system's entropy source and a partial Fisher-Yates shuffle, so every set of
// k distinct indices is equally likely and a pick never loops.
class TPicker {
public:
  TPicker();
  explicit TPicker(std::uint64_t Seed);
  // k distinct indices out of 0..n-1 (k is cut to n), in the order picked.
  std::vector<int> Pick(int K, int N);
  static TPicker &Shared();

private:
  std::mt19937_64 FGen;
  std::vector<int> FPerm;
};
