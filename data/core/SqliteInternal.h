#pragma once
// What the connection's and the statements' sources share; not for the rest of the program.
#include "SqliteHelper.h"

namespace Data {

// The library's message for the last error of Db.
QString LibraryMessage(sqlite3 *Db);
// The error raised for a library call that failed with Code while Operation ran
// Sql: Detail, or the library's message when Detail is null.
ESQLiteException MakeError(sqlite3 *Db, const QString &Operation, int Code, const QString &Sql,
                           const QString &Detail = QString());

} // namespace Data
