#include "SheetReader.h"

#include <QFileInfo>

#include "AppError.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

// ------------------------------------------------------------------------- kinds

TNameFileKind NameFileKindOf(const QString &FileName) {
  const QString Suffix = QFileInfo(FileName).suffix().toLower();
  if (Suffix == u"txt"_s) return TNameFileKind::Text;
  if (Suffix == u"xlsx"_s) return TNameFileKind::Xlsx;
  if (Suffix == u"xls"_s) return TNameFileKind::Xls;
  if (Suffix == u"csv"_s) return TNameFileKind::Csv;
  return TNameFileKind::Unknown;
}

QString NameFileFilter() {
  return u"名单文件(*.txt *.xlsx *.xls *.csv);;文本文件(*.txt);;Excel工作簿(*.xlsx);;"
         u"Excel 97-2003 工作簿(*.xls);;CSV文件(*.csv)"_s;
}

TSheetBook ReadSheetFile(const QString &FileName, const TSheetReadOptions &Options) {
  switch (NameFileKindOf(FileName)) {
  case TNameFileKind::Xlsx: return ReadXlsxFile(FileName, Options);
  case TNameFileKind::Xls: return ReadXlsFile(FileName, Options);
  case TNameFileKind::Csv: return ReadCsvFile(FileName, Options);
  case TNameFileKind::Text: return ReadTextFile(FileName, Options);
  case TNameFileKind::Unknown: break;
  }
  throw EAppError(u"不能读取这种文件：%1"_s.arg(ShownFileName(FileName)));
}

// ------------------------------------------------------------------ the name column

int SheetColumnCount(const TSheetTable &Table) { return Table.ColumnCount(); }

QString SheetColumnName(int Column) {
  QString Name;
  int n = Column + 1;
  while (n > 0) {
    const int r = (n - 1) % 26;
    Name.prepend(QChar(static_cast<char16_t>(u'A' + r)));
    n = (n - 1) / 26;
  }
  return Name;
}

int NameCaptionRank(const QString &Caption) {
  // Best first: this program's own export, then names, then numbers.
  static const QStringList Captions{u"抽奖显示内容"_s, u"姓名"_s,     u"名字"_s,     u"员工姓名"_s, u"职工姓名"_s,
                                    u"人员姓名"_s,     u"学生姓名"_s, u"中文名"_s,   u"中文姓名"_s, u"参与人"_s,
                                    u"参会人"_s,       u"参会人员"_s, u"名单"_s,     u"name"_s,     u"fullname"_s,
                                    u"employeename"_s, u"号码"_s,     u"抽奖号码"_s, u"工号"_s,     u"员工号"_s,
                                    u"员工编号"_s,     u"职工号"_s,   u"学号"_s,     u"编号"_s,     u"id"_s};
  QString Key;
  for (const QChar c : Caption)
    if (!c.isSpace() && c.unicode() > 32) Key += (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
  while (Key.startsWith(u'*')) Key.remove(0, 1);
  while (Key.endsWith(u':') || Key.endsWith(u'：') || Key.endsWith(u'*')) Key.chop(1);
  // A note in brackets at the end: "姓名（必填）", "Name (required)".
  if (Key.endsWith(u'）') || Key.endsWith(u')')) {
    const qsizetype Open = qMax(Key.lastIndexOf(u'（'), Key.lastIndexOf(u'('));
    if (Open > 0) Key.truncate(Open);
  }
  return static_cast<int>(Captions.indexOf(Key));
}

TNameColumnGuess GuessNameColumn(const TSheetTable &Table) {
  TNameColumnGuess Guess;
  if (Table.IsEmpty()) return Guess;
  int BestRank = -1;
  for (const TSheetTable::TCell &Cell : Table.RowCells(0)) {
    const int Rank = NameCaptionRank(Cell.Text.toString());
    if (Rank >= 0 && (BestRank < 0 || Rank < BestRank)) {
      BestRank = Rank;
      Guess.Column = Cell.Column;
    }
  }
  if (BestRank >= 0) {
    Guess.HasCaption = true;
    return Guess;
  }
  const QList<int> Used = Table.UsedColumns();
  if (!Used.isEmpty()) Guess.Column = Used.first();
  return Guess;
}

QStringList SheetColumnTexts(const TSheetTable &Table, int Column, int FirstRow) {
  QStringList Texts;
  for (int r = qMax(0, FirstRow); r < Table.RowCount(); ++r) Texts.append(Table.Cell(r, Column));
  return Texts;
}

} // namespace Names
