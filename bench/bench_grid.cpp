// Figures for the grid adapter with 100,000 rows in a real (offscreen) view:
//   grid_fill_100k  <median> ms   Clear + BeginUpdate + AddRows + SetCell x4 per row + EndUpdate, view updated
//   grid_sort_100k  <median> ms   one left click on a column header (stable sort, view updated)
//   grid_find_100k  <median> ms   FindRow partial over the title column
//   grid_rss_100k   <peak MB> MB  peak resident set size of the run so far
// and, through the participant list window over an event of 1,000,000 participants:
//   grid_fill_1m    <median> ms   a click on "刷新": the query, the grid's refill and its paint
//   grid_sort_1m    <median> ms   a mouse click on the title column's header, painted
//   grid_rss_1m     <peak MB> MB  peak resident set size of the real program (ZorvaneLucky)
//                                 started in that event with the participant list opened
//   run_rss_1m      <peak MB> MB  the same with two prizes: the first one loaded by the draw
//                                 key, its candidates ready, the list opened and exported
//                                 to an .xlsx file
// Each timed figure is the median of several runs. The program only reports;
// it never fails on a figure.
#include <QApplication>
#include <QFile>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "uVirtualTreeHelper.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int Rows = 100000;
constexpr int Runs = 5;

struct TRecord {
  QString Id;
  QString Title;
  QString Prize;
};

// Participants as the list windows hold them: ids, a mix of zero-padded
// numbers and Chinese names, and a prize title for one row in ten.
std::vector<TRecord> MakeRecords() {
  static const char16_t *Family[] = {u"张", u"王", u"李", u"赵", u"陈", u"刘", u"杨", u"黄"};
  static const char16_t *Given[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"强", u"磊", u"洋", u"Anna", u"Bob"};
  std::mt19937 rng(20240601);
  std::vector<TRecord> records(Rows);
  for (int r = 0; r < Rows; ++r) {
    TRecord &rec = records[r];
    rec.Id = QString::number(r + 1);
    if (rng() % 2)
      rec.Title = QStringLiteral("%1").arg(int(rng() % 1000000), 6, 10, QLatin1Char('0'));
    else
      rec.Title =
          QString::fromUtf16(Family[rng() % 8]) + QString::fromUtf16(Given[rng() % 10]) + QString::number(rng() % 1000);
    if (rng() % 10 == 0) rec.Prize = QStringLiteral("一等奖");
  }
  return records;
}

void Fill(TVirtualTreeAdapter &A, const std::vector<TRecord> &Records) {
  A.Clear();
  A.BeginUpdate();
  A.AddRows(static_cast<int>(Records.size()));
  for (int r = 0; r < static_cast<int>(Records.size()); ++r) {
    A.SetCell(r, 0, QString::number(r + 1));
    A.SetCell(r, 1, Records[r].Id);
    A.SetCell(r, 2, Records[r].Title);
    A.SetCell(r, 3, Records[r].Prize);
  }
  A.EndUpdate();
}

void Settle() { QCoreApplication::processEvents(); }

constexpr int BigList = 1000000;

// The real program started in Event with the participant list opened (Probe
// "names"), or with the first prize loaded, its candidates ready, the list
// opened and exported to an .xlsx file (Probe "run"): its peak resident set
// size once done (the program says Done), in MB.
double ProgramPeakRssMb(const TBenchEvent &Event, const QString &Probe = QStringLiteral("names"),
                        const QByteArray &Done = "names-shown") {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZORVANE_FIRST_FRAME_PROBE"), Probe);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(Event.Path());
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/ZorvaneLucky"), {});
  if (!p.waitForStarted(10000)) return 0;
  QByteArray out;
  while (!out.contains(Done) && p.state() == QProcess::Running) {
    p.waitForReadyRead(200);
    out += p.readAllStandardOutput();
  }
  QTest::qWait(500); // whatever the shown list sets off afterwards
  const double mb = p.state() == QProcess::Running ? PeakRssMb(QString::number(p.processId())) : 0;
  p.kill();
  p.waitForFinished(10000);
  return mb;
}

// The participant list window over an event of a million participants.
void ListWindowFigures() {
  TBenchEvent event;
  if (!MakeBenchParticipants(event, BigList)) return;
  TFrmMain::SetMusicEnabled(false);
  TFrmMain stage;
  const Stage::TLuckyWindows windows = Stage::CreateLuckyWindows(&stage);
  TFrmName &list = *windows.frmName;
  list.show(); // loads the list once
  Settle();

  std::vector<double> fill, sort;
  for (int i = 0; i < Runs; ++i)
    fill.push_back(ElapsedMs([&] {
      list.findChild<QPushButton *>(u"btnRefresh"_s)->click();
      Settle();
    }));
  QHeaderView *header = list.findChild<QTreeView *>(u"vst"_s)->header();
  const QPoint title(header->sectionViewportPosition(ncTitle) + header->sectionSize(ncTitle) / 2, header->height() / 2);
  for (int i = 0; i < Runs; ++i) {
    list.findChild<QPushButton *>(u"btnRefresh"_s)->click(); // each sort starts from the list's own order
    Settle();
    sort.push_back(ElapsedMs([&] {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
      Settle();
    }));
  }
  if (list.Adapter()->RowCount() != BigList || list.Adapter()->SortColumn() != ncTitle)
    std::fprintf(stderr, "unexpected list state\n");
  Report("grid_fill_1m", MedianOf(fill), "ms");
  Report("grid_sort_1m", MedianOf(sort), "ms");
  Report("grid_rss_1m", ProgramPeakRssMb(event), "MB");
  // A real run: prizes, the candidates of the first one loaded, the list open and exported.
  Data::RunSql(QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                              "values('大奖',100,0,10,'礼品','',1), ('二等奖',500,0,50,'礼品','',2)"));
  Report("run_rss_1m", ProgramPeakRssMb(event, QStringLiteral("run"), "run-done"), "MB");
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication app(argc, argv);
  MessageSeam::SetAutomatic(true);

  QTreeView view;
  TVirtualTreeAdapter adapter(&view, true);
  adapter.AddColumn(QStringLiteral("序号"), 60);
  adapter.AddColumn(QStringLiteral("id"), 30, false);
  adapter.AddColumn(QStringLiteral("抽奖显示内容（姓名/号码，不能重复）"), 280);
  adapter.AddColumn(QStringLiteral("中奖奖项"), 100);
  view.resize(565, 412);
  view.show();
  Settle();

  const std::vector<TRecord> records = MakeRecords();

  std::vector<double> fill, sort, find;
  for (int i = 0; i < Runs; ++i)
    fill.push_back(ElapsedMs([&] {
      Fill(adapter, records);
      Settle();
    }));

  for (int i = 0; i < Runs; ++i) {
    Fill(adapter, records); // sort rows in load order each time
    Settle();
    sort.push_back(ElapsedMs([&] {
      adapter.HeaderClick(2, Qt::LeftButton);
      Settle();
    }));
  }

  int found = -1;
  for (int i = 0; i < Runs; ++i)
    find.push_back(ElapsedMs([&] { found = adapter.FindRow(2, QStringLiteral("anna9"), true); }));

  Report("grid_fill_100k", MedianOf(fill), "ms");
  Report("grid_sort_100k", MedianOf(sort), "ms");
  Report("grid_find_100k", MedianOf(find), "ms");
  Report("grid_rss_100k", PeakRssMb(), "MB");
  if (adapter.RowCount() != Rows || found < 0) std::fprintf(stderr, "unexpected grid state\n");

  ListWindowFigures();
  return 0;
}
