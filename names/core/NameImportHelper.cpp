#include "NameImportHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppError.h"
#include "NameBatchHelper.h"
#include "TextCodec.h"

namespace Names {

bool IsNameTextFile(const QString &FileName) {
  return QFileInfo(FileName).suffix().compare(QLatin1StringView("txt"), Qt::CaseInsensitive) == 0;
}

QStringList SplitNameLines(const QString &Text) {
  QStringList Lines;
  qsizetype End = Text.indexOf(QChar(u'\0'));
  if (End < 0) End = Text.size();
  const QChar *p = Text.constData();
  qsizetype Start = 0;
  qsizetype i = 0;
  while (i < End) {
    const char16_t c = p[i].unicode();
    if (c == u'\r' || c == u'\n') {
      Lines.append(Text.mid(Start, i - Start));
      if (c == u'\r' && i + 1 < End && p[i + 1].unicode() == u'\n') ++i;
      Start = ++i;
    } else {
      ++i;
    }
  }
  if (Start < End) Lines.append(Text.mid(Start, End - Start));
  return Lines;
}

QStringList ReadNameFile(const QString &FileName) {
  // Checked before opening: opening a named pipe waits for a writer forever.
  // A name that does not exist fails at the open below, with its own reason.
  const QFileInfo Info(FileName);
  if (Info.exists() && !Info.isFile())
    throw EAppError(QStringLiteral("名单文件无法读取（不是普通文件）：%1").arg(QDir::toNativeSeparators(FileName)));
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EAppError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  return SplitNameLines(Data::DecodeText(File.readAll()));
}

QString TrimNameLine(const QString &Line) {
  qsizetype First = 0;
  qsizetype Last = Line.size();
  while (First < Last && Line.at(First).unicode() <= 32) ++First;
  while (Last > First && Line.at(Last - 1).unicode() <= 32) --Last;
  return (First == 0 && Last == Line.size()) ? Line : Line.mid(First, Last - First);
}

TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress,
                              const TRowRefusalNotice &OnRowRefused) {
  TImportCounts Counts;
  TNameBatch Batch(OnRowRefused);
  const int Total = int(Lines.size());
  for (int i = 0; i < Total; ++i) {
    if (Progress && i > 0 && i % NameBatchProgressStep == 0) Progress(Counts, i, Total);
    const QString Title = TrimNameLine(Lines.at(i));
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

QString ImportResultText(const TImportCounts &Counts) {
  return QStringLiteral("成功导入记录： ") + QString::number(Counts.Imported) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括重复记录：") + QString::number(Counts.Repeated) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括空值记录：") + QString::number(Counts.Empty) + QStringLiteral(" 条") +
         (Counts.TooLong == 0 ? QString()
                              : QStringLiteral("\r\n不包括超长记录：") + QString::number(Counts.TooLong) +
                                    QStringLiteral(" 条（每条最多 %1 个字符）").arg(MaxTitleLength));
}

} // namespace Names
