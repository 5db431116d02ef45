#include "NameBatchHelper.h"

#include <sqlite3.h>

#include "MessageHelper.h"

namespace {
const QString KExistsSql = QStringLiteral(" select 1\r\n from tb_Name\r\n where lower(Title) = ?\r\n limit 1\r\n");
const QString KInsertSql = QStringLiteral(" insert into tb_Name(Title) \r\n values(?)\r\n");
} // namespace

bool IsRowRefusal(const ESQLiteException &Error) { return (Error.code() & 0xFF) == SQLITE_CONSTRAINT; }

QString LowerTitleAscii(const QString &Title) {
  QString Result = Title;
  for (QChar &c : Result)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return Result;
}

TNameBatch::TNameBatch()
    : FTx(std::make_unique<TDbTransaction>()),
      FExists(std::make_unique<TSQLiteStatement>(FTx->Db(), KExistsSql)),
      FInsert(std::make_unique<TSQLiteStatement>(FTx->Db(), KInsertSql)) {}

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
    ShowPlainMessage(e.message());
    return false;
  }
}

void TNameBatch::Commit() {
  FInsert.reset();
  FExists.reset();
  FTx->Commit();
}
