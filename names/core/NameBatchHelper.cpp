#include "NameBatchHelper.h"

#include <sqlite3.h>

#include <limits>


namespace {
const QString KExistsSql = QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ?\r\n limit 1\r\n");
const QString KInsertSql = QStringLiteral(" insert into tb_Name(Title) \r\n values(?)\r\n");
} // namespace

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

QString LowerTitleAscii(const QString &Title) {
  QString Result = Title;
  for (QChar &c : Result)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return Result;
}

TNameBatch::TNameBatch(TRowRefusalNotice OnRowRefused)
    : FTx(std::make_unique<TDbTransaction>()),
      FExists(std::make_unique<TSQLiteStatement>(FTx->Db(), KExistsSql)),
      FInsert(std::make_unique<TSQLiteStatement>(FTx->Db(), KInsertSql)), FOnRowRefused(std::move(OnRowRefused)) {}

TNameBatch::~TNameBatch() {
  // Statements are finalized before the transaction ends.
  FInsert.reset();
  FExists.reset();
  FTx.reset();
}

bool TNameBatch::Exists(const QString &Title) {
  FExists->BindAll({LowerTitleAscii(Title)});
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
  try {
    FInsert->Exec({Title});
    return true;
  } catch (const ESQLiteException &e) {
    FInsert->Reset();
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
  FExists.reset();
  FTx->Commit();
}
