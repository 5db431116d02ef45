#pragma once
// The database calls of the windows: the record statements of RecordHelper
// and single statements (RunSql), each showing a statement the database
// refused in a plain message box and giving false instead of raising it;
// and the prize list grid's fill.
//
// The Boolean results: true when the statement ran, false when it was
// refused and its error was shown. Errors opening the database, and errors
// of the queries of FillPrizeList and NameExists, are raised
// (ESQLiteException) and end the caller's event.
#include <QString>
#include <QVariantList>

#include "RecordHelper.h"

class TVirtualTreeAdapter;

namespace Data {
// Executes one statement (RunSqlOn / RunSql); a refusal is shown.
[[nodiscard]] bool ExecSqlOn(const QString &FileName, const QString &Sql, const QVariantList &Params = {});
[[nodiscard]] bool ExecSql(const QString &Sql, const QVariantList &Params = {});

// Reads every prize (PrizeRows) and refills the grid with them (columns as
// TPrizeColumn). The query runs first: when it fails the grid is left as
// it was.
void FillPrizeList(TVirtualTreeAdapter &Grid);

[[nodiscard]] bool InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum,
                               const QString &PerNum, const QString &PrizeTitle, const QString &PicName,
                               const QString &Sort);
[[nodiscard]] bool UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                               const QString &PerNum, const QString &PrizeTitle, const QString &PicName);
[[nodiscard]] bool DeletePrize(const QString &Id);
[[nodiscard]] bool ClearPrizes();

bool NameExists(const QString &Title);
[[nodiscard]] bool InsertName(const QString &Title);
[[nodiscard]] bool UpdateName(const QString &Id, const QString &Title);
[[nodiscard]] bool DeleteName(const QString &Id);
[[nodiscard]] bool ClearNames();

// The question before a setup change that removes wins: Question, then, when
// WinCount is not 0, how many wins go with it.
QString RemovalQuestion(const QString &Question, int WinCount);
// Writes the wins a setup change removed (What: the draw log's event) to the
// draw log; a log that cannot be written is shown, the change stays.
void LogRemovedWins(const QString &What, const QList<TWinRow> &Wins);
// Writes a winner's new name to the draw log (only when they have won).
void LogRenamedWinner(const QString &NameId, const QString &OldTitle, const QString &NewTitle);
} // namespace Data
