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
#include "DrawLog.h"
#include "SqliteHelper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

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
// out (None), only the entries of the groups (Only), all but them (Except).
struct TSealGroups {
  enum { None, Only, Except } Mode = None;
  QList<QByteArray> Groups; // NFC, UTF-8
  // "only:<hex>" / "except:<hex>": the groups one a line, hex of their UTF-8;
  // empty for None.
  QString Proof() const;
  // The groups of a proof's value; false when it is none.
  static bool FromProof(const QString &Value, TSealGroups &Out);
  bool Allows(const QByteArray &Group) const;
};

// The list that decides who is a candidate.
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
  QByteArray Sha256() const;
  // The candidates of a round, in the list's order: the entries marked '-'
  // (and 'W' when winners may win again).
  std::vector<int> Candidates(bool NotAllowRepeat, const TSealGroups &Groups = {}) const;
  // SHA-256 of the candidates' names, one per line ("<name>\n").
  QByteArray CandidatesSha256(const std::vector<int> &Candidates) const;
  int Size() const { return int(FEntries.size()); }
  const TSealEntry &At(int i) const { return FEntries.at(std::size_t(i)); }
  void SetMark(int i, char Mark) { FEntries.at(std::size_t(i)).Mark = Mark; }

private:
  std::vector<TSealEntry> FEntries;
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
class TDrawSeal {
public:
  void SetFolder(const QString &Folder) { FFolder = Folder; }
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
  TSealedRound Draw(int Count, bool NotAllowRepeat, QString *LogError, const QStringList *Rolled = nullptr,
                    const TSealGroups &Groups = {});
  // In the caller's transaction, with the round's wins: the seal's counter
  // and list move on. An EAppError when another round came meanwhile.
  void Record(const TSealedRound &Round);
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

private:
  QString WriteLog(const Stage::TDrawLogEntry &Entry) const;
  void FlushLog(TSealRow &Row, QString *LogError);
  QString WriteFile(const QString &Prefix, const QByteArray &Text) const;

  QString FFolder;
  // The list as the last round here left it, while the database is unchanged.
  TSealList FList;
  TDbStamp FStamp;
  qint64 FListSeal = 0;
};
