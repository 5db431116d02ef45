#pragma once
// Record statements of the prize table tb_Prize and the participant table
// tb_Name: the prize list's rows, inserting, changing, deleting and clearing
// prizes and participants, and the participant title look-up.
//
// Values travel as plain text, exactly as the windows hold them (no quoting
// by the caller). Every value goes into its statement as a bound parameter.
// Ids, counts and positions must be decimal integer text; a value that is
// not refuses the statement like the database would.
//
// A statement the database refuses raises ESQLiteRefusal; errors opening the
// database raise ESQLiteException. The windows' forms, which show a refusal
// in a plain message box and give false, are in LuckyHelper.
#include <QList>
#include <QString>
#include <QStringList>

// Columns of the prize list, in the order PrizeRows gives them.
enum TPrizeColumn {
  pcNo = 0,         // running number, 1 for the top row
  pcId = 1,         // id
  pcTitle = 2,      // Title
  pcAllNum = 3,     // AllNum
  pcPerNum = 4,     // PerNum
  pcHadNum = 5,     // HadNum
  pcPrizeTitle = 6, // PrizeTitle
  pcPicName = 7,    // PicName
  pcSort = 8,       // Sort
  pcCount = 9
};

namespace Records {
// Every prize ordered by Sort, one row of pcCount texts each (columns as
// TPrizeColumn).
QList<QStringList> PrizeRows();

void InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum, const QString &PerNum,
                 const QString &PrizeTitle, const QString &PicName, const QString &Sort);
// Changes every column but Sort: the prize keeps its place in the list.
void UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                 const QString &PerNum, const QString &PrizeTitle, const QString &PicName);
// Deletes the prize and, in the same transaction, its wins; each winner
// keeps the prize of their latest other win, if any.
void DeletePrize(const QString &Id);
// Deletes every prize and every win; the participants stay.
void ClearPrizes();

// True when a participant has this title, the letters A-Z taken equal to
// a-z; every other character (blanks, non-ASCII letters) must match exactly.
bool NameExists(const QString &Title);
// A new participant who has not won (PicName and PrizeID stay NULL). Nothing
// is checked first: callers keep titles unique with NameExists.
void InsertName(const QString &Title);
// Changes the title only; the participant's wins stay.
void UpdateName(const QString &Id, const QString &Title);
// Changes the 工号 or the 部门 of a participant (an empty text stores NULL:
// none). Nothing is checked first: the typed entry applies the duplicate rule.
void SetNameEmpNo(const QString &Id, const QString &EmpNo);
void SetNameDept(const QString &Id, const QString &Dept);
// Deletes the participant and their wins in one transaction; each prize's
// drawn count drops by the wins removed.
void DeleteName(const QString &Id);
// Deletes every participant and every win; every drawn count returns to 0.
void ClearNames();

// The groups a prize may be won by (GroupMode: 0 everybody, 1 only the
// groups, 2 all but the groups; Groups: one group a line).
void SetPrizeGroups(const QString &Id, int Mode, const QStringList &Groups);
// The groups (部门) of the participants, each once, in the order of the
// text, with the number of participants in each.
QList<QPair<QString, int>> GroupCounts();

} // namespace Records

// One place won: who won which prize, in which round and when. Absent and
// redrawn places are kept in the table but are not current wins.
struct TWinRow {
  QString Title;      // the participant as shown: the name, told apart from a same-name colleague (People.h)
  QString PrizeId;    // id of the prize won
  QString PrizeLevel; // the prize's title (一等奖 ...)
  QString Gift;       // the prize's gift
  QString WinId{};    // id of the win (empty for a file of an earlier version)
  QString NameId{};   // id of the participant
  int RoundNo = 0;    // the regular round, 0 for a redraw or when not known
  bool Redraw = false;
  QString WinTime{}; // "yyyy-MM-dd HH:mm:ss", empty when not known
  QString Name{};    // the participant's name as listed now
  QString EmpNo{};   // their 工号, empty when none
  QString Dept{};    // their 部门, empty when none
};

// Which current wins a list asks for.
enum class TWinScope { All, OfName, OfPrize };

namespace Records {
// Current wins (not absent), by prize in the prize list's order (Sort, then
// id), in the order won within a prize. Scope OfName / OfPrize limits them to
// the participant or the prize of id Key. A file of an earlier version that
// could not be brought up to date is read as it stands: one win per
// participant holding a prize.
QList<TWinRow> Wins(TWinScope Scope = TWinScope::All, const QString &Key = QString());
// The number of current wins (every prize).
int WinCount();
} // namespace Records
