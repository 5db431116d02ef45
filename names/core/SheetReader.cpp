/*
 * Picks the reader for a name file by its lower-cased suffix alone, and finds the columns of a
 * read table that hold the names, numbers and departments. ReadSheetFile dispatches on
 * NameFileKindOf and throws for any other suffix. GuessNameColumn looks through the first
 * CaptionSearchRows rows for a caption row, matching normalized captions against three lists, and
 * takes the name column from the best-ranked caption. Without a caption row, it takes the first
 * used column.
 */
#include "SheetReader.h"

#include <QFileInfo>

#include "AppError.h"
#include "AsciiCase.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

// ------------------------------------------------------------------------- kinds

TNameFileKind NameFileKindOf(const QString &FileName) {
  // QFileInfo::suffix is what follows the last dot, so "a.tar.CSV" reads as Csv and a name without
  // a dot as Unknown.
  const QString suffix = QFileInfo(FileName).suffix().toLower();
  if (suffix == u"txt"_s) return TNameFileKind::Text;
  if (suffix == u"xlsx"_s) return TNameFileKind::Xlsx;
  if (suffix == u"xls"_s) return TNameFileKind::Xls;
  if (suffix == u"csv"_s) return TNameFileKind::Csv;
  if (suffix == u"ods"_s) return TNameFileKind::Ods;
  return TNameFileKind::Unknown;
}

QString NameFileFilter() {
  return u"名单文件(*.txt *.xlsx *.xls *.ods *.csv);;文本文件(*.txt);;Excel工作簿(*.xlsx);;"
         u"Excel 97-2003 工作簿(*.xls);;OpenDocument 表格(*.ods);;CSV文件(*.csv)"_s;
}

QString NameFileKindsText() {
  return u"文本文件（.txt，每行一个名字）、Excel 工作簿（.xlsx、.xls）、OpenDocument 表格（.ods）和 CSV 文件（.csv）"_s;
}

TSheetBook ReadSheetFile(const QString &FileName, const TSheetReadOptions &Options) {
  switch (NameFileKindOf(FileName)) {
  case TNameFileKind::Xlsx: return ReadXlsxFile(FileName, Options);
  case TNameFileKind::Xls: return ReadXlsFile(FileName, Options);
  case TNameFileKind::Ods: return ReadOdsFile(FileName, Options);
  case TNameFileKind::Csv: return ReadCsvFile(FileName, Options);
  case TNameFileKind::Text: return ReadTextFile(FileName, Options);
  case TNameFileKind::Unknown: break;
  }
  // Only Unknown leaves the switch and reaches the throw.
  throw EAppError(u"不能导入这种文件：%1"_s.arg(ShownFileName(FileName)),
                  u"可以导入的是%1。请在 Excel 或 WPS 中把名单另存为其中一种后再导入。"_s.arg(NameFileKindsText()));
}

// ------------------------------------------------------------------ the name column

int SheetColumnCount(const TSheetTable &Table) { return Table.ColumnCount(); }

// Letters count from 1 with no zero digit: 0 gives "A", 25 gives "Z", 26 gives "AA" (n=27: r=0,
// then n=1: r=0).
QString SheetColumnName(int Column) {
  QString name;
  int n = Column + 1;
  while (n > 0) {
    const int r = (n - 1) % 26;
    name.prepend(QChar(static_cast<char16_t>(u'A' + r)));
    n = (n - 1) / 26;
  }
  return name;
}

namespace {
// A caption as it is compared: without white space, A-Z in lower case,
// without a leading "*", a trailing ":" or "*", or a note in brackets at the
// end ("姓名（必填）", "Name (required)").
QString CaptionKey(const QString &Caption) {
  // Drops white space and control characters, and lower-cases only ASCII letters.
  QString key;
  for (const QChar c : Caption)
    if (!c.isSpace() && c.unicode() > 32) key += QChar(Common::LowerAsciiChar(c.unicode()));
  while (key.startsWith(u'*')) key.remove(0, 1);
  while (key.endsWith(u':') || key.endsWith(u'：') || key.endsWith(u'*')) key.chop(1);
  // The last opening bracket of either kind is used, and a note is cut only when it does not start
  // the key, so "(x)" stays as it is.
  if (key.endsWith(u'）') || key.endsWith(u')')) {
    const qsizetype open = qMax(key.lastIndexOf(u'（'), key.lastIndexOf(u'('));
    if (open > 0) key.truncate(open);
  }
  return key;
}

// Best first: this program's own export, then names, then numbers.
const QStringList KNameCaptions{u"抽奖显示内容"_s, u"姓名"_s,     u"名字"_s,     u"员工姓名"_s, u"职工姓名"_s,
                                u"人员姓名"_s,     u"学生姓名"_s, u"中文名"_s,   u"中文姓名"_s, u"参与人"_s,
                                u"参会人"_s,       u"参会人员"_s, u"名单"_s,     u"name"_s,     u"fullname"_s,
                                u"employeename"_s, u"号码"_s,     u"抽奖号码"_s, u"工号"_s,     u"员工号"_s,
                                u"员工编号"_s,     u"职工号"_s,   u"学号"_s,     u"编号"_s,     u"id"_s};
// The first of KNameCaptions that is a number's caption.
constexpr int KFirstNumberCaption = 16;
const QStringList KDeptCaptions{u"部门"_s, u"所属部门"_s, u"部门名称"_s, u"单位"_s, u"所属单位"_s,
                                u"科室"_s, u"组别"_s,     u"团队"_s,     u"dept"_s, u"department"_s};
const QStringList KOtherCaptions{
    u"序号"_s,     u"性别"_s,     u"职位"_s,   u"职务"_s,     u"岗位"_s,   u"手机"_s,     u"手机号"_s,   u"手机号码"_s,
    u"电话"_s,     u"联系电话"_s, u"邮箱"_s,   u"电子邮箱"_s, u"备注"_s,   u"年龄"_s,     u"身份证号"_s, u"公司"_s,
    u"入职日期"_s, u"学历"_s,     u"地址"_s,   u"座位号"_s,   u"桌号"_s,   u"中奖奖项"_s, u"奖项"_s,     u"no"_s,
    u"no."_s,      u"sex"_s,      u"gender"_s, u"phone"_s,    u"mobile"_s, u"email"_s,    u"title"_s,    u"remark"_s};
} // namespace

// The rank is the index in KNameCaptions, lower being better; -1 means no name or number caption.
int NameCaptionRank(const QString &Caption) { return static_cast<int>(KNameCaptions.indexOf(CaptionKey(Caption))); }

// Ranks from KFirstNumberCaption on, starting at "号码", are number captions.
bool IsNumberCaption(const QString &Caption) { return NameCaptionRank(Caption) >= KFirstNumberCaption; }

bool IsDeptCaption(const QString &Caption) { return KDeptCaptions.contains(CaptionKey(Caption)); }

bool IsKnownCaption(const QString &Caption) {
  const QString key = CaptionKey(Caption);
  return KNameCaptions.contains(key) || KDeptCaptions.contains(key) || KOtherCaptions.contains(key);
}

// Example: a row "序号 姓名 工号 部门" has four known captions; 姓名 has rank 1, so it becomes the name
// column, 工号 the number column and 部门 the department column.
TNameColumnGuess GuessNameColumn(const TSheetTable &Table) {
  TNameColumnGuess guess;
  if (Table.IsEmpty()) return guess;
  // The caption row: one with a name or number caption, and the most captions.
  int bestCount = 0;
  for (int r = 0; r < qMin(Table.RowCount(), CaptionSearchRows); ++r) {
    bool nameCaption = false;
    int count = 0;
    for (const TSheetTable::TCell &cell : Table.RowCells(r)) {
      const QString text = cell.Text.toString();
      // Number captions count here too, since NameCaptionRank covers them.
      nameCaption = nameCaption || NameCaptionRank(text) >= 0;
      if (IsKnownCaption(text)) ++count;
    }
    // Strictly more captions are needed to replace an earlier row, so a tie goes to the upper row.
    if (nameCaption && count > bestCount) {
      bestCount = count;
      guess.CaptionRow = r;
    }
  }
  if (guess.CaptionRow >= 0) {
    guess.HasCaption = true;
    guess.FirstRow = guess.CaptionRow + 1;
    int bestRank = -1;
    const QList<TSheetTable::TCell> captions = Table.RowCells(guess.CaptionRow);
    for (const TSheetTable::TCell &cell : captions) {
      const int rank = NameCaptionRank(cell.Text.toString());
      if (rank >= 0 && (bestRank < 0 || rank < bestRank)) {
        bestRank = rank;
        guess.Column = cell.Column;
      }
    }
    int bestNumber = -1;
    for (const TSheetTable::TCell &cell : captions) {
      const QString text = cell.Text.toString();
      const int rank = NameCaptionRank(text);
      if (cell.Column != guess.Column && rank >= KFirstNumberCaption && (bestNumber < 0 || rank < bestNumber)) {
        bestNumber = rank;
        guess.NumberColumn = cell.Column;
      }
      // The first department caption in another column wins.
      if (cell.Column != guess.Column && guess.DeptColumn < 0 && IsDeptCaption(text)) guess.DeptColumn = cell.Column;
    }
    return guess;
  }
  const QList<int> used = Table.UsedColumns();
  if (!used.isEmpty()) guess.Column = used.first();
  return guess;
}

QStringList SheetColumnTexts(const TSheetTable &Table, int Column, int FirstRow) {
  QStringList texts;
  // One entry per row from FirstRow on, so an index plus FirstRow is the row; a negative FirstRow
  // starts at 0.
  for (int r = qMax(0, FirstRow); r < Table.RowCount(); ++r) texts.append(Table.Cell(r, Column));
  return texts;
}

} // namespace Names
