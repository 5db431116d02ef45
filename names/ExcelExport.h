#pragma once
// The export of a list window's grid to a workbook: the save dialog, the
// questions and the result box around the workbook writers of ExcelHelper.
#include "ExcelHelper.h"

class QWidget;
class TVirtualTreeAdapter;

namespace Names {
// The grid's visible columns (column order) and rows (display order), at
// most MaxRows rows. The sheet reads the cells from the grid as it is written
// (the grid must stay while it is); every 4,096 rows read Progress is called
// (the window lets itself paint there).
Names::TExportSheet SheetFromGrid(const TVirtualTreeAdapter &Grid, int MaxRows = -1,
                                  const std::function<void(int Done, int Total)> &Progress = {});

// Writes the grid's visible columns and rows (as many as the format's sheet
// holds) to the workbook FileName, in the format its name asks for; raises
// EAppError when it could not be written. Progress as for SheetFromGrid.
void ExportGridToFile(const QString &FileName, const TVirtualTreeAdapter &Grid,
                      const std::function<void(int Done, int Total)> &Progress = {});

// The export of a list window: the save dialog (default name DefaultName),
// the row-limit question for the chosen format, the overwrite question, the
// workbook, then "数据导出完毕！" or "数据导出失败！" with the reason on the
// next line. False when it ended early (dialog cancelled, a question answered
// No), true once it went through the writing step, whatever that reported.
bool ExportToExcel(const QString &DefaultName, const TVirtualTreeAdapter &Grid, QWidget *Parent = nullptr);
// The same for a sheet made by MakeSheet(MaxRows) once the file and its
// format are chosen; Rows: the data rows the sheet will have (for the
// row-limit question).
bool ExportSheetToExcel(const QString &DefaultName, int Rows,
                        const std::function<Names::TExportSheet(int MaxRows)> &MakeSheet, QWidget *Parent = nullptr);
// "导出中奖名单": every current win (Records::Wins), one row each, with the
// columns of WinnersSheet; default name 中奖名单_<time>.xlsx.
bool ExportWinnersToExcel(QWidget *Parent = nullptr);
} // namespace Names
