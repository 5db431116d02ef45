// The program's schema: its tables and columns, the creation of a new file and
// the upgrade in place of an earlier version's file, and the statements on a
// column a caller names (checked against the schema before it becomes SQL).
#include "SqliteHelper.h"

#include "AsciiCase.h"
#include "DecimalText.h"

#include <limits>
#include <optional>

namespace {

struct TTableDef {
  const char16_t *Name;
  std::initializer_list<const char16_t *> Columns;
};

const TTableDef KTables[] = {
    {u"tb_Prize",
     {u"id", u"Title", u"AllNum", u"PerNum", u"HadNum", u"PrizeTitle", u"PicName", u"Sort", u"GroupMode", u"Groups"}},
    {u"tb_Name", {u"id", u"Title", u"PicName", u"PrizeID", u"EmpNo", u"Dept"}},
};

const TTableDef &TableDef(const QString &Table) {
  for (const TTableDef &t : KTables)
    if (Common::SameTextAsciiNoCase(Table, t.Name)) return t;
  throw EAppError(QStringLiteral("Unknown table name \"%1\"").arg(Table));
}

// The schema's own spelling of a column of a table; refuses anything else.
QString ColumnName(const TTableDef &Table, const QString &Field) {
  for (const char16_t *c : Table.Columns)
    if (Common::SameTextAsciiNoCase(Field, c)) return QString::fromUtf16(c);
  throw EAppError(QStringLiteral("Unknown column name \"%1\" of table %2").arg(Field, QString::fromUtf16(Table.Name)));
}

qint64 ToInteger(const QString &Text) {
  const std::optional<qint64> value = Data::DecimalInteger(Text);
  if (!value) throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return *value;
}

} // namespace

void TSQLiteDatabase::CreateSchema() {
  BeginTransaction();
  try {
    ExecSQL(QStringLiteral("create table if not exists tb_Prize (\r\n"
                           " id integer primary key autoincrement,\r\n"
                           " Title text,\r\n"
                           " AllNum integer,\r\n"
                           " PerNum integer,\r\n"
                           " HadNum integer,\r\n"
                           " PrizeTitle text,\r\n"
                           " PicName text,\r\n"
                           " Sort integer,\r\n"
                           " GroupMode integer default 0,\r\n"
                           " Groups text\r\n"
                           ")"));
    ExecSQL(QStringLiteral("create table if not exists tb_Name (\r\n"
                           " id integer primary key autoincrement,\r\n"
                           " Title text,\r\n"
                           " PicName text,\r\n"
                           " PrizeID integer,\r\n"
                           " EmpNo text,\r\n"
                           " Dept text\r\n"
                           ")"));
    // Serves the title look-up that ignores the case of ASCII letters.
    ExecSQL(QStringLiteral("create index if not exists ix_tb_Name_LowerTitle on tb_Name (lower(Title))"));
    Data::CreatePeopleIndex(*this);
    Data::CreateAbsentTable(*this);
    Data::CreateWinTable(*this);
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
}

void Data::CreateWinTable(TSQLiteDatabase &Db) {
  Db.ExecSQL(QStringLiteral("create table if not exists tb_Win (\r\n"
                            " id integer primary key autoincrement,\r\n"
                            " NameID integer,\r\n"
                            " Title text,\r\n"
                            " PrizeID integer,\r\n"
                            " RoundNo integer,\r\n"
                            " Redraw integer default 0,\r\n"
                            " Absent integer default 0,\r\n"
                            " WinTime text\r\n"
                            ")"));
  // Serve the look-ups of one participant's and one prize's wins.
  Db.ExecSQL(QStringLiteral("create index if not exists ix_tb_Win_NameID on tb_Win (NameID)"));
  Db.ExecSQL(QStringLiteral("create index if not exists ix_tb_Win_PrizeID on tb_Win (PrizeID)"));
}

bool Data::HasTable(TSQLiteDatabase &Db, const QString &Table) {
  return Db.GetTable(QStringLiteral(" select count(*) from sqlite_master where type = 'table' and name = ?\r\n"),
                     {Table})
             ->FieldAsInteger(0) > 0;
}

void TSQLiteDatabase::AddWinTable() {
  // A file of an earlier version kept one prize per participant: each such
  // win becomes a row of the table of wins, once. A file that cannot be
  // written stays as it is and is read the earlier way (see Data::HasTable).
  if (Data::HasTable(*this, QStringLiteral("tb_Win")) || !Data::HasTable(*this, QStringLiteral("tb_Name"))) return;
  try {
    BeginTransaction();
    Data::CreateWinTable(*this);
    ExecSQL(QStringLiteral(" insert into tb_Win (NameID, Title, PrizeID) \r\n"
                           " select id, Title, PrizeID from tb_Name \r\n"
                           " where PrizeID is not null and PrizeID <> '' order by id \r\n"));
    Commit();
  } catch (const ESQLiteException &) {
    Rollback();
  }
}

void Data::CreatePeopleIndex(TSQLiteDatabase &Db) {
  // Serves the duplicate test of the 工号; rows without one are not in it,
  // so a list of names only costs nothing more to write.
  Db.ExecSQL(QStringLiteral("create index if not exists ix_tb_Name_EmpNo on tb_Name (EmpNo) where EmpNo <> ''"));
}

bool Data::HasColumn(TSQLiteDatabase &Db, const QString &Table, const QString &Column) {
  // The pragma takes no parameter: only a table of the program's schema is asked.
  if (!Data::IsKnownTable(Table)) throw EAppError(QStringLiteral("Unknown table \"%1\"").arg(Table));
  const auto info = Db.GetTable(QStringLiteral("PRAGMA table_info(") + Table + u')');
  const int name = info->ColumnIndex(QStringLiteral("name"));
  for (int r = 0; r < info->Count(); ++r)
    if (info->Value(r, name).compare(Column, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TSQLiteDatabase::AddPeopleColumns() {
  // A file of an earlier version gets the columns of the 工号 and the 部门
  // of its participants and the groups of its prizes, in place and empty. A
  // file that cannot be written stays as it is and reads as though they were
  // empty (see HasPeopleColumns).
  if (!Data::HasTable(*this, QStringLiteral("tb_Name")) || !Data::HasTable(*this, QStringLiteral("tb_Prize"))) return;
  FPeople = Data::HasColumn(*this, QStringLiteral("tb_Name"), QStringLiteral("EmpNo")) &&
            Data::HasColumn(*this, QStringLiteral("tb_Prize"), QStringLiteral("GroupMode"));
  if (FPeople) return;
  try {
    BeginTransaction();
    if (!Data::HasColumn(*this, QStringLiteral("tb_Name"), QStringLiteral("EmpNo"))) {
      ExecSQL(QStringLiteral("alter table tb_Name add column EmpNo text"));
      ExecSQL(QStringLiteral("alter table tb_Name add column Dept text"));
    }
    if (!Data::HasColumn(*this, QStringLiteral("tb_Prize"), QStringLiteral("GroupMode"))) {
      ExecSQL(QStringLiteral("alter table tb_Prize add column GroupMode integer default 0"));
      ExecSQL(QStringLiteral("alter table tb_Prize add column Groups text"));
    }
    Data::CreatePeopleIndex(*this);
    Commit();
    FPeople = true;
  } catch (const ESQLiteException &) {
    Rollback();
  }
}

void Data::AddPendingLogTable(TSQLiteDatabase &Db) {
  if (Data::HasTable(Db, QStringLiteral("tb_PendingLog"))) return;
  try {
    Db.ExecSQL(QStringLiteral("create table if not exists tb_PendingLog (\r\n"
                              " id integer primary key autoincrement,\r\n"
                              " Entry integer,\r\n"
                              " LogTime text,\r\n"
                              " What text,\r\n"
                              " PrizeLevel text,\r\n"
                              " Gift text,\r\n"
                              " RoundText text,\r\n"
                              " Name text,\r\n"
                              " Proof text,\r\n"
                              " StartsChain integer default 0\r\n"
                              ")"));
  } catch (const ESQLiteException &) {
    // Read-only: the file is read as it is.
  }
}

void Data::CreateAbsentTable(TSQLiteDatabase &Db) {
  Db.ExecSQL(QStringLiteral("create table if not exists tb_Absent (\r\n"
                            " id integer primary key autoincrement,\r\n"
                            " Title text,\r\n"
                            " PrizeID integer,\r\n"
                            " AbsentTime text\r\n"
                            ")"));
  // Serves the look-up of one participant's absence.
  Db.ExecSQL(QStringLiteral("create index if not exists ix_tb_Absent_Title on tb_Absent (Title)"));
}

bool Data::IsKnownTable(const QString &Table) {
  for (const TTableDef &t : KTables)
    if (Common::SameTextAsciiNoCase(Table, t.Name)) return true;
  return false;
}

bool Data::IsKnownColumn(const QString &Table, const QString &Field) {
  for (const TTableDef &t : KTables)
    if (Common::SameTextAsciiNoCase(Table, t.Name))
      for (const char16_t *c : t.Columns)
        if (Common::SameTextAsciiNoCase(Field, c)) return true;
  return false;
}

bool Data::RecordExists(const QString &Table, const QString &Field, const QString &Value, bool IgnoreCase) {
  const TTableDef &def = TableDef(Table);
  const QString t = QString::fromUtf16(def.Name);
  const QString f = ColumnName(def, Field);
  QString sql =
      QStringLiteral(" select ") + f + QStringLiteral("\r\n") + QStringLiteral(" from ") + t + QStringLiteral("\r\n");
  if (IgnoreCase)
    sql += QStringLiteral(" where lower(") + f + QStringLiteral(") = ?\r\n");
  else
    sql += QStringLiteral(" where ") + f + QStringLiteral(" = ?\r\n");
  sql += QStringLiteral(" limit 1\r\n");
  return Data::Query(sql, {IgnoreCase ? Common::LowerAscii(Value) : Value})->Count() > 0;
}

namespace {

// Moves the row at position Other to Position and the row Id to Other, and
// commits both changes together.
void SwapPosition(const QString &Table, const QString &Field, qint64 Id, qint64 Position, qint64 Other,
                  TDbTransaction &Tx) {
  const TTableDef &def = TableDef(Table);
  const QString t = QString::fromUtf16(def.Name);
  const QString f = ColumnName(def, Field);
  Tx.Db().ExecSQL(QStringLiteral(" update ") + t + QStringLiteral("\r\n") + QStringLiteral(" set    ") + f +
                      QStringLiteral(" = ?\r\n") + QStringLiteral(" where  ") + f + QStringLiteral(" = ?\r\n"),
                  {Position, Other});
  Tx.Db().ExecSQL(QStringLiteral(" update ") + t + QStringLiteral("\r\n") + QStringLiteral(" set    ") + f +
                      QStringLiteral(" = ?\r\n") + QStringLiteral(" where  id = ?\r\n"),
                  {Other, Id});
  Tx.Commit();
}

} // namespace

void Data::MoveRecordUp(const QString &Table, const QString &Field, const QString &Id, const QString &Position) {
  const TTableDef &def = TableDef(Table);
  ColumnName(def, Field);
  const qint64 pos = ToInteger(Position);
  const qint64 rowId = ToInteger(Id);
  if (pos <= 1) return;
  TDbTransaction tx;
  SwapPosition(Table, Field, rowId, pos, pos - 1, tx);
}

void Data::MoveRecordDown(const QString &Table, const QString &Field, const QString &Id, const QString &Position) {
  const TTableDef &def = TableDef(Table);
  ColumnName(def, Field);
  const qint64 pos = ToInteger(Position);
  const qint64 rowId = ToInteger(Id);
  if (pos == std::numeric_limits<qint64>::max()) return;
  TDbTransaction tx;
  if (Data::GetMaxValue(Table, Field) == pos) return;
  SwapPosition(Table, Field, rowId, pos, pos + 1, tx);
}

qint64 Data::GetMaxValueOn(const QString &FileName, const QString &Table, const QString &Field) {
  const TTableDef &def = TableDef(Table);
  const QString t = QString::fromUtf16(def.Name);
  const QString f = ColumnName(def, Field);
  const QString sql = QStringLiteral("select max(") + f + QStringLiteral(")  from ") + t;
  return Data::QueryTable(FileName, sql)->FieldAsInteger(0);
}

qint64 Data::GetMaxValue(const QString &Table, const QString &Field) { return GetMaxValueOn(DbFileName, Table, Field); }

qint64 Data::GetNextValueOn(const QString &FileName, const QString &Table, const QString &Field) {
  return Data::GetMaxValueOn(FileName, Table, Field) + 1;
}

qint64 Data::GetNextValue(const QString &Table, const QString &Field) {
  return GetNextValueOn(DbFileName, Table, Field);
}
