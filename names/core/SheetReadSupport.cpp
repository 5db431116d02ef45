/*
 * Shared support for the participant-file readers: it turns read failures into EAppError messages
 * for the operator, tells what a file really is from its first bytes, builds a sparse table whose
 * cell texts all live in one QString, and filters unpacked XML before QXmlStreamReader sees it. A
 * reader first checks the file, then feeds cells to TSheetTableBuilder, which enforces the limits
 * and hands over a row-then-column sorted TSheetTable through Take. TPartParser checks a part's
 * declared size, then streams the part's bytes through a TXmlGuard into the reader, counting them
 * on the TReadMeter and running the caller's Body after every piece.
 */
#include "SheetReadSupport.h"

#include "LibraryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

#include "AppError.h"
#include "PackageReadHelper.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

// Native separators, so on Windows the operator sees backslashes.
QString ShownFileName(const QString &FileName) { return QDir::toNativeSeparators(FileName); }

// ------------------------------------------------------------- the operator's messages

namespace {
const QString KResaveAdvice = u"请在 Excel 或 WPS 中打开它，另存为新的工作簿后再导入。"_s;
} // namespace

void RaiseDamaged(const QString &FileName, const QString &Detail) {
  // The detail goes in brackets only when it is not empty; the resave advice is passed as the
  // second argument.
  throw EAppError(u"工作簿已损坏，不能导入：%1"_s.arg(ShownFileName(FileName)) +
                      (Detail.isEmpty() ? QString() : u"（%1）"_s.arg(Detail)),
                  KResaveAdvice);
}

void RaiseProtected(const QString &FileName) {
  throw EAppError(u"工作簿设有密码，不能导入：%1"_s.arg(ShownFileName(FileName)),
                  u"请在 Excel 或 WPS 中打开它，取消密码保护并保存后再导入。"_s);
}

void RaiseMislabelled(const QString &FileName, const QString &Expected, const QString &Found, const QString &Advice) {
  throw EAppError(u"文件内容与扩展名不符，不能导入：%1 不是%2，而是%3"_s.arg(ShownFileName(FileName), Expected, Found),
                  Advice);
}

void RaiseBeyondBound(const QString &FileName, const QString &What) {
  throw EAppError(u"名单文件%1，超出了导入的上限，不能导入：%2"_s.arg(What, ShownFileName(FileName)),
                  u"请把名单分成几个文件分别导入，或删去不需要的工作表、行和列后另存再导入。"_s);
}

// The 万 unit is used only for exact multiples of ten thousand: 4000000 gives "400 万", while 15000
// stays "15000".
QString CountInWords(qint64 Count, const QString &Unit) {
  if (Count >= 10000 && Count % 10000 == 0) return u"%1 万%2"_s.arg(Count / 10000).arg(Unit);
  return u"%1 %2"_s.arg(Count).arg(Unit);
}

// The largest unit that divides exactly is used: 536870912 gives "512 MB", 2048 gives "2 KB", 1536
// stays in bytes.
QString BytesInWords(qint64 Bytes) {
  constexpr qint64 Megabyte = qint64(1024) * 1024;
  if (Bytes >= Megabyte && Bytes % Megabyte == 0) return u"%1 MB"_s.arg(Bytes / Megabyte);
  if (Bytes >= 1024 && Bytes % 1024 == 0) return u"%1 KB"_s.arg(Bytes / 1024);
  return u"%1 字节"_s.arg(Bytes);
}

// ------------------------------------------------------------------------ files

const QString XlsxKindName = u"Excel 工作簿（.xlsx）"_s;
const QString XlsKindName = u"Excel 97-2003 工作簿（.xls）"_s;

// Opening the file proves it can be read; the QFile closes when it goes out of scope.
void CheckRegularFile(const QString &FileName) {
  const QFileInfo info(FileName);
  if (!info.exists()) throw EAppError(u"名单文件不存在：%1"_s.arg(ShownFileName(FileName)));
  if (!info.isFile()) throw EAppError(u"名单文件无法读取（不是普通文件）：%1"_s.arg(ShownFileName(FileName)));
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(ShownFileName(FileName), file.errorString()));
}

// Fewer than Size bytes come back from a shorter file, and none from an empty one.
QByteArray FileHead(const QString &FileName, int Size) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(ShownFileName(FileName), file.errorString()));
  return file.read(Size);
}

bool IsZipHead(const QByteArray &Head) { return Head.startsWith(QByteArrayLiteral("PK\x03\x04")); }

// The order matters: an empty head and a ZIP signature are settled before the compound-file probe,
// which opens the file by its 8-bit local name, and text sniffing comes last. Only the first 512
// bytes are lower-cased and searched for markup.
QString DescribeOther(const QString &FileName, const QByteArray &Head) {
  if (Head.isEmpty()) return u"一个空文件"_s;
  if (IsZipHead(Head)) return u"其他种类的压缩文件"_s;
  const TCompoundKind kind = ProbeCompoundFile(QFile::encodeName(FileName).constData());
  if (kind == TCompoundKind::Other) return u"其他种类的 Office 文档"_s;
  // Any compound kind other than Other and NotCompound is described as a damaged Office document
  // here.
  if (kind != TCompoundKind::NotCompound) return u"已损坏的 Office 文档"_s;
  if (Head.startsWith("%PDF")) return u"PDF 文档"_s;
  const QByteArray lower = Head.left(512).toLower();
  if (lower.contains("<html") || lower.contains("<table") || lower.contains("<!doctype html"))
    return u"网页文件（HTML）"_s;
  if (lower.contains("<?xml")) return u"XML 文件"_s;
  return u"文本或其他文件"_s;
}

// Example: three sheets with sheet 0 hidden, Active 0 and Requested -1 give 1. The result is 0
// even for an empty list.
int ChooseSheet(const QList<TSheetInfo> &Sheets, int Active, int Requested) {
  if (Requested >= 0 && Requested < Sheets.size()) return Requested;
  if (Active >= 0 && Active < Sheets.size() && !Sheets.at(Active).Hidden) return Active;
  for (int i = 0; i < Sheets.size(); ++i)
    if (!Sheets.at(i).Hidden) return i;
  return 0;
}

// ------------------------------------------------------------------- the sparse table

QStringView TSheetTable::CellView(int Row, int Column) const {
  // Binary search for the first entry not before the place; a cell exists only when both
  // coordinates match. This relies on the sorted order that Take makes.
  const qsizetype i = FirstAtOrAfter(Row, Column);
  if (i < FCells.size() && FCells.at(i).Row == quint32(Row) && FCells.at(i).Column == quint32(Column))
    return QStringView(FText).mid(FCells.at(i).Offset, FCells.at(i).Length);
  return {};
}

qsizetype TSheetTable::FirstAtOrAfter(int Row, int Column) const {
  // A negative row would wrap to a huge quint32, so it starts at the beginning instead.
  if (Row < 0) return 0;
  const auto it = std::lower_bound(FCells.cbegin(), FCells.cend(), std::pair<quint32, int>(quint32(Row), Column),
                                   [](const TEntry &E, const std::pair<quint32, int> &Key) {
                                     return E.Row < Key.first || (E.Row == Key.first && int(E.Column) < Key.second);
                                   });
  return it - FCells.cbegin();
}

// Walks one column down the rows. Going back, or to a negative row, restarts with a binary search;
// going forward steps through at most 16 entries, then falls back to the search, so reading rows
// in order costs little.
QStringView TSheetTable::TColumnCursor::At(int Row) {
  const QList<TEntry> &cells = FTable.FCells;
  const auto before = [this, Row](const TEntry &E) {
    return E.Row < quint32(Row) || (E.Row == quint32(Row) && int(E.Column) < FColumn);
  };
  if (Row < FLastRow || Row < 0) {
    FPos = FTable.FirstAtOrAfter(Row, FColumn);
  } else {
    // A few steps on; a longer way is searched.
    int steps = 0;
    while (FPos < cells.size() && before(cells.at(FPos)))
      if (++steps > 16) {
        FPos = FTable.FirstAtOrAfter(Row, FColumn);
        break;
      } else {
        ++FPos;
      }
  }
  // Remembered so the next call can tell whether it moves forward or back.
  FLastRow = Row;
  if (FPos < cells.size() && cells.at(FPos).Row == quint32(Row) && int(cells.at(FPos).Column) == FColumn)
    return QStringView(FTable.FText).mid(cells.at(FPos).Offset, cells.at(FPos).Length);
  return {};
}

// Starts at column 0 of the row and takes entries while they stay in that row, so cells come in
// column order.
QList<TSheetTable::TCell> TSheetTable::RowCells(int Row) const {
  QList<TCell> out;
  for (qsizetype i = FirstAtOrAfter(Row, 0); i < FCells.size() && FCells.at(i).Row == quint32(Row); ++i)
    out.append({FCells.at(i).Column, QStringView(FText).mid(FCells.at(i).Offset, FCells.at(i).Length)});
  return out;
}

// Marks every column that holds an entry and returns those columns in ascending order.
QList<int> TSheetTable::UsedColumns() const {
  QList<bool> used(FColumnCount, false);
  for (const TEntry &e : FCells) used[e.Column] = true;
  QList<int> out;
  for (int c = 0; c < FColumnCount; ++c)
    if (used.at(c)) out.append(c);
  return out;
}

// Gaps are filled with empty strings so that a row's list index equals the column; rows stop at
// their last cell. Example: cells in columns 0 and 3 give "a", "", "", "d". This relies on sorted,
// duplicate-free entries.
QList<QStringList> TSheetTable::PaddedRows() const {
  QList<QStringList> rows(FRowCount);
  for (const TEntry &e : FCells) {
    QStringList &row = rows[e.Row];
    while (row.size() < e.Column) row.append(QString());
    row.append(QStringView(FText).mid(e.Offset, e.Length).toString());
  }
  return rows;
}

// An empty result returns the default reference of length 0, which AddCell ignores. A negative
// CellLength limit is treated as 0.
TSheetTableBuilder::TTextRef TSheetTableBuilder::AddText(QStringView Text) {
  // Every text is made a title of at most CellLength + 1 characters here: a
  // cell of a reader is one already, a number through a format or a
  // sheet's name may not be.
  TTitleBuilder builder(qMax(FLimits.CellLength, 0));
  builder.Append(Text);
  const QString title = builder.Take();
  Text = title;
  if (Text.isEmpty()) return {};
  // The character bound covers all stored text together, checked before appending.
  if (FTable.FText.size() + Text.size() > FLimits.Characters)
    RaiseBeyondBound(FFileName, u"的文字超过 %1"_s.arg(CountInWords(FLimits.Characters, u"个字符"_s)));
  // Offset is the text's position in the shared FText.
  const TTextRef ref{quint32(FTable.FText.size()), quint16(Text.size())};
  FTable.FText.append(Text);
  return ref;
}

void TSheetTableBuilder::AddCell(int Row, int Column, TTextRef Text) {
  // A zero-length reference means no cell.
  if (Text.Length == 0) return;
  Q_ASSERT(Row >= 0 && Column >= 0 && Column < SheetMaxColumns);
  // Checked before appending, so there are never more than Limits.Cells entries.
  if (FTable.FCells.size() >= FLimits.Cells)
    RaiseBeyondBound(FFileName, u"有内容的单元格超过 %1"_s.arg(CountInWords(FLimits.Cells, u"个"_s)));
  // FSorted stays true only while each cell comes strictly after the previous one in
  // row-then-column order; once false it stays false until Take.
  if (!FTable.FCells.isEmpty() && FSorted) {
    const TSheetTable::TEntry &last = FTable.FCells.constLast();
    FSorted = last.Row < quint32(Row) || (last.Row == quint32(Row) && last.Column < Column);
  }
  FTable.FCells.append({quint32(Row), Text.Offset, quint16(Column), Text.Length});
  // The table's size grows to cover the cell, so both counts are one past the largest index.
  FTable.FRowCount = qMax(FTable.FRowCount, Row + 1);
  FTable.FColumnCount = qMax(FTable.FColumnCount, Column + 1);
}

TSheetTable TSheetTableBuilder::Take() {
  QList<TSheetTable::TEntry> &cells = FTable.FCells;
  // The stable sort keeps the order of arrival among cells at one place, and the compaction below
  // lets a later one overwrite an earlier one: (2,1,"a") then (2,1,"b") keeps "b".
  if (!FSorted) {
    // Cells that came out of order; of two at one place the later one stays.
    std::stable_sort(cells.begin(), cells.end(), [](const TSheetTable::TEntry &A, const TSheetTable::TEntry &B) {
      return A.Row < B.Row || (A.Row == B.Row && A.Column < B.Column);
    });
    qsizetype out = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
      // When the last kept entry is at the same place, stepping out back makes the current entry
      // replace it.
      if (out > 0 && cells.at(out - 1).Row == cells.at(i).Row && cells.at(out - 1).Column == cells.at(i).Column) --out;
      cells[out++] = cells.at(i);
    }
    cells.resize(out);
  }
  // Not squeezed: that copies the cells into a new block (a second copy at
  // the peak), while the capacity never used is memory never touched.
  FTable.FRowCount = qMax(FTable.FRowCount, FRowCount);
  // The table is moved out; FTable is left empty and FSorted true.
  TSheetTable out = std::move(FTable);
  FTable = TSheetTable();
  FSorted = true;
  return out;
}

// ------------------------------------------------------------------------ XML parts

void TXmlGuard::Refuse(const QString &Why) const {
  // The part's name and the reason go into the message.
  throw EAppError(u"工作簿中的 %1 %2，不能导入：%3"_s.arg(FPart, Why, ShownFileName(FFileName)),
                  u"请在 Excel 或 WPS 中打开它，另存为新的工作簿后再导入。"_s);
}

namespace {
// How much of a closing "-->" or "]]>" (Doubled is '-' or ']') is matched after
// the byte B: 3 when it is complete.
int MatchClose(int Matched, uchar B, uchar Doubled) {
  // Example for "-->": the bytes '-', '-', '>' give 1, 2, 3; in "--->" the third '-' stays at 2
  // and the '>' then gives 3. Any other byte goes back to 0.
  if (B == Doubled) return qMin(Matched + 1, 2);
  return B == '>' && Matched == 2 ? 3 : 0;
}
} // namespace

// The state lives in the members across calls, since a piece may end inside a tag, text or
// section; each call returns only the bytes to pass on from this piece.
QByteArray TXmlGuard::Filter(const char *Data, qsizetype Size) {
  QByteArray out;
  out.reserve(Size);
  const auto *p = reinterpret_cast<const unsigned char *>(Data);
  // Checked only on the first piece: a UTF-16 byte order mark, or a '<' next to a zero byte.
  if (FSeen == 0 && Size >= 2 &&
      ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF) || (p[0] == '<' && p[1] == 0) ||
       (p[0] == 0 && p[1] == '<')))
    Refuse(u"是 UTF-16 编码的"_s);
  FSeen += Size;
  qsizetype i = 0;
  while (i < Size) {
    const unsigned char b = p[i];
    switch (FState) {
    case TState::Text: {
      // A piece of text up to the next "<" goes on whole while it is short.
      const void *lt = std::memchr(p + i, '<', static_cast<std::size_t>(Size - i));
      const qsizetype end = lt ? static_cast<const unsigned char *>(lt) - p : Size;
      if (FDropping) {
        i = end;
      } else if (FRun + (end - i) < KeepBytes) {
        out.append(reinterpret_cast<const char *>(p + i), end - i);
        for (qsizetype k = end - 1; k >= i; --k)
          if (p[k] == '&' || p[k] == ';') {
            FInEntity = p[k] == '&';
            break;
          }
        FRun += end - i;
        i = end;
      } else {
        // Near the end of what is kept: stop at the start of a character,
        // not inside a reference such as "&amp;".
        while (i < end) {
          const unsigned char c = p[i];
          if (FRun >= KeepBytes + 64) FInEntity = false; // no reference is that long
          if (FRun >= KeepBytes && !FInEntity && (c & 0xC0) != 0x80) {
            FDropping = true;
            i = end;
            break;
          }
          if (c == '&') FInEntity = true;
          if (c == ';') FInEntity = false;
          out.append(static_cast<char>(c));
          ++FRun;
          ++i;
        }
      }
      // A '<' ends the text and clears the flags of the run.
      if (i < Size && p[i] == '<') {
        FState = TState::Open;
        FOpen = QByteArray(1, '<');
        FDropping = false;
        FInEntity = false;
        ++i;
      }
      break;
    }
    case TState::Open: {
      // FOpen gathers the bytes after '<' until the kind is known, even across pieces.
      FOpen.append(static_cast<char>(b));
      ++i;
      static const QByteArray KComment("<!--"), KCData("<![CDATA[");
      if (FOpen.at(1) == '?') {
        out.append(FOpen);
        FState = TState::Instruction;
        FRun = FOpen.size();
        FEndMatch = 0;
      } else if (FOpen.at(1) == '!') {
        if (FOpen == KComment) {
          out.append(FOpen);
          FState = TState::Comment;
          FEndMatch = 0;
        } else if (FOpen == KCData) {
          out.append(FOpen);
          FState = TState::CData;
          FRun = 0;
          FEndMatch = 0;
        } else if (!KComment.startsWith(FOpen) && !KCData.startsWith(FOpen)) {
          Refuse(u"含有文档类型定义（DTD），工作簿里不会有这种内容"_s);
        }
      } else {
        out.append('<');
        FState = TState::Tag;
        FRun = 1;
        FQuote = 0;
        // Stepping back lets the Tag branch append this byte and count it.
        --i; // the byte after "<" belongs to the tag
      }
      break;
    }
    case TState::Tag:
      out.append(static_cast<char>(b));
      ++i;
      if (++FRun > TagBytes) Refuse(u"有一个标记长于 %1"_s.arg(BytesInWords(TagBytes)));
      // Quotes are tracked so a '>' inside an attribute value does not end the tag.
      if (FQuote) {
        if (b == FQuote) FQuote = 0;
      } else if (b == '"' || b == '\'') {
        FQuote = b;
      } else if (b == '>') {
        FState = TState::Text;
        FRun = 0;
      }
      break;
    case TState::Instruction:
      out.append(static_cast<char>(b));
      ++i;
      if (++FRun > TagBytes) Refuse(u"有一个处理指令长于 %1"_s.arg(BytesInWords(TagBytes)));
      // '?' matches the first character of "?>"; a '>' right after it completes it.
      FEndMatch = b == '?' ? 1 : (FEndMatch == 1 && b == '>') ? 2 : 0;
      if (FEndMatch == 2) {
        FState = TState::Text;
        FRun = 0;
      }
      break;
    case TState::Comment:
      // Nothing of a comment is needed: only its end goes on.
      ++i;
      // The comment's body is dropped, so it reaches the reader as "<!---->".
      FEndMatch = MatchClose(FEndMatch, b, '-');
      if (FEndMatch == 3) {
        out.append("-->");
        FState = TState::Text;
        FRun = 0;
      }
      break;
    case TState::CData: {
      ++i;
      const int before = FEndMatch;
      FEndMatch = MatchClose(FEndMatch, b, ']');
      if (FEndMatch == 3) {
        // While not dropping, the two ']' were already passed on, so only '>' is added; after a
        // drop the whole "]]>" is.
        out.append(FDropping ? QByteArray("]]>") : QByteArray(">"));
        FState = TState::Text;
        FRun = 0;
        FDropping = false;
        break;
      }
      // Dropping starts only past KeepBytes, with no ']' partly matched, at the start of a UTF-8
      // character.
      if (!FDropping && FRun >= KeepBytes && before == 0 && b != ']' && (b & 0xC0) != 0x80) FDropping = true;
      if (!FDropping) {
        out.append(static_cast<char>(b));
        ++FRun;
      }
      break;
    }
    }
  }
  return out;
}

} // namespace Names

namespace Names {

qint64 TPartParser::Check(const QString &Part) {
  // A negative size from the package counts as 0.
  const qint64 size = qMax<qint64>(FPackage.Size(Part.toStdString()), 0);
  // A part already checked is not counted again toward the total.
  if (FChecked.contains(Part)) return size;
  FChecked.insert(Part);
  if (size > FLimits.PartBytes)
    RaiseBeyondBound(FFileName,
                     u"中的 %1 解压后大于 %2（每个部分最多 %2）"_s.arg(Part, BytesInWords(FLimits.PartBytes)));
  FDeclared += size;
  if (FDeclared > FLimits.TotalBytes)
    RaiseBeyondBound(FFileName, u"解压后大于 %1"_s.arg(BytesInWords(FLimits.TotalBytes)));
  return size;
}

void TPartParser::Parse(const QString &Part, const std::function<void(QXmlStreamReader &)> &Body) {
  Check(Part);
  QXmlStreamReader xml;
  TXmlGuard guard(FFileName, Part);
  std::string error;
  bool stopped = false;
  qint64 partBytes = 0;
  // Body runs after every piece, so it sees partial data; a premature end of document is the
  // normal state between pieces.
  const auto run = [&] {
    Body(xml);
    // The reader's token is checked for a DTD as well as the guard.
    if (xml.tokenType() == QXmlStreamReader::DTD) RaiseDamaged(FFileName, u"%1 含有文档类型定义（DTD）"_s.arg(Part));
  };
  const bool ok = FPackage.Read(
      Part.toStdString(),
      [&](const char *Data, std::size_t Size) {
        // Counts the bytes actually unpacked, since a part may hold more than it declares.
        partBytes += static_cast<qint64>(Size);
        if (partBytes > FLimits.PartBytes)
          RaiseBeyondBound(FFileName,
                           u"中的 %1 解压后大于 %2（每个部分最多 %2）"_s.arg(Part, BytesInWords(FLimits.PartBytes)));
        FMeter.Add(static_cast<qint64>(Size));
        xml.addData(guard.Filter(Data, static_cast<qsizetype>(Size)));
        run();
        // Any other XML error stops the read by returning false from the callback.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
          stopped = true;
          return false;
        }
        return true;
      },
      error);
  if (!ok) RaiseDamaged(FFileName, QString::fromStdString(error));
  // A last run after all pieces lets Body see the end of the document; after that, any error left,
  // a premature end included, is damage.
  if (!stopped) run();
  if (xml.hasError()) RaiseDamaged(FFileName, u"%1：%2"_s.arg(Part, XmlErrorText(xml)));
}

void CheckZipWorkbookFile(const QString &FileName, const QString &KindName, const QString &SaveAsAdvice) {
  // Only the first 4096 bytes are read to tell the kind.
  CheckRegularFile(FileName);
  const QByteArray head = FileHead(FileName, 4096);
  if (IsZipHead(head)) return;
  switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
  // The cases do not fall through: each Raise function throws.
  case TCompoundKind::Encrypted: RaiseProtected(FileName);
  case TCompoundKind::Workbook:
    RaiseMislabelled(FileName, KindName, XlsKindName, QStringLiteral("请把文件的扩展名改为 .xls 后再导入。"));
  case TCompoundKind::Damaged: RaiseDamaged(FileName);
  case TCompoundKind::Other:
  case TCompoundKind::NotCompound: break;
  }
  if (head.isEmpty()) RaiseDamaged(FileName, QStringLiteral("文件是空的"));
  // Other and NotCompound files end here, described by what their head looks like.
  RaiseMislabelled(FileName, KindName, DescribeOther(FileName, head), SaveAsAdvice);
}

} // namespace Names
