#pragma once
// Participant lists in spreadsheets: the first worksheet of an Excel 2007+
// workbook (.xlsx), of an Excel 97-2003 workbook (.xls) or a comma-separated
// file (.csv), read into rows of the texts a spreadsheet program shows, and
// the column that holds the names. Qt Core only: no widget is needed here.
#include <QList>
#include <QString>
#include <QStringList>

namespace Names {

// The kinds of participant file the import takes, by file name extension
// (any letter case).
enum class TNameFileKind { Unknown, Text, Xlsx, Xls, Csv };
TNameFileKind NameFileKindOf(const QString &FileName);

// The open dialog's filter: every kind together first, then one per kind.
QString NameFileFilter();

// One row per sheet row, top to bottom; each row's cells from column A on.
// Rows may differ in length; a missing cell is an empty text. Rows that are
// empty at the end of the sheet are left out, empty rows between others stay.
using TSheetRows = QList<QStringList>;

// Reads the rows of FileName by its kind (.xlsx, .xls or .csv). A file that
// cannot be read, is password-protected, damaged, or is not what its name
// says raises EAppError with a message for the operator (and advice).
TSheetRows ReadSheetFile(const QString &FileName);
TSheetRows ReadXlsxFile(const QString &FileName);
TSheetRows ReadXlsFile(const QString &FileName);
TSheetRows ReadCsvFile(const QString &FileName);

// Splits CSV text (RFC 4180: fields in double quotes may hold separators,
// quotes written twice and line breaks) into rows. The separator is the one
// named by a first line "sep=;" (which is no row), else the comma, unless the
// first row holds no comma outside quotes but a semicolon or a tab. Records end at CR LF, LF or CR; the text ends at its first NUL.
TSheetRows ParseCsvText(const QString &Text);

// The number of columns of the widest row.
int SheetColumnCount(const TSheetRows &Rows);
// The column's letters as a spreadsheet names it: 0 "A", 25 "Z", 26 "AA".
QString SheetColumnName(int Column);

// Where the names are: the column whose caption in the first row is a usual
// caption of a name or number column (HasCaption), else the first column
// with any text in it (0 when the sheet is empty).
struct TNameColumnGuess {
  int Column = 0;
  bool HasCaption = false;
};
TNameColumnGuess GuessNameColumn(const TSheetRows &Rows);
// The priority of Caption as a name column's caption: 0 for the best, a
// larger number for a weaker one, -1 when it is no such caption. Blanks, the
// letter case of A-Z, a leading "*" and a note in brackets at the end
// ("姓名（必填）") are not looked at.
int NameCaptionRank(const QString &Caption);

// The texts of Column, top to bottom, without the first row when
// SkipFirstRow; a row too short for the column gives an empty text.
QStringList SheetColumnTexts(const TSheetRows &Rows, int Column, bool SkipFirstRow);

// Numbers as a spreadsheet shows them. General: at most 15 significant
// digits, no trailing zeros, no decimal point for whole numbers ("12", not
// "12.0"). With a number format code ("0000", "0.00", "#,##0", "0%",
// "yyyy-mm-dd", "yyyy\"年\"m\"月\"d\"日\"", "h:mm", ...): the number formatted
// by it; dates and times from the spreadsheet's day number (Date1904: the
// workbook counts days from 1904). A code this program does not know gives
// the general form.
QString FormatGeneralNumber(double Value);
QString FormatSheetNumber(double Value, const QString &FormatCode, bool Date1904 = false);
// The format code of a built-in number format id of Excel (the Chinese
// locale's dates); empty for an unknown id.
QString BuiltInNumberFormat(int Id);

} // namespace Names
