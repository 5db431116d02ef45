#pragma once
// A draw anyone in the hall can check afterwards (commit, then reveal).
//
// Before the first round the program seals the draw: it takes a secret seed
// of 32 bytes from the operating system, writes the list that decides who is
// a candidate and the prize plan to files of the event folder, and publishes
// the commitment, a SHA-256 over the seed and both files' digests (in the
// draw log and on the stage, as text and QR code). A witness in the hall may
// add an input that is mixed into the seed. Every round then takes its
// winners from the seed alone: a ChaCha20 key stream for the round's number
// drives a Fisher-Yates shuffle of the candidates in their fixed order. When
// the last place is drawn (or the operator asks) the seed is made public, and
// anyone can recompute every round from the event folder (DrawVerify.h).
// docs/verify.md describes every byte of it; the seed stays in the keyed
// database (tb_Seal) and appears nowhere else before it is made public.
#include "CandidateList.h"
#include "DrawLog.h"
#include "SqliteHelper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDrawWorker;
class TSQLiteDatabase;
struct TPrizeGroups;

namespace Stage {

// ---- the pieces of the procedure (raw bytes in, raw bytes out) ----

QByteArray Sha256(const QByteArray &Data);
QByteArray HmacSha256(const QByteArray &Key, const QByteArray &Data);
// 32 bytes from the operating system's generator.
QByteArray NewSeed();
// SHA-256("ZorvaneLucky seal v1" | seed | list digest | plan digest).
QByteArray SealCommitment(const QByteArray &Seed, const QByteArray &ListSha256, const QByteArray &PlanSha256);
// The key of every round: HMAC-SHA256 keyed with the seed over
// "ZorvaneLucky witness v1", a zero byte and the witness's input (UTF-8, NFC).
QByteArray RoundKey(const QByteArray &Seed, const QString &Witness);
// The first Bytes bytes of round RoundNo's key stream: ChaCha20 (20 rounds,
// 64-bit block counter from 0, 8-byte nonce = RoundNo little-endian).
QByteArray RoundStream(const QByteArray &Key, quint64 RoundNo, int Bytes);
// The winners of round RoundNo: Count distinct positions out of Candidates,
// in the order drawn (a partial Fisher-Yates shuffle driven by the round's
// key stream, 32-bit words, rejection sampling).
std::vector<int> SealedPick(const QByteArray &Key, quint64 RoundNo, int Count, int Candidates);
// The commitment as the stage prints it: its first 16 digits in groups of 4.
QString ShortCheckValue(const QString &Hex);
// A name as the lists hold it: NFC, UTF-8, "\" "\n" "\r" "\t" escaped.
QByteArray ListName(const QByteArray &NfcUtf8);
} // namespace Stage

// One participant of the list: the name (NFC, UTF-8), the title as the
// database has it, and the mark: '-' a candidate, 'W' holds a win, 'A' absent.
struct TSealEntry {
  QByteArray Name;
  QString Title;
  char Mark = '-';
  QByteArray Group{}; // the participant's group (部门), NFC, UTF-8; empty for none
};

// Who may win a round under the seal, as its proof writes it: nobody left
// out (gmNone), only the entries of the groups (gmOnly), all but them (gmExcept).
struct TSealGroups {
  enum { gmNone, gmOnly, gmExcept } Mode = gmNone;
  QList<QByteArray> Groups; // NFC, UTF-8
  // "only:<hex>" / "except:<hex>": the groups one a line, hex of their UTF-8;
  // empty for None.
  QString Proof() const;
  // The groups of a proof's value; false when it is none.
  static bool FromProof(const QString &Value, TSealGroups &Out);
  bool Allows(const QByteArray &Group) const;
  bool operator==(const TSealGroups &) const = default;
};

// The list that decides who is a candidate. A million entries are kept in
// a few dozen megabytes: the names back to back in one text, each group once,
// and a small record per entry (a title of its own only where it is not its
// name read back).
class TSealList {
public:
  // Every distinct participant title of the database, ordered by name
  // (UTF-8 bytes of the NFC form), then by mark.
  static TSealList FromDatabase();
  // A list file's text; false when it is not one.
  static bool FromText(const QByteArray &Text, TSealList &List);
  // The list file: one line per participant, "<mark>\t<name>\n", or
  // "<mark>\t<name>\t<group>\n" for a participant of a group.
  QByteArray Text() const;
  // SHA-256 of Text(), without making it.
  QByteArray Sha256() const;
  // The candidates of a round, in the list's order: the entries marked '-'
  // (and 'W' when winners may win again).
  std::vector<int> Candidates(bool NotAllowRepeat, const TSealGroups &Groups = {}) const;
  // SHA-256 of the candidates' names, one per line ("<name>\n").
  QByteArray CandidatesSha256(const std::vector<int> &Candidates) const;
  int Size() const { return int(FItems.size()); }
  TSealEntry At(int I) const;
  QString TitleAt(int I) const;
  void SetMark(int I, char Mark) { FItems.at(std::size_t(I)).Mark = Mark; }

private:
  struct TItem {
    quint32 Name = 0; // where the name starts in FNames
    quint32 NameSize = 0;
    quint32 Title = 0; // where its own title starts in FTitles
    quint32 TitleSize = 0;
    quint32 Group = 0; // in FGroups (0: none)
    char Mark = '-';
    bool OwnTitle = false; // else the title is the name read as UTF-8
  };
  QByteArrayView NameOf(const TItem &Item) const { return {FNames.constData() + Item.Name, qsizetype(Item.NameSize)}; }
  // Adds an entry: Title is kept only when it is not Name read as UTF-8.
  void Add(QByteArrayView Name, const QString &Title, char Mark, QByteArrayView Group);
  quint32 GroupIndex(QByteArrayView Group);
  void Sort();
  void AppendLine(QByteArray &Out, const TItem &Item) const;

  QByteArray FNames;
  QString FTitles;
  QList<QByteArray> FGroups{QByteArray()};
  std::vector<TItem> FItems;
};

namespace Stage {
// The prize plan as the seal commits to it: the draw order, the no-repeat
// rule and every prize (level, gift, places, places per round) in draw order.
QByteArray PlanText();

// Who may win a prize, as the seal writes it.
TSealGroups SealGroups(const TPrizeGroups &Groups);

// The folder of the lists and plans, inside the event folder.
QString SealFolderName(); // "抽奖验证"
} // namespace Stage

// ---- the seal in the database ----

// One seal (a row of tb_Seal).
struct TSealRow {
  qint64 Id = 0;
  QByteArray Seed;
  QString Witness; // empty: none given
  QString Commitment;
  int FirstRound = 1;         // the event's number of its first round
  int LastRound = 0;          // the number of its last round drawn (FirstRound - 1: none yet)
  QString StateSha256;        // the list as the log has it after its last round
  QString PlanSha256;         // the plan as the log has it
  QString ListFile, PlanFile; // the files it was sealed with, and their digests
  QString ListSha256, SealPlanSha256;
  int Logged = 0; // its log lines written: 1 the seal, 2 the witness, 4 the reveal
  bool Revealed = false;
  bool Active() const { return Id > 0 && !Revealed; }
  bool Drawn() const { return LastRound >= FirstRound; }
};
namespace Stage {
// The latest seal of the event; false when there is none (also for a file
// of an earlier version, which has no table of seals).
bool LatestSeal(TSealRow &Row);
// Makes the table of seals when missing (a file of an earlier version gets
// it with its first seal).
void CreateSealTable(TSQLiteDatabase &Db);
} // namespace Stage

// A round drawn under the seal, until it is recorded and logged.
struct TSealedRound {
  qint64 SealId = 0;
  int RoundNo = 0;
  bool NotAllowRepeat = true;
  int Candidates = 0;
  QString CandidatesSha256;
  TSealGroups Groups;       // who may win the round
  std::vector<int> Picks;   // positions among the candidates, in the order drawn
  std::vector<int> Entries; // the winners' entries of the list
  QStringList Winners;      // their titles
  QString StateAfter;       // the list's digest once they hold their win
};

// The files of a seal could not be written: the round is drawn without it.
class ESealFiles : public EAppError {
public:
  using EAppError::EAppError;
};

// The seal of one event folder as the draw uses it.
//
// At a million participants the list and its digests take seconds to make,
// so they are made ready on the draw's worker (SetWorker): the list of a new
// seal while the first round is announced, and the next round's draw while
// its prize is announced (Prepare). What the worker made counts only while
// the database is as it was when the job began (the stamp of this thread's
// connection, and the seal's row); otherwise it is made again. A stop that
// comes before it is ready waits with the thread's events processed.
class TDrawSeal {
public:
  TDrawSeal();
  ~TDrawSeal();
  TDrawSeal(const TDrawSeal &) = delete;
  TDrawSeal &operator=(const TDrawSeal &) = delete;

  void SetFolder(const QString &Folder) { FFolder = Folder; }
  // The thread the list and the round are made ready on; without one, Draw
  // and Ensure make them on the calling thread.
  void SetWorker(std::shared_ptr<TDrawWorker> Worker) { FWorker = std::move(Worker); }
  // Told after a seal was made in the background (the stage shows its commitment).
  void SetOnSealMade(std::function<void()> Made) { FOnSealMade = std::move(Made); }
  // Told after this program wrote the seal's own rows or log lines, which
  // change no participant (the candidate pool stays current).
  void SetOnOwnWrites(std::function<void(const TDbStamp &Before, const TDbStamp &After)> Writes) {
    FOnOwnWrites = std::move(Writes);
  }
  // Starts making ready on the worker what the next round drawn with these
  // options needs: the list of a new seal first when none is in force (the
  // seal is then made in this thread as soon as it runs its events), then the
  // round. Returns at once; does nothing without a worker.
  void Prepare(int Count, bool NotAllowRepeat, const TSealGroups &Groups = {});
  // Whether the next Draw with these options finds its round ready and current.
  bool Ready(int Count, bool NotAllowRepeat, const TSealGroups &Groups = {}) const;
  // This program wrote nothing that changes the list (a trial write rolled
  // back) and the database went from Before to After: a job current at
  // Before stays current.
  void KeepCurrent(const TDbStamp &Before, const TDbStamp &After);
  // Whether the worker is making the list of a new seal now.
  bool MakingSeal() const;
  // Waits, the calling thread's events processed, until the new seal the
  // worker makes is made (nothing when none is being made).
  void WaitForSeal();

  // The seal in force, made now when there is none: the list and the plan
  // written, the seed drawn, the commitment logged. Log lines that could not
  // be written before are written first. LogError: why the log could not be
  // written (empty when it was).
  TSealRow Ensure(QString *LogError);
  // The winners of the next round under the seal (Count places, cut to the
  // candidates there are). A list or plan changed since the last round is
  // written and logged first. Rolled, when given: the names that rolled, each
  // of which must still be a candidate (an EAppError names one that is not).
  // Groups: who may win the round (a prize limited to groups).
  TSealedRound Draw(int Count, bool NotAllowRepeat, QString *LogError, const TCandidateList *Rolled = nullptr,
                    const TSealGroups &Groups = {});
  // In the caller's transaction, with the round's wins: the seal's counter
  // and list move on. An EAppError when another round came meanwhile. On any
  // thread's connection (the round may be recorded on the draw's worker).
  static void Record(const TSealedRound &Round);
  // After the caller's transaction committed.
  void Recorded(const TSealedRound &Round);
  // The 验证 column of the round's log lines, one per winner.
  QStringList Proofs(const TSealedRound &Round) const;
  // The witness's input: allowed while the seal in force (made now when there
  // is none) has drawn no round and has none. An EAppError otherwise.
  QString SetWitness(const QString &Text);
  // The seed made public: the seal in force ends; the next round makes a new
  // one. False (nothing done) when no seal is in force.
  bool Reveal(QString *LogError);

  struct TJob; // one job of the worker (DrawSeal.cpp)

private:
  QString WriteLog(const Stage::TDrawLogEntry &Entry) const;
  void FlushLog(TSealRow &Row, QString *LogError);
  // Starts the job the wanted options need, unless it runs or is done and current.
  void Kick();
  void Start(const std::shared_ptr<TJob> &Job);
  std::shared_ptr<TJob> NewJob(const TSealRow *Row) const;
  // Whether a finished job still holds for the database and seal as they are now.
  bool Current(const TJob &Job, const TSealRow *Row) const;
  // A new seal from the list a job made.
  TSealRow MakeSeal(const TJob &Job, QString *LogError);
  void JobDone(const std::shared_ptr<TJob> &Job);

  QString FFolder;
  std::shared_ptr<TDrawWorker> FWorker;
  std::shared_ptr<TJob> FJob; // the last job started, until it is taken or given up
  // The round Prepare asked for.
  bool FWanted = false;
  int FCount = 0;
  bool FNotAllowRepeat = true;
  TSealGroups FGroups;
  std::function<void()> FOnSealMade;
  std::function<void(const TDbStamp &, const TDbStamp &)> FOnOwnWrites;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
