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
  return ExportSheetToExcel(
      DefaultName, Grid.RowCount(),
      [&Grid](int MaxRows) {
        return Names::SheetFromGrid(
            Grid, MaxRows, [](int, int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
      },
      Parent);
}

bool Names::ExportWinnersToExcel(QWidget *Parent) {
  const QList<TWinRow> Wins = Records::Wins();
  return ExportSheetToExcel(
      DefaultExportName(TExportKind::Winners, Common::Now()), int(Wins.size()),
      [&Wins](int MaxRows) { return WinnersSheet(MaxRows < Wins.size() ? Wins.mid(0, MaxRows) : Wins); }, Parent);
}

bool Names::ExportSheetToExcel(const QString &DefaultName, int Rows,
                               const std::function<Names::TExportSheet(int MaxRows)> &MakeSheet, QWidget *Parent) {
  QString Selected;
  QString FileName = Common::AskSaveFileName(Parent, QStringLiteral("另存为"), DefaultName + QStringLiteral(".xlsx"),
                                             Names::ExportFileFilter(), &Selected);
  if (FileName.isEmpty()) return false;
  if (QFileInfo(FileName).suffix().isEmpty())
    FileName += Selected.contains(QLatin1StringView("*.xls)")) ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
  const Names::TExcelFormat Format = Names::ExcelFormatOf(FileName);

  // The question about rows the sheet cannot hold.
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

  const int MaxRows = (Format == Names::TExcelFormat::Xls ? Names::XlsMaxSheetRows : Names::XlsxMaxSheetRows) - 1;
  const Names::TExportSheet Sheet = MakeSheet(MaxRows);
  QString Error;
  if (Names::WriteExcelFile(FileName, Format, Sheet, &Error))
    Common::ShowInfo(QStringLiteral("数据导出完毕！"));
  else
    Common::ShowError(QStringLiteral("数据导出失败！\n") + Error);
  return true;
}
