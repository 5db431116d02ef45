/*
 * Times, twice, the import of a generated 1,000,000-line title file through the participant list
 * window's import button and then the list's reload, with a new TBenchEvent for each run, printing
 * both times in ms.
 */
#include "BenchSupport.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "NameImportHelper.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include <QPushButton>
int main(int argc, char **argv) {
  TLuckyApplication App(argc, argv);
  MessageSeam::setAutomatic(true);
  TBenchEvent Home;
  TFrmMain Stage;
  TLuckyWindows W = CreateLuckyWindows(&Stage);
  W.frmName->show();
  QTemporaryDir Files;
  const QString TitlesFile = Files.filePath(QStringLiteral("list.txt"));
  WriteTitleFile(TitlesFile, BenchTitles(1000000));
  for (int i = 0; i < 2; ++i) {
    TBenchEvent E;
    // The queued name answers the import's file question, as the seam is set automatic above.
    MessageSeam::pushFileName(TitlesFile);
    std::printf("window-import %.0f ", ElapsedMs([&] { W.frmName->btnImport->click(); }));
    std::printf("reload %.0f\n", ElapsedMs([&] { W.frmName->LoadNames(false); }));
  }
}
