// The readers of text files (.txt, one participant per line) and CSV files:
// the bytes are decoded piece by piece and split as they come, so that a file
// of any size costs only what its cells keep.
#include "SheetReader.h"

#include <QFile>

#include "AppError.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype KPieceBytes = qsizetype(1024) * 1024;
// Lines of a text file, rows of a CSV file.
constexpr int KMaxTextRows = 10000000;

[[noreturn]] void RaiseNul(const QString &FileName, qint64 Line) {
  throw EAppError(
      u"名单文件第 %1 行有空字符（NUL），文件可能已损坏，不能导入：%2"_s.arg(Line).arg(ShownFileName(FileName)),
      u"请在记事本或 Excel 中打开它，检查这一行并另存后再导入。"_s);
}

// Splits text into lines, one cell each in column A: CR LF, LF and CR end a
// line; a line break at the very end starts no further line.
class TLineSplitter {
public:
  explicit TLineSplitter(TSheetTableBuilder &Builder) : FBuilder(Builder), FCell(Builder.Limits().CellLength) {}

  void Feed(QStringView Text) {
    const QChar *p = Text.data();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
      qsizetype j = i;
      while (j < n) {
        const char16_t c = p[j].unicode();
        if (c == u'\r' || c == u'\n' || c == 0) break;
        ++j;
      }
      if (j > i) {
        FCell.Append(Text.mid(i, j - i));
        FHasChars = true;
        FAfterCr = false;
      }
      if (j == n) break;
      const char16_t c = p[j].unicode();
      if (c == 0) RaiseNul(FBuilder.FileName(), FRow + 1);
      if (c == u'\n' && FAfterCr) {
        FAfterCr = false; // the LF of a CR LF
      } else {
        EndLine();
        FAfterCr = c == u'\r';
      }
      i = j + 1;
    }
  }

  void Finish() {
    if (FHasChars) EndLine();
    FBuilder.SetRowCount(FRow);
  }

private:
  void EndLine() {
    if (FRow >= KMaxTextRows)
      RaiseBeyondBound(FBuilder.FileName(), u"超过 %1"_s.arg(CountInWords(KMaxTextRows, u"行"_s)));
    FBuilder.AddCell(FRow, 0, FCell.Take());
    ++FRow;
    FHasChars = false;
  }

  TSheetTableBuilder &FBuilder;
  TTitleBuilder FCell;
  int FRow = 0;
  bool FHasChars = false;
  bool FAfterCr = false;
};

// Splits CSV text into rows of fields as it comes (see ParseCsvText).
class TCsvSplitter {
public:
  explicit TCsvSplitter(TSheetTableBuilder &Builder) : FBuilder(Builder), FField(Builder.Limits().CellLength) {}

  void Feed(QStringView Text) {
    if (!FSeparatorKnown) {
      // The separator is chosen from the first record: wait for its end.
      FHead += Text;
      if (!HeadRecordsComplete() && FHead.size() < qsizetype(64) * 1024) return;
      ChooseSeparator();
      const QString head = std::move(FHead);
      FHead.clear();
      Split(QStringView(head).mid(FSkip));
      return;
    }
    Split(Text);
  }

  void Finish() {
    if (!FSeparatorKnown) {
      ChooseSeparator();
      const QString head = std::move(FHead);
      FHead.clear();
      Split(QStringView(head).mid(FSkip));
    }
    FPendingQuote = false;
    if (FAnyInRecord || FFieldStarted || FQuoted) EndRecord();
  }

private:
  // The records before the separator is chosen: the first CaptionSearchRows
  // (captions may have title rows above them), ended outside quotes.
  static bool IsRecordEnd(const QChar *P, qsizetype I, qsizetype End) {
    return P[I] == u'\n' || (P[I] == u'\r' && (I + 1 >= End || P[I + 1] != u'\n'));
  }
  bool HeadRecordsComplete() const {
    bool quoted = false;
    int records = 0;
    const QChar *p = FHead.constData();
    for (qsizetype i = 0; i < FHead.size(); ++i) {
      if (p[i] == u'"')
        quoted = !quoted;
      else if (!quoted && IsRecordEnd(p, i, FHead.size()) && ++records >= CaptionSearchRows)
        return true;
    }
    return false;
  }

  // The separator: the one a first line "sep=;" names (as Excel writes it),
  // else the comma, unless the first records have none outside quotes.
  void ChooseSeparator() {
    FSeparatorKnown = true;
    const qsizetype end = FHead.size();
    const QChar *p = FHead.constData();
    if (end >= 5 && FHead.startsWith(u"sep="_s, Qt::CaseInsensitive) && (end == 5 || p[5] == u'\r' || p[5] == u'\n')) {
      FSeparator = p[4];
      FSkip = 5;
      if (FSkip < end && p[FSkip] == u'\r') ++FSkip;
      if (FSkip < end && p[FSkip] == u'\n') ++FSkip;
      if (FSkip > 5) ++FLine;
      if (FSeparator == u'\0') RaiseNul(FBuilder.FileName(), 1);
      return;
    }
    int commas = 0, semicolons = 0, tabs = 0, records = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < end; ++i) {
      const QChar c = p[i];
      if (c == u'"')
        quoted = !quoted;
      else if (!quoted && IsRecordEnd(p, i, end) && ++records >= CaptionSearchRows)
        break;
      else if (!quoted && c == u',')
        ++commas;
      else if (!quoted && c == u';')
        ++semicolons;
      else if (!quoted && c == u'\t')
        ++tabs;
    }
    if (commas == 0 && (semicolons > 0 || tabs > 0)) FSeparator = tabs >= semicolons ? u'\t' : u';';
  }

  void Split(QStringView Text) {
    const QChar *p = Text.data();
    const qsizetype n = Text.size();
    const char16_t sep = FSeparator.unicode();
    qsizetype i = 0;
    while (i < n) {
      const char16_t c = p[i].unicode();
      if (c == 0) RaiseNul(FBuilder.FileName(), FLine);
      // Lines of the file, for the messages: CR LF, LF and CR, also inside quotes.
      if (c == u'\n' && FAfterCr) {
        FAfterCr = false;
        if (!FQuoted && !FPendingQuote) { // the LF of a CR LF that ended a record
          ++i;
          continue;
        }
      } else if (c == u'\r' || c == u'\n') {
        ++FLine;
        FAfterCr = c == u'\r';
      } else {
        FAfterCr = false;
      }
      if (FPendingQuote) {
        FPendingQuote = false;
        if (c == u'"') { // a quote written twice
          FField.Append(u"\"");
          ++i;
          continue;
        }
        FQuoted = false; // the closing quote; c is read outside quotes
      }
      if (FQuoted) {
        if (c == u'"') {
          FPendingQuote = true;
          ++i;
          continue;
        }
        // Text up to the next quote (line breaks and separators are text here).
        qsizetype j = i + 1;
        while (j < n) {
          const char16_t d = p[j].unicode();
          if (d == u'"' || d == u'\r' || d == u'\n' || d == 0) break;
          ++j;
        }
        FField.Append(Text.mid(i, j - i));
        i = j;
        continue;
      }
      if (c == u'"' && !FFieldStarted) {
        FQuoted = true;
        FFieldStarted = true;
        FAnyInRecord = true;
        ++i;
      } else if (c == sep) {
        EndField();
        FAnyInRecord = true;
        ++i;
      } else if (c == u'\r' || c == u'\n') {
        EndRecord();
        ++i;
      } else {
        // A quote inside an unquoted field, or text after a closing quote, is kept.
        qsizetype j = i + 1;
        while (j < n) {
          const char16_t d = p[j].unicode();
          if (d == sep || d == u'\r' || d == u'\n' || d == 0) break;
          ++j;
        }
        FField.Append(Text.mid(i, j - i));
        FFieldStarted = true;
        FAnyInRecord = true;
        i = j;
      }
    }
  }

  void EndField() {
    if (FColumn >= SheetMaxColumns)
      throw EAppError(u"名单文件第 %1 行超过 %2 列（一行最多 %2 列），不能导入：%3"_s.arg(FLine)
                          .arg(SheetMaxColumns)
                          .arg(ShownFileName(FBuilder.FileName())),
                      u"请检查文件的分隔符是否正确，或在 Excel 中打开它另存为 .xlsx 工作簿后再导入。"_s);
    FBuilder.AddCell(FRow, FColumn, FField.Take());
    ++FColumn;
    FFieldStarted = false;
  }

  void EndRecord() {
    EndField();
    ++FRow;
    FColumn = 0;
    FAnyInRecord = false;
    if (FRow >= KMaxTextRows)
      RaiseBeyondBound(FBuilder.FileName(), u"超过 %1"_s.arg(CountInWords(KMaxTextRows, u"行"_s)));
  }

  TSheetTableBuilder &FBuilder;
  TTitleBuilder FField;
  QString FHead; // the text before the separator is known
  qsizetype FSkip = 0;
  bool FSeparatorKnown = false;
  QChar FSeparator = u',';
  int FRow = 0, FColumn = 0;
  qint64 FLine = 1;
  bool FQuoted = false;       // inside a quoted field
  bool FPendingQuote = false; // a quote inside quotes: closing, or the first of two
  bool FFieldStarted = false; // the field has any character
  bool FAnyInRecord = false;
  bool FAfterCr = false;
};

// Reads FileName's bytes in pieces: the encoding guessed in a first pass
// (unless Options gives one), then decoded and handed to Feed.
template <class TSplitter>
TSheetBook ReadTextPieces(const QString &FileName, const TSheetReadOptions &Options, TNameFileKind Kind) {
  CheckRegularFile(FileName);
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(ShownFileName(FileName), file.errorString()));
  const qint64 size = file.size();
  if (size > Options.Limits.TotalBytes)
    RaiseBeyondBound(FileName, u"大于 %1"_s.arg(BytesInWords(Options.Limits.TotalBytes)));
  TReadMeter meter(Options);
  meter.SetTotal(Options.Encoding ? size : 2 * size);
  QByteArray piece;
  const auto readPiece = [&]() -> bool {
    piece = file.read(KPieceBytes);
    if (piece.isEmpty() && !file.atEnd() && file.error() != QFileDevice::NoError)
      throw EAppError(u"名单文件无法读取：%1（%2）"_s.arg(ShownFileName(FileName), file.errorString()));
    meter.Add(piece.size());
    return !piece.isEmpty();
  };
  TTextEncoding encoding = TTextEncoding::Utf8;
  if (Options.Encoding) {
    encoding = *Options.Encoding;
  } else {
    Data::TTextSniffer sniffer;
    while (readPiece()) sniffer.Feed(piece.constData(), piece.size());
    encoding = sniffer.Encoding();
    if (!file.seek(0))
      throw EAppError(u"名单文件无法读取：%1（%2）"_s.arg(ShownFileName(FileName), file.errorString()));
  }
  TSheetTableBuilder builder(Options.Limits, FileName);
  TSplitter splitter(builder);
  Data::TTextDecoder decoder(encoding);
  QString text;
  while (readPiece()) {
    text.clear();
    decoder.Decode(piece.constData(), piece.size(), text);
    splitter.Feed(text);
  }
  text.clear();
  decoder.Finish(text);
  splitter.Feed(text);
  splitter.Finish();
  TSheetBook book;
  book.Kind = Kind;
  book.Table = builder.Take();
  book.Encoding = encoding;
  book.Replaced = decoder.Replaced();
  return book;
}

} // namespace

TSheetBook ReadCsvFile(const QString &FileName, const TSheetReadOptions &Options) {
  return ReadTextPieces<TCsvSplitter>(FileName, Options, TNameFileKind::Csv);
}

TSheetBook ReadTextFile(const QString &FileName, const TSheetReadOptions &Options) {
  return ReadTextPieces<TLineSplitter>(FileName, Options, TNameFileKind::Text);
}

namespace {
// A text already in memory, split into a table by TSplitter (TCsvSplitter, TLineSplitter).
template <class TSplitter> TSheetTable SplitText(const QString &Text, const TSheetLimits &Limits) {
  TSheetTableBuilder builder(Limits, QString());
  TSplitter splitter(builder);
  splitter.Feed(Text);
  splitter.Finish();
  return builder.Take();
}
} // namespace

TSheetTable ParseCsvText(const QString &Text, const TSheetLimits &Limits) {
  return SplitText<TCsvSplitter>(Text, Limits);
}

TSheetTable SplitTextLines(const QString &Text, const TSheetLimits &Limits) {
  return SplitText<TLineSplitter>(Text, Limits);
}

} // namespace Names
