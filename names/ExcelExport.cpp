#include "ExcelExport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "MessageHelper.h"
#include "uVirtualTreeHelper.h"

// ------------------------------------------------------------------- the grid

Names::TExportSheet Names::SheetFromGrid(const TVirtualTreeAdapter &Grid, int MaxRows,
                                         const std::function<void(int, int)> &Progress) {
  Names::TExportSheet Sheet;
  const int ColCount = Grid.ColumnCount();
  QList<int> Visible;
  for (int c = 0; c < ColCount; ++c)
    if (Grid.ColumnVisible(c)) {
      Visible.append(c);
      Sheet.Captions.append(Grid.Model()->ColumnCaption(c));
    }
  Sheet.WideColumns = ColCount;
  int Rows = Grid.RowCount();
  if (MaxRows >= 0) Rows = qMin(Rows, MaxRows);
  if (Visible.isEmpty()) return Sheet;
  // The cells are read from the grid as the workbook is written, row after row.
  const TGridModel *Model = Grid.Model();
  constexpr int Step = 4096;
  Sheet.SourceRows = Rows;
  Sheet.Source = [Model, Visible, Rows, Progress](int Row, int Col) {
    if (Progress && Col == 0 && Row > 0 && (Row % Step == 0 || Row == Rows - 1)) Progress(Row, Rows);
    return Model->CellView(Row, Visible.at(Col)).toString();
  };
  return Sheet;
}

bool Names::ExportGridToFile(const QString &FileName, const TVirtualTreeAdapter &Grid, QString *Error,
                             const std::function<void(int, int)> &Progress) {
  const Names::TExcelFormat Format = Names::ExcelFormatOf(FileName);
  const int MaxRows = (Format == Names::TExcelFormat::Xls ? Names::XlsMaxSheetRows : Names::XlsxMaxSheetRows) - 1;
  return Names::WriteExcelFile(FileName, Format, Names::SheetFromGrid(Grid, MaxRows, Progress), Error);
}

bool Names::ExportToExcel(const QString &DefaultName, const TVirtualTreeAdapter &Grid, QWidget *Parent) {
  QString Selected;
  QString FileName = Common::AskSaveFileName(Parent, QStringLiteral("另存为"), DefaultName + QStringLiteral(".xls"),
                                             Names::ExportFileFilter(), &Selected);
  if (FileName.isEmpty()) return false;
  if (QFileInfo(FileName).suffix().isEmpty())
    FileName += Selected.contains(QLatin1StringView("xlsx")) ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
  const Names::TExcelFormat Format = Names::ExcelFormatOf(FileName);

  // The question about rows the sheet cannot hold.
  const int Rows = Grid.RowCount();
  // The caption row takes one sheet row: the question comes as soon as a data row would be cut.
  if (Format == Names::TExcelFormat::Xls && Rows > Names::XlsMaxSheetRows - 1 &&
      !Common::AskConfirm(QStringLiteral("Excel最大只能容纳65536行，将会截断超过部分，是否继续导出？")))
    return false;
  if (Format == Names::TExcelFormat::Xlsx && Rows > Names::XlsxMaxSheetRows - 1 &&
      !Common::AskConfirm(QStringLiteral("Excel最大只能容纳1048576行，将会截断超过部分，是否继续导出？")))
    return false;
  if (QFileInfo::exists(FileName) &&
      !Common::AskConfirm(QStringLiteral("该文件已经存在，要覆盖吗？"), TConfirmDefault::No))
    return false;

  QString Error;
  if (Names::ExportGridToFile(FileName, Grid, &Error,
                              [](int, int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }))
    Common::ShowInfo(QStringLiteral("数据导出完毕！"));
  else
    Common::ShowError(QStringLiteral("数据导出失败！\n") + Error);
  return true;
}
