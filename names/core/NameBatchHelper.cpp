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
const QString KExistsSql = QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ?\r\n limit 1\r\n");
const QString KInsertSql = QStringLiteral(" insert into tb_Name(Title) \r\n values(?)\r\n");

// The hash of Title under the look-up's case rule; never 0 (0 marks a free slot).
quint64 TitleKey(QStringView Title) {
  const quint64 H = Common::TextHash(Title, true);
  return H == 0 ? 1 : H;
}

// The first slot of Key in a table of Mask + 1 slots: the key's bits mixed,
// so that keys differing only in high bits spread too.
std::size_t FirstSlot(quint64 Key, std::size_t Mask) { return std::size_t((Key * 0x9E3779B97F4A7C15ULL) >> 32) & Mask; }
} // namespace

namespace {
constexpr std::size_t KHugePage = std::size_t(2) << 20;
}

quint64 *TNameBatch::TTitleKeys::AllocateSlots(std::size_t Size) {
  const std::size_t Bytes = Size * sizeof(quint64);
  void *Block = nullptr;
  if (Bytes >= KHugePage) {
    if (posix_memalign(&Block, KHugePage, Bytes) != 0) throw std::bad_alloc();
    madvise(Block, Bytes, MADV_HUGEPAGE); // only advice: without huge pages the set works the same
    std::memset(Block, 0, Bytes);
  } else {
    Block = std::calloc(Size, sizeof(quint64));
    if (!Block) throw std::bad_alloc();
  }
  return static_cast<quint64 *>(Block);
}

TNameBatch::TTitleKeys::~TTitleKeys() { std::free(FSlots); }

void TNameBatch::TTitleKeys::Reserve(std::size_t Count) {
  std::size_t Size = 1024;
  while (Size < 2 * Count) Size *= 2;
  if (Size <= FSize) return;
  quint64 *Old = FSlots;
  const std::size_t OldSize = FSize;
  FSlots = AllocateSlots(Size);
  FSize = Size;
  FCount = 0;
  for (std::size_t i = 0; i < OldSize; ++i)
    if (Old[i] != 0) Insert(Old[i]);
  std::free(Old);
}

bool TNameBatch::TTitleKeys::Contains(quint64 Key) const {
  if (FSize == 0) return false;
  const std::size_t Mask = FSize - 1;
  for (std::size_t i = FirstSlot(Key, Mask);; i = (i + 1) & Mask) {
    if (FSlots[i] == Key) return true;
    if (FSlots[i] == 0) return false;
  }
}

void TNameBatch::TTitleKeys::Prefetch(quint64 Key) const {
  if (FSize != 0) __builtin_prefetch(FSlots + FirstSlot(Key, FSize - 1));
}

void TNameBatch::TTitleKeys::Insert(quint64 Key) {
  if (2 * (FCount + 1) > FSize) Reserve(FCount + 1); // doubles the table
  const std::size_t Mask = FSize - 1;
  std::size_t i = FirstSlot(Key, Mask);
  while (FSlots[i] != 0) {
    if (FSlots[i] == Key) return;
    i = (i + 1) & Mask;
  }
  FSlots[i] = Key;
  ++FCount;
}

TNameLookup::TNameLookup(const QString &ExceptId) {
  bool IsNumber = false;
  const qint64 Id = ExceptId.toLongLong(&IsNumber);
  if (IsNumber) FExceptId = Id;
}

bool TNameLookup::Exists(const QString &Title) const {
  return Data::Query(
             QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ? and id <> ?\r\n limit 1\r\n"),
             {Common::LowerAscii(Title), FExceptId})
             ->Count() > 0;
}

bool TNameLookup::EmpNoExists(const QString &EmpNo) const {
  TDbSession Session;
  if (!Session.Db().HasPeopleColumns()) return false;
  // "EmpNo <> ''" lets the statement use the partial index of the 工号.
  return Data::Query(QStringLiteral(" select 1\r\n from tb_Name\r\n where EmpNo = ? and EmpNo <> '' and id <> ?\r\n"
                                    " limit 1\r\n"),
                     {EmpNo, FExceptId})
             ->Count() > 0;
}

bool IsRowRefusal(const ESQLiteException &Error) { return (Error.code() & 0xFF) == SQLITE_CONSTRAINT; }

int TitleLength(const QString &Title) {
  // Without surrogate pairs every UTF-16 unit is one character.
  if (Title.size() <= MaxTitleLength) return int(Title.size());
  qsizetype Count = 0;
  const qsizetype Size = Title.size();
  for (qsizetype i = 0; i < Size; ++i) {
    if (Title.at(i).isHighSurrogate() && i + 1 < Size && Title.at(i + 1).isLowSurrogate()) ++i;
    ++Count;
  }
  return int(qMin<qsizetype>(Count, std::numeric_limits<int>::max()));
}

bool IsTitleTooLong(const QString &Title) {
  if (Title.size() <= MaxTitleLength) return false;
  // More than twice the limit in UTF-16 units is too long whatever the pairs.
  if (Title.size() > 2 * qsizetype(MaxTitleLength)) return true;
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
  QStringEncoder Encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  return QString::fromUtf8(QByteArray(Encoder(Text)));
}
} // namespace

void TWrittenPeople::Add(qint64 Id, QStringView Title, QStringView EmpNo, QStringView Dept) {
  for (const QStringView Part : {Title, EmpNo, Dept}) {
    if (HasSurrogate(Part)) {
      const QString Stored = StoredText(Part);
      FText.insert(FText.end(), Stored.utf16(), Stored.utf16() + Stored.size());
    } else {
      FText.insert(FText.end(), Part.utf16(), Part.utf16() + Part.size());
    }
    FEnds.push_back(static_cast<quint32>(FText.size()));
  }
  FIds.push_back(Id);
}

QStringView TWrittenPeople::Text(int I) const {
  const quint32 Start = I == 0 ? 0 : FEnds[static_cast<std::size_t>(I - 1)];
  return QStringView(FText.data() + Start, qsizetype(FEnds[static_cast<std::size_t>(I)] - Start));
}

bool TWrittenPeople::Whole() const {
  if (!FCommitted || Before.Connection != After.Connection || Before.OtherCommits != After.OtherCommits ||
      After.OwnChanges - Before.OwnChanges != qint64(FIds.size()))
    return false;
  for (std::size_t i = 1; i < FIds.size(); ++i)
    if (FIds[i] <= FIds[i - 1]) return false;
  return true;
}

TNameBatch::TNameBatch(TRowRefusalNotice OnRowRefused, bool ADistinctRun, TWrittenPeople *AWritten)
    : FTx(std::make_unique<TDbTransaction>()), FExists(std::make_unique<TSQLiteStatement>(FTx->Db(), KExistsSql)),
      FInsert(std::make_unique<TSQLiteStatement>(FTx->Db(), KInsertSql)), FOnRowRefused(std::move(OnRowRefused)) {
  FDistinctRun = ADistinctRun;
  if (AWritten) {
    *AWritten = TWrittenPeople();
    AWritten->Before = FTx->Db().Stamp();
    FWritten = AWritten;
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
  TSQLiteStatement Count(FTx->Db(), QStringLiteral("select count(*) from tb_Name"));
  const qint64 Stored = Count.Step() ? std::max<qint64>(0, Count.ColumnInt64(0)) : 0;
  FKeys.Reserve(std::size_t(Stored + (FDistinctRun ? 0 : FExpected)));
  TSQLiteStatement Titles(FTx->Db(), QStringLiteral("select Title from tb_Name where Title is not null"));
  while (Titles.Step()) FKeys.Insert(TitleKey(Titles.ColumnText(0)));
  FKeysLoaded = true;
}

bool TNameBatch::Exists(const QString &Title) {
  if (!FKeysLoaded) LoadTitleKeys();
  if (!FKeys.Contains(TitleKey(Title))) return false;
  FExists->BindAll({Common::LowerAscii(Title)});
  bool Found = false;
  try {
    Found = FExists->Step();
  } catch (...) {
    FExists->Reset();
    throw;
  }
  FExists->Reset();
  return Found;
}

void TNameBatch::Prefetch(QStringView Title) const {
  if (FKeysLoaded) FKeys.Prefetch(TitleKey(Title));
}

bool TNameBatch::Insert(const QString &Title) {
  return RunInsert([&] { FInsert->ExecText(Title); }, Title);
}

bool TNameBatch::EmpNoExists(const QString &EmpNo) {
  if (!FEmpNosLoaded) {
    if (FTx->Db().HasPeopleColumns()) {
      TSQLiteStatement Read(FTx->Db(), QStringLiteral("select EmpNo from tb_Name where EmpNo <> ''"));
      while (Read.Step()) FEmpNos.insert(Read.ColumnText(0));
    }
    FEmpNosLoaded = true;
  }
  return FEmpNos.contains(EmpNo);
}

bool TNameBatch::InsertPerson(const QString &Title, const QString &EmpNo, const QString &Dept) {
  if (EmpNo.isEmpty() && Dept.isEmpty()) return Insert(Title);
  if (!FInsertPerson)
    FInsertPerson = std::make_unique<TSQLiteStatement>(
        FTx->Db(), QStringLiteral(" insert into tb_Name(Title, EmpNo, Dept) \r\n values(?, ?, ?)\r\n"));
  const auto OrNull = [](const QString &Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); };
  const bool Done = RunInsert([&] { FInsertPerson->Exec({Title, OrNull(EmpNo), OrNull(Dept)}); }, Title, EmpNo, Dept);
  if (Done && !EmpNo.isEmpty() && FEmpNosLoaded) FEmpNos.insert(EmpNo);
  return Done;
}

bool TNameBatch::RunInsert(const std::function<void()> &Run, const QString &Title, const QString &EmpNo,
                           const QString &Dept) {
  try {
    Run();
    if (FKeysLoaded && !FDistinctRun) FKeys.Insert(TitleKey(Title));
    if (FWritten) FWritten->Add(FTx->Db().LastInsertRowId(), Title, EmpNo, Dept);
    return true;
  } catch (const ESQLiteException &e) {
    FInsert->Reset();
    if (FInsertPerson) FInsertPerson->Reset();
    // Only a constraint refuses this one row; every other error (the folder
    // or the file cannot be written, the disk is full, the database is
    // locked or damaged) would refuse every row alike and ends the run.
    // The caller's transaction rolls back what the run has written so far.
    if (!IsRowRefusal(e) || !FTx->Db().InTransaction()) throw;
    if (FOnRowRefused) FOnRowRefused(e.message());
    return false;
  }
}

void TNameBatch::Commit() {
  FInsert.reset();
  FInsertPerson.reset();
  FExists.reset();
  FTx->Commit();
  if (FWritten) {
    FWritten->After = FTx->Db().Stamp();
    FWritten->FCommitted = !FTx->Db().InTransaction();
  }
}

} // namespace Names
