// Figures for the participant list's bulk work:
//   import_100k        <median> ms  read a 100,000-line text file and import it (one transaction)
//                      ref: bare insert of the same titles, one transaction, one prepared statement
//   generate_100k      <median> ms  number run 1..100000 (existence test, exclusion test, insert)
//                      ref: bare insert of the same 100,000 texts
//   export_xls_65535   <median> ms  65,535 grid rows x 3 visible columns to .xls (sheet built from the grid)
//   export_xlsx_65535  <median> ms  the same to .xlsx
// Each database figure starts from a new, empty keyed database file. The
// program only reports; it never fails on a figure.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

#include "BenchSupport.h"
#include "CreateNumHelper.h"
#include "ExcelExport.h"
#include "MessageHelper.h"
#include "NameImportHelper.h"
#include "SqliteHelper.h"
#include "TextCodec.h"
#include "uVirtualTreeHelper.h"

namespace {
constexpr int Runs = 5;
constexpr int ImportRows = 100000;
constexpr int ExportRows = 65535;

// A fresh working folder with an empty keyed database.
struct TFreshDb {
  std::unique_ptr<QTemporaryDir> Dir;
  QString Old = QDir::currentPath();
  void Renew() {
    QDir::setCurrent(Old);
    Dir = std::make_unique<QTemporaryDir>();
    QDir::setCurrent(Dir->path());
    TDbSession Session; // creates the file and its schema
  }
  ~TFreshDb() { QDir::setCurrent(Old); }
};

QStringList ImportTitles() {
  static const char16_t *Family[] = {u"张", u"王", u"李", u"赵", u"陈", u"刘", u"杨", u"黄"};
  QStringList Titles;
  Titles.reserve(ImportRows);
  for (int i = 0; i < ImportRows; ++i)
    Titles << (i % 3 ? QString::fromUtf16(Family[i % 8]) + QString::number(i) : QStringLiteral("Name%1").arg(i));
  return Titles;
}

void BareInsert(const QStringList &Titles) {
  TDbTransaction Tx;
  TSQLiteStatement Insert(Tx.Db(), QStringLiteral(" insert into tb_Name(Title) \r\n values(?)\r\n"));
  for (const QString &T : Titles) Insert.Exec({T});
  Tx.Commit();
}

double ExportMs(TExcelFormat Format, const QString &Name) {
  QTreeView View;
  TVirtualTreeAdapter Grid(&View, true);
  Grid.AddColumn(QStringLiteral("序号"), 60);
  Grid.AddColumn(QStringLiteral("id"), 30, false);
  Grid.AddColumn(QStringLiteral("抽奖显示内容（姓名/号码，不能重复）"), 280);
  Grid.AddColumn(QStringLiteral("中奖奖项"), 100);
  Grid.BeginUpdate();
  Grid.AddRows(ExportRows);
  for (int r = 0; r < ExportRows; ++r) {
    Grid.SetCell(r, 0, QString::number(r + 1));
    Grid.SetCell(r, 1, QString::number(r + 1));
    Grid.SetCell(r, 2, r % 2 ? QStringLiteral("张%1").arg(r) : QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')));
    Grid.SetCell(r, 3, r % 10 == 0 ? QStringLiteral("一等奖") : QString());
  }
  Grid.EndUpdate();
  QTemporaryDir Dir;
  const QString File = QDir(Dir.path()).filePath(Name);
  return MedianMs(Runs, [&] {
    if (!WriteExcelFile(File, Format, SheetFromGrid(Grid))) std::fprintf(stderr, "export failed\n");
  });
}
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication App(argc, argv);
  MessageSeam::setAutomatic(true);
  TFreshDb Db;

  // Import.
  const QStringList Titles = ImportTitles();
  const QByteArray FileBytes = EncodeText(Titles.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TextEncoding::Utf8);
  QTemporaryDir FileDir;
  const QString ListFile = QDir(FileDir.path()).filePath(QStringLiteral("list.txt"));
  {
    QFile F(ListFile);
    if (F.open(QIODevice::WriteOnly)) F.write(FileBytes);
  }
  const double Import = MedianMs(Runs, [&] { ImportNameLines(ReadNameFile(ListFile)); }, [&] { Db.Renew(); });
  const double ImportRef = MedianMs(Runs, [&] { BareInsert(Titles); }, [&] { Db.Renew(); });
  Report("import_100k", Import, "ms", ImportRef);

  // Number run.
  const TNumberRun Run = ReadNumberRun(QStringLiteral("1"), QStringLiteral("100000"), {}, {}, false,
                                       QStringLiteral("4"), QStringLiteral("6"));
  QStringList Numbers;
  Numbers.reserve(100000);
  for (int n = 1; n <= 100000; ++n) Numbers << NumberTitle(Run, n);
  const double Generate = MedianMs(Runs, [&] { GenerateNumbers(Run); }, [&] { Db.Renew(); });
  const double GenerateRef = MedianMs(Runs, [&] { BareInsert(Numbers); }, [&] { Db.Renew(); });
  Report("generate_100k", Generate, "ms", GenerateRef);

  // Exports.
  Report("export_xls_65535", ExportMs(TExcelFormat::Xls, QStringLiteral("out.xls")), "ms");
  Report("export_xlsx_65535", ExportMs(TExcelFormat::Xlsx, QStringLiteral("out.xlsx")), "ms");
  return 0;
}
