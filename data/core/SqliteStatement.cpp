// The statement wrapper: values bound to a statement's parameters, the rows
// of a query read into a table, and the prepared statement a large write runs
// once per row.
#include "SqliteInternal.h"

#include "AsciiCase.h"

#include <sqlite3.h>

#include <QStringEncoder>
#include <bit>

// Reads the connection's most recent error message in its UTF-16 form, so the text comes straight
// into a QString with no conversion from UTF-8.
QString Data::LibraryMessage(sqlite3 *Db) {
  return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(Db)));
}

// Builds the message but does not throw it; callers throw the result. For Operation "Error
// executing SQL", Code 1 and Sql "select x", the message is "Error executing SQL.\rError [1]: "
// followed by the library's text for code 1, then ".\r\"select x\": " and Detail or the
// connection's last message.
ESQLiteException Data::MakeError(sqlite3 *Db, const QString &Operation, int Code, const QString &Sql,
                                 const QString &Detail) {
  const QString message =
      QStringLiteral("%1.\rError [%2]: %3.\r\"%4\": %5")
          .arg(Operation)
          .arg(Code)
          .arg(QString::fromUtf8(sqlite3_errstr(Code)), Sql, Detail.isNull() ? LibraryMessage(Db) : Detail);
  return ESQLiteException(message, Code);
}

namespace {

using Data::MakeError;

// Binds one value at a 1-based Index. An invalid or null QVariant becomes SQL NULL, every integer
// type and bool becomes a 64-bit integer, float and double become a double, and a byte array
// becomes a blob. Any other type raises SQLITE_MISMATCH with the type's name. SQLITE_TRANSIENT
// makes the library copy text and blob bytes, so the local byte arrays may end with the call.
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

// The number of values must equal the statement's parameter count exactly. For example, "where a =
// ? and b = ?" with one value fails with SQLITE_RANGE and "1 values given for 2 parameters". Value
// i goes to parameter i + 1 because the library numbers parameters from 1.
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

} // namespace

// ---------------------------------------------------------------- TSQLiteTable

int TSQLiteTable::ColumnIndex(const QString &Name) const {
  // Returns the first column whose name matches, ignoring the case of ASCII letters, or -1 when
  // none matches.
  for (int i = 0; i < FColumns.size(); ++i)
    if (Common::SameTextAsciiNoCase(FColumns.at(i), Name)) return i;
  return -1;
}

// Must run before the first AppendRow, because AppendRow stores exactly FColumns.size() cells for
// each row.
void TSQLiteTable::ReadColumns(sqlite3_stmt *Stmt) {
  const int count = sqlite3_column_count(Stmt);
  for (int i = 0; i < count; ++i)
    FColumns << QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(Stmt, i)));
}

// Cells are stored row after row, one per column, so row 2, column 1 of a three-column result sits
// at index 2 * 3 + 1 = 7. A float keeps its bit pattern in Num. A text cell keeps its byte offset
// into FText in Num and its byte count in Len. A library NULL or any other type stays ctNull.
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
      // An empty text or blob can come back as a null pointer. In that case nothing is appended,
      // but the cell is still text, with Len 0.
      if (data) FText.insert(FText.end(), data, data + len);
      break;
    }
    default: break;
    }
    FCells.push_back(cell);
  }
  ++FRowCount;
}

// A null cell reads as "". A float is written with up to 15 significant digits.
QString TSQLiteTable::CellText(const TCell &Cell) const {
  switch (Cell.Type) {
  case ctInteger: return QString::number(Cell.Num);
  case ctFloat: return QString::number(std::bit_cast<double>(Cell.Num), 'g', 15);
  case ctText: return QString::fromUtf8(FText.data() + Cell.Num, Cell.Len);
  default: return QStringLiteral("");
  }
}

// Reads the cell of the current row FRow. It throws when the result is empty, when FRow is past
// the last row, or when Col is outside the columns.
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

// A NULL reads as 0, and a float is truncated toward zero, so 2.9 gives 2. Text always throws,
// even text made of digits such as "42".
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

// The row and column must be in range; the only check is Q_ASSERT, which does nothing in builds
// without debugging.
QString TSQLiteTable::Value(int Row, int Col) const {
  Q_ASSERT(Row >= 0 && Row < FRowCount && Col >= 0 && Col < FColumns.size());
  return CellText(FCells[size_t(Row) * size_t(FColumns.size()) + size_t(Col)]);
}

bool TSQLiteTable::IsNull(int Row, int Col) const {
  Q_ASSERT(Row >= 0 && Row < FRowCount && Col >= 0 && Col < FColumns.size());
  return FCells[size_t(Row) * size_t(FColumns.size()) + size_t(Col)].Type == ctNull;
}

// The length is given in bytes, so Sql needs no terminator. Only the first statement in Sql is
// compiled, and any text after it is ignored. The error is built before the statement is
// finalized.
sqlite3_stmt *TSQLiteDatabase::Prepare(const QString &Sql) {
  sqlite3_stmt *stmt = nullptr;
  const int rc = sqlite3_prepare16_v2(FDb, Sql.utf16(), int(Sql.size() * sizeof(char16_t)), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    const ESQLiteException error = MakeError(FDb, QStringLiteral("Error executing SQL"), rc, Sql);
    sqlite3_finalize(stmt);
    throw error;
  }
  // Text holding no statement, such as an empty string, prepares with SQLITE_OK but gives no
  // statement, so it is refused here.
  if (!stmt) throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), 0);
  return stmt;
}

// Steps only once: a statement that produces a row is reported as an error rather than read.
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

// Reads every row into memory before returning. On any step error the partly filled table is
// dropped and the guard finalizes the statement.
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

// ------------------------------------------------------------ TSQLiteStatement

TSQLiteStatement::TSQLiteStatement(TSQLiteDatabase &Db, const QString &Sql)
    : FDb(Db), FStmt(Db.Prepare(Sql)), FSql(Sql) {}

// Each TSQLiteStatement owns its prepared statement from construction until destruction.
TSQLiteStatement::~TSQLiteStatement() { sqlite3_finalize(FStmt); }

void TSQLiteStatement::Bind(int Index, const QVariant &Value) { BindValue(FDb.FDb, FStmt, FSql, Index, Value); }

void TSQLiteStatement::BindAll(const QVariantList &Params) { BindAllValues(FDb.FDb, FStmt, FSql, Params); }

// The error is captured before the reset, and the reset lets the same statement run again for the
// next row.
bool TSQLiteStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const ESQLiteException error = MakeError(FDb.FDb, QStringLiteral("Error executing SQL statement"), rc, FSql);
  sqlite3_reset(FStmt);
  throw error;
}

// Clearing the bindings sets every parameter back to NULL, so no value from one row carries over
// to the next.
void TSQLiteStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

void TSQLiteStatement::Exec(const QVariantList &Params) {
  BindAll(Params);
  RunToEnd();
}

// Reset runs in both outcomes, so the statement is always ready for the next Exec or ExecText.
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
  // Each UTF-16 code unit needs at most 3 bytes of UTF-8, so 5 characters fit in 15 bytes. The
  // stateless encoder carries nothing from one row to the next, and thread_local gives each thread
  // its own buffer and encoder.
  Buffer.resize(Text.size() * 3);
  char *end = Encoder.appendToBuffer(Buffer.data(), Text);
  const int rc = sqlite3_bind_text(FStmt, 1, Buffer.constData(), int(end - Buffer.constData()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw MakeError(FDb.FDb, QStringLiteral("Error binding SQL parameter"), rc, FSql);
  RunToEnd();
}

qint64 TSQLiteStatement::ColumnInt64(int Col) const { return sqlite3_column_int64(FStmt, Col); }

QString TSQLiteStatement::ColumnText(int Col) const {
  // The byte count is read after the text pointer, in the library's order. It is halved to give
  // the number of UTF-16 units, and a NULL reads as "".
  const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(FStmt, Col));
  const int bytes = sqlite3_column_bytes16(FStmt, Col);
  return data ? QString::fromUtf16(data, bytes / qsizetype(sizeof(char16_t))) : QStringLiteral("");
}

// The view points into the library's memory and is valid only until the next Step, Reset or column
// conversion, or until the statement is finalized.
QStringView TSQLiteStatement::ColumnTextView(int Col) const {
  const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(FStmt, Col));
  const int bytes = sqlite3_column_bytes16(FStmt, Col);
  return data ? QStringView(data, bytes / qsizetype(sizeof(char16_t))) : QStringView();
}

bool TSQLiteStatement::ColumnIsNull(int Col) const { return sqlite3_column_type(FStmt, Col) == SQLITE_NULL; }
