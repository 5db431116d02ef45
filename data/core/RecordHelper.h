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
// Participants who won the prize keep its id in PrizeID.
void DeletePrize(const QString &Id);
// Deletes every prize; tb_Name is not touched.
void ClearPrizes();

// True when a participant has this title, the letters A-Z taken equal to
// a-z; every other character (blanks, non-ASCII letters) must match exactly.
bool NameExists(const QString &Title);
// A new participant who has not won (PicName and PrizeID stay NULL). Nothing
// is checked first: callers keep titles unique with NameExists.
void InsertName(const QString &Title);
// Changes the title only; PrizeID stays.
void UpdateName(const QString &Id, const QString &Title);
void DeleteName(const QString &Id);
// Deletes every participant; no prize's HadNum changes.
void ClearNames();

} // namespace Records
