// The reader of Excel 97-2003 workbooks (.xls, BIFF8) and of Excel 5.0/95
// workbooks (BIFF5): the records of the workbook stream of an OLE2 compound
// file, read in order. Only cells with text are kept; numbers are shown
// through their cell's number format (the FORMAT and XF records).
#include "SheetReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <functional>

#include "AppError.h"
#include "PackageReadHelper.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// Record types.
enum : quint16 {
  rtFormula = 0x0006,
  rtEof = 0x000A,
  rtFilePass = 0x002F,
  rtDateMode = 0x0022,
  rtContinue = 0x003C,
  rtWindow1 = 0x003D,
  rtCodePage = 0x0042,
  rtBoundSheet = 0x0085,
  rtMulRk = 0x00BD,
  rtRString = 0x00D6,
  rtXf = 0x00E0,
  rtSst = 0x00FC,
  rtLabelSst = 0x00FD,
  rtNumber = 0x0203,
  rtLabel = 0x0204,
  rtBoolErr = 0x0205,
  rtString = 0x0207,
  rtRk = 0x027E,
  rtFormat = 0x041E,
  rtBof = 0x0809,
};

constexpr int KMaxSheets = 10000;
constexpr int KMaxCellFormats = 100000;
constexpr int KMaxNumberFormats = 10000;

quint8 U8(const QByteArray &b, qsizetype At) { return At >= 0 && At < b.size() ? quint8(b[At]) : 0; }
quint16 U16(const QByteArray &b, qsizetype At) {
  return At + 2 <= b.size() ? quint16(quint8(b[At]) | (quint8(b[At + 1]) << 8)) : 0;
}
quint32 U32(const QByteArray &b, qsizetype At) { return quint32(U16(b, At)) | (quint32(U16(b, At + 2)) << 16); }
double F64(const QByteArray &b, qsizetype At) {
  double v = 0;
  if (At + 8 <= b.size()) std::memcpy(&v, b.constData() + At, 8);
  return v;
}

// The number of an RK value: a 30-bit integer or the high bits of a double,
// perhaps divided by 100.
double RkNumber(quint32 Rk) {
  double v = 0;
  if (Rk & 2) {
    v = static_cast<double>(static_cast<qint32>(Rk) >> 2);
  } else {
    const quint64 Bits = quint64(Rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &Bits, 8);
  }
  return (Rk & 1) ? v / 100.0 : v;
}

// One record: its type, its data and where it starts in the stream.
struct TRecord {
  quint16 Type = 0;
  QByteArray Data;
  qint64 At = 0;
};

// Reads the records of a workbook stream through a window of its bytes.
class TRecordReader {
public:
  using TReadAt = std::function<bool(qint64 At, char *Into, std::size_t Count)>;
  TRecordReader(qint64 Size, TReadAt ReadAt) : FSize(Size), FReadAt(std::move(ReadAt)) {}
  qint64 Size() const { return FSize; }
  qint64 Position() const { return FAt; }
  void Seek(qint64 At) { FAt = At; }
  // The next record; false at the end of the stream or when the rest is no record.
  bool Next(TRecord &Record) {
    char Head[4];
    if (FAt + 4 > FSize || !Bytes(FAt, Head, 4)) return false;
    const quint16 Type = quint16(quint8(Head[0]) | (quint8(Head[1]) << 8));
    const quint16 Length = quint16(quint8(Head[2]) | (quint8(Head[3]) << 8));
    if (FAt + 4 + Length > FSize) return false;
    Record.Type = Type;
    Record.At = FAt;
    Record.Data.resize(Length);
    if (Length > 0 && !Bytes(FAt + 4, Record.Data.data(), Length)) return false;
    FAt += 4 + Length;
    return true;
  }
  // The type of the record at the current place (0 at the end).
  quint16 PeekType() {
    char Head[2];
    if (FAt + 4 > FSize || !Bytes(FAt, Head, 2)) return 0;
    return quint16(quint8(Head[0]) | (quint8(Head[1]) << 8));
  }

private:
  bool Bytes(qint64 At, char *Into, qsizetype Count) {
    if (At < FWindowAt || At + Count > FWindowAt + FWindow.size()) {
      constexpr qint64 Window = 256 * 1024;
      const qint64 Size = qMin<qint64>(qMax<qint64>(Window, Count), FSize - At);
      FWindow.resize(Size);
      FWindowAt = At;
      if (!FReadAt(At, FWindow.data(), static_cast<std::size_t>(Size))) {
        FWindow.clear();
        return false;
      }
    }
    std::memcpy(Into, FWindow.constData() + (At - FWindowAt), static_cast<std::size_t>(Count));
    return true;
  }
  qint64 FSize;
  TReadAt FReadAt;
  qint64 FAt = 0;
  QByteArray FWindow;
  qint64 FWindowAt = 0;
};

// Reads BIFF8 unicode strings (a character count, a flags byte, rich text
// runs and phonetic data to skip) from a record and the CONTINUE records
// after it: the characters of a string that goes on in a CONTINUE record
// start with a new flags byte there. Each string is told to Done.
class TStringParser {
public:
  TStringParser(int Limit, std::function<void(QString)> Done) : FText(Limit), FDone(std::move(Done)) {}
  // The next piece: a record's data from Offset, or a CONTINUE record's.
  void Feed(const QByteArray &Data, qsizetype Offset, bool IsContinue) {
    const auto *p = reinterpret_cast<const quint8 *>(Data.constData());
    const qsizetype n = Data.size();
    qsizetype i = Offset;
    if (IsContinue && FStage == TStage::Chars && FCharsLeft > 0 && i < n) FWide = p[i++] & 1;
    while (i < n) {
      switch (FStage) {
      case TStage::Header: {
        FHeader.append(static_cast<char>(p[i++]));
        if (FHeader.size() < 3) break;
        const quint8 Flags = quint8(FHeader[2]);
        const qsizetype Need = 3 + ((Flags & 8) ? 2 : 0) + ((Flags & 4) ? 4 : 0);
        if (FHeader.size() < Need) break;
        FCharsLeft = U16(FHeader, 0);
        FWide = Flags & 1;
        FSkipLeft = ((Flags & 8) ? qint64(U16(FHeader, 3)) * 4 : 0) +
                    ((Flags & 4) ? qint64(U32(FHeader, 3 + ((Flags & 8) ? 2 : 0))) : 0);
        FHeader.clear();
        FStage = TStage::Chars;
        if (FCharsLeft == 0) EndChars();
        break;
      }
      case TStage::Chars: {
        const int Width = FWide ? 2 : 1;
        const qsizetype Fit = qMin<qsizetype>(FCharsLeft, (n - i) / Width);
        if (Fit == 0) { // half a character at the end of a record: damaged, left out
          i = n;
          break;
        }
        FChunk.resize(Fit);
        char16_t *Out = reinterpret_cast<char16_t *>(FChunk.data());
        for (qsizetype k = 0; k < Fit; ++k)
          Out[k] = FWide ? char16_t(p[i + 2 * k] | (p[i + 2 * k + 1] << 8)) : char16_t(p[i + k]);
        FText.Append(FChunk);
        i += Fit * Width;
        FCharsLeft -= static_cast<int>(Fit);
        if (FCharsLeft == 0) EndChars();
        break;
      }
      case TStage::Skip: {
        const qint64 s = qMin<qint64>(FSkipLeft, n - i);
        i += s;
        FSkipLeft -= s;
        if (FSkipLeft == 0) EndString();
        break;
      }
      }
    }
  }
  // True while a string is begun but not ended.
  bool InString() const { return FStage != TStage::Header || !FHeader.isEmpty(); }

private:
  enum class TStage { Header, Chars, Skip };
  void EndChars() {
    if (FSkipLeft > 0)
      FStage = TStage::Skip;
    else
      EndString();
  }
  void EndString() {
    FStage = TStage::Header;
    FDone(FText.Take());
  }
  TTitleBuilder FText;
  std::function<void(QString)> FDone;
  TStage FStage = TStage::Header;
  QByteArray FHeader;
  int FCharsLeft = 0;
  bool FWide = false;
  qint64 FSkipLeft = 0;
  QString FChunk;
};

struct TBoundSheet {
  qint64 At = 0;
  bool Hidden = false;
  bool Worksheet = true;
  QString Name;
};

class TXlsReader {
public:
  TXlsReader(TRecordReader &Reader, bool IsBook, const QString &FileName, const TSheetReadOptions &Options)
      : FReader(Reader), FFileName(FileName), FOptions(Options), FMeter(Options), FBuilder(Options.Limits, FileName),
        FBiff5(IsBook) {}

  TSheetBook Read() {
    if (FReader.Size() > FOptions.Limits.PartBytes)
      RaiseBeyondBound(FFileName, u"的工作簿数据大于 %1"_s.arg(BytesInWords(FOptions.Limits.PartBytes)));
    FMeter.SetTotal(FReader.Size());
    ReadGlobals();
    TSheetBook Book;
    Book.Kind = TNameFileKind::Xls;
    QList<int> Worksheets; // indexes of FSheets
    for (int i = 0; i < FSheets.size(); ++i)
      if (FSheets.at(i).Worksheet) {
        if (i == FActiveTab) Book.ActiveSheet = static_cast<int>(Worksheets.size());
        Worksheets.append(i);
        Book.Sheets.append({FSheets.at(i).Name, FSheets.at(i).Hidden});
      }
    if (Worksheets.isEmpty()) RaiseDamaged(FFileName, u"没有工作表"_s);
    Book.Sheet = ChooseSheet(Book.Sheets, Book.ActiveSheet, FOptions.Sheet);
    ReadSheet(FSheets.at(Worksheets.at(Book.Sheet)).At);
    Book.Table = FBuilder.Take();
    return Book;
  }

private:
  bool Next(TRecord &Record) {
    if (!FReader.Next(Record)) return false;
    FMeter.Add(4 + Record.Data.size());
    return true;
  }

  // Decodes 8-bit text of an Excel 5.0/95 workbook in its code page.
  QString Decode8Bit(const QByteArray &Bytes) {
    if (FCodePage == 1200 || FCodePage == 1252 || FCodePage == 0 || FCodePage == 367) return QString::fromLatin1(Bytes);
    if (!FDecoder) {
      const QByteArray Name = FCodePage == 936 ? QByteArray("GB18030") : "windows-" + QByteArray::number(FCodePage);
      FDecoder = std::make_unique<QStringDecoder>(Name.constData(), QStringConverter::Flag::Stateless);
    }
    return FDecoder->isValid() ? FDecoder->decode(Bytes) : QString::fromLatin1(Bytes);
  }

  // A string of a record at At: BIFF8 unicode (a 16-bit count, or an 8-bit
  // one for ShortCount) or BIFF5 bytes in the code page. Continued (STRING)
  // strings take the CONTINUE records that follow.
  QString RecordString(const QByteArray &Data, qsizetype At, bool ShortCount, bool Continued = false) {
    if (FBiff5) {
      const int Count = ShortCount ? U8(Data, At) : U16(Data, At);
      const qsizetype From = At + (ShortCount ? 1 : 2);
      TTitleBuilder Text(FOptions.Limits.CellLength);
      Text.Append(Decode8Bit(Data.mid(From, Count)));
      return Text.Take();
    }
    QString Out;
    TStringParser Parser(FOptions.Limits.CellLength, [&Out](QString s) { Out = std::move(s); });
    if (ShortCount) {
      // An 8-bit count: made a 16-bit one for the parser.
      QByteArray Head = Data.mid(At, 1);
      Head.append('\0').append(Data.mid(At + 1));
      Parser.Feed(Head, 0, false);
    } else {
      Parser.Feed(Data, At, false);
    }
    TRecord More;
    while (Continued && Parser.InString() && FReader.PeekType() == rtContinue && Next(More))
      Parser.Feed(More.Data, 0, true);
    return Out;
  }

  void ReadGlobals() {
    TRecord Record;
    if (!Next(Record) || Record.Type != rtBof) RaiseDamaged(FFileName, u"工作簿数据开头错误"_s);
    const quint16 Version = U16(Record.Data, 0);
    if (Version == 0x0500)
      FBiff5 = true;
    else if (Version == 0x0600)
      FBiff5 = false;
    else if (!FBiff5)
      RaiseDamaged(FFileName, u"不认识的工作簿版本 %1"_s.arg(Version, 4, 16, QLatin1Char('0')));
    bool InSst = false;
    TStringParser Sst(FOptions.Limits.CellLength, [this](QString s) {
      if (FStrings.size() >= FOptions.Limits.SharedStrings)
        RaiseBeyondBound(FFileName, u"的共享字符串超过 %1"_s.arg(CountInWords(FOptions.Limits.SharedStrings, u"个"_s)));
      FStrings.append(FBuilder.AddText(s));
    });
    while (Next(Record)) {
      const QByteArray &d = Record.Data;
      if (Record.Type != rtContinue) InSst = false;
      switch (Record.Type) {
      case rtEof: return;
      case rtFilePass: RaiseProtected(FFileName);
      case rtCodePage: FCodePage = U16(d, 0); break;
      case rtDateMode: FDate1904 = U16(d, 0) != 0; break;
      case rtFormat:
        if (FFormats.size() < KMaxNumberFormats)
          FFormats.insert(U16(d, 0), FBiff5 ? Decode8Bit(d.mid(3, U8(d, 2))) : FormatString(d));
        break;
      case rtWindow1: FActiveTab = U16(d, 10); break;
      case rtXf:
        if (FXfFormats.size() < KMaxCellFormats) FXfFormats.append(U16(d, 2));
        break;
      case rtBoundSheet:
        if (FSheets.size() < KMaxSheets && d.size() >= 6) {
          TBoundSheet Sheet;
          Sheet.At = U32(d, 0);
          Sheet.Hidden = (quint8(d[4]) & 3) != 0;
          Sheet.Worksheet = quint8(d[5]) == 0;
          Sheet.Name = RecordString(d, 6, true);
          FSheets.append(Sheet);
        }
        break;
      case rtSst:
        if (!FBiff5) {
          InSst = true;
          Sst.Feed(d, 8, false);
        }
        break;
      case rtContinue:
        if (InSst) Sst.Feed(d, 0, true);
        break;
      default: break;
      }
    }
    RaiseDamaged(FFileName, u"工作簿数据不完整"_s);
  }

  // The code of a BIFF8 FORMAT record (its full length, not cut as a cell is).
  static QString FormatString(const QByteArray &d) {
    const int Count = U16(d, 2);
    const bool Wide = U8(d, 4) & 1;
    QString Code;
    for (int k = 0; k < Count; ++k) {
      const qsizetype At = 5 + qsizetype(k) * (Wide ? 2 : 1);
      if (At + (Wide ? 2 : 1) > d.size()) break;
      Code += QChar(Wide ? char16_t(U16(d, At)) : char16_t(quint8(d[At])));
    }
    return Code;
  }

  QString NumberText(double Value, quint16 Xf) {
    QString Code;
    if (Xf < FXfFormats.size()) {
      const quint16 Id = FXfFormats.at(Xf);
      const auto It = FFormats.constFind(Id);
      Code = It != FFormats.cend() ? It.value() : BuiltInNumberFormat(Id);
    }
    return FormatSheetNumber(Value, Code, FDate1904);
  }

  void Cell(const QByteArray &d, const QString &Text) {
    const int Row = U16(d, 0), Col = U16(d, 2);
    if (Col >= SheetMaxColumns) return;
    FBuilder.AddCell(Row, Col, Text);
  }

  void ReadSheet(qint64 At) {
    FReader.Seek(At);
    TRecord Record;
    if (!Next(Record) || Record.Type != rtBof) RaiseDamaged(FFileName, u"工作表的位置错误"_s);
    int Depth = 1; // charts embedded in the sheet have substreams of their own
    while (Depth > 0 && Next(Record)) {
      const QByteArray &d = Record.Data;
      if (Record.Type == rtBof) {
        ++Depth;
        continue;
      }
      if (Record.Type == rtEof) {
        --Depth;
        continue;
      }
      if (Depth != 1) continue;
      switch (Record.Type) {
      case rtLabelSst: {
        const quint32 i = U32(d, 6);
        if (d.size() < 10 || i >= quint32(FStrings.size())) RaiseDamaged(FFileName, u"共享字符串编号错误"_s);
        const int Row = U16(d, 0), Col = U16(d, 2);
        if (Col < SheetMaxColumns) FBuilder.AddCell(Row, Col, FStrings.at(i));
        break;
      }
      case rtLabel:
      case rtRString: Cell(d, RecordString(d, 6, false)); break;
      case rtNumber: Cell(d, NumberText(F64(d, 6), U16(d, 4))); break;
      case rtRk: Cell(d, NumberText(RkNumber(U32(d, 6)), U16(d, 4))); break;
      case rtMulRk: {
        const int Row = U16(d, 0), First = U16(d, 2);
        const qsizetype Count = (d.size() - 6) / 6;
        for (qsizetype k = 0; k < Count; ++k) {
          const int Col = First + static_cast<int>(k);
          if (Col >= SheetMaxColumns) break;
          FBuilder.AddCell(Row, Col, NumberText(RkNumber(U32(d, 4 + 6 * k + 2)), U16(d, 4 + 6 * k)));
        }
        break;
      }
      case rtBoolErr: {
        static const QHash<int, QString> Errors{{0x00, u"#NULL!"_s}, {0x07, u"#DIV/0!"_s}, {0x0F, u"#VALUE!"_s},
                                                {0x17, u"#REF!"_s},  {0x1D, u"#NAME?"_s},  {0x24, u"#NUM!"_s},
                                                {0x2A, u"#N/A"_s}};
        const quint8 Value = U8(d, 6);
        Cell(d, U8(d, 7) ? Errors.value(Value) : (Value ? u"TRUE"_s : u"FALSE"_s));
        break;
      }
      case rtFormula: {
        if (d.size() < 14) break;
        if (U16(d, 12) != 0xFFFF) {
          Cell(d, NumberText(F64(d, 6), U16(d, 4)));
        } else if (quint8(d[6]) == 0) {
          // The text result is the STRING record that follows (after the
          // records of a shared or array formula).
          FPendingRow = U16(d, 0);
          FPendingCol = U16(d, 2);
        } else if (quint8(d[6]) == 1) {
          Cell(d, d[8] ? u"TRUE"_s : u"FALSE"_s);
        } else if (quint8(d[6]) == 2) {
          Cell(d, u"#VALUE!"_s);
        }
        break;
      }
      case rtString:
        if (FPendingRow >= 0 && FPendingCol < SheetMaxColumns)
          FBuilder.AddCell(FPendingRow, FPendingCol, RecordString(d, 0, false, true));
        FPendingRow = -1;
        break;
      default: break;
      }
    }
  }

  TRecordReader &FReader;
  QString FFileName;
  const TSheetReadOptions &FOptions;
  TReadMeter FMeter;
  TSheetTableBuilder FBuilder;
  bool FBiff5;
  quint16 FCodePage = 1200;
  std::unique_ptr<QStringDecoder> FDecoder;
  bool FDate1904 = false;
  QHash<int, QString> FFormats;
  QList<quint16> FXfFormats;
  QList<TBoundSheet> FSheets;
  int FActiveTab = 0; // WINDOW1's selected tab, among all sheets
  QList<TSheetTableBuilder::TTextRef> FStrings;
  int FPendingRow = -1, FPendingCol = 0;
};

} // namespace

TSheetBook ReadXlsFile(const QString &FileName, const TSheetReadOptions &Options) {
  CheckRegularFile(FileName);
  const QByteArray Head = FileHead(FileName, 4096);
  switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
  case TCompoundKind::Encrypted: RaiseProtected(FileName);
  case TCompoundKind::Damaged: RaiseDamaged(FileName);
  case TCompoundKind::Workbook: break;
  case TCompoundKind::Other:
  case TCompoundKind::NotCompound:
    if (Head.isEmpty()) RaiseDamaged(FileName, u"文件是空的"_s);
    if (IsZipHead(Head)) {
      TZipPackage Package(QFile::encodeName(FileName).constData());
      if (Package.IsOpen() && Package.Has("xl/workbook.xml"))
        RaiseMislabelled(FileName, XlsKindName, XlsxKindName, u"请把文件的扩展名改为 .xlsx 后再导入。"_s);
    }
    RaiseMislabelled(FileName, XlsKindName, DescribeOther(FileName, Head),
                     u"请在 Excel 或 WPS 中打开它，另存为 Excel 工作簿后再导入。"_s);
  }
  const TCompoundStream Stream(QFile::encodeName(FileName).constData());
  if (!Stream.IsOpen()) RaiseDamaged(FileName, QString::fromStdString(Stream.Error()));
  TRecordReader Reader(Stream.Size(),
                       [&Stream](qint64 At, char *Into, std::size_t Count) { return Stream.ReadAt(At, Into, Count); });
  return TXlsReader(Reader, Stream.IsBook(), FileName, Options).Read();
}

TSheetBook ReadXlsBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options) {
  const TCompoundStream Stream(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  if (!Stream.IsOpen()) RaiseDamaged(Shown, QString::fromStdString(Stream.Error()));
  TRecordReader Reader(Stream.Size(),
                       [&Stream](qint64 At, char *Into, std::size_t Count) { return Stream.ReadAt(At, Into, Count); });
  return TXlsReader(Reader, Stream.IsBook(), Shown, Options).Read();
}

TSheetBook ReadXlsStreamBytes(const QByteArray &Stream, const QString &Shown, const TSheetReadOptions &Options) {
  TRecordReader Reader(Stream.size(), [&Stream](qint64 At, char *Into, std::size_t Count) {
    if (At < 0 || At + qint64(Count) > Stream.size()) return false;
    std::memcpy(Into, Stream.constData() + At, Count);
    return true;
  });
  return TXlsReader(Reader, false, Shown, Options).Read();
}

} // namespace Names
