// Figures for the participant list's bulk work, each through the window's own
// path (a click on the real button; the file name and the closing message are
// answered through the message seam):
//   import_10k, import_100k, import_1m   "导入" of a 10,000 / 100,000 / 1,000,000-line text file: read, import
//                            (one transaction, progress shown) and the list's reload
//   generate_10k, generate_100k, generate_1m  "生成号码" of the run 1..N, width 7: existence test,
//                            insert, progress with 取消, and the list's reload
//     The participant list is open in the event when the button is clicked
//     (read once there, not timed), as an operator has it.
//     ref: the bare reference (bench_ref, SQLCipher's C API only) inserting the
//     same texts into a new file with the same key, schema and index, one
//     transaction; program and reference runs interleave, each in a new event
//     folder (so the program opens, and derives the key of, its database too)
//   export_xls_65535   <median> ms  65,535 grid rows x 3 visible columns to .xls (sheet built from the grid)
//   export_xlsx_65535  <median> ms  the same to .xlsx
// Figure names given on the command line measure only those. The program
// only reports; it never fails on a figure.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

#include "AppError.h"
#include "BenchSupport.h"
#include "CreateNumHelper.h"
#include "ExcelExport.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "uVirtualTreeHelper.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
constexpr int Runs = 5;
constexpr int ExportRows = 65535;

// The participant list and its number generator, as the program creates them.
struct TListWindows {
  TFrmMain Stage;
  Stage::TLuckyWindows Windows = Stage::CreateLuckyWindows(&Stage);
};

// "导入" of TitlesFile into the current event folder's (new) database.
void ImportThroughWindow(TListWindows &W, const QString &TitlesFile) {
  MessageSeam::PushFileName(TitlesFile);
  W.Windows.frmName->findChild<QPushButton *>(u"btnImport"_s)->click();
}

// "生成号码" of 1..Count, width 7, nothing excluded.
void GenerateThroughWindow(TListWindows &W, int Count) {
  TFrmCreateNum &gen = *W.Windows.frmCreateNum;
  gen.findChild<QCheckBox *>(u"chkRemoveStr"_s)->setChecked(false);
  gen.findChild<QLineEdit *>(u"edtFixLong"_s)->setText(QStringLiteral("7"));
  gen.findChild<QLineEdit *>(u"edtStartNum"_s)->setText(QStringLiteral("1"));
  gen.findChild<QLineEdit *>(u"edtEndNum"_s)->setText(QString::number(Count));
  gen.findChild<QLineEdit *>(u"edtPrefix"_s)->clear();
  gen.findChild<QLineEdit *>(u"edtSuffix"_s)->clear();
  gen.findChild<QPushButton *>(u"btnOK"_s)->click();
}

double ExportMs(Names::TExcelFormat Format, const QString &Name) {
  QTreeView view;
  TVirtualTreeAdapter grid(&view, true);
  grid.AddColumn(QStringLiteral("序号"), 60);
  grid.AddColumn(QStringLiteral("id"), 30, false);
  grid.AddColumn(QStringLiteral("抽奖显示内容（姓名/号码，不能重复）"), 280);
  grid.AddColumn(QStringLiteral("中奖奖项"), 100);
  grid.BeginUpdate();
  grid.AddRows(ExportRows);
  for (int r = 0; r < ExportRows; ++r) {
    grid.SetCell(r, 0, QString::number(r + 1));
    grid.SetCell(r, 1, QString::number(r + 1));
    grid.SetCell(r, 2, r % 2 ? QStringLiteral("张%1").arg(r) : QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')));
    grid.SetCell(r, 3, r % 10 == 0 ? QStringLiteral("一等奖") : QString());
  }
  grid.EndUpdate();
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath(Name);
  return MedianMs(Runs, [&] {
    try {
      Names::WriteExcelFile(file, Format, Names::SheetFromGrid(grid));
    } catch (const EAppError &e) {
      // The run goes on to its figure; the failure is said beside it.
      std::fprintf(stderr, "export failed: %s\n", e.what());
    }
  });
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication app(argc, argv);
  MessageSeam::SetAutomatic(true);
  TFrmMain::SetMusicEnabled(false);
  TBenchEvent home; // the windows are made in an event folder of their own
  TListWindows w;
  w.Windows.frmName->show();
  QTemporaryDir files;

  // The list is read in the new event, as the open window shows it there.
  const auto readList = [&] { w.Windows.frmName->findChild<QPushButton *>(u"btnRefresh"_s)->click(); };
  for (const int count : {10000, 100000, 1000000}) {
    const char *suffix = count == 1000000 ? "1m" : count == 100000 ? "100k" : "10k";
    const QByteArray importName = QByteArray("import_").append(suffix);
    if (Wanted(importName.constData())) {
      const QString titlesFile = files.filePath(QStringLiteral("list%1.txt").arg(count));
      WriteTitleFile(titlesFile, BenchTitles(count));
      ReportAgainstBareInsert(
          importName.constData(), Runs, titlesFile, [&] { ImportThroughWindow(w, titlesFile); }, readList);
      QFile::remove(titlesFile);
    }
    const QByteArray generateName = QByteArray("generate_").append(suffix);
    if (Wanted(generateName.constData())) {
      QStringList numbers;
      numbers.reserve(count);
      for (int n = 1; n <= count; ++n) numbers << QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0'));
      const QString numbersFile = files.filePath(QStringLiteral("numbers%1.txt").arg(count));
      WriteTitleFile(numbersFile, numbers);
      ReportAgainstBareInsert(
          generateName.constData(), Runs, numbersFile, [&] { GenerateThroughWindow(w, count); }, readList);
      QFile::remove(numbersFile);
    }
  }

  // Exports.
  if (Wanted("export_xls_65535"))
    Report("export_xls_65535", ExportMs(Names::TExcelFormat::Xls, QStringLiteral("out.xls")), "ms");
  if (Wanted("export_xlsx_65535"))
    Report("export_xlsx_65535", ExportMs(Names::TExcelFormat::Xlsx, QStringLiteral("out.xlsx")), "ms");
  return 0;
}
