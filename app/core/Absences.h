#pragma once
// Winners who are not in the hall: the operator marks them absent, they lose
// their prize and the places are drawn again. An absent participant is no
// candidate again in this event (whether or not winners may win again) until
// the results are reset. The absences are kept in tb_Absent; a file of an
// earlier version has no such table and so no absences.
#include <QList>
#include <QString>
#include <QStringList>

class TSQLiteDatabase;

#include "RecordHelper.h"

// One current win (a participant who won twice is two).
using TWinner = TWinRow;
namespace Stage {
// Every current win, grouped by prize in the prize list's order (Sort
// ascending), in the order won within a prize. A winner of a prize that no
// longer exists is not listed (as in the results).
QList<TWinner> LoadWinners();
} // namespace Stage

// The places of one prize to draw again.
struct TRedraw {
  QString PrizeId;
  QString PrizeLevel;
  QString Gift;
  int Count = 0;
};
namespace Stage {
// In one transaction: every title (each must currently hold a prize;
// otherwise an EAppError and nothing is written) loses every prize it holds
// (the wins stay in the table, marked absent) and is recorded absent, and each affected prize's drawn count drops by its number
// of absentees (never below 0). Returns one redraw per affected prize, in the
// order first met in Titles. A title given twice counts once; a prize deleted
// meanwhile has no places to draw again and gets no redraw.
QList<TRedraw> MarkAbsent(const QStringList &Titles);

// The titles recorded absent, each once, in the order recorded (empty for a
// file without the table).
QStringList AbsentTitles();

// Whether the database has the table of absences (a file of an earlier
// version has not). Db: the connection to look in.
bool HasAbsentTable(TSQLiteDatabase &Db);
} // namespace Stage
