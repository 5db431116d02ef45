#include "NameBatchHelper.h"

#include "AsciiCase.h"
#include "TextHash.h"

#include <sqlite3.h>

#include <algorithm>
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

void TNameBatch::TTitleKeys::Reserve(std::size_t Count) {
  std::size_t Size = 1024;
  while (Size < 2 * Count) Size *= 2;
  if (Size <= FSlots.size()) return;
  std::vector<quint64> Old;
  Old.swap(FSlots);
  FSlots.assign(Size, 0);
  FCount = 0;
  for (const quint64 Key : Old)
    if (Key != 0) Insert(Key);
}

bool TNameBatch::TTitleKeys::Contains(quint64 Key) const {
  if (FSlots.empty()) return false;
  const std::size_t Mask = FSlots.size() - 1;
  for (std::size_t i = FirstSlot(Key, Mask);; i = (i + 1) & Mask) {
    if (FSlots[i] == Key) return true;
    if (FSlots[i] == 0) return false;
  }
}

void TNameBatch::TTitleKeys::Insert(quint64 Key) {
  if (2 * (FCount + 1) > FSlots.size()) Reserve(FCount + 1); // doubles the table
  const std::size_t Mask = FSlots.size() - 1;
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

TNameBatch::TNameBatch(TRowRefusalNotice OnRowRefused, bool ADistinctRun)
    : FTx(std::make_unique<TDbTransaction>()), FExists(std::make_unique<TSQLiteStatement>(FTx->Db(), KExistsSql)),
      FInsert(std::make_unique<TSQLiteStatement>(FTx->Db(), KInsertSql)), FOnRowRefused(std::move(OnRowRefused)) {
  FDistinctRun = ADistinctRun;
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
  FKeys.Reserve(Count.Step() ? std::size_t(std::max<qint64>(0, Count.ColumnInt64(0))) : 0);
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
  const bool Done = RunInsert([&] { FInsertPerson->Exec({Title, OrNull(EmpNo), OrNull(Dept)}); }, Title);
  if (Done && !EmpNo.isEmpty() && FEmpNosLoaded) FEmpNos.insert(EmpNo);
  return Done;
}

bool TNameBatch::RunInsert(const std::function<void()> &Run, const QString &Title) {
  try {
    Run();
    if (FKeysLoaded && !FDistinctRun) FKeys.Insert(TitleKey(Title));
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
}

} // namespace Names
