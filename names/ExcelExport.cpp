/*
 * Builds an export sheet from a grid's visible columns, whose cells are read through the sheet's
 * Source callback while the workbook is written. ExportToExcel and ExportWinnersToExcel give
 * ExportSheetToExcel a sheet maker. That function chooses the file and format, asks the row-limit
 * and overwrite questions, and only then calls the maker with the format's row limit less the
 * caption row. It writes with WriteExcelFile and shows one result box. ExportGridToFile writes the
 * same sheet without any dialog.
 */
#include "ExcelExport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "Clock.h"
#include "MessageHelper.h"
#include "RecordHelper.h"
#include "WinnersSheet.h"
#include "uVirtualTreeHelper.h"

// ------------------------------------------------------------------- the grid

Names::TExportSheet Names::SheetFromGrid(const TVirtualTreeAdapter &Grid, int MaxRows,
                                         const std::function<void(int, int)> &Progress) {
  Names::TExportSheet sheet;
  const int colCount = Grid.ColumnCount();
  QList<int> visible;
  for (int c = 0; c < colCount; ++c)
    if (Grid.ColumnVisible(c)) {
      visible.append(c);
      sheet.Captions.append(Grid.Model()->ColumnCaption(c));
    }
  // WideColumns takes the count of all columns, hidden ones included.
  sheet.WideColumns = colCount;
  int rows = Grid.RowCount();
  // A negative MaxRows leaves the row count uncapped.
  if (MaxRows >= 0) rows = qMin(rows, MaxRows);
  // With no visible column the sheet keeps only its empty captions, with neither Source nor
  // SourceRows set.
  if (visible.isEmpty()) return sheet;
  // The cells are read from the grid as the workbook is written, row after row.
  const TGridModel *model = Grid.Model();
  constexpr int Step = 4096;
  sheet.SourceRows = rows;
  // The lambda holds the model pointer, so the model must outlive the writing. Col indexes the
  // visible list, not the grid. Progress fires only when Col is 0, so at most once per row: for
  // 10,000 rows, at rows 4096, 8192 and 9999.
  sheet.Source = [model, visible, rows, Progress](int Row, int Col) {
    if (Progress && Col == 0 && Row > 0 && (Row % Step == 0 || Row == rows - 1)) Progress(Row, rows);
    return model->CellView(Row, visible.at(Col)).toString();
  };
  return sheet;
}

void Names::ExportGridToFile(const QString &FileName, const TVirtualTreeAdapter &Grid,
                             const std::function<void(int, int)> &Progress) {
  const Names::TExcelFormat format = Names::ExcelFormatOf(FileName);
  // One sheet row goes to the captions, so the data rows are capped at the limit less one.
  const int maxRows = (format == Names::TExcelFormat::Xls ? Names::XlsMaxSheetRows : Names::XlsxMaxSheetRows) - 1;
  Names::WriteExcelFile(FileName, format, Names::SheetFromGrid(Grid, maxRows, Progress));
}

bool Names::ExportToExcel(const QString &DefaultName, const TVirtualTreeAdapter &Grid, QWidget *Parent) {
  return ExportSheetToExcel(
      DefaultName, Grid.RowCount(),
      [&Grid](int MaxRows) {
        return Names::SheetFromGrid(
            Grid, MaxRows, [](int, int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
      },
      Parent);
}

bool Names::ExportWinnersToExcel(QWidget *Parent) {
  const QList<TWinRow> wins = Records::Wins();
  return ExportSheetToExcel(
      DefaultExportName(TExportKind::Winners, Common::Now()), int(wins.size()),
      [&wins](int MaxRows) { return WinnersSheet(MaxRows < wins.size() ? wins.mid(0, MaxRows) : wins); }, Parent);
}

bool Names::ExportSheetToExcel(const QString &DefaultName, int Rows,
                               const std::function<Names::TExportSheet(int MaxRows)> &MakeSheet, QWidget *Parent) {
  QString selected;
  QString fileName = Common::AskSaveFileName(Parent, QStringLiteral("另存为"), DefaultName + QStringLiteral(".xlsx"),
                                             Names::ExportFileFilter(), &selected);
  if (fileName.isEmpty()) return false;
  // A name without a suffix gets ".xls" when the chosen filter contains "*.xls)" and ".xlsx"
  // otherwise. The format is then taken from the completed name.
  if (QFileInfo(fileName).suffix().isEmpty())
    fileName += selected.contains(QLatin1StringView("*.xls)")) ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
  const Names::TExcelFormat format = Names::ExcelFormatOf(fileName);

  // The question about rows the sheet cannot hold.
  // The caption row takes one sheet row: the question comes as soon as a data row would be cut.
  if (format == Names::TExcelFormat::Xls && Rows > Names::XlsMaxSheetRows - 1 &&
      !Common::AskConfirm(QStringLiteral("Excel最大只能容纳65536行，将会截断超过部分，是否继续导出？")))
    return false;
  if (format == Names::TExcelFormat::Xlsx && Rows > Names::XlsxMaxSheetRows - 1 &&
      !Common::AskConfirm(QStringLiteral("Excel最大只能容纳1048576行，将会截断超过部分，是否继续导出？")))
    return false;
  // The overwrite question defaults to No.
  if (QFileInfo::exists(fileName) &&
      !Common::AskConfirm(QStringLiteral("该文件已经存在，要覆盖吗？"), TConfirmDefault::No))
    return false;

  const int maxRows = (format == Names::TExcelFormat::Xls ? Names::XlsMaxSheetRows : Names::XlsxMaxSheetRows) - 1;
  const Names::TExportSheet sheet = MakeSheet(maxRows);
  // A write failure still returns true, after its error box.
  try {
    Names::WriteExcelFile(fileName, format, sheet);
  } catch (const EAppError &e) {
    // The export ends in one of its two result boxes: a workbook that could
    // not be written is "数据导出失败！" in the error box, with the reason.
    Common::ShowError(QStringLiteral("数据导出失败！\n") + e.Message());
    return true;
  }
  Common::ShowInfo(QStringLiteral("数据导出完毕！"));
  return true;
}
