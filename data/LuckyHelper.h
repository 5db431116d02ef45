#pragma once
// Record statements of the prize table tb_Prize and the participant table
// tb_Name: filling the prize list grid, inserting, changing, deleting and
// clearing prizes and participants, and the participant title look-up.
//
// Values travel as plain text, exactly as the windows hold them (no quoting
// by the caller). Every value goes into its statement as a bound parameter.
// Ids, counts and positions must be decimal integer text; a value that is
// not refuses the statement like the database would (the error is shown in
// a plain message box and the operation gives false).
//
// The Boolean results are those of ExecSql: true when the statement ran,
// false when it was refused and its error was shown. Errors opening the
// database, and errors of the queries of FillPrizeList and NameExists, are
// raised (ESQLiteException) and end the caller's event.
#include <QString>

class TVirtualTreeAdapter;

// Grid columns of the prize list, in the order FillPrizeList writes them.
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

// Reads every prize ordered by Sort and refills the grid with them (columns
// as TPrizeColumn). The query runs first: when it fails the grid is left as
// it was.
void FillPrizeList(TVirtualTreeAdapter &Grid);

bool InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum, const QString &PerNum,
                 const QString &PrizeTitle, const QString &PicName, const QString &Sort);
// Changes every column but Sort: the prize keeps its place in the list.
bool UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                 const QString &PerNum, const QString &PrizeTitle, const QString &PicName);
// Participants who won the prize keep its id in PrizeID.
bool DeletePrize(const QString &Id);
// Deletes every prize; tb_Name is not touched.
bool ClearPrizes();

// True when a participant has this title, the letters A-Z taken equal to
// a-z; every other character (blanks, non-ASCII letters) must match exactly.
bool NameExists(const QString &Title);
// A new participant who has not won (PicName and PrizeID stay NULL). Nothing
// is checked first: callers keep titles unique with NameExists.
bool InsertName(const QString &Title);
// Changes the title only; PrizeID stays.
bool UpdateName(const QString &Id, const QString &Title);
bool DeleteName(const QString &Id);
// Deletes every participant; no prize's HadNum changes.
bool ClearNames();
