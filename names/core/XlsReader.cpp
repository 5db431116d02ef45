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

// Upper bounds on how many BOUNDSHEET, XF and FORMAT records are kept. Records past these counts
// are passed over without an error.
constexpr int KMaxSheets = 10000;
constexpr int KMaxCellFormats = 100000;
constexpr int KMaxNumberFormats = 10000;

// Little-endian readers. When the bytes at At run past the end of B, they give 0, so a short
// record reads as zeros rather than outside the array.
quint8 U8(const QByteArray &B, qsizetype At) { return At >= 0 && At < B.size() ? quint8(B[At]) : 0; }
quint16 U16(const QByteArray &B, qsizetype At) {
  return At + 2 <= B.size() ? quint16(quint8(B[At]) | (quint8(B[At + 1]) << 8)) : 0;
}
// Built from two 16-bit halves. When only the low half fits, the high half reads as 0.
quint32 U32(const QByteArray &B, qsizetype At) { return quint32(U16(B, At)) | (quint32(U16(B, At + 2)) << 16); }
// The eight bytes are copied as they lie, so the double takes the host's byte order. When fewer
// than eight bytes remain, the result is 0.
double F64(const QByteArray &B, qsizetype At) {
  double v = 0;
  if (At + 8 <= B.size()) std::memcpy(&v, B.constData() + At, 8);
  return v;
}

// The number of an RK value: a 30-bit integer or the high bits of a double,
// perhaps divided by 100.
double RkNumber(quint32 Rk) {
  // When bit 1 is set, bits 2 to 31 hold a signed integer, and the arithmetic shift keeps its
  // sign. For example, Rk 0x193 has bits 0 and 1 set: 0x193 >> 2 is 100, and dividing by 100 gives
  // 1.0.
  double v = 0;
  if (Rk & 2) {
    v = static_cast<double>(static_cast<qint32>(Rk) >> 2);
  } else {
    // Otherwise the top 30 bits become the top bits of a double whose low 34 bits are zero. Bits 0
    // and 1 are flags, so they are masked off first.
    const quint64 bits = quint64(Rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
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
  // Reading starts at offset 0 of the stream. ReadSheet moves the position with Seek to a sheet's
  // BOF offset from BOUNDSHEET.
  TRecordReader(qint64 Size, TReadAt ReadAt) : FSize(Size), FReadAt(std::move(ReadAt)) {}
  qint64 Size() const { return FSize; }
  qint64 Position() const { return FAt; }
  void Seek(qint64 At) { FAt = At; }
  // The next record; false at the end of the stream or when the rest is no record.
  bool Next(TRecord &Record) {
    char head[4];
    // A BIFF record header is four bytes: the type, then the data length, both little-endian
    // 16-bit values.
    if (FAt + 4 > FSize || !Bytes(FAt, head, 4)) return false;
    const quint16 type = quint16(quint8(head[0]) | (quint8(head[1]) << 8));
    const quint16 length = quint16(quint8(head[2]) | (quint8(head[3]) << 8));
    // A record whose stated length runs past the stream ends the reading rather than giving a
    // short record. Because of this check, Bytes is never asked for bytes beyond the stream.
    if (FAt + 4 + length > FSize) return false;
    Record.Type = type;
    Record.At = FAt;
    Record.Data.resize(length);
    if (length > 0 && !Bytes(FAt + 4, Record.Data.data(), length)) return false;
    // The position moves only after the whole record has been read. A failed read leaves it on the
    // same header.
    FAt += 4 + length;
    return true;
  }
  // The type of the record at the current place (0 at the end).
  quint16 PeekType() {
    char head[2];
    // Four bytes must remain, as in Next, so a partial header at the end reads as 0, the same as
    // the end of the stream.
    if (FAt + 4 > FSize || !Bytes(FAt, head, 2)) return 0;
    return quint16(quint8(head[0]) | (quint8(head[1]) << 8));
  }

private:
  bool Bytes(qint64 At, char *Into, qsizetype Count) {
    // A request outside the cached window reloads the window from At. The window is at least 256
    // KiB, or Count when that is larger, clipped at the end of the stream. The callers have
    // checked that At + Count fits in the stream, so the clipped window still holds Count bytes.
    if (At < FWindowAt || At + Count > FWindowAt + FWindow.size()) {
      constexpr qint64 Window = qint64(256) * 1024;
      const qint64 size = qMin<qint64>(qMax<qint64>(Window, Count), FSize - At);
      FWindow.resize(size);
      FWindowAt = At;
      if (!FReadAt(At, FWindow.data(), static_cast<std::size_t>(size))) {
        // The emptied window makes the next request reload, since no range lies inside an empty
        // window.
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
  // Limit goes to the TTitleBuilder that gathers each string's characters. Done receives every
  // finished string, in stream order.
  TStringParser(int Limit, std::function<void(QString)> Done) : FText(Limit), FDone(std::move(Done)) {}
  // The next piece: a record's data from Offset, or a CONTINUE record's.
  void Feed(const QByteArray &Data, qsizetype Offset, bool IsContinue) {
    const auto *p = reinterpret_cast<const quint8 *>(Data.constData());
    const qsizetype n = Data.size();
    qsizetype i = Offset;
    // A CONTINUE piece that arrives while characters are still owed starts with a fresh flags
    // byte. Its bit 0 sets the width of the rest, so a string may change between 8-bit and 16-bit
    // characters across records. Header and skipped bytes carry on with no such byte.
    if (IsContinue && FStage == TStage::Chars && FCharsLeft > 0 && i < n) FWide = p[i++] & 1;
    while (i < n) {
      switch (FStage) {
      case TStage::Header: {
        // The header is gathered one byte at a time, so it may straddle two records. It holds a
        // 16-bit count and a flags byte. Flag 8 adds a 16-bit run count and flag 4 adds a 32-bit
        // phonetic size. For example, flags 0x09 need 5 bytes and flags 0x0D need 9.
        FHeader.append(static_cast<char>(p[i++]));
        if (FHeader.size() < 3) break;
        const quint8 flags = quint8(FHeader[2]);
        const qsizetype need = 3 + ((flags & 8) ? 2 : 0) + ((flags & 4) ? 4 : 0);
        if (FHeader.size() < need) break;
        FCharsLeft = U16(FHeader, 0);
        FWide = flags & 1;
        // The bytes to skip after the characters: four per rich-text run, plus the phonetic size.
        // For example, 3 runs and no phonetic data give 12 bytes.
        FSkipLeft = ((flags & 8) ? qint64(U16(FHeader, 3)) * 4 : 0) +
                    ((flags & 4) ? qint64(U32(FHeader, 3 + ((flags & 8) ? 2 : 0))) : 0);
        FHeader.clear();
        FStage = TStage::Chars;
        // A zero-length string has no characters to read and goes straight to its skip or its end.
        if (FCharsLeft == 0) EndChars();
        break;
      }
      case TStage::Chars: {
        const int width = FWide ? 2 : 1;
        // Only whole characters are taken from this piece. For example, 5 bytes left at width 2
        // give 2 characters, and the odd byte is then dropped by the case below.
        const qsizetype fit = qMin<qsizetype>(FCharsLeft, (n - i) / width);
        if (fit == 0) { // half a character at the end of a record: damaged, left out
          i = n;
          break;
        }
        FChunk.resize(fit);
        char16_t *out = reinterpret_cast<char16_t *>(FChunk.data());
        // An 8-bit character becomes the code point of its byte value. A 16-bit one is read low
        // byte first.
        for (qsizetype k = 0; k < fit; ++k)
          out[k] = FWide ? char16_t(p[i + 2 * k] | (p[i + 2 * k + 1] << 8)) : char16_t(p[i + k]);
        FText.Append(FChunk);
        i += fit * width;
        FCharsLeft -= static_cast<int>(fit);
        if (FCharsLeft == 0) EndChars();
        break;
      }
      case TStage::Skip: {
        // The bytes to skip may also span several pieces, so only what this piece holds is taken.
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
  // A string with runs or phonetic data still has bytes to pass over before the next header.
  void EndChars() {
    if (FSkipLeft > 0)
      FStage = TStage::Skip;
    else
      EndString();
  }
  void EndString() {
    // The stage is reset before Done is called, so the bytes that follow start a new string.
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

// At is the stream offset of the sheet's BOF record. Hidden is set by either of the two low
// visibility bits, and Worksheet by a type byte of 0.
struct TBoundSheet {
  qint64 At = 0;
  bool Hidden = false;
  bool Worksheet = true;
  QString Name;
};

class TXlsReader {
public:
  // FBiff5 starts from IsBook. ReadGlobals then sets it from the BOF version, so IsBook decides
  // only for a version it does not know.
  TXlsReader(TRecordReader &Reader, bool IsBook, const QString &FileName, const TSheetReadOptions &Options)
      : FReader(Reader), FFileName(FileName), FOptions(Options), FMeter(Options), FBuilder(Options.Limits, FileName),
        FBiff5(IsBook) {}

  TSheetBook Read() {
    // The size is checked before any record is read. The meter then counts records against the
    // whole stream size.
    if (FReader.Size() > FOptions.Limits.PartBytes)
      RaiseBeyondBound(FFileName, u"的工作簿数据大于 %1"_s.arg(BytesInWords(FOptions.Limits.PartBytes)));
    FMeter.SetTotal(FReader.Size());
    ReadGlobals();
    TSheetBook book;
    book.Kind = TNameFileKind::Xls;
    // FActiveTab counts every sheet, but the book lists only worksheets, so the index is
    // translated. For example, sheets [chart, worksheet, worksheet] with tab 2 active give
    // ActiveSheet 1.
    QList<int> worksheets; // indexes of FSheets
    for (int i = 0; i < FSheets.size(); ++i)
      if (FSheets.at(i).Worksheet) {
        if (i == FActiveTab) book.ActiveSheet = static_cast<int>(worksheets.size());
        worksheets.append(i);
        book.Sheets.append({FSheets.at(i).Name, FSheets.at(i).Hidden});
      }
    if (worksheets.isEmpty()) RaiseDamaged(FFileName, u"没有工作表"_s);
    // book.Sheet indexes the worksheet list. It is mapped back through worksheets to that sheet's
    // BOF offset.
    book.Sheet = ChooseSheet(book.Sheets, book.ActiveSheet, FOptions.Sheet);
    ReadSheet(FSheets.at(worksheets.at(book.Sheet)).At);
    book.Table = FBuilder.Take();
    return book;
  }

private:
  // Every record read, global or sheet, adds its four-byte header and its data to the meter.
  bool Next(TRecord &Record) {
    if (!FReader.Next(Record)) return false;
    FMeter.Add(4 + Record.Data.size());
    return true;
  }

  // Decodes 8-bit text of an Excel 5.0/95 workbook in its code page.
  QString Decode8Bit(const QByteArray &Bytes) {
    // These code pages, and 0 when none is given, are decoded as Latin-1. 936 is decoded as
    // GB18030, and any other code page as "windows-" plus its number, such as "windows-1251".
    if (FCodePage == 1200 || FCodePage == 1252 || FCodePage == 0 || FCodePage == 367) return QString::fromLatin1(Bytes);
    // The decoder is made once, on the first text that needs it, for the code page known at that
    // time. Stateless keeps each call independent of the last.
    if (!FDecoder) {
      const QByteArray name = FCodePage == 936 ? QByteArray("GB18030") : "windows-" + QByteArray::number(FCodePage);
      FDecoder = std::make_unique<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
    }
    // A code page name the decoder does not know falls back to Latin-1.
    return FDecoder->isValid() ? FDecoder->decode(Bytes) : QString::fromLatin1(Bytes);
  }

  // A string of a record at At: BIFF8 unicode (a 16-bit count, or an 8-bit
  // one for ShortCount) or BIFF5 bytes in the code page. Continued (STRING)
  // strings take the CONTINUE records that follow.
  QString RecordString(const QByteArray &Data, qsizetype At, bool ShortCount, bool Continued = false) {
    if (FBiff5) {
      // In BIFF5 the count is a byte count of 8-bit text. mid clips a count that runs past the
      // record.
      const int count = ShortCount ? U8(Data, At) : U16(Data, At);
      const qsizetype from = At + (ShortCount ? 1 : 2);
      TTitleBuilder text(FOptions.Limits.CellLength);
      text.Append(Decode8Bit(Data.mid(from, count)));
      return text.Take();
    }
    QString out;
    TStringParser parser(FOptions.Limits.CellLength, [&out](QString S) { out = std::move(S); });
    if (ShortCount) {
      // An 8-bit count: made a 16-bit one for the parser.
      QByteArray head = Data.mid(At, 1);
      head.append('\0').append(Data.mid(At + 1));
      parser.Feed(head, 0, false);
    } else {
      parser.Feed(Data, At, false);
    }
    TRecord more;
    // Only a STRING result takes the following CONTINUE records. They are read through Next, so
    // they are metered and the reader moves past them, and ReadSheet's loop does not see them
    // again.
    while (Continued && parser.InString() && FReader.PeekType() == rtContinue && Next(more))
      parser.Feed(more.Data, 0, true);
    // out stays empty when the string never ends within the record and its continuations.
    return out;
  }

  void ReadGlobals() {
    TRecord record;
    if (!Next(record) || record.Type != rtBof) RaiseDamaged(FFileName, u"工作簿数据开头错误"_s);
    // The first word of the BOF data is the BIFF version.
    const quint16 version = U16(record.Data, 0);
    if (version == 0x0500)
      FBiff5 = true;
    else if (version == 0x0600)
      FBiff5 = false;
    else if (!FBiff5)
      RaiseDamaged(FFileName, u"不认识的工作簿版本 %1"_s.arg(version, 4, 16, QLatin1Char('0')));
    bool inSst = false;
    // Each finished SST string is stored once in the builder. FStrings keeps its reference at the
    // string's SST index, which LABELSST records use.
    TStringParser sst(FOptions.Limits.CellLength, [this](const QString &S) {
      if (FStrings.size() >= FOptions.Limits.SharedStrings)
        RaiseBeyondBound(FFileName, u"的共享字符串超过 %1"_s.arg(CountInWords(FOptions.Limits.SharedStrings, u"个"_s)));
      FStrings.append(FBuilder.AddText(S));
    });
    while (Next(record)) {
      const QByteArray &d = record.Data;
      // A CONTINUE belongs to the SST only when it directly follows the SST or another of its
      // CONTINUEs. Any other record ends the SST.
      if (record.Type != rtContinue) inSst = false;
      switch (record.Type) {
      case rtEof: return;
      case rtFilePass: RaiseProtected(FFileName);
      case rtCodePage: FCodePage = U16(d, 0); break;
      case rtDateMode: FDate1904 = U16(d, 0) != 0; break;
      case rtFormat:
        if (FFormats.size() < KMaxNumberFormats)
          FFormats.insert(U16(d, 0), FBiff5 ? Decode8Bit(d.mid(3, U8(d, 2))) : FormatString(d));
        break;
      // The selected tab is the 16-bit value at offset 10 of WINDOW1.
      case rtWindow1: FActiveTab = U16(d, 10); break;
      case rtXf:
        // A cell's XF number indexes this list in record order. Each entry is the number format id
        // at offset 2 of the XF.
        if (FXfFormats.size() < KMaxCellFormats) FXfFormats.append(U16(d, 2));
        break;
      case rtBoundSheet:
        // The first six bytes are a four-byte BOF offset, a visibility byte and a type byte. The
        // name follows with an 8-bit count.
        if (FSheets.size() < KMaxSheets && d.size() >= 6) {
          TBoundSheet sheet;
          sheet.At = U32(d, 0);
          sheet.Hidden = (quint8(d[4]) & 3) != 0;
          sheet.Worksheet = quint8(d[5]) == 0;
          sheet.Name = RecordString(d, 6, true);
          FSheets.append(sheet);
        }
        break;
      case rtSst:
        if (!FBiff5) {
          inSst = true;
          // SST data begins after two 32-bit counts, the total and the unique count.
          sst.Feed(d, 8, false);
        }
        break;
      case rtContinue:
        if (inSst) sst.Feed(d, 0, true);
        break;
      default: break;
      }
    }
    // Reaching this line means the records ended without the workbook's EOF.
    RaiseDamaged(FFileName, u"工作簿数据不完整"_s);
  }

  // The code of a BIFF8 FORMAT record (its full length, not cut as a cell is).
  static QString FormatString(const QByteArray &D) {
    // A BIFF8 FORMAT holds the id at 0, the count at 2, the flags at 4 and the characters from 5.
    // Reading stops at the end of the record.
    const int count = U16(D, 2);
    const bool wide = U8(D, 4) & 1;
    QString code;
    for (int k = 0; k < count; ++k) {
      const qsizetype at = 5 + qsizetype(k) * (wide ? 2 : 1);
      if (at + (wide ? 2 : 1) > D.size()) break;
      code += QChar(wide ? char16_t(U16(D, at)) : char16_t(quint8(D[at])));
    }
    return code;
  }

  QString NumberText(double Value, quint16 Xf) {
    QString code;
    // An XF number past the list gives an empty code. A custom format with the same id is
    // preferred over the built-in one.
    if (Xf < FXfFormats.size()) {
      const quint16 id = FXfFormats.at(Xf);
      const auto it = FFormats.constFind(id);
      code = it != FFormats.cend() ? it.value() : BuiltInNumberFormat(id);
    }
    return FormatSheetNumber(Value, code, FDate1904);
  }

  void Cell(const QByteArray &D, const QString &Text) {
    // Rows are passed to the builder as read, while cells in columns at or past SheetMaxColumns
    // are dropped.
    const int row = U16(D, 0), col = U16(D, 2);
    if (col >= SheetMaxColumns) return;
    FBuilder.AddCell(row, col, Text);
  }

  void ReadSheet(qint64 At) {
    FReader.Seek(At);
    TRecord record;
    if (!Next(record) || record.Type != rtBof) RaiseDamaged(FFileName, u"工作表的位置错误"_s);
    int depth = 1; // charts embedded in the sheet have substreams of their own
    while (depth > 0 && Next(record)) {
      const QByteArray &d = record.Data;
      // Each inner BOF/EOF pair is counted, so an embedded chart's EOF does not end the sheet.
      // Only records at depth 1 are cells.
      if (record.Type == rtBof) {
        ++depth;
        continue;
      }
      if (record.Type == rtEof) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      switch (record.Type) {
      case rtLabelSst: {
        const quint32 i = U32(d, 6);
        // A record shorter than 10 bytes, or an index past the strings read from the SST, stops
        // the reading as damaged.
        if (d.size() < 10 || i >= quint32(FStrings.size())) RaiseDamaged(FFileName, u"共享字符串编号错误"_s);
        const int row = U16(d, 0), col = U16(d, 2);
        if (col < SheetMaxColumns) FBuilder.AddCell(row, col, FStrings.at(i));
        break;
      }
      case rtLabel:
      // LABEL and RSTRING hold a 16-bit-count string at offset 6. The formatting runs that RSTRING
      // keeps after its text are not read.
      case rtRString: Cell(d, RecordString(d, 6, false)); break;
      // NUMBER holds the XF number at 4 and an eight-byte double at 6.
      case rtNumber: Cell(d, NumberText(F64(d, 6), U16(d, 4))); break;
      case rtRk: Cell(d, NumberText(RkNumber(U32(d, 6)), U16(d, 4))); break;
      case rtMulRk: {
        const int row = U16(d, 0), first = U16(d, 2);
        // MULRK holds a row, the first column, then six-byte pairs of XF number and RK, and ends
        // with a two-byte last column. For 3 cells the record is 4 + 18 + 2 = 24 bytes, and (24 -
        // 6) / 6 gives 3.
        const qsizetype count = (d.size() - 6) / 6;
        for (qsizetype k = 0; k < count; ++k) {
          const int col = first + static_cast<int>(k);
          if (col >= SheetMaxColumns) break;
          FBuilder.AddCell(row, col, NumberText(RkNumber(U32(d, 4 + 6 * k + 2)), U16(d, 4 + 6 * k)));
        }
        break;
      }
      case rtBoolErr: {
        // Byte 6 is the value and byte 7 tells an error from a boolean. An error code missing from
        // this table gives an empty cell.
        static const QHash<int, QString> Errors{{0x00, u"#NULL!"_s}, {0x07, u"#DIV/0!"_s}, {0x0F, u"#VALUE!"_s},
                                                {0x17, u"#REF!"_s},  {0x1D, u"#NAME?"_s},  {0x24, u"#NUM!"_s},
                                                {0x2A, u"#N/A"_s}};
        const quint8 value = U8(d, 6);
        Cell(d, U8(d, 7) ? Errors.value(value) : (value ? u"TRUE"_s : u"FALSE"_s));
        break;
      }
      case rtFormula: {
        if (d.size() < 14) break;
        // The result occupies bytes 6 to 13. When its last two bytes are 0xFFFF, it is not a
        // number, and byte 6 tells its kind: text, boolean or error.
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
        // A STRING with no formula waiting is dropped. The wait is cleared after every STRING, so
        // each text formula takes only the first STRING after it.
        if (FPendingRow >= 0 && FPendingCol < SheetMaxColumns)
          FBuilder.AddCell(FPendingRow, FPendingCol, RecordString(d, 0, false, true));
        FPendingRow = -1;
        break;
      default: break;
      }
    }
  }

  // FReader and FOptions are references, so the record reader and the options must outlive this
  // object.
  TRecordReader &FReader;
  QString FFileName;
  const TSheetReadOptions &FOptions;
  TReadMeter FMeter;
  TSheetTableBuilder FBuilder;
  bool FBiff5;
  // Until a CODEPAGE record is read, BIFF5 text is decoded as Latin-1.
  quint16 FCodePage = 1200;
  std::unique_ptr<QStringDecoder> FDecoder;
  bool FDate1904 = false;
  QHash<int, QString> FFormats;
  QList<quint16> FXfFormats;
  QList<TBoundSheet> FSheets;
  int FActiveTab = 0; // WINDOW1's selected tab, among all sheets
  QList<TSheetTableBuilder::TTextRef> FStrings;
  // FPendingRow is -1 when no formula is waiting for its STRING record.
  int FPendingRow = -1, FPendingCol = 0;
};

} // namespace

TSheetBook ReadXlsFile(const QString &FileName, const TSheetReadOptions &Options) {
  CheckRegularFile(FileName);
  const QByteArray head = FileHead(FileName, 4096);
  // The compound file's kind is probed first. Encrypted and damaged files stop at once. Any other
  // kind is reported as not an .xls workbook, and a zip holding xl/workbook.xml is pointed towards
  // the .xlsx extension.
  switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
  case TCompoundKind::Encrypted: RaiseProtected(FileName);
  case TCompoundKind::Damaged: RaiseDamaged(FileName);
  case TCompoundKind::Workbook: break;
  case TCompoundKind::Other:
  case TCompoundKind::NotCompound:
    if (head.isEmpty()) RaiseDamaged(FileName, u"文件是空的"_s);
    if (IsZipHead(head)) {
      TZipPackage package(QFile::encodeName(FileName).constData());
      if (package.IsOpen() && package.Has("xl/workbook.xml"))
        RaiseMislabelled(FileName, XlsKindName, XlsxKindName, u"请把文件的扩展名改为 .xlsx 后再导入。"_s);
    }
    RaiseMislabelled(FileName, XlsKindName, DescribeOther(FileName, head),
                     u"请在 Excel 或 WPS 中打开它，另存为 Excel 工作簿后再导入。"_s);
  }
  const TCompoundStream stream(QFile::encodeName(FileName).constData());
  if (!stream.IsOpen()) RaiseDamaged(FileName, QString::fromStdString(stream.Error()));
  // The record reader reads through the compound stream's workbook data. The stream lives on this
  // function's stack for as long as Read runs.
  TRecordReader reader(stream.Size(),
                       [&stream](qint64 At, char *Into, std::size_t Count) { return stream.ReadAt(At, Into, Count); });
  return TXlsReader(reader, stream.IsBook(), FileName, Options).Read();
}

TSheetBook ReadXlsBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options) {
  // The same path as ReadXlsFile for a compound file held in memory, with no probing of its kind
  // first.
  const TCompoundStream stream(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  if (!stream.IsOpen()) RaiseDamaged(Shown, QString::fromStdString(stream.Error()));
  TRecordReader reader(stream.Size(),
                       [&stream](qint64 At, char *Into, std::size_t Count) { return stream.ReadAt(At, Into, Count); });
  return TXlsReader(reader, stream.IsBook(), Shown, Options).Read();
}

TSheetBook ReadXlsStreamBytes(const QByteArray &Stream, const QString &Shown, const TSheetReadOptions &Options) {
  // Stream is the workbook stream itself, with no compound container around it. Reads past its end
  // fail, and the record reader then stops.
  TRecordReader reader(Stream.size(), [&Stream](qint64 At, char *Into, std::size_t Count) {
    if (At < 0 || At + qint64(Count) > Stream.size()) return false;
    std::memcpy(Into, Stream.constData() + At, Count);
    return true;
  });
  // false lets the BOF version alone choose between BIFF5 and BIFF8.
  return TXlsReader(reader, false, Shown, Options).Read();
}

} // namespace Names
