/*
 * Keeps the participants' writes for one run on a single transaction with reusable prepared
 * statements, and answers the duplicate rule quickly from memory. TNameBatch reads every stored
 * title once into TTitleKeys, an open-addressing set of 64-bit hashes kept at most half full. That
 * set rules out absent titles without a query and sends only hash hits to the indexed statement;
 * 工号 are read once into a QSet. Every insert goes through RunInsert, which updates both caches,
 * records the row in TWrittenPeople when asked, and tells a refusal of one row apart from an error
 * of the whole database. TNameLookup answers the same rule for one typed person by direct queries.
 */
#include "NameBatchHelper.h"

#include "AsciiCase.h"
#include "TextHash.h"

#include <sqlite3.h>

#include <QStringEncoder>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>

namespace Names {

namespace {
// Bound in Exists() with Common::LowerAscii(Title), to match lower(Title) of the stored rows.
const QString KExistsSql = QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ?\r\n limit 1\r\n");
const QString KInsertSql = QStringLiteral(" insert into tb_Name(Title) \r\n values(?)\r\n");

// The hash of Title under the look-up's case rule; never 0 (0 marks a free slot).
quint64 TitleKey(QStringView Title) {
  const quint64 h = Common::TextHash(Title, true);
  // Mapping 0 to 1 can make two titles share a hash; that only costs one more confirming query,
  // never a wrong answer.
  return h == 0 ? 1 : h;
}

// The first slot of Key in a table of Mask + 1 slots: the key's bits mixed,
// so that keys differing only in high bits spread too.
std::size_t FirstSlot(quint64 Key, std::size_t Mask) { return std::size_t((Key * 0x9E3779B97F4A7C15ULL) >> 32) & Mask; }
} // namespace

namespace {
// 2 << 20 is 2 MiB, that is 262144 slots of 8 bytes; a slot array at least that large is aligned
// to it so huge pages can back it.
constexpr std::size_t KHugePage = std::size_t(2) << 20;
}

quint64 *TNameBatch::TTitleKeys::AllocateSlots(std::size_t Size) {
  const std::size_t bytes = Size * sizeof(quint64);
  void *block = nullptr;
  if (bytes >= KHugePage) {
    // posix_memalign does not zero its block, hence the memset; both branches give memory that
    // std::free releases, as ~TTitleKeys and Reserve do.
    if (posix_memalign(&block, KHugePage, bytes) != 0) throw std::bad_alloc();
    madvise(block, bytes, MADV_HUGEPAGE); // only advice: without huge pages the set works the same
    std::memset(block, 0, bytes);
  } else {
    block = std::calloc(Size, sizeof(quint64));
    if (!block) throw std::bad_alloc();
  }
  return static_cast<quint64 *>(block);
}

TNameBatch::TTitleKeys::~TTitleKeys() { std::free(FSlots); }

// Slots are the smallest power of two from 1024 that is at least twice Count, so the set stays at
// most half full; e.g. Count 3000 goes 1024, 2048, 4096, 8192. A request that fits the present
// table changes nothing.
void TNameBatch::TTitleKeys::Reserve(std::size_t Count) {
  std::size_t size = 1024;
  while (size < 2 * Count) size *= 2;
  if (size <= FSize) return;
  quint64 *old = FSlots;
  const std::size_t oldSize = FSize;
  FSlots = AllocateSlots(size);
  FSize = size;
  // FCount restarts at zero because the old keys are inserted again; the new table is at least
  // twice their count, so none of these inserts grows it.
  FCount = 0;
  for (std::size_t i = 0; i < oldSize; ++i)
    if (old[i] != 0) Insert(old[i]);
  std::free(old);
}

bool TNameBatch::TTitleKeys::Contains(quint64 Key) const {
  if (FSize == 0) return false;
  const std::size_t mask = FSize - 1;
  // The probe always ends: Insert keeps at least half the slots free, so a free slot is met before
  // the search wraps round.
  for (std::size_t i = FirstSlot(Key, mask);; i = (i + 1) & mask) {
    if (FSlots[i] == Key) return true;
    if (FSlots[i] == 0) return false;
  }
}

void TNameBatch::TTitleKeys::Prefetch(quint64 Key) const {
  if (FSize != 0) __builtin_prefetch(FSlots + FirstSlot(Key, FSize - 1));
}

void TNameBatch::TTitleKeys::Insert(quint64 Key) {
  // Example: with 1024 slots the 513th key gives 2 * 513 > 1024, and Reserve(513) moves to 2048
  // slots; the first insert into an empty set allocates 1024.
  if (2 * (FCount + 1) > FSize) Reserve(FCount + 1); // doubles the table
  const std::size_t mask = FSize - 1;
  std::size_t i = FirstSlot(Key, mask);
  while (FSlots[i] != 0) {
    // A key already present is neither stored nor counted again.
    if (FSlots[i] == Key) return;
    i = (i + 1) & mask;
  }
  FSlots[i] = Key;
  ++FCount;
}

// Text that is not a whole number leaves FExceptId at -1.
TNameLookup::TNameLookup(const QString &ExceptId) {
  bool isNumber = false;
  const qint64 id = ExceptId.toLongLong(&isNumber);
  if (isNumber) FExceptId = id;
}

bool TNameLookup::Exists(const QString &Title) const {
  return Data::Query(
             QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ? and id <> ?\r\n limit 1\r\n"),
             {Common::LowerAscii(Title), FExceptId})
             ->Count() > 0;
}

bool TNameLookup::EmpNoExists(const QString &EmpNo) const {
  TDbSession session;
  // Without the people columns no participant has a 工号, so nothing can match.
  if (!session.Db().HasPeopleColumns()) return false;
  // "EmpNo <> ''" lets the statement use the partial index of the 工号.
  return Data::Query(QStringLiteral(" select 1\r\n from tb_Name\r\n where EmpNo = ? and EmpNo <> '' and id <> ?\r\n"
                                    " limit 1\r\n"),
                     {EmpNo, FExceptId})
             ->Count() > 0;
}

// The low byte of an extended result code is its primary code, so SQLITE_CONSTRAINT_UNIQUE and its
// like count too.
bool IsRowRefusal(const ESQLiteException &Error) { return (Error.Code() & 0xFF) == SQLITE_CONSTRAINT; }

int TitleLength(const QString &Title) {
  // Without surrogate pairs every UTF-16 unit is one character.
  if (Title.size() <= MaxTitleLength) return int(Title.size());
  // Counted pair by pair: a high surrogate followed by a low one is one character, a lone
  // surrogate is one too; e.g. 'a' and a pair are 2 characters in 3 units.
  qsizetype count = 0;
  const qsizetype size = Title.size();
  for (qsizetype i = 0; i < size; ++i) {
    if (Title.at(i).isHighSurrogate() && i + 1 < size && Title.at(i + 1).isLowSurrogate()) ++i;
    ++count;
  }
  return int(qMin<qsizetype>(count, std::numeric_limits<int>::max()));
}

bool IsTitleTooLong(const QString &Title) {
  if (Title.size() <= MaxTitleLength) return false;
  // More than twice the limit in UTF-16 units is too long whatever the pairs.
  if (Title.size() > 2 * qsizetype(MaxTitleLength)) return true;
  // Between 101 and 200 units the pairs decide: 150 units holding 50 pairs are 100 characters, not
  // too long.
  return TitleLength(Title) > MaxTitleLength;
}

namespace {
// Text as the table gives it back: the database holds UTF-8, where half of a
// surrogate pair alone becomes the replacement character.
bool HasSurrogate(QStringView Text) {
  for (const QChar c : Text)
    if (c.isSurrogate()) return true;
  return false;
}
QString StoredText(QStringView Text) {
  // The stateless UTF-8 encoder turns a lone surrogate into the replacement character; decoding
  // back gives the text as the table would return it, with valid pairs unchanged.
  QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  return QString::fromUtf8(QByteArray(encoder(Text)));
}
} // namespace

void TWrittenPeople::Add(qint64 Id, QStringView Title, QStringView EmpNo, QStringView Dept) {
  for (const QStringView part : {Title, EmpNo, Dept}) {
    // Only a text with a surrogate goes through the round trip; the rest are copied as they are.
    if (HasSurrogate(part)) {
      const QString stored = StoredText(part);
      FText.insert(FText.end(), stored.utf16(), stored.utf16() + stored.size());
    } else {
      FText.insert(FText.end(), part.utf16(), part.utf16() + part.size());
    }
    // One end per text, three a person, so Text(3 * I + k) finds each text from the end before it.
    FEnds.push_back(static_cast<quint32>(FText.size()));
  }
  FIds.push_back(Id);
}

QStringView TWrittenPeople::Text(int I) const {
  // Text 0 starts at 0, every other text where the previous one ended.
  const quint32 start = I == 0 ? 0 : FEnds[static_cast<std::size_t>(I - 1)];
  return QStringView(FText.data() + start, qsizetype(FEnds[static_cast<std::size_t>(I)] - start));
}

bool TWrittenPeople::Whole() const {
  // The connection must be the same, no other commit may lie between the stamps, and the
  // connection's own changes must equal the rows recorded.
  if (!FCommitted || Before.Connection != After.Connection || Before.OtherCommits != After.OtherCommits ||
      After.OwnChanges - Before.OwnChanges != qint64(FIds.size()))
    return false;
  // Ids must rise strictly, checked pair by pair; zero or one row passes.
  for (std::size_t i = 1; i < FIds.size(); ++i)
    if (FIds[i] <= FIds[i - 1]) return false;
  return true;
}

TNameBatch::TNameBatch(TRowRefusalNotice OnRowRefused, bool DistinctRun, TWrittenPeople *Written)
    : FTx(std::make_unique<TDbTransaction>()), FExists(std::make_unique<TSQLiteStatement>(FTx->Db(), KExistsSql)),
      FInsert(std::make_unique<TSQLiteStatement>(FTx->Db(), KInsertSql)), FOnRowRefused(std::move(OnRowRefused)) {
  FDistinctRun = DistinctRun;
  if (Written) {
    *Written = TWrittenPeople();
    // Taken once the transaction is open and before any row, so the difference to After covers
    // this batch.
    Written->Before = FTx->Db().Stamp();
    FWritten = Written;
  }
}

TNameBatch::~TNameBatch() {
  // Statements are finalized before the transaction ends.
  FInsert.reset();
  FInsertPerson.reset();
  FExists.reset();
  FTx.reset();
}

void TNameBatch::LoadTitleKeys() {
  TSQLiteStatement count(FTx->Db(), QStringLiteral("select count(*) from tb_Name"));
  // A count that yields no row, or a negative one, reserves nothing for stored rows.
  const qint64 stored = count.Step() ? std::max<qint64>(0, count.ColumnInt64(0)) : 0;
  // In a number run the batch's own titles never enter the set (see RunInsert), so only the stored
  // rows need room.
  FKeys.Reserve(std::size_t(stored + (FDistinctRun ? 0 : FExpected)));
  TSQLiteStatement titles(FTx->Db(), QStringLiteral("select Title from tb_Name where Title is not null"));
  while (titles.Step()) FKeys.Insert(TitleKey(titles.ColumnText(0)));
  FKeysLoaded = true;
}

bool TNameBatch::Exists(const QString &Title) {
  // Loaded on first use, not in the constructor, so a batch that never asks Exists() reads no
  // titles.
  if (!FKeysLoaded) LoadTitleKeys();
  // A hash not in the set proves the title absent; a hash present may belong to another title, so
  // the indexed statement decides.
  if (!FKeys.Contains(TitleKey(Title))) return false;
  FExists->BindAll({Common::LowerAscii(Title)});
  bool found = false;
  try {
    // On error the statement is reset before the error goes on, so the next call can bind it
    // again.
    found = FExists->Step();
  } catch (...) {
    FExists->Reset();
    throw;
  }
  FExists->Reset();
  return found;
}

void TNameBatch::Prefetch(QStringView Title) const {
  // Before the set is loaded there is nothing to fetch.
  if (FKeysLoaded) FKeys.Prefetch(TitleKey(Title));
}

bool TNameBatch::Insert(const QString &Title) {
  return RunInsert([&] { FInsert->ExecText(Title); }, Title);
}

bool TNameBatch::EmpNoExists(const QString &EmpNo) {
  if (!FEmpNosLoaded) {
    if (FTx->Db().HasPeopleColumns()) {
      TSQLiteStatement read(FTx->Db(), QStringLiteral("select EmpNo from tb_Name where EmpNo <> ''"));
      while (read.Step()) FEmpNos.insert(read.ColumnText(0));
    }
    FEmpNosLoaded = true;
  }
  return FEmpNos.contains(EmpNo);
}

bool TNameBatch::InsertPerson(const QString &Title, const QString &EmpNo, const QString &Dept) {
  // With neither 工号 nor 部门 the one-column statement is used.
  if (EmpNo.isEmpty() && Dept.isEmpty()) return Insert(Title);
  if (!FInsertPerson)
    FInsertPerson = std::make_unique<TSQLiteStatement>(
        FTx->Db(), QStringLiteral(" insert into tb_Name(Title, EmpNo, Dept) \r\n values(?, ?, ?)\r\n"));
  const auto orNull = [](const QString &Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); };
  const bool done = RunInsert([&] { FInsertPerson->Exec({Title, orNull(EmpNo), orNull(Dept)}); }, Title, EmpNo, Dept);
  // A set not loaded yet will read this row from the table on first use, within the same
  // transaction.
  if (done && !EmpNo.isEmpty() && FEmpNosLoaded) FEmpNos.insert(EmpNo);
  return done;
}

bool TNameBatch::RunInsert(const std::function<void()> &Run, const QString &Title, const QString &EmpNo,
                           const QString &Dept) {
  try {
    Run();
    // Reached only when Run succeeded: the set learns the title (unless in a number run), and
    // Written gets the id the database just gave.
    if (FKeysLoaded && !FDistinctRun) FKeys.Insert(TitleKey(Title));
    if (FWritten) FWritten->Add(FTx->Db().LastInsertRowId(), Title, EmpNo, Dept);
    return true;
  } catch (const ESQLiteException &e) {
    // Both statements are reset, since either may be the one that failed.
    FInsert->Reset();
    if (FInsertPerson) FInsertPerson->Reset();
    // Only a constraint refuses this one row; every other error (the folder
    // or the file cannot be written, the disk is full, the database is
    // locked or damaged) would refuse every row alike and ends the run.
    // The caller's transaction rolls back what the run has written so far.
    if (!IsRowRefusal(e) || !FTx->Db().InTransaction()) throw;
    if (FOnRowRefused) FOnRowRefused(e.Message());
    return false;
  }
}

void TNameBatch::Commit() {
  // Insert() and Exists() must not be called after Commit(): their statements are released here,
  // before the commit.
  FInsert.reset();
  FInsertPerson.reset();
  FExists.reset();
  FTx->Commit();
  if (FWritten) {
    FWritten->After = FTx->Db().Stamp();
    // Committed only when the commit really ended the transaction; a batch that joined an outer
    // one stays uncommitted here, so Whole() is false.
    FWritten->FCommitted = !FTx->Db().InTransaction();
  }
}

} // namespace Names
