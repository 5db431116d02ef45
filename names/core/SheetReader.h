#pragma once
// Participant lists in files: an Excel 2007+ workbook (.xlsx), an Excel
// 97-2003 workbook (.xls), an OpenDocument spreadsheet (.ods), a
// comma-separated file (.csv) or a text file of one participant per line
// (.txt), read into a sparse table of the texts a
// spreadsheet program shows, and the column that holds the names. Every
// reader is bounded: what it unpacks, the cells and characters it keeps and
// the length of a cell; a file beyond a bound is refused with a message that
// names the bound. Qt Core only: no widget is needed here.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>
#include <functional>
#include <optional>

#include "NameBatchHelper.h"
#include "TextCodec.h"

namespace Names {

// The kinds of participant file the import takes, by file name extension
// (any letter case).
enum class TNameFileKind { Unknown, Text, Xlsx, Xls, Csv, Ods };
TNameFileKind NameFileKindOf(const QString &FileName);

// The open dialog's filter: every kind together first, then one per kind.
QString NameFileFilter();
// The kinds the import reads, in words, for the message about a file of
// another kind.
QString NameFileKindsText();

// What one read keeps and unpacks at most.
struct TSheetLimits {
  // Bytes of one part of a workbook once unpacked (a sheet, the shared
  // strings, ...), or of the workbook stream of an .xls.
  qint64 PartBytes = qint64(512) * 1024 * 1024;
  // Bytes of all parts read from one workbook once unpacked; bytes of a text file.
  qint64 TotalBytes = qint64(1024) * 1024 * 1024;
  // Shared strings of a workbook.
  qint64 SharedStrings = 2000000;
  // Cells that hold text (empty cells cost nothing).
  qint64 Cells = 4000000;
  // Characters of all texts kept (UTF-16 units).
  qint64 Characters = 32000000;
  // Characters of one cell: a longer cell is kept as its first CellLength + 1
  // characters (see TTitleBuilder), so it still counts as too long.
  int CellLength = MaxTitleLength;
};

// A sheet's cells that hold text, row by row, each by its column. Rows and
// columns count from 0; a cell that is not there is empty.
class TSheetTable {
public:
  // Rows up to the last that holds a cell (a text file: its lines, the empty
  // ones too), and columns up to the last that holds a cell.
  int RowCount() const { return FRowCount; }
  int ColumnCount() const { return FColumnCount; }
  qsizetype CellCount() const { return FCells.size(); }
  bool IsEmpty() const { return FCells.isEmpty(); }
  QString Cell(int Row, int Column) const { return CellView(Row, Column).toString(); }
  QStringView CellView(int Row, int Column) const;
  struct TCell {
    int Column;
    QStringView Text;
  };
  // The cells of Row, left to right.
  QList<TCell> RowCells(int Row) const;
  // The columns that hold a cell in any row, left to right.
  QList<int> UsedColumns() const;
  // Every row as texts from column A to its last cell (empty texts between);
  // for small sheets only (tests).
  QList<QStringList> PaddedRows() const;

  // Reads the cells of one column row after row: a look-up starts where the
  // last one ended, so going down the column costs no search (going back
  // up is a search again). The table must stay while the cursor is used.
  class TColumnCursor {
  public:
    TColumnCursor(const TSheetTable &Table, int Column) : FTable(Table), FColumn(Column) {}
    // The cell of Row in the column (empty when there is none).
    QStringView At(int Row);

  private:
    const TSheetTable &FTable;
    int FColumn;
    qsizetype FPos = 0;
    int FLastRow = -1;
  };

private:
  friend class TSheetTableBuilder;
  struct TEntry {
    quint32 Row;
    quint32 Offset; // into FText
    quint16 Column;
    quint16 Length;
  };
  // The first cell of Row or of a later row.
  qsizetype FirstAtOrAfter(int Row, int Column) const;
  QList<TEntry> FCells; // by row, then column
  QString FText;        // the texts of every cell, one after another
  int FRowCount = 0;
  int FColumnCount = 0;
};

// Raised by a read whose progress report asked it to stop.
class ESheetReadCancelled : public std::exception {
public:
  const char *what() const noexcept override { return "the read was cancelled"; }
};

// A sheet of a workbook, as its tab shows it.
struct TSheetInfo {
  QString Name;
  bool Hidden = false;
};

struct TSheetReadOptions {
  // Workbooks: the sheet to read (an index of TSheetBook::Sheets); -1 for
  // the sheet the workbook opens on (its active sheet, unless that is
  // hidden: then the first sheet that is not).
  int Sheet = -1;
  // Text and CSV files: the encoding to decode with; without one it is
  // guessed (Data::TTextSniffer).
  std::optional<TTextEncoding> Encoding;
  TSheetLimits Limits;
  // Told the bytes done and the bytes there are to do, now and then; false
  // stops the read (ESheetReadCancelled).
  std::function<bool(qint64 Done, qint64 Total)> Progress;
};

// What a read gives.
struct TSheetBook {
  TNameFileKind Kind = TNameFileKind::Unknown;
  // Workbooks: every worksheet, in the order of the tabs (chart sheets are
  // left out); Sheet is the one read, ActiveSheet the one the workbook
  // opens on.
  QList<TSheetInfo> Sheets;
  int Sheet = -1;
  int ActiveSheet = -1;
  TSheetTable Table;
  // Text and CSV files: the encoding the bytes were decoded with, and how
  // many byte sequences were not text in it (each became U+FFFD).
  TTextEncoding Encoding = TTextEncoding::Utf8;
  qint64 Replaced = 0;
};

// Reads FileName by its kind (.xlsx, .xls, .ods, .csv or .txt); a file of
// another kind raises EAppError naming the kinds there are. A file that cannot
// be read, is password-protected, damaged, beyond a bound, or is not what
// its name says raises EAppError with a message for the operator (and
// advice); a file with a NUL character is refused with the number of its
// line.
TSheetBook ReadSheetFile(const QString &FileName, const TSheetReadOptions &Options = {});
TSheetBook ReadXlsxFile(const QString &FileName, const TSheetReadOptions &Options = {});
TSheetBook ReadXlsFile(const QString &FileName, const TSheetReadOptions &Options = {});
TSheetBook ReadOdsFile(const QString &FileName, const TSheetReadOptions &Options = {});
TSheetBook ReadCsvFile(const QString &FileName, const TSheetReadOptions &Options = {});
// A text file: one participant per line, in column A.
TSheetBook ReadTextFile(const QString &FileName, const TSheetReadOptions &Options = {});

// The readers of workbooks in memory (the fuzz targets): an .xlsx or an .ods
// given as the bytes of its zip archive, an .xls as the bytes of its compound file or
// of its workbook stream alone. Shown names the file in messages.
TSheetBook ReadXlsxBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options = {});
TSheetBook ReadOdsBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options = {});
TSheetBook ReadXlsBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options = {});
TSheetBook ReadXlsStreamBytes(const QByteArray &Stream, const QString &Shown, const TSheetReadOptions &Options = {});

// Splits CSV text (RFC 4180: fields in double quotes may hold separators,
// quotes written twice and line breaks) into rows. The separator is the one
// named by a first line "sep=;" (which is no row), else the comma, unless the
// first rows (CaptionSearchRows of them: title rows may stand above the
// captions) hold no comma outside quotes but semicolons or tabs (the more of
// the two). Records
// end at CR LF, LF or CR. Each field is made a title (TTitleBuilder, at most
// Limits.CellLength + 1 characters); a row of more than 16,384 fields and a
// NUL character are refused (EAppError, naming the line).
TSheetTable ParseCsvText(const QString &Text, const TSheetLimits &Limits = {});

// Splits text into lines as ReadTextFile does: one cell in column A each.
TSheetTable SplitTextLines(const QString &Text, const TSheetLimits &Limits = {});

// Reads the workbook of an .xlsx from Package (the fuzz targets give one in memory).
class TPackage;
TSheetBook ReadXlsxPackage(const TPackage &Package, const QString &Shown, const TSheetReadOptions &Options = {});
TSheetBook ReadOdsPackage(const TPackage &Package, const QString &Shown, const TSheetReadOptions &Options = {});

// The number of columns of the widest row.
int SheetColumnCount(const TSheetTable &Table);
// The column's letters as a spreadsheet names it: 0 "A", 25 "Z", 26 "AA".
QString SheetColumnName(int Column);

// Rows in which the caption row is looked for.
inline constexpr int CaptionSearchRows = 20;

// Where the names are. The caption row is the row among the first
// CaptionSearchRows rows that holds a usual caption of a name or number
// column (NameCaptionRank) and the most usual captions of any column (序号,
// 部门, 手机, ...; the earliest of equals): title rows above it are no data,
// and the data starts on the row after it. The name column is the one of the
// best caption there; without a caption row the data starts on the first
// row and the names are in the first column with any text (0 when the sheet
// is empty). The columns captioned 工号 (or another number caption) and 部门
// (or 单位, 科室, ...) are told too, when there are such (never the name
// column).
struct TNameColumnGuess {
  int Column = 0;
  bool HasCaption = false; // CaptionRow >= 0
  int CaptionRow = -1;
  int FirstRow = 0;
  int NumberColumn = -1;
  int DeptColumn = -1;
};
TNameColumnGuess GuessNameColumn(const TSheetTable &Table);
// The priority of Caption as a name column's caption: 0 for the best, a
// larger number for a weaker one, -1 when it is no such caption. Blanks, the
// letter case of A-Z, a leading "*" and a note in brackets at the end
// ("姓名（必填）") are not looked at.
int NameCaptionRank(const QString &Caption);

// True when Caption is a usual caption of a 工号 (or another number) column,
// of a 部门 column, or of any column of a participant list.
bool IsNumberCaption(const QString &Caption);
bool IsDeptCaption(const QString &Caption);
bool IsKnownCaption(const QString &Caption);

// The texts of Column from row FirstRow to the last row; a row without the
// cell gives an empty text.
QStringList SheetColumnTexts(const TSheetTable &Table, int Column, int FirstRow);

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
