#pragma once
// Exporting a grid to an Excel workbook: Excel 97-2003 (.xls, BIFF8 records
// of our own in an OLE2 compound file) or Excel 2007+ (.xlsx).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Names {

// Rows a sheet can hold, the caption row included.
inline constexpr int XlsMaxSheetRows = 65536;
inline constexpr int XlsxMaxSheetRows = 1048576;
// Width (in characters) of the sheet columns 2 to WideColumns + 1.
inline constexpr int ExportColumnWidth = 15;

// What one exported sheet holds: its cells kept in Cells, or, when Source is
// set, SourceRows rows whose cells Source gives as they are written (the
// rows of a large list are then never copied).
struct TExportSheet {
  QStringList Captions;       // first sheet row, left to right
  std::vector<QString> Cells; // following rows, row after row, Captions.size() cells each
  int WideColumns = 0;        // sheet columns B .. (WideColumns + 1) are 15 wide
  std::function<QString(int Row, int Col)> Source;
  int SourceRows = 0;
  int RowCount() const {
    if (Captions.isEmpty()) return 0;
    return Source ? SourceRows : int(Cells.size() / size_t(Captions.size()));
  }
  QString Cell(int Row, int Col) const {
    return Source ? Source(Row, Col) : Cells[size_t(Row) * size_t(Captions.size()) + size_t(Col)];
  }
};

enum class TExcelFormat { Xls, Xlsx };

// The BIFF8 "Workbook" stream of an .xls holding Sheet: the caption row, then
// as many rows as the sheet has room for (65,536 rows in all). Empty texts
// leave their cells empty. Texts longer than 32,767 characters are cut there.
QByteArray BuildXlsWorkbookStream(const TExportSheet &Sheet);

// Write the workbook to a temporary file beside FileName, check that it is
// complete, sync it to the disk and only then rename it over FileName. When
// the file cannot be written, FileName is left as it was, no temporary file
// stays behind and EAppError says why in words for the user (the name is a
// folder, the folder is missing or cannot be written, the disk is full, ...).
void WriteXlsFile(const QString &FileName, const TExportSheet &Sheet);
void WriteXlsxFile(const QString &FileName, const TExportSheet &Sheet);
void WriteExcelFile(const QString &FileName, TExcelFormat Format, const TExportSheet &Sheet);

// The format a chosen file name asks for: ".xlsx" (any case) is Xlsx,
// everything else Xls.
TExcelFormat ExcelFormatOf(const QString &FileName);

// What an export holds: the participants or the winners.
enum class TExportKind { Participants, Winners };
// "参与名单_" or "中奖名单_" followed by the time as yyyy-MM-dd_hhmmss.
QString DefaultExportName(TExportKind Kind, const QDateTime &Time);

// The save dialog's filter: .xlsx first (the default), then .xls.
QString ExportFileFilter();

} // namespace Names
