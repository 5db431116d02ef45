#pragma once
// The keyed database file "Kalvandra.dll" and the small query layer every
// window reads and writes it through.
//
// Connections: one keyed connection is kept for the program's run, so the key
// is derived once; it is opened again when the event folder, the pass phrase
// or the file changed, and after an error left an action (the check at open
// runs again then). A TDbSession marks one user action on it; every
// short-form call (Query, RunSql, RecordExists, MoveRecordUp/Down,
// GetMaxValue, GetNextValue) uses it. A TDbTransaction groups the statements
// of one action so they are written all or nothing.
//
// Values are always bound parameters (QVariantList). Table and column names
// passed to RecordExists, MoveRecordUp/Down and GetMaxValue/GetNextValue must
// be names of the program's own schema; anything else is refused.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

#include "AppError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Data {
// A database error. The message has the forms
//   "Error executing SQL.\rError [1]: SQL logic error or missing database.\r\"<statement>\": <library message>"
//   "Error executing SQL statement.\rError [5]: database is locked.\r\"<statement>\": <library message>"
//   "Could not prepare SQL statement", "Failed to open database \"<path>\" : <library message>",
//   "Cannot encrypt database".
// code() is the SQLite result code (0 when the error has none).
// What a database failure means for the operator and what to do, by the
// library's result code (empty for codes that need no explanation).
QString DatabaseAdvice(int Code);
} // namespace Data

class ESQLiteException : public EAppError {
public:
  ESQLiteException(const QString &Message, int Code) : EAppError(Message, Data::DatabaseAdvice(Code)), FCode(Code) {}
  int Code() const { return FCode; }

private:
  int FCode;
};

// A statement that the database refused (RunSql and the record statements):
// the error of the statement, not of opening the database.
class ESQLiteRefusal : public ESQLiteException {
public:
  using ESQLiteException::ESQLiteException;
  explicit ESQLiteRefusal(const ESQLiteException &Error) : ESQLiteException(Error) {}
};

// Every row of one query, read at once. Values are kept compactly (one small
// cell per value, all text in one UTF-8 buffer) and turned into QString on
// access.
class TSQLiteTable {
public:
  TSQLiteTable() = default;
  TSQLiteTable(const TSQLiteTable &) = delete;
  TSQLiteTable &operator=(const TSQLiteTable &) = delete;

  int Count() const { return FRowCount; }
  int ColumnCount() const { return FColumns.size(); }
  QString ColumnName(int Col) const { return FColumns.value(Col); }
  // Position of a column by name or alias (ASCII letters match regardless of
  // case); -1 when the result has no such column.
  int ColumnIndex(const QString &Name) const;

  // Current-row cursor; starts at the first row.
  bool Eof() const { return FRow >= FRowCount; }
  void Next() {
    if (FRow < FRowCount) ++FRow;
  }
  int Row() const { return FRow; }

  // Value of a column of the current row as text: integers as decimal digits,
  // NULL as empty text. Unknown name, empty result or past the end: error.
  QString FieldAsString(const QString &Name) const;
  QString FieldAsString(int Col) const;
  // Value of a column of the current row as an integer: NULL reads as 0; a
  // text (or blob) value is an error.
  qint64 FieldAsInteger(int Col) const;
  bool FieldIsNull(const QString &Name) const;

  // Direct access for bulk readers; no cursor involved. Row and Col must be in
  // range (checked with Q_ASSERT only).
  QString Value(int Row, int Col) const;
  bool IsNull(int Row, int Col) const;

private:
  friend class TSQLiteDatabase;
  friend class TSQLiteStatement;
  enum : quint8 { ctNull, ctInteger, ctFloat, ctText };
  struct TCell {
    qint64 Num;  // integer value, double bits, or offset into FText
    qint32 Len;  // text length in UTF-8 bytes
    quint8 Type; // ct*
  };
  void ReadColumns(sqlite3_stmt *Stmt);
  void AppendRow(sqlite3_stmt *Stmt);
  const TCell &CurrentCell(int Col) const;
  QString CellText(const TCell &Cell) const;

  QStringList FColumns;
  std::vector<TCell> FCells;
  std::vector<char> FText; // UTF-8
  int FRowCount = 0;
  int FRow = 0;
};

// Where the database stands: two equal stamps mean that nothing was written
// in between, by this program (its changed rows) or by any other connection
// (the library's data version). A connection opened again gives a new stamp.
struct TDbStamp {
  qint64 Connection = 0;
  qint64 OwnChanges = 0;
  qint64 OtherCommits = 0;
  bool operator==(const TDbStamp &) const = default;
};

// One open, keyed connection. Opening runs one cheap check statement, so a
// wrong key or a file that is not a database fails here with code 26 and is
// left untouched. A missing or empty file gets the schema (tables and indexes).
class TSQLiteDatabase {
public:
  TSQLiteDatabase(const QString &FileName, const QByteArray &PassPhrase);
  ~TSQLiteDatabase();
  TSQLiteDatabase(const TSQLiteDatabase &) = delete;
  TSQLiteDatabase &operator=(const TSQLiteDatabase &) = delete;

  // Runs one statement to completion; a statement that returns rows is an error.
  void ExecSQL(const QString &Sql, const QVariantList &Params = {});
  // Runs one query and returns every row.
  std::unique_ptr<TSQLiteTable> GetTable(const QString &Sql, const QVariantList &Params = {});

  // BEGIN IMMEDIATE: the write lock is taken at once, so a locked database
  // fails here rather than halfway through an action.
  void BeginTransaction();
  void Commit();
  // Rolls back when a transaction is open; does nothing otherwise.
  void Rollback();
  bool InTransaction() const;

  qint64 LastInsertRowId() const;
  int Changes() const;
  const QString &FileName() const { return FFileName; }
  sqlite3 *Handle() const { return FDb; }

  // Number of connections opened successfully by this process (for tests).
  static int OpenCount();
  // Where the database stands now (cheap: one pragma).
  TDbStamp Stamp();
  // How long a statement waits for another program's lock before it fails
  // as busy; 5000 ms unless set (tests shorten it). Applies to new connections.
  static void SetBusyTimeout(int Ms);
  // Whether the participants have the columns EmpNo (工号) and Dept (部门)
  // and the prizes GroupMode and Groups: false only for a file of an earlier
  // version that could not be written, which reads as though they were empty.
  bool HasPeopleColumns() const { return FPeople; }

private:
  friend class TSQLiteStatement;
  sqlite3_stmt *Prepare(const QString &Sql);
  void CreateSchema();
  void AddWinTable();
  void AddPeopleColumns();

  sqlite3 *FDb = nullptr;
  QString FFileName;
  qint64 FSerial = 0;
  bool FPeople = false;
};

namespace Data {
// Creates the table of the winners recorded absent (tb_Absent) and its index
// when missing: part of a new file's schema, and made by the first absence
// written to a file of an earlier version (which opens unchanged).
void CreateAbsentTable(TSQLiteDatabase &Db);
// The table of wins: one row per place won (participant, prize, round, time;
// Absent when the winner was not in the hall, Redraw when the place was drawn
// again for an absent winner).
void CreateWinTable(TSQLiteDatabase &Db);
// Whether the database has the table (a file of an earlier version may lack one).
bool HasTable(TSQLiteDatabase &Db, const QString &Table);
bool HasColumn(TSQLiteDatabase &Db, const QString &Table, const QString &Column);
// The index of the participants' 工号.
void CreatePeopleIndex(TSQLiteDatabase &Db);
// The table of draw-log lines committed with their action and not yet in the
// log file (tb_PendingLog): one row per line, in order. Made when missing, in
// a new file and in a file of an earlier version as it opens; a file that
// cannot be written stays without it (nothing can wait in it).
void AddPendingLogTable(TSQLiteDatabase &Db);
} // namespace Data

// A prepared statement for loops: bind, step, reset, many times over.
class TSQLiteStatement {
public:
  TSQLiteStatement(TSQLiteDatabase &Db, const QString &Sql);
  ~TSQLiteStatement();
  TSQLiteStatement(const TSQLiteStatement &) = delete;
  TSQLiteStatement &operator=(const TSQLiteStatement &) = delete;

  // Index is 1-based, as in SQLite.
  void Bind(int Index, const QVariant &Value);
  // Binds every parameter; the count must match the statement's.
  void BindAll(const QVariantList &Params);
  // True when a row is available, false when the statement is done.
  bool Step();
  // Resets the statement and clears its bindings.
  void Reset();
  // BindAll, run to completion (rows are an error), Reset.
  void Exec(const QVariantList &Params = {});
  // Exec of a statement with one text parameter, for loops over many rows:
  // the text is bound without a parameter list.
  void ExecText(QStringView Text);
  // Columns of the current row after Step() returned true.
  qint64 ColumnInt64(int Col) const;
  QString ColumnText(int Col) const;
  // The column's text without a copy (NULL as empty text); valid until the
  // next Step() or Reset(), or until the column is read in another form.
  QStringView ColumnTextView(int Col) const;
  bool ColumnIsNull(int Col) const;

private:
  // Steps a bound statement to its end (a row is an error) and resets it.
  void RunToEnd();

  TSQLiteDatabase &FDb;
  sqlite3_stmt *FStmt = nullptr;
  QString FSql;
};

// Keeps one connection to DbPath(DbFileName) open while it lives; short-form
// calls on this thread use it. A session made while another is alive reuses
// the outer connection.
class TDbSession {
public:
  TDbSession();
  ~TDbSession();
  TDbSession(const TDbSession &) = delete;
  TDbSession &operator=(const TDbSession &) = delete;

  TSQLiteDatabase &Db() const { return *FDb; }
  // The connection of the innermost live session on this thread, or nullptr.
  static TSQLiteDatabase *Current();
  // Closes the kept connection when no session is alive (before the file is
  // moved or replaced on purpose; the next action opens it again).
  static void CloseKept();

private:
  TSQLiteDatabase *FDb = nullptr;
  bool FOuter = false;
  int FUncaught = 0;
};

// One transaction on the current session's connection (a session is opened
// for it when none is alive). Commit() makes it permanent; destroying it
// uncommitted rolls it back. Inside another transaction it becomes a savepoint.
class TDbTransaction {
public:
  TDbTransaction();
  ~TDbTransaction();
  TDbTransaction(const TDbTransaction &) = delete;
  TDbTransaction &operator=(const TDbTransaction &) = delete;

  void Commit();
  TSQLiteDatabase &Db() const { return FSession.Db(); }

private:
  TDbSession FSession;
  QString FSavepoint; // empty for a top-level transaction
  bool FDone = false;
};

namespace Data {
// The stamp of the program's database on the kept connection.
TDbStamp DatabaseStamp();
} // namespace Data

// The program's database file name.
extern const QString DbFileName;

namespace Data {
// Current working directory joined with FileName; worked out on every call.
QString DbPath(const QString &FileName);

// The key of the database: the setting PassPhrase of section Database of
// Config.ini when present, otherwise the built-in pass phrase.
QByteArray DatabasePassPhrase();

// Runs one query; open, key and statement errors raise ESQLiteException.
std::unique_ptr<TSQLiteTable> QueryTable(const QString &FileName, const QString &Sql, const QVariantList &Params = {});
std::unique_ptr<TSQLiteTable> Query(const QString &Sql, const QVariantList &Params = {});

// Executes one statement; open and key errors raise ESQLiteException, a
// refused statement raises ESQLiteRefusal. A refused statement does not count as an error that
// left the action (the connection is kept). The windows' form, which shows a
// refusal in a plain message box, is ExecSql in LuckyHelper.
void RunSqlOn(const QString &FileName, const QString &Sql, const QVariantList &Params = {});
void RunSql(const QString &Sql, const QVariantList &Params = {});

// True when a table and column name belong to the program's schema (ASCII
// case ignored).
bool IsKnownTable(const QString &Table);
bool IsKnownColumn(const QString &Table, const QString &Field);

// True when some row of Table has Field equal to Value. With IgnoreCase only
// the ASCII letters A-Z are folded, as the database's lower() does.
bool RecordExists(const QString &Table, const QString &Field, const QString &Value, bool IgnoreCase);

// Swap the list position (integer column Field) of row Id with the row above
// or below, in one transaction. Position is the row's position as decimal
// text; text that is not an integer is an error. Up at 1 or below and down at
// the table's maximum do nothing.
void MoveRecordUp(const QString &Table, const QString &Field, const QString &Id, const QString &Position);
void MoveRecordDown(const QString &Table, const QString &Field, const QString &Id, const QString &Position);

// Largest value of Field in Table, 0 for an empty table; and that plus 1.
qint64 GetMaxValueOn(const QString &FileName, const QString &Table, const QString &Field);
qint64 GetMaxValue(const QString &Table, const QString &Field);
qint64 GetNextValueOn(const QString &FileName, const QString &Table, const QString &Field);
qint64 GetNextValue(const QString &Table, const QString &Field);
} // namespace Data
