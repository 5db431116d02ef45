#include "ExcelHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <cerrno>

#include "AppError.h"
#include "OleWorkbookHelper.h"
#include "SafeFile.h"

namespace Names {

namespace {

// ---------------------------------------------------------------- BIFF8 records

// The record types this writer uses, by their names in the format's documentation.
enum TRecordType : quint16 {
  rtBOF = 0x0809,
  rtEOF = 0x000A,
  rtCODEPAGE = 0x0042,
  rtWINDOW1 = 0x003D,
  rtFONT = 0x0031,
  rtXF = 0x00E0,
  rtSTYLE = 0x0293,
  rtBOUNDSHEET = 0x0085,
  rtSST = 0x00FC,
  rtCONTINUE = 0x003C,
  rtEXTSST = 0x00FF,
  rtCOLINFO = 0x007D,
  rtDIMENSIONS = 0x0200,
  rtLABELSST = 0x00FD,
  rtWINDOW2 = 0x023E
};
constexpr int KMaxRecordData = 8224; // bytes of data in one record
constexpr int KMaxCellChars = 32767; // characters a cell can hold

// A cell's text cut to what a cell holds, never between the two halves of a
// character written as a surrogate pair.
QString CutCellText(const QString &Text) {
  if (Text.size() <= KMaxCellChars) return Text;
  qsizetype n = KMaxCellChars;
  if (Text.at(n - 1).isHighSurrogate()) --n;
  return Text.left(n);
}
constexpr int KCellXf = 15;              // the one cell format (after the 15 style formats)
constexpr int KMinWorkbookStream = 4096; // keeps the stream out of the compound file's mini stream

class TBiffWriter {
public:
  QByteArray Data;

  void U8(quint8 V) { Data.append(char(V)); }
  void U16(quint16 V) {
    const char b[2] = {char(V & 0xFF), char(V >> 8)};
    Data.append(b, 2);
  }
  void U32(quint32 V) {
    const char b[4] = {char(V & 0xFF), char((V >> 8) & 0xFF), char((V >> 16) & 0xFF), char(V >> 24)};
    Data.append(b, 4);
  }
  void Bytes(const char *P, int N) { Data.append(P, N); }
  void Patch32(int At, quint32 V) {
    for (int i = 0; i < 4; ++i) Data[At + i] = char((V >> (8 * i)) & 0xFF);
  }

  void Begin(TRecordType Id) {
    FStart = int(Data.size());
    U16(Id);
    U16(0);
  }
  void End() {
    const int len = int(Data.size()) - FStart - 4;
    Q_ASSERT(len <= KMaxRecordData);
    Data[FStart + 2] = char(len & 0xFF);
    Data[FStart + 3] = char(len >> 8);
  }
  int RecordStart() const { return FStart; }
  int RecordUsed() const { return int(Data.size()) - FStart - 4; }

  // Characters of S from First, Count of them, 8-bit or UTF-16LE.
  void Chars(const QString &S, int First, int Count, bool Compressed) {
    const char16_t *p = reinterpret_cast<const char16_t *>(S.constData()) + First;
    if (Compressed) {
      const qsizetype at = Data.size();
      Data.resize(at + Count);
      char *d = Data.data() + at;
      for (int i = 0; i < Count; ++i) d[i] = char(p[i]);
    } else {
      const qsizetype at = Data.size();
      Data.resize(at + 2 * qsizetype(Count));
      char *d = Data.data() + at;
      for (qsizetype i = 0; i < Count; ++i) {
        d[2 * i] = char(p[i] & 0xFF);
        d[2 * i + 1] = char(p[i] >> 8);
      }
    }
  }

  // A short string with an 8-bit length (font and sheet names).
  void ShortString(const QString &S) {
    const bool compressed = IsCompressible(S);
    U8(quint8(S.size()));
    U8(compressed ? 0 : 1);
    Chars(S, 0, int(S.size()), compressed);
  }

  static bool IsCompressible(const QString &S) {
    for (QChar c : S)
      if (c.unicode() > 0xFF) return false;
    return true;
  }

private:
  int FStart = 0;
};

void WriteBof(TBiffWriter &W, quint16 Type) {
  W.Begin(rtBOF);
  W.U16(0x0600); // BIFF8
  W.U16(Type);   // 0x0005 workbook globals, 0x0010 worksheet
  W.U16(0x0DBB); // build
  W.U16(0x07CC); // year
  W.U32(0);      // file history
  W.U32(0x0006); // lowest version that can read all records
  W.End();
}

void WriteEof(TBiffWriter &W) {
  W.Begin(rtEOF);
  W.End();
}

void WriteFont(TBiffWriter &W) {
  W.Begin(rtFONT);
  W.U16(200);    // 10 pt in twips
  W.U16(0);      // no attributes
  W.U16(0x7FFF); // automatic colour
  W.U16(400);    // normal weight
  W.U16(0);      // no escapement
  W.U8(0);       // no underline
  W.U8(0);       // family
  W.U8(0x86);    // character set GB2312
  W.U8(0);
  W.ShortString(QStringLiteral("宋体"));
  W.End();
}

void WriteXf(TBiffWriter &W, bool Style) {
  W.Begin(rtXF);
  W.U16(0);                       // font 0
  W.U16(0);                       // format "General"
  W.U16(Style ? 0xFFF5 : 0x0001); // locked; style XF with no parent, or cell XF of style 0
  W.U8(0x20);                     // aligned at the bottom
  W.U8(0);                        // no rotation
  W.U8(0);                        // no indent
  W.U8(0);                        // attribute groups as in the parent style
  W.U32(0);                       // no borders
  W.U32(0);
  W.U16(0x20C0); // pattern colours: automatic
  W.End();
}

// Strings of the shared string table in order of first use, and for every
// cell (caption row first, row after row) its string's number or -1.
struct TSharedStrings {
  QStringList Strings;
  std::vector<qint32> CellIndex;
  quint32 Total = 0;
};

TSharedStrings CollectStrings(const TExportSheet &Sheet, int DataRows) {
  TSharedStrings sst;
  const int cols = int(Sheet.Captions.size());
  QHash<QString, qint32> index;
  index.reserve(qsizetype(DataRows) * 2 + cols);
  sst.CellIndex.reserve(size_t(DataRows + 1) * size_t(cols));
  auto add = [&](const QString &Text) {
    if (Text.isEmpty()) {
      sst.CellIndex.push_back(-1);
      return;
    }
    const QString cut = CutCellText(Text);
    auto it = index.constFind(cut);
    qint32 i;
    if (it == index.constEnd()) {
      i = qint32(sst.Strings.size());
      index.insert(cut, i);
      sst.Strings.append(cut);
    } else {
      i = it.value();
    }
    sst.CellIndex.push_back(i);
    ++sst.Total;
  };
  for (const QString &caption : Sheet.Captions) add(caption);
  for (int r = 0; r < DataRows; ++r)
    for (int c = 0; c < cols; ++c) add(Sheet.Cell(r, c));
  return sst;
}

// The SST record, continued in CONTINUE records, then EXTSST.
void WriteSst(TBiffWriter &W, const TSharedStrings &Sst) {
  const int count = int(Sst.Strings.size());
  const int perBucket = qMax(8, count / 128 + 1);
  struct TBucket {
    quint32 StreamPos;
    quint16 RecordOffset;
  };
  std::vector<TBucket> buckets;

  W.Begin(rtSST);
  W.U32(Sst.Total);
  W.U32(quint32(count));
  for (int i = 0; i < count; ++i) {
    const QString &s = Sst.Strings.at(i);
    const bool compressed = TBiffWriter::IsCompressible(s);
    const int charSize = compressed ? 1 : 2;
    // The length and flags never split from the first character.
    if (W.RecordUsed() + 3 + charSize > KMaxRecordData) {
      W.End();
      W.Begin(rtCONTINUE);
    }
    if (i % perBucket == 0) buckets.push_back({quint32(W.Data.size()), quint16(int(W.Data.size()) - W.RecordStart())});
    W.U16(quint16(s.size()));
    W.U8(compressed ? 0x00 : 0x01);
    int done = 0;
    const int len = int(s.size());
    while (true) {
      const int room = (KMaxRecordData - W.RecordUsed()) / charSize;
      const int n = qMin(len - done, room);
      W.Chars(s, done, n, compressed);
      done += n;
      if (done >= len) break;
      // The rest of the string goes on in a CONTINUE record that starts with its flags.
      W.End();
      W.Begin(rtCONTINUE);
      W.U8(compressed ? 0x00 : 0x01);
    }
  }
  W.End();

  // EXTSST: at most 8224 bytes: 2 + 8 * buckets, and buckets <= 128 here.
  W.Begin(rtEXTSST);
  W.U16(quint16(perBucket));
  for (const TBucket &b : buckets) {
    W.U32(b.StreamPos);
    W.U16(b.RecordOffset);
    W.U16(0);
  }
  W.End();
}

} // namespace

QByteArray BuildXlsWorkbookStream(const TExportSheet &Sheet) {
  const int cols = int(Sheet.Captions.size());
  const int dataRows = cols == 0 ? 0 : qMin(Sheet.RowCount(), XlsMaxSheetRows - 1);
  const TSharedStrings sst = CollectStrings(Sheet, dataRows);

  TBiffWriter w;
  w.Data.reserve(qsizetype(sst.CellIndex.size()) * 14 + qsizetype(sst.Strings.size()) * 16 + 4096);

  // Workbook globals.
  WriteBof(w, 0x0005);
  w.Begin(rtCODEPAGE);
  w.U16(1200); // UTF-16
  w.End();
  w.Begin(rtWINDOW1);
  w.U16(0x0168);
  w.U16(0x001E);
  w.U16(0x3A5C);
  w.U16(0x2328);
  w.U16(0x0038); // horizontal and vertical scroll bars, sheet tabs
  w.U16(0);      // active sheet
  w.U16(0);      // first visible tab
  w.U16(1);      // selected sheets
  w.U16(0x0258); // tab bar width ratio
  w.End();
  for (int i = 0; i < 4; ++i) WriteFont(w);
  for (int i = 0; i < 15; ++i) WriteXf(w, true);
  WriteXf(w, false);
  w.Begin(rtSTYLE);
  w.U16(0x8000); // built-in style of XF 0
  w.U8(0);       // "Normal"
  w.U8(0xFF);
  w.End();
  w.Begin(rtBOUNDSHEET);
  const int sheetPosAt = int(w.Data.size());
  w.U32(0); // stream position of the sheet, patched below
  w.U8(0);  // visible
  w.U8(0);  // worksheet
  w.ShortString(QStringLiteral("Sheet1"));
  w.End();
  WriteSst(w, sst);
  WriteEof(w);

  // The sheet.
  w.Patch32(sheetPosAt, quint32(w.Data.size()));
  WriteBof(w, 0x0010);
  if (Sheet.WideColumns > 0) {
    w.Begin(rtCOLINFO);
    w.U16(1);                                     // column B
    w.U16(quint16(qMin(Sheet.WideColumns, 255))); // up to column WideColumns + 1
    w.U16(quint16(ExportColumnWidth * 256));
    w.U16(KCellXf);
    w.U16(0);
    w.U16(0);
    w.End();
  }
  const int sheetRows = cols == 0 ? 0 : dataRows + 1;
  w.Begin(rtDIMENSIONS);
  w.U32(0);
  w.U32(quint32(sheetRows));
  w.U16(0);
  w.U16(quint16(cols));
  w.U16(0);
  w.End();
  // Every cell is a LABELSST (a string of the table): a name such as "=1+2"
  // stays text; the sheet holds no FORMULA record.
  size_t k = 0;
  for (int r = 0; r < sheetRows; ++r)
    for (int c = 0; c < cols; ++c, ++k) {
      const qint32 isst = sst.CellIndex[k];
      if (isst < 0) continue;
      w.Begin(rtLABELSST);
      w.U16(quint16(r));
      w.U16(quint16(c));
      w.U16(KCellXf);
      w.U32(quint32(isst));
      w.End();
    }
  w.Begin(rtWINDOW2);
  w.U16(0x06B6); // grid lines, headers, zeros, default colour, outline, selected, active
  w.U16(0);
  w.U16(0);
  w.U16(0x40);
  w.U16(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  w.End();
  WriteEof(w);

  if (w.Data.size() < KMinWorkbookStream) w.Data.append(QByteArray(KMinWorkbookStream - w.Data.size(), '\0'));
  return w.Data;
}

// ------------------------------------------------------------ files on disk

namespace {

QString ShownName(const QString &Name) { return QDir::toNativeSeparators(Name); }

// Why no workbook can be written at Target, found before anything is
// written; empty when writing may be tried.
QString TargetProblem(const QString &Target) {
  const QFileInfo info(Target);
  if (info.isDir()) return QStringLiteral("“%1”是一个文件夹").arg(ShownName(info.absoluteFilePath()));
  if (info.exists() && !info.isFile())
    return QStringLiteral("“%1”不是普通文件").arg(ShownName(info.absoluteFilePath()));
  if (!QFileInfo(info.absolutePath()).isDir())
    return QStringLiteral("文件夹不存在：%1").arg(ShownName(info.absolutePath()));
  return QString();
}

// The temporary file the workbook is written to, beside Target. Temporary
// files that an export killed midway left in that folder go first (how many
// there were does not matter here).
QString StartTempFile(const QString &Target) {
  Data::RemoveLeftoverTempFiles(QFileInfo(Target).absolutePath());
  return Data::ReserveTempFileBeside(Target);
}

// True when the finished temporary file looks whole: a compound file is a
// whole number of 512-byte sectors after its signature; a zip package ends
// with its end-of-directory record (the writer adds no comment).
bool LooksWhole(const QByteArray &Head, const QByteArray &Tail, qint64 Size, TExcelFormat Format) {
  if (Format == TExcelFormat::Xls)
    return Size >= 1024 && Size % 512 == 0 && Head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  return Size >= 22 && Head.startsWith(QByteArray("PK\x03\x04", 4)) && Tail.startsWith(QByteArray("PK\x05\x06", 4));
}

// Checks that the written temporary file is whole, then renames it over
// Target (Data::ReplaceWithTempFile). On any error the temporary file is
// removed, Target keeps its bytes and EAppError says why.
void ReplaceWith(const QString &Temp, const QString &Target, TExcelFormat Format) {
  const auto refuse = [&](const QString &Why) {
    // As Data::WriteFileSafely does: the first error is the one to tell, and
    // a temporary file that stays is cleared by the next export.
    QFile::remove(Temp);
    throw EAppError(Why);
  };
  QFile file(Temp);
  if (!file.open(QIODevice::ReadOnly)) refuse(QStringLiteral("写好的文件不能再打开：") + Data::SystemErrorText(errno));
  const qint64 size = file.size();
  const QByteArray head = file.read(8);
  const bool read = size >= 22 && head.size() == 8 && file.seek(size - 22);
  const QByteArray tail = read ? file.read(22) : QByteArray();
  file.close();
  if (!read || tail.size() != 22 || !LooksWhole(head, tail, size, Format))
    refuse(QStringLiteral("文件没有完整写入（磁盘可能已满）"));
  Data::ReplaceWithTempFile(Temp, Target);
}

// Raises Why, the temporary file Temp (when there is one) removed first (as
// in ReplaceWith, a failed removal is not told).
[[noreturn]] void Fail(const QString &Why, const QString &Temp = QString()) {
  if (!Temp.isEmpty()) QFile::remove(Temp);
  throw EAppError(Why);
}

// A failure of the .xlsx writer in the operator's words (the library's own
// texts are English).
QString XlsxErrorText(lxw_error Rc) {
  switch (Rc) {
  case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("内存不足");
  case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("工作簿文件不能建立");
  case LXW_ERROR_CREATING_TMPFILE:
  case LXW_ERROR_READING_TMPFILE: return QStringLiteral("临时文件不能建立或读取");
  case LXW_ERROR_ZIP_FILE_OPERATION:
  case LXW_ERROR_ZIP_FILE_ADD:
  case LXW_ERROR_ZIP_CLOSE: return QStringLiteral("工作簿的压缩内容不能写入");
  case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return QStringLiteral("单元格的文字太长");
  default: return QStringLiteral("工作簿没有写成（错误 %1）").arg(int(Rc));
  }
}

// The reason of a writer's failure. The writers report only that a write
// failed; the system's code left by the failing call says why when it is
// one a write gives (a code of some harmless earlier call says nothing).
QString WriterReason(int Code, const QString &WriterText) {
  switch (Code) {
  case ENOSPC:
#ifdef EDQUOT
  case EDQUOT:
#endif
  case EFBIG:
  case EIO:
  case EROFS:
  case EACCES:
  case EPERM: return QStringLiteral("写入文件时出错：") + Data::SystemErrorText(Code);
  default: return QStringLiteral("写入文件时出错：") + WriterText;
  }
}

} // namespace

void WriteXlsFile(const QString &FileName, const TExportSheet &Sheet) {
  if (const QString problem = TargetProblem(FileName); !problem.isEmpty()) Fail(problem);
  const QByteArray stream = BuildXlsWorkbookStream(Sheet);
  const QString temp = StartTempFile(FileName);
  std::string why;
  errno = 0;
  if (!WriteOleWorkbook(QFile::encodeName(temp).constData(), stream.constData(), size_t(stream.size()), why)) {
    const int code = errno;
    // The container library's own words are English; the operator gets ours.
    Fail(WriterReason(code, QStringLiteral("Excel 97-2003 工作簿没有写成")), temp);
  }
  ReplaceWith(temp, FileName, TExcelFormat::Xls);
}

void WriteXlsxFile(const QString &FileName, const TExportSheet &Sheet) {
  if (const QString problem = TargetProblem(FileName); !problem.isEmpty()) Fail(problem);
  const QString temp = StartTempFile(FileName);
  const QByteArray tempName = QFile::encodeName(temp);
  QByteArray tmpDir = QFile::encodeName(QFileInfo(temp).absolutePath());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpDir.data();
  errno = 0;
  lxw_workbook *book = workbook_new_opt(tempName.constData(), &options);
  if (!book) {
    const int code = errno;
    Fail(WriterReason(code, XlsxErrorText(LXW_ERROR_CREATING_XLSX_FILE)), temp);
  }
  lxw_worksheet *ws = workbook_add_worksheet(book, "Sheet1");
  lxw_error rc = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  const int cols = int(Sheet.Captions.size());
  if (rc == LXW_NO_ERROR && Sheet.WideColumns > 0)
    rc = worksheet_set_column(ws, 1, lxw_col_t(qMin(Sheet.WideColumns, 16383)), ExportColumnWidth, nullptr);
  const int dataRows = cols == 0 ? 0 : qMin(Sheet.RowCount(), XlsxMaxSheetRows - 1);
  // Every cell is a string: a name such as "=1+2" stays text and is never a
  // formula (worksheet_write_formula is not used).
  auto put = [&](int Row, int Col, const QString &Text) {
    if (Text.isEmpty() || rc != LXW_NO_ERROR) return;
    const QByteArray utf8 = CutCellText(Text).toUtf8();
    rc = worksheet_write_string(ws, lxw_row_t(Row), lxw_col_t(Col), utf8.constData(), nullptr);
  };
  if (rc == LXW_NO_ERROR) {
    for (int c = 0; c < cols; ++c) put(0, c, Sheet.Captions.at(c));
    for (int r = 0; r < dataRows && rc == LXW_NO_ERROR; ++r)
      for (int c = 0; c < cols; ++c) put(r + 1, c, Sheet.Cell(r, c));
  }
  const int putCode = errno;
  errno = 0;
  const lxw_error closeRc = workbook_close(book);
  const int closeCode = errno;
  if (rc != LXW_NO_ERROR) Fail(WriterReason(putCode, XlsxErrorText(rc)), temp);
  if (closeRc != LXW_NO_ERROR) Fail(WriterReason(closeCode, XlsxErrorText(closeRc)), temp);
  ReplaceWith(temp, FileName, TExcelFormat::Xlsx);
}

void WriteExcelFile(const QString &FileName, TExcelFormat Format, const TExportSheet &Sheet) {
  if (Format == TExcelFormat::Xlsx)
    WriteXlsxFile(FileName, Sheet);
  else
    WriteXlsFile(FileName, Sheet);
}

TExcelFormat ExcelFormatOf(const QString &FileName) {
  return QFileInfo(FileName).suffix().compare(QLatin1StringView("xlsx"), Qt::CaseInsensitive) == 0 ? TExcelFormat::Xlsx
                                                                                                   : TExcelFormat::Xls;
}

QString DefaultExportName(TExportKind Kind, const QDateTime &Time) {
  return (Kind == TExportKind::Winners ? QStringLiteral("中奖名单_") : QStringLiteral("参与名单_")) +
         Time.toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
}

QString ExportFileFilter() { return QStringLiteral("Excel工作簿(*.xlsx);;Excel 97-2003 工作簿(*.xls)"); }

} // namespace Names
