#include "SqliteHelper.h"

#include "AsciiCase.h"
#include "DecimalText.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QStringView>
#include <atomic>
#include <bit>
#include <limits>
#include <optional>
#include <sys/stat.h>

#include "IniHelper.h"

const QString DbFileName = QStringLiteral("Kalvandra.dll");

namespace {

// The built-in key of the database file. Never shown, logged or written.
constexpr char KDefaultPassPhrase[] = "ud#uTdjD%*pM2AMu-hS-PwBiqiLT&a&b~SbC81+Eh4ZnT^^*";
static_assert(sizeof(KDefaultPassPhrase) - 1 == 48, "the built-in pass phrase has 48 characters");

const char *const KCheckSql = "select count(*) from sqlite_master";

std::atomic<int> GOpenCount{0};
std::atomic<int> GBusyTimeoutMs{5000};
thread_local TSQLiteDatabase *GCurrentDb = nullptr;
thread_local int GSavepointSerial = 0;

// The connection kept for the program's run (per thread): the key is derived
// once, when it opens. It is opened again when the working directory, the
// pass phrase or the file itself (a file put in its place) changed, and after
// an error left an action.
struct TKeptDb {
  std::unique_ptr<TSQLiteDatabase> Db;
  QByteArray PassPhrase;
  dev_t Device = 0;
  ino_t Inode = 0;
};
thread_local TKeptDb GKept;

bool FileIdentity(const QString &Path, dev_t *Device, ino_t *Inode) {
  struct stat st {};
  if (::stat(QFile::encodeName(Path).constData(), &st) != 0) return false;
  *Device = st.st_dev;
  *Inode = st.st_ino;
  return true;
}

TSQLiteDatabase *KeptDatabase() {
  const QString path = Data::DbPath(DbFileName);
  const QByteArray phrase = Data::DatabasePassPhrase();
  dev_t device = 0;
  ino_t inode = 0;
  const bool exists = FileIdentity(path, &device, &inode);
  if (GKept.Db && (GKept.Db->FileName() != path || GKept.PassPhrase != phrase || !exists || device != GKept.Device ||
                   inode != GKept.Inode))
    GKept.Db.reset();
  if (!GKept.Db) {
    GKept.Db = std::make_unique<TSQLiteDatabase>(path, phrase);
    GKept.PassPhrase = phrase;
    if (!FileIdentity(path, &GKept.Device, &GKept.Inode)) GKept.Device = 0, GKept.Inode = 0;
  }
  return GKept.Db.get();
}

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

QString LibraryMessage(sqlite3 *Db) { return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(Db))); }

ESQLiteException MakeError(sqlite3 *Db, const QString &Operation, int Code, const QString &Sql,
                           const QString &Detail = QString()) {
  const QString message =
      QStringLiteral("%1.\rError [%2]: %3.\r\"%4\": %5")
          .arg(Operation)
          .arg(Code)
          .arg(QString::fromUtf8(sqlite3_errstr(Code)), Sql, Detail.isNull() ? LibraryMessage(Db) : Detail);
  return ESQLiteException(message, Code);
}

void BindValue(sqlite3 *Db, sqlite3_stmt *Stmt, const QString &Sql, int Index, const QVariant &Value) {
  int rc;
  if (!Value.isValid() || Value.isNull()) {
    rc = sqlite3_bind_null(Stmt, Index);
  } else {
    switch (Value.typeId()) {
    case QMetaType::QString: {
      // The file keeps its text as UTF-8: converted here (Qt's converter is
      // several times faster than the library's), a null text as "".
      const QByteArray text = Value.toString().toUtf8();
      rc = sqlite3_bind_text(Stmt, Index, text.isNull() ? "" : text.constData(), int(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: rc = sqlite3_bind_int64(Stmt, Index, Value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: rc = sqlite3_bind_double(Stmt, Index, Value.toDouble()); break;
    case QMetaType::QByteArray: {
      const QByteArray bytes = Value.toByteArray();
      rc = sqlite3_bind_blob(Stmt, Index, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      throw MakeError(Db, QStringLiteral("Error binding SQL parameter"), SQLITE_MISMATCH, Sql,
                      QStringLiteral("parameter %1 has the unsupported type %2")
                          .arg(Index)
                          .arg(QLatin1StringView(Value.typeName())));
    }
  }
  if (rc != SQLITE_OK) throw MakeError(Db, QStringLiteral("Error binding SQL parameter"), rc, Sql);
}

void BindAllValues(sqlite3 *Db, sqlite3_stmt *Stmt, const QString &Sql, const QVariantList &Params) {
  const int expected = sqlite3_bind_parameter_count(Stmt);
  if (expected != Params.size())
    throw MakeError(Db, QStringLiteral("Error binding SQL parameters"), SQLITE_RANGE, Sql,
                    QStringLiteral("%1 values given for %2 parameters").arg(Params.size()).arg(expected));
  for (int i = 0; i < expected; ++i) BindValue(Db, Stmt, Sql, i + 1, Params.at(i));
}

// Finalizes a statement when the scope ends.
struct TStmtGuard {
  sqlite3_stmt *Stmt;
  ~TStmtGuard() { sqlite3_finalize(Stmt); }
};

// Runs Action on the session's connection when it is on the same file, on
// the kept connection for the program's database, otherwise on a connection
// of its own that is closed afterwards.
template <class TAction> auto WithDatabase(const QString &FileName, TAction &&Action) {
  const QString path = Data::DbPath(FileName);
  if (TSQLiteDatabase *current = TDbSession::Current(); current && current->FileName() == path) return Action(*current);
  if (FileName == DbFileName) {
    TDbSession session;
    return Action(session.Db());
  }
  TSQLiteDatabase db(path, Data::DatabasePassPhrase());
  return Action(db);
}

} // namespace

// ---------------------------------------------------------------- TSQLiteTable

int TSQLiteTable::ColumnIndex(const QString &Name) const {
  for (int i = 0; i < FColumns.size(); ++i)
    if (Common::SameTextAsciiNoCase(FColumns.at(i), Name)) return i;
  return -1;
}

void TSQLiteTable::ReadColumns(sqlite3_stmt *Stmt) {
  const int count = sqlite3_column_count(Stmt);
  for (int i = 0; i < count; ++i)
    FColumns << QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(Stmt, i)));
}

void TSQLiteTable::AppendRow(sqlite3_stmt *Stmt) {
  const int count = FColumns.size();
  for (int i = 0; i < count; ++i) {
    TCell cell{0, 0, ctNull};
    switch (sqlite3_column_type(Stmt, i)) {
    case SQLITE_INTEGER:
      cell.Type = ctInteger;
      cell.Num = sqlite3_column_int64(Stmt, i);
      break;
    case SQLITE_FLOAT:
      cell.Type = ctFloat;
      cell.Num = std::bit_cast<qint64>(sqlite3_column_double(Stmt, i));
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      // Kept as the UTF-8 bytes the library holds (a blob as the text its
      // bytes spell); turned into UTF-16 only when a value is asked for.
      const auto *data = static_cast<const char *>(sqlite3_column_type(Stmt, i) == SQLITE_TEXT
                                                       ? static_cast<const void *>(sqlite3_column_text(Stmt, i))
                                                       : sqlite3_column_blob(Stmt, i));
      const int len = sqlite3_column_bytes(Stmt, i);
      cell.Type = ctText;
      cell.Num = qint64(FText.size());
      cell.Len = len;
      if (data) FText.insert(FText.end(), data, data + len);
      break;
    }
    default: break;
    }
    FCells.push_back(cell);
  }
  ++FRowCount;
}

QString TSQLiteTable::CellText(const TCell &Cell) const {
  switch (Cell.Type) {
  case ctInteger: return QString::number(Cell.Num);
  case ctFloat: return QString::number(std::bit_cast<double>(Cell.Num), 'g', 15);
  case ctText: return QString::fromUtf8(FText.data() + Cell.Num, Cell.Len);
  default: return QStringLiteral("");
  }
}

const TSQLiteTable::TCell &TSQLiteTable::CurrentCell(int Col) const {
  if (FRowCount == 0) throw ESQLiteException(QStringLiteral("Field not found: the result has no rows"), 0);
  if (FRow >= FRowCount) throw ESQLiteException(QStringLiteral("Field not found: past the last row"), 0);
  if (Col < 0 || Col >= FColumns.size())
    throw ESQLiteException(QStringLiteral("Field index %1 out of range").arg(Col), 0);
  return FCells[size_t(FRow) * size_t(FColumns.size()) + size_t(Col)];
}

QString TSQLiteTable::FieldAsString(const QString &Name) const {
  const int col = ColumnIndex(Name);
  if (col < 0) throw ESQLiteException(QStringLiteral("Field %1 not found").arg(Name), 0);
  return CellText(CurrentCell(col));
}

QString TSQLiteTable::FieldAsString(int Col) const { return CellText(CurrentCell(Col)); }

qint64 TSQLiteTable::FieldAsInteger(int Col) const {
  const TCell &cell = CurrentCell(Col);
  switch (cell.Type) {
  case ctNull: return 0;
  case ctInteger: return cell.Num;
  case ctFloat: return qint64(std::bit_cast<double>(cell.Num));
  default:
    throw ESQLiteException(QStringLiteral("Field %1 is not an integer: \"%2\"").arg(FColumns.at(Col), CellText(cell)),
                           0);
  }
}

bool TSQLiteTable::FieldIsNull(const QString &Name) const {
  const int col = ColumnIndex(Name);
  if (col < 0) throw ESQLiteException(QStringLiteral("Field %1 not found").arg(Name), 0);
  return CurrentCell(col).Type == ctNull;
}

QString TSQLiteTable::Value(int Row, int Col) const {
  Q_ASSERT(Row >= 0 && Row < FRowCount && Col >= 0 && Col < FColumns.size());
  return CellText(FCells[size_t(Row) * size_t(FColumns.size()) + size_t(Col)]);
}

bool TSQLiteTable::IsNull(int Row, int Col) const {
  Q_ASSERT(Row >= 0 && Row < FRowCount && Col >= 0 && Col < FColumns.size());
  return FCells[size_t(Row) * size_t(FColumns.size()) + size_t(Col)].Type == ctNull;
}

// ------------------------------------------------------------- TSQLiteDatabase

QString Data::DatabaseAdvice(int Code) {
  switch (Code & 0xFF) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return QStringLiteral("数据库文件 Kalvandra.dll 正被另一个程序使用（也许另一个抽奖程序正在使用这个活动文件夹）。"
                          "请关闭其他程序后再试。");
  case SQLITE_NOTADB:
    return QStringLiteral("数据库文件 Kalvandra.dll 无法读取：它不是本程序的数据库、已经损坏，或者 Config.ini 中 "
                          "[Database] 的 PassPhrase 与创建它时的不同。文件没有被改动；请换回正确的数据库文件或密码。");
  case SQLITE_CORRUPT:
    return QStringLiteral("数据库文件 Kalvandra.dll 已经损坏。文件没有被改动；请换回备份的数据库文件。");
  case SQLITE_READONLY:
  case SQLITE_PERM:
    return QStringLiteral("数据库文件 Kalvandra.dll 是只读的，数据无法保存。请检查活动文件夹和该文件的写入权限。");
  case SQLITE_FULL: return QStringLiteral("磁盘已满，数据没有保存。请腾出磁盘空间后再试。");
  case SQLITE_CANTOPEN:
    return QStringLiteral("无法打开数据库文件 Kalvandra.dll。请检查活动文件夹是否存在、能否写入，以及 Kalvandra.dll "
                          "是否是一个普通文件。");
  case SQLITE_IOERR:
    return QStringLiteral("读写数据库文件 Kalvandra.dll 时出错（磁盘或存储设备故障）。请检查磁盘后再试。");
  default: return QString();
  }
}

TSQLiteDatabase::TSQLiteDatabase(const QString &FileName, const QByteArray &PassPhrase) : FFileName(FileName) {
  // The library's count of its memory use is never read here; without it an
  // allocation of the library takes no lock. Set once, before the library starts.
  static const bool KNoMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  Q_UNUSED(KNoMemoryStatus);
  const QByteArray path = FileName.toUtf8();
  // A connection serves only the thread that opened it (the kept one is per
  // thread), so the library need not lock it on every call.
  const int rc = sqlite3_open_v2(path.constData(), &FDb,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = FDb ? LibraryMessage(FDb) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(FDb);
    FDb = nullptr;
    throw ESQLiteException(QStringLiteral("Failed to open database \"%1\" : %2").arg(FileName, msg), rc);
  }
  try {
    // Another program committing holds the file for a moment: wait for it
    // a few seconds before a statement fails as busy.
    sqlite3_busy_timeout(FDb, GBusyTimeoutMs.load());
    // The key comes before any statement: one that runs before it would roll
    // back the journal of a program that was killed while writing without the
    // key, and the connection would then fail as though the key were wrong.
    const int keyRc = sqlite3_key(FDb, PassPhrase.constData(), int(PassPhrase.size()));
    if (keyRc != SQLITE_OK) throw ESQLiteException(QStringLiteral("Cannot encrypt database"), keyRc);
    // Large lists (a million names) keep their index pages in memory.
    sqlite3_exec(FDb, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // A wrong key or a file that is not a database fails here, before anything is written.
    if (GetTable(QLatin1StringView(KCheckSql))->FieldAsInteger(0) == 0) CreateSchema();
    AddWinTable();
    AddPeopleColumns();
    Data::AddPendingLogTable(*this);
  } catch (...) {
    sqlite3_close(FDb);
    FDb = nullptr;
    throw;
  }
  FSerial = ++GOpenCount;
}

TSQLiteDatabase::~TSQLiteDatabase() {
  if (FDb) sqlite3_close(FDb); // an open transaction is rolled back by the library
}

int TSQLiteDatabase::OpenCount() { return GOpenCount.load(); }

void TSQLiteDatabase::SetBusyTimeout(int Ms) { GBusyTimeoutMs = Ms; }

TDbStamp TSQLiteDatabase::Stamp() {
  TDbStamp s;
  s.Connection = FSerial;
  s.OwnChanges = sqlite3_total_changes(FDb);
  s.OtherCommits = GetTable(QStringLiteral("PRAGMA data_version"))->FieldAsInteger(0);
  return s;
}

TDbStamp Data::DatabaseStamp() {
  TDbSession session;
  return session.Db().Stamp();
}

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

sqlite3_stmt *TSQLiteDatabase::Prepare(const QString &Sql) {
  sqlite3_stmt *stmt = nullptr;
  const int rc = sqlite3_prepare16_v2(FDb, Sql.utf16(), int(Sql.size() * sizeof(char16_t)), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    const ESQLiteException error = MakeError(FDb, QStringLiteral("Error executing SQL"), rc, Sql);
    sqlite3_finalize(stmt);
    throw error;
  }
  if (!stmt) throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), 0);
  return stmt;
}

void TSQLiteDatabase::ExecSQL(const QString &Sql, const QVariantList &Params) {
  TStmtGuard guard{Prepare(Sql)};
  BindAllValues(FDb, guard.Stmt, Sql, Params);
  const int rc = sqlite3_step(guard.Stmt);
  if (rc == SQLITE_DONE) return;
  if (rc == SQLITE_ROW)
    throw MakeError(FDb, QStringLiteral("Error executing SQL statement"), rc, Sql,
                    QStringLiteral("the statement returned rows"));
  throw MakeError(FDb, QStringLiteral("Error executing SQL statement"), rc, Sql);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const QString &Sql, const QVariantList &Params) {
  TStmtGuard guard{Prepare(Sql)};
  BindAllValues(FDb, guard.Stmt, Sql, Params);
  auto table = std::make_unique<TSQLiteTable>();
  table->ReadColumns(guard.Stmt);
  for (;;) {
    const int rc = sqlite3_step(guard.Stmt);
    if (rc == SQLITE_ROW)
      table->AppendRow(guard.Stmt);
    else if (rc == SQLITE_DONE)
      break;
    else
      throw MakeError(FDb, QStringLiteral("Error executing SQL statement"), rc, Sql);
  }
  return table;
}

void TSQLiteDatabase::BeginTransaction() { ExecSQL(QStringLiteral("begin immediate")); }

void TSQLiteDatabase::Commit() { ExecSQL(QStringLiteral("commit")); }

void TSQLiteDatabase::Rollback() {
  if (InTransaction()) ExecSQL(QStringLiteral("rollback"));
}

bool TSQLiteDatabase::InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

qint64 TSQLiteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(FDb); }

int TSQLiteDatabase::Changes() const { return sqlite3_changes(FDb); }

// ------------------------------------------------------------ TSQLiteStatement

TSQLiteStatement::TSQLiteStatement(TSQLiteDatabase &Db, const QString &Sql)
    : FDb(Db), FStmt(Db.Prepare(Sql)), FSql(Sql) {}

TSQLiteStatement::~TSQLiteStatement() { sqlite3_finalize(FStmt); }

void TSQLiteStatement::Bind(int Index, const QVariant &Value) { BindValue(FDb.FDb, FStmt, FSql, Index, Value); }

void TSQLiteStatement::BindAll(const QVariantList &Params) { BindAllValues(FDb.FDb, FStmt, FSql, Params); }

bool TSQLiteStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const ESQLiteException error = MakeError(FDb.FDb, QStringLiteral("Error executing SQL statement"), rc, FSql);
  sqlite3_reset(FStmt);
  throw error;
}

void TSQLiteStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

void TSQLiteStatement::Exec(const QVariantList &Params) {
  BindAll(Params);
  RunToEnd();
}

void TSQLiteStatement::RunToEnd() {
  if (Step()) {
    const ESQLiteException error = MakeError(FDb.FDb, QStringLiteral("Error executing SQL statement"), SQLITE_ROW, FSql,
                                             QStringLiteral("the statement returned rows"));
    Reset();
    throw error;
  }
  Reset();
}

void TSQLiteStatement::ExecText(QStringView Text) {
  if (sqlite3_bind_parameter_count(FStmt) != 1)
    throw MakeError(FDb.FDb, QStringLiteral("Error binding SQL parameters"), SQLITE_RANGE, FSql,
                    QStringLiteral("1 value given for %1 parameters").arg(sqlite3_bind_parameter_count(FStmt)));
  // Encoded into a buffer kept between rows; the library copies it.
  thread_local QByteArray Buffer;
  thread_local QStringEncoder Encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
  Buffer.resize(Text.size() * 3);
  char *end = Encoder.appendToBuffer(Buffer.data(), Text);
  const int rc = sqlite3_bind_text(FStmt, 1, Buffer.constData(), int(end - Buffer.constData()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw MakeError(FDb.FDb, QStringLiteral("Error binding SQL parameter"), rc, FSql);
  RunToEnd();
}

qint64 TSQLiteStatement::ColumnInt64(int Col) const { return sqlite3_column_int64(FStmt, Col); }

QString TSQLiteStatement::ColumnText(int Col) const {
  const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(FStmt, Col));
  const int bytes = sqlite3_column_bytes16(FStmt, Col);
  return data ? QString::fromUtf16(data, bytes / qsizetype(sizeof(char16_t))) : QStringLiteral("");
}

QStringView TSQLiteStatement::ColumnTextView(int Col) const {
  const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(FStmt, Col));
  const int bytes = sqlite3_column_bytes16(FStmt, Col);
  return data ? QStringView(data, bytes / qsizetype(sizeof(char16_t))) : QStringView();
}

bool TSQLiteStatement::ColumnIsNull(int Col) const { return sqlite3_column_type(FStmt, Col) == SQLITE_NULL; }

// ------------------------------------------------------- sessions, transactions

TDbSession::TDbSession() : FUncaught(std::uncaught_exceptions()) {
  if (GCurrentDb) {
    FDb = GCurrentDb;
    return;
  }
  FDb = KeptDatabase();
  FOuter = true;
  GCurrentDb = FDb;
}

TDbSession::~TDbSession() {
  if (!FOuter) return;
  GCurrentDb = nullptr;
  // An error left the action: the next one starts on a freshly opened and
  // checked connection.
  if (std::uncaught_exceptions() > FUncaught) GKept.Db.reset();
}

void TDbSession::CloseKept() {
  if (!GCurrentDb) GKept.Db.reset();
}

TSQLiteDatabase *TDbSession::Current() { return GCurrentDb; }

TDbTransaction::TDbTransaction() {
  if (Db().InTransaction()) {
    FSavepoint = QStringLiteral("sp_lucky_%1").arg(++GSavepointSerial);
    Db().ExecSQL(QStringLiteral("savepoint ") + FSavepoint);
  } else {
    Db().BeginTransaction();
  }
}

TDbTransaction::~TDbTransaction() {
  if (FDone) return;
  try {
    if (FSavepoint.isEmpty()) {
      Db().Rollback();
    } else if (Db().InTransaction()) {
      Db().ExecSQL(QStringLiteral("rollback to ") + FSavepoint);
      Db().ExecSQL(QStringLiteral("release ") + FSavepoint);
    }
  } catch (...) {
    // Nothing more can be done here; closing the connection discards the rest.
  }
}

void TDbTransaction::Commit() {
  if (FDone) return;
  if (FSavepoint.isEmpty())
    Db().Commit();
  else
    Db().ExecSQL(QStringLiteral("release ") + FSavepoint);
  FDone = true;
}

// ------------------------------------------------------------- free functions

QString Data::DbPath(const QString &FileName) { return QDir::current().filePath(FileName); }

QByteArray Data::DatabasePassPhrase() {
  const QString setting = Data::ReadIniString(QStringLiteral("Database"), QStringLiteral("PassPhrase"), QString());
  if (!setting.isEmpty()) return setting.toUtf8();
  return QByteArray(KDefaultPassPhrase, int(sizeof(KDefaultPassPhrase) - 1));
}

std::unique_ptr<TSQLiteTable> Data::QueryTable(const QString &FileName, const QString &Sql,
                                               const QVariantList &Params) {
  return WithDatabase(FileName, [&](TSQLiteDatabase &Db) { return Db.GetTable(Sql, Params); });
}

std::unique_ptr<TSQLiteTable> Data::Query(const QString &Sql, const QVariantList &Params) {
  return Data::QueryTable(DbFileName, Sql, Params);
}

void Data::RunSqlOn(const QString &FileName, const QString &Sql, const QVariantList &Params) {
  // A refused statement leaves the action's connection as it is: the refusal
  // is raised only once the action is over.
  std::optional<ESQLiteRefusal> refusal;
  WithDatabase(FileName, [&](TSQLiteDatabase &Db) {
    try {
      Db.ExecSQL(Sql, Params);
    } catch (const ESQLiteException &e) {
      refusal.emplace(e);
    }
  });
  if (refusal) throw *refusal;
}

void Data::RunSql(const QString &Sql, const QVariantList &Params) { RunSqlOn(DbFileName, Sql, Params); }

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
