/*
 * Turns lines or a sheet's columns into participants: each entry is cleaned, found empty, too
 * long, repeated or new, and written through one TNameBatch that commits once at the end.
 * ImportNameLines and ImportSheetPeople only hand ImportEntries an accessor for the i-th entry.
 * The counts it returns feed ImportResultText and LeftOutCsv, which render the message and the
 * file of entries left out.
 */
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

// Column 0 of the split lines, from row 0, taken as the names.
QStringList SplitNameLines(const QString &Text) { return SheetColumnTexts(SplitTextLines(Text), 0, 0); }

QStringList ReadNameFile(const QString &FileName) { return SheetColumnTexts(ReadTextFile(FileName).Table, 0, 0); }

namespace {
// One entry of a file: its name, 工号 and 部门 as read (not yet cleaned).
struct TEntryText {
  QStringView Name, EmpNo, Dept;
};

// Imports Count entries, the i-th given by At(i), which was line FirstLine + i of the file.
template <class TFunc>
TImportCounts ImportEntries(int Total, int FirstLine, TFunc &&At, const TImportProgress &Progress,
                            const TRowRefusalNotice &OnRowRefused, TWrittenPeople *Written = nullptr) {
  TImportCounts counts;
  QString refusal;
  // The notice keeps the last refusal message, so the refused entry can be left out with it, then
  // passes it on.
  TNameBatch batch(
      [&refusal, &OnRowRefused](const QString &Message) {
        refusal = Message;
        if (OnRowRefused) OnRowRefused(Message);
      },
      false, Written);
  const auto leaveOut = [&counts](int Line, const QString &Text, const QString &Reason) {
    counts.LeftOut.append({Line, Text, Reason});
  };
  batch.ExpectRows(Total);
  // The first entry is read before the loop and each turn reads the next one, so At is called once
  // per index, in rising order.
  TEntryText next = Total > 0 ? At(0) : TEntryText();
  for (int i = 0; i < Total; ++i) {
    // Progress every NameBatchProgressStep entries, never before the first; the last report comes
    // after the commit.
    if (Progress && i > 0 && i % NameBatchProgressStep == 0) Progress(counts, i, Total);
    const TEntryText entry = next;
    if (i + 1 < Total) {
      // The next name's look-up is fetched into the cache while this one is written.
      next = At(i + 1);
      batch.Prefetch(next.Name);
    }
    const int line = FirstLine + i + 1;
    const QString title = CleanTitle(entry.Name);
    const QString empNo = CleanTitle(entry.EmpNo);
    const QString dept = CleanTitle(entry.Dept);
    const QString shown = empNo.isEmpty() ? title : title + u' ' + empNo;
    if (title.isEmpty()) {
      ++counts.Empty;
      // An entry with neither name nor 工号 is counted but not listed; one with a 工号 only is listed
      // too.
      if (!empNo.isEmpty()) leaveOut(line, shown, QStringLiteral("没有姓名"));
    } else if (IsTitleTooLong(title) || IsTitleTooLong(empNo) || IsTitleTooLong(dept)) {
      ++counts.TooLong;
      // The shown text is cut to MaxTitleLength units, so the list and the CSV stay short.
      leaveOut(line, shown.left(MaxTitleLength), QStringLiteral("超过 %1 个字符").arg(MaxTitleLength));
    } else if (PersonExists(batch, title, empNo)) {
      ++counts.Repeated;
      leaveOut(line, shown,
               empNo.isEmpty() ? QStringLiteral("姓名重复（没有工号可以区分）") : QStringLiteral("工号重复"));
    } else if (batch.InsertPerson(title, empNo, dept)) {
      ++counts.Imported;
    } else {
      // A refused row goes into LeftOut but into no count.
      leaveOut(line, shown, QStringLiteral("数据库拒绝：") + refusal);
    }
  }
  // Reached only when nothing was raised; an error leaves the batch uncommitted, and its
  // destructor rolls the import back.
  batch.Commit();
  if (Progress) Progress(counts, Total, Total);
  return counts;
}
} // namespace

TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress,
                              const TRowRefusalNotice &OnRowRefused) {
  return ImportEntries(
      int(Lines.size()), 0,
      [&Lines](int I) {
        // A line holds the name only.
        return TEntryText{Lines.at(I), {}, {}};
      },
      Progress, OnRowRefused);
}

TImportCounts ImportSheetColumn(const TSheetTable &Table, int Column, int FirstRow, const TImportProgress &Progress,
                                const TRowRefusalNotice &OnRowRefused) {
  // -1: no 工号 column and no 部门 column.
  return ImportSheetPeople(Table, {Column, -1, -1}, FirstRow, Progress, OnRowRefused);
}

TImportCounts ImportSheetPeople(const TSheetTable &Table, const TImportColumns &Columns, int FirstRow,
                                const TImportProgress &Progress, const TRowRefusalNotice &OnRowRefused,
                                TWrittenPeople *Written) {
  // A negative FirstRow is read from row 0.
  const int first = qMax(0, FirstRow);
  // The rows are read in order, each column by a cursor of its own.
  TSheetTable::TColumnCursor name(Table, Columns.Name), empNo(Table, Columns.EmpNo), dept(Table, Columns.Dept);
  const auto cell = [](TSheetTable::TColumnCursor &Cursor, int Column, int Row) {
    // A column of -1 gives an empty cell without touching its cursor.
    return Column < 0 ? QStringView() : Cursor.At(Row);
  };
  return ImportEntries(
      qMax(0, Table.RowCount() - first), first,
      [&](int I) {
        return TEntryText{cell(name, Columns.Name, first + I), cell(empNo, Columns.EmpNo, first + I),
                          cell(dept, Columns.Dept, first + I)};
      },
      Progress, OnRowRefused, Written);
}

namespace {
// The first entries left out, one a line.
QString LeftOutLines(const QList<TLeftOut> &LeftOut) {
  if (LeftOut.isEmpty()) return {};
  constexpr int Shown = 10;
  QString text = QStringLiteral("\r\n\r\n没有导入的记录：");
  // Example: 13 entries left out show the first 10, then "还有 3 条".
  for (int i = 0; i < qMin<qsizetype>(Shown, LeftOut.size()); ++i)
    text += QStringLiteral("\r\n第 %1 行 %2：%3").arg(LeftOut.at(i).Line).arg(LeftOut.at(i).Text, LeftOut.at(i).Reason);
  if (LeftOut.size() > Shown) text += QStringLiteral("\r\n……还有 %1 条").arg(LeftOut.size() - Shown);
  return text;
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
  const auto field = [](QString Text) {
    // Example: =SUM(A1) is written as "'=SUM(A1)"; quotes inside a field are doubled.
    if (!Text.isEmpty() && QStringLiteral("=+-@").contains(Text.front())) Text.prepend(u'\'');
    return u'"' + Text.replace(u'"', QStringLiteral("\"\"")) + u'"';
  };
  // The byte-order mark lets spreadsheets read the text as UTF-8; each record ends with CR LF.
  QString out = QStringLiteral("\uFEFF行,内容,原因\r\n");
  for (const TLeftOut &l : LeftOut)
    out += QString::number(l.Line) + u',' + field(l.Text) + u',' + field(l.Reason) + QStringLiteral("\r\n");
  return out.toUtf8();
}

} // namespace Names
