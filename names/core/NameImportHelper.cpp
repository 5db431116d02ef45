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
// One entry of a file: its name, 工号 and 部门 as read (not yet cleaned).
struct TEntryText {
  QStringView Name, EmpNo, Dept;
};

// Imports Count entries, the i-th given by At(i), which was line FirstLine + i of the file.
template <class F>
TImportCounts ImportEntries(int Total, int FirstLine, F &&At, const TImportProgress &Progress,
                            const TRowRefusalNotice &OnRowRefused, TWrittenPeople *Written = nullptr) {
  TImportCounts Counts;
  QString Refusal;
  TNameBatch Batch(
      [&Refusal, &OnRowRefused](const QString &Message) {
        Refusal = Message;
        if (OnRowRefused) OnRowRefused(Message);
      },
      false, Written);
  const auto LeaveOut = [&Counts](int Line, const QString &Text, const QString &Reason) {
    Counts.LeftOut.append({Line, Text, Reason});
  };
  Batch.ExpectRows(Total);
  TEntryText Next = Total > 0 ? At(0) : TEntryText();
  for (int i = 0; i < Total; ++i) {
    if (Progress && i > 0 && i % NameBatchProgressStep == 0) Progress(Counts, i, Total);
    const TEntryText Entry = Next;
    if (i + 1 < Total) {
      // The next name's look-up is fetched into the cache while this one is written.
      Next = At(i + 1);
      Batch.Prefetch(Next.Name);
    }
    const int Line = FirstLine + i + 1;
    const QString Title = CleanTitle(Entry.Name);
    const QString EmpNo = CleanTitle(Entry.EmpNo);
    const QString Dept = CleanTitle(Entry.Dept);
    const QString Shown = EmpNo.isEmpty() ? Title : Title + u' ' + EmpNo;
    if (Title.isEmpty()) {
      ++Counts.Empty;
      if (!EmpNo.isEmpty()) LeaveOut(Line, Shown, QStringLiteral("没有姓名"));
    } else if (IsTitleTooLong(Title) || IsTitleTooLong(EmpNo) || IsTitleTooLong(Dept)) {
      ++Counts.TooLong;
      LeaveOut(Line, Shown.left(MaxTitleLength), QStringLiteral("超过 %1 个字符").arg(MaxTitleLength));
    } else if (PersonExists(Batch, Title, EmpNo)) {
      ++Counts.Repeated;
      LeaveOut(Line, Shown,
               EmpNo.isEmpty() ? QStringLiteral("姓名重复（没有工号可以区分）") : QStringLiteral("工号重复"));
    } else if (Batch.InsertPerson(Title, EmpNo, Dept)) {
      ++Counts.Imported;
    } else {
      LeaveOut(Line, Shown, QStringLiteral("数据库拒绝：") + Refusal);
    }
  }
  Batch.Commit();
  if (Progress) Progress(Counts, Total, Total);
  return Counts;
}
} // namespace

TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress,
                              const TRowRefusalNotice &OnRowRefused) {
  return ImportEntries(
      int(Lines.size()), 0,
      [&Lines](int i) {
        return TEntryText{Lines.at(i), {}, {}};
      },
      Progress, OnRowRefused);
}

TImportCounts ImportSheetColumn(const TSheetTable &Table, int Column, int FirstRow, const TImportProgress &Progress,
                                const TRowRefusalNotice &OnRowRefused) {
  return ImportSheetPeople(Table, {Column, -1, -1}, FirstRow, Progress, OnRowRefused);
}

TImportCounts ImportSheetPeople(const TSheetTable &Table, const TImportColumns &Columns, int FirstRow,
                                const TImportProgress &Progress, const TRowRefusalNotice &OnRowRefused,
                                TWrittenPeople *Written) {
  const int First = qMax(0, FirstRow);
  // The rows are read in order, each column by a cursor of its own.
  TSheetTable::TColumnCursor Name(Table, Columns.Name), EmpNo(Table, Columns.EmpNo), Dept(Table, Columns.Dept);
  const auto Cell = [](TSheetTable::TColumnCursor &Cursor, int Column, int Row) {
    return Column < 0 ? QStringView() : Cursor.At(Row);
  };
  return ImportEntries(
      qMax(0, Table.RowCount() - First), First,
      [&](int i) {
        return TEntryText{Cell(Name, Columns.Name, First + i), Cell(EmpNo, Columns.EmpNo, First + i),
                          Cell(Dept, Columns.Dept, First + i)};
      },
      Progress, OnRowRefused, Written);
}

namespace {
// The first entries left out, one a line.
QString LeftOutLines(const QList<TLeftOut> &LeftOut) {
  if (LeftOut.isEmpty()) return {};
  constexpr int Shown = 10;
  QString Text = QStringLiteral("\r\n\r\n没有导入的记录：");
  for (int i = 0; i < qMin<qsizetype>(Shown, LeftOut.size()); ++i)
    Text += QStringLiteral("\r\n第 %1 行 %2：%3").arg(LeftOut.at(i).Line).arg(LeftOut.at(i).Text, LeftOut.at(i).Reason);
  if (LeftOut.size() > Shown) Text += QStringLiteral("\r\n……还有 %1 条").arg(LeftOut.size() - Shown);
  return Text;
}
} // namespace

QString ImportResultText(const TImportCounts &Counts) {
  return QStringLiteral("成功导入记录： ") + QString::number(Counts.Imported) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括重复记录：") + QString::number(Counts.Repeated) + QStringLiteral(" 条\r\n") +
         QStringLiteral("不包括空值记录：") + QString::number(Counts.Empty) + QStringLiteral(" 条") +
         (Counts.TooLong == 0 ? QString()
                              : QStringLiteral("\r\n不包括超长记录：") + QString::number(Counts.TooLong) +
                                    QStringLiteral(" 条（每条最多 %1 个字符）").arg(MaxTitleLength)) +
         LeftOutLines(Counts.LeftOut);
}

QByteArray LeftOutCsv(const QList<TLeftOut> &LeftOut) {
  // A text a spreadsheet would read as a formula starts with an apostrophe.
  const auto Field = [](QString Text) {
    if (!Text.isEmpty() && QStringLiteral("=+-@").contains(Text.front())) Text.prepend(u'\'');
    return u'"' + Text.replace(u'"', QStringLiteral("\"\"")) + u'"';
  };
  QString Out = QStringLiteral("\uFEFF行,内容,原因\r\n");
  for (const TLeftOut &L : LeftOut)
    Out += QString::number(L.Line) + u',' + Field(L.Text) + u',' + Field(L.Reason) + QStringLiteral("\r\n");
  return Out.toUtf8();
}

} // namespace Names
