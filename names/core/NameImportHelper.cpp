#include "NameImportHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppError.h"
#include "NameBatchHelper.h"
#include "TextCodec.h"
#include "TitleText.h"

namespace Names {

bool IsNameTextFile(const QString &FileName) {
  return QFileInfo(FileName).suffix().compare(QLatin1StringView("txt"), Qt::CaseInsensitive) == 0;
}

QStringList SplitNameLines(const QString &Text) { return SheetColumnTexts(SplitTextLines(Text), 0, 0); }

QStringList ReadNameFile(const QString &FileName) { return SheetColumnTexts(ReadTextFile(FileName).Table, 0, 0); }

namespace {
// Imports Count titles, the i-th given by At(i).
template <class F>
TImportCounts ImportTitles(int Total, F &&At, const TImportProgress &Progress, const TRowRefusalNotice &OnRowRefused) {
  TImportCounts Counts;
  TNameBatch Batch(OnRowRefused);
  for (int i = 0; i < Total; ++i) {
    if (Progress && i > 0 && i % NameBatchProgressStep == 0) Progress(Counts, i, Total);
    const QString Title = CleanTitle(At(i));
    if (Title.isEmpty())
      ++Counts.Empty;
    else if (IsTitleTooLong(Title))
      ++Counts.TooLong;
    else if (Batch.Exists(Title))
      ++Counts.Repeated;
    else if (Batch.Insert(Title))
      ++Counts.Imported;
  }
  Batch.Commit();
  if (Progress) Progress(Counts, Total, Total);
  return Counts;
}
} // namespace

TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress,
                              const TRowRefusalNotice &OnRowRefused) {
  return ImportTitles(
      int(Lines.size()), [&Lines](int i) { return QStringView(Lines.at(i)); }, Progress, OnRowRefused);
}

TImportCounts ImportSheetColumn(const TSheetTable &Table, int Column, int FirstRow, const TImportProgress &Progress,
                                const TRowRefusalNotice &OnRowRefused) {
  const int First = qMax(0, FirstRow);
  return ImportTitles(
      qMax(0, Table.RowCount() - First), [&](int i) { return Table.CellView(First + i, Column); }, Progress,
      OnRowRefused);
}

QString ImportResultText(const TImportCounts &Counts) {
  return QStringLiteral("成功导入记录： ") + QString::number(Counts.Imported) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括重复记录：") + QString::number(Counts.Repeated) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括空值记录：") + QString::number(Counts.Empty) + QStringLiteral(" 条") +
         (Counts.TooLong == 0 ? QString()
                              : QStringLiteral("\r\n不包括超长记录：") + QString::number(Counts.TooLong) +
                                    QStringLiteral(" 条（每条最多 %1 个字符）").arg(MaxTitleLength));
}

} // namespace Names
