// Figures for the grid adapter with 100,000 rows in a real (offscreen) view:
//   grid_fill_100k  <median> ms   Clear + BeginUpdate + AddRows + SetCell x4 per row + EndUpdate, view updated
//   grid_sort_100k  <median> ms   one left click on a column header (stable sort, view updated)
//   grid_find_100k  <median> ms   FindRow partial over the title column
//   grid_rss_100k   <peak MB> MB  peak resident set size of the whole run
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

#include "uVirtualTreeHelper.h"

namespace {
constexpr int Rows = 100000;
constexpr int Runs = 5;

struct Record {
  QString id;
  QString title;
  QString prize;
};

// Participants as the list windows hold them: ids, a mix of zero-padded
// numbers and Chinese names, and a prize title for one row in ten.
std::vector<Record> MakeRecords() {
  static const char16_t *family[] = {u"张", u"王", u"李", u"赵", u"陈", u"刘", u"杨", u"黄"};
  static const char16_t *given[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"强", u"磊", u"洋", u"Anna", u"Bob"};
  std::mt19937 rng(20240601);
  std::vector<Record> records(Rows);
  for (int r = 0; r < Rows; ++r) {
    Record &rec = records[r];
    rec.id = QString::number(r + 1);
    if (rng() % 2) rec.title = QStringLiteral("%1").arg(int(rng() % 1000000), 6, 10, QLatin1Char('0'));
    else
      rec.title = QString::fromUtf16(family[rng() % 8]) + QString::fromUtf16(given[rng() % 10]) + QString::number(rng() % 1000);
    if (rng() % 10 == 0) rec.prize = QStringLiteral("一等奖");
  }
  return records;
}

void Fill(TVirtualTreeAdapter &a, const std::vector<Record> &records) {
  a.Clear();
  a.BeginUpdate();
  a.AddRows(static_cast<int>(records.size()));
  for (int r = 0; r < static_cast<int>(records.size()); ++r) {
    a.SetCell(r, 0, QString::number(r + 1));
    a.SetCell(r, 1, records[r].id);
    a.SetCell(r, 2, records[r].title);
    a.SetCell(r, 3, records[r].prize);
  }
  a.EndUpdate();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F> double TimeMs(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Peak resident set size (VmHWM) in MB; 0 when unknown.
double PeakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

void Settle() { QCoreApplication::processEvents(); }
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QTreeView view;
  TVirtualTreeAdapter adapter(&view, true);
  adapter.AddColumn(QStringLiteral("序号"), 60);
  adapter.AddColumn(QStringLiteral("id"), 30, false);
  adapter.AddColumn(QStringLiteral("抽奖显示内容（姓名/号码，不能重复）"), 280);
  adapter.AddColumn(QStringLiteral("中奖奖项"), 100);
  view.resize(565, 412);
  view.show();
  Settle();

  const std::vector<Record> records = MakeRecords();

  std::vector<double> fill, sort, find;
  for (int i = 0; i < Runs; ++i) fill.push_back(TimeMs([&] {
    Fill(adapter, records);
    Settle();
  }));

  for (int i = 0; i < Runs; ++i) {
    Fill(adapter, records);  // sort rows in load order each time
    Settle();
    sort.push_back(TimeMs([&] {
      adapter.HeaderClick(2, Qt::LeftButton);
      Settle();
    }));
  }

  int found = -1;
  for (int i = 0; i < Runs; ++i) find.push_back(TimeMs([&] { found = adapter.FindRow(2, QStringLiteral("anna9"), true); }));

  std::printf("grid_fill_100k %.1f ms\n", Median(fill));
  std::printf("grid_sort_100k %.1f ms\n", Median(sort));
  std::printf("grid_find_100k %.1f ms\n", Median(find));
  std::printf("grid_rss_100k %.1f MB\n", PeakRssMb());
  if (adapter.RowCount() != Rows || found < 0) std::fprintf(stderr, "unexpected grid state\n");
  return 0;
}
