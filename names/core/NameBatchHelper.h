#pragma once
// Bulk writing of participants: one connection, one transaction and two
// prepared statements for a whole import or number run, instead of one
// connection and one commit per row.
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "SqliteHelper.h"

namespace Names {

// True when the database refused a statement because of the row it wrote (a
// constraint, SQLITE_CONSTRAINT and its extended codes). Every other code is
// about the database as a whole: read-only file or folder, full disk, lock,
// I/O error, damaged file.
bool IsRowRefusal(const ESQLiteException &Error);

// Told the message of a statement refused for its own row while a batch goes
// on (the windows show it in the plain message box).
using TRowRefusalNotice = std::function<void(const QString &Message)>;

// The duplicate rule of the participants, written once for the import, the
// number runs and the typed entry: a person is on the list already when a
// participant has their 工号 (exactly), or, when they have none, their name
// (by the case rule of the titles). List answers EmpNoExists(EmpNo) and
// Exists(Title): a TNameBatch, or a TNameLookup for one person.
template <class TList> bool PersonExists(TList &&List, const QString &Title, const QString &EmpNo) {
  return EmpNo.isEmpty() ? List.Exists(Title) : List.EmpNoExists(EmpNo);
}

// The look-ups of the duplicate rule for one person typed in, by the
// indexed statements (no list read into memory). ExceptId: a participant not
// counted (the one whose row is being changed); empty for none.
class TNameLookup {
public:
  explicit TNameLookup(const QString &ExceptId = QString());
  bool Exists(const QString &Title) const;
  bool EmpNoExists(const QString &EmpNo) const;

private:
  qint64 FExceptId = -1;
};

// What a batch wrote, for a list that shows it without reading the table
// again: every participant inserted, in the order written, with the id the
// database gave it and the texts as the table holds them; and the
// database's stamps taken inside the batch's transaction, before its first
// row and right after its commit.
class TWrittenPeople {
public:
  int Count() const { return static_cast<int>(FIds.size()); }
  qint64 Id(int I) const { return FIds[static_cast<std::size_t>(I)]; }
  QStringView Title(int I) const { return Text(3 * I); }
  QStringView EmpNo(int I) const { return Text(3 * I + 1); }
  QStringView Dept(int I) const { return Text(3 * I + 2); }
  // True when the batch was committed on its own (not inside another
  // transaction) and the stamps show that nothing but these rows was
  // written in between, with ids rising as written.
  bool Whole() const;

  TDbStamp Before;
  TDbStamp After;

private:
  friend class TNameBatch;
  void Add(qint64 Id, QStringView Title, QStringView EmpNo, QStringView Dept);
  QStringView Text(int I) const;

  std::vector<qint64> FIds;
  std::vector<quint32> FEnds;  // three a person: where the title, the 工号 and the 部门 end in FText
  std::vector<char16_t> FText; // the texts back to back
  bool FCommitted = false;
};

// Opens (or joins) a transaction on the database file of the working
// directory. Exists() and Insert() follow the record statements' rules:
// a title exists when a participant's title equals it with ASCII letters
// compared without regard to case; Insert() stores the title as given.
class TNameBatch {
public:
  // OnRowRefused: see Insert(). DistinctRun: the titles this batch inserts
  // are known to differ from each other (a number run), so Exists() need only
  // know the titles stored before. Written: cleared, then given what the
  // batch writes (see TWrittenPeople); null: nothing is kept.
  explicit TNameBatch(TRowRefusalNotice OnRowRefused = {}, bool DistinctRun = false, TWrittenPeople *Written = nullptr);
  ~TNameBatch(); // rolls back when Commit() was not called
  TNameBatch(const TNameBatch &) = delete;
  TNameBatch &operator=(const TNameBatch &) = delete;

  // The first call reads every title once into a set of hashes, so a title
  // that is not there costs no query; a hash that is there is confirmed by
  // the indexed look-up.
  bool Exists(const QString &Title);
  // Title is likely to be looked up next: its place in the set of hashes is
  // fetched into the cache meanwhile.
  void Prefetch(QStringView Title) const;
  // About Count titles will be inserted: the set of hashes makes room for
  // them when it is first read, instead of growing on the way.
  void ExpectRows(qint64 Count) { FExpected = qMax<qint64>(0, Count); }
  // Inserts one participant that has not won. A statement refused for this
  // row alone (a constraint, see IsRowRefusal) is told to OnRowRefused and
  // gives false; the batch goes on. Any other error is
  // raised (ESQLiteException): it would refuse every row, so it ends the run,
  // and the batch's transaction rolls back everything written so far.
  [[nodiscard]] bool Insert(const QString &Title);
  // The duplicate rule of a person with a 工号: true when a participant has
  // this 工号 (exactly), stored before or inserted by this batch.
  bool EmpNoExists(const QString &EmpNo);
  // Inserts one participant with their 工号 and 部门 (either may be empty;
  // an empty one is stored as NULL), as Insert() does.
  [[nodiscard]] bool InsertPerson(const QString &Title, const QString &EmpNo, const QString &Dept);
  void Commit();

private:
  void LoadTitleKeys();
  bool RunInsert(const std::function<void()> &Run, const QString &Title, const QString &EmpNo = QString(),
                 const QString &Dept = QString());

  // Hashes of the lowered titles in the table, in an open-addressing set
  // (0 marks a free slot; no key is 0).
  class TTitleKeys {
  public:
    TTitleKeys() = default;
    TTitleKeys(const TTitleKeys &) = delete;
    TTitleKeys &operator=(const TTitleKeys &) = delete;
    ~TTitleKeys();
    void Reserve(std::size_t Count);
    bool Contains(quint64 Key) const;
    void Insert(quint64 Key);
    void Prefetch(quint64 Key) const;

  private:
    // The slots of a large set lie in huge pages where the system offers
    // them: a look-up then costs one miss of the cache, not a walk through
    // the page tables besides.
    static quint64 *AllocateSlots(std::size_t Size);
    quint64 *FSlots = nullptr;
    std::size_t FSize = 0; // a power of two, or 0
    std::size_t FCount = 0;
  };

  std::unique_ptr<TDbTransaction> FTx;
  TTitleKeys FKeys;
  bool FKeysLoaded = false;
  bool FDistinctRun = false;
  qint64 FExpected = 0;
  std::unique_ptr<TSQLiteStatement> FExists;
  std::unique_ptr<TSQLiteStatement> FInsert;
  std::unique_ptr<TSQLiteStatement> FInsertPerson;
  QSet<QString> FEmpNos;
  bool FEmpNosLoaded = false;
  TRowRefusalNotice FOnRowRefused;
  TWrittenPeople *FWritten = nullptr;
};

// The longest participant title, in characters (a character written as a
// surrogate pair counts once).
inline constexpr int MaxTitleLength = 100;
// The number of characters of Title as MaxTitleLength counts them.
int TitleLength(const QString &Title);
// True when Title is longer than MaxTitleLength.
bool IsTitleTooLong(const QString &Title);

// How often long loops report progress and let the window paint.
inline constexpr int NameBatchProgressStep = 2000;

} // namespace Names
