// The connection to the event's database: opening it with its key, the kept
// connection of a thread, sessions and transactions, and the queries that run
// on whichever connection serves the file.
#include "SqliteInternal.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <atomic>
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
    const QString msg = FDb ? Data::LibraryMessage(FDb) : QString::fromUtf8(sqlite3_errstr(rc));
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

void TSQLiteDatabase::BeginTransaction() { ExecSQL(QStringLiteral("begin immediate")); }

void TSQLiteDatabase::Commit() { ExecSQL(QStringLiteral("commit")); }

void TSQLiteDatabase::Rollback() {
  if (InTransaction()) ExecSQL(QStringLiteral("rollback"));
}

bool TSQLiteDatabase::InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

qint64 TSQLiteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(FDb); }

int TSQLiteDatabase::Changes() const { return sqlite3_changes(FDb); }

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
