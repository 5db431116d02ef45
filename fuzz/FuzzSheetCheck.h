#pragma once
// What every read of a participant file holds, for the readers' fuzz targets.
#include "FuzzSupport.h"
#include "SheetReader.h"
#include "TitleText.h"

// Bounds small enough that fuzzing reaches them; Selector picks the sheet to
// read (or none: the one the workbook opens on).
inline Names::TSheetReadOptions FuzzReadOptions(unsigned char Selector) {
  Names::TSheetReadOptions options;
  options.Limits.PartBytes = qint64(1024) * 1024;
  options.Limits.TotalBytes = qint64(2) * 1024 * 1024;
  options.Limits.SharedStrings = 2000;
  options.Limits.Cells = 5000;
  options.Limits.Characters = 50000;
  options.Sheet = Selector % 4 == 3 ? -1 : Selector % 4;
  return options;
}

// The cells are in the table's bounds, each a title of at most CellLength + 1
// characters, and there is a sheet that was read.
inline void CheckFuzzBook(const Names::TSheetBook &Book, const Names::TSheetReadOptions &Options) {
  const Names::TSheetTable &table = Book.Table;
  FUZZ_CHECK(table.CellCount() <= Options.Limits.Cells);
  FUZZ_CHECK(!Book.Sheets.isEmpty() && Book.Sheet >= 0 && Book.Sheet < Book.Sheets.size());
  qsizetype cells = 0;
  for (int r = 0; r < table.RowCount(); ++r) {
    int last = -1;
    for (const Names::TSheetTable::TCell &cell : table.RowCells(r)) {
      FUZZ_CHECK(cell.Column > last && cell.Column < table.ColumnCount());
      last = cell.Column;
      const QString text = cell.Text.toString();
      FUZZ_CHECK(!text.isEmpty());
      FUZZ_CHECK(Names::CleanTitle(text) == text);
      FUZZ_CHECK(text.toUcs4().size() <= Options.Limits.CellLength + 1);
      ++cells;
    }
  }
  FUZZ_CHECK(cells == table.CellCount());
  (void)table.UsedColumns();
  (void)Names::GuessNameColumn(table);
}
