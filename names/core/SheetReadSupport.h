#pragma once
// What the readers of participant files share: the builder of the sparse
// table that keeps a read within its bounds, the progress of a read, the
// operator's messages, and the guard between an unpacked XML part and the XML
// reader. Used by the readers' sources only.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include "PackageReadHelper.h"
#include "SheetReader.h"
#include "TitleText.h"

class QXmlStreamReader;

namespace Names {

// Columns and rows a worksheet can have.
inline constexpr int SheetMaxColumns = 16384;
inline constexpr int SheetMaxRows = 1048576;

QString ShownFileName(const QString &FileName);

// ------------------------------------------------------------- the operator's messages

[[noreturn]] void RaiseDamaged(const QString &FileName, const QString &Detail = QString());
[[noreturn]] void RaiseProtected(const QString &FileName);
[[noreturn]] void RaiseMislabelled(const QString &FileName, const QString &Expected, const QString &Found,
                                   const QString &Advice);
// A bound passed: What says which bound ("单元格超过 400 万个"), in words.
[[noreturn]] void RaiseBeyondBound(const QString &FileName, const QString &What);
// A count of Unit in words: "400 万个", "5000 个字符".
QString CountInWords(qint64 Count, const QString &Unit);
// Bytes in words: "512 MB".
QString BytesInWords(qint64 Bytes);

// ------------------------------------------------------------------------ files

// Checked before any library opens the file: opening a named pipe waits for
// a writer forever, and a folder or a device means nothing here.
void CheckRegularFile(const QString &FileName);
// The first bytes of the file.
QByteArray FileHead(const QString &FileName, int Size);
bool IsZipHead(const QByteArray &Head);
// What a file that is no workbook of the kind named looks like, in words.
QString DescribeOther(const QString &FileName, const QByteArray &Head);
// A workbook kept in a ZIP package (KindName: .xlsx, .ods): FileName must be a
// regular file that begins like one. Otherwise it is refused with what it is
// instead (encrypted, an .xls workbook, damaged, empty, or another kind,
// with SaveAsAdvice).
void CheckZipWorkbookFile(const QString &FileName, const QString &KindName, const QString &SaveAsAdvice);
extern const QString XlsxKindName; // "Excel 工作簿（.xlsx）"
extern const QString XlsKindName;  // "Excel 97-2003 工作簿（.xls）"

// The sheet a read takes: Requested when it is one of Sheets, else Active
// unless that is hidden, else the first sheet that is not hidden, else the
// first. (A hidden sheet is read only when asked for by its index.)
int ChooseSheet(const QList<TSheetInfo> &Sheets, int Active, int Requested);

// ------------------------------------------------------------------------ progress

// Counts the bytes a read has done, tells the options' progress now and
// then, and stops the read when it is told to (ESheetReadCancelled).
class TReadMeter {
public:
  explicit TReadMeter(const TSheetReadOptions &Options) : FProgress(Options.Progress) {}
  void SetTotal(qint64 Total) { FTotal = Total; }
  qint64 Total() const { return FTotal; }
  qint64 Done() const { return FDone; }
  void Add(qint64 Bytes) {
    FDone += Bytes;
    if (FProgress && FDone >= FNext) {
      FNext = FDone + qint64(256) * 1024;
      if (!FProgress(qMin(FDone, FTotal), FTotal)) throw ESheetReadCancelled();
    }
  }

private:
  std::function<bool(qint64, qint64)> FProgress;
  qint64 FDone = 0, FTotal = 0, FNext = 0;
};

// ------------------------------------------------------------------- the sparse table

// Builds a TSheetTable within the options' limits: a limit passed raises
// EAppError naming it. Texts are stored once and may be shared by cells
// (the shared strings of a workbook).
class TSheetTableBuilder {
public:
  TSheetTableBuilder(const TSheetLimits &Limits, const QString &FileName) : FLimits(Limits), FFileName(FileName) {}
  struct TTextRef {
    quint32 Offset = 0;
    quint16 Length = 0;
  };
  // Stores a text (made a title already); an empty text costs nothing.
  TTextRef AddText(QStringView Text);
  // A cell at Row and Column; an empty text is no cell.
  void AddCell(int Row, int Column, TTextRef Text);
  void AddCell(int Row, int Column, QStringView Text) { AddCell(Row, Column, AddText(Text)); }
  // At least Rows rows (the lines of a text file, the empty ones at the end too).
  void SetRowCount(int Rows) { FRowCount = qMax(FRowCount, Rows); }
  QStringView Text(TTextRef Ref) const { return QStringView(FTable.FText).mid(Ref.Offset, Ref.Length); }
  const QString &FileName() const { return FFileName; }
  const TSheetLimits &Limits() const { return FLimits; }
  TSheetTable Take();

private:
  TSheetLimits FLimits;
  QString FFileName;
  TSheetTable FTable;
  int FRowCount = 0;
  bool FSorted = true;
};

// ------------------------------------------------------------------------ XML parts

// Stands between an unpacked XML part and QXmlStreamReader, which keeps a
// whole text or tag in memory however long: it passes the bytes on, but of
// a run of text (or CDATA, or a comment) only the first KeepBytes, and it
// refuses a tag longer than TagBytes, a document type declaration (a DTD,
// whose entities could make a small part huge) and a part in UTF-16.
class TXmlGuard {
public:
  TXmlGuard(const QString &FileName, const QString &Part) : FFileName(FileName), FPart(Part) {}
  static constexpr qsizetype KeepBytes = qsizetype(64) * 1024;
  static constexpr qsizetype TagBytes = qsizetype(256) * 1024;
  // The bytes to hand on of the next piece.
  QByteArray Filter(const char *Data, qsizetype Size);

private:
  enum class TState { Text, Open, Tag, Comment, CData, Instruction };
  [[noreturn]] void Refuse(const QString &Why) const;
  QString FFileName, FPart;
  TState FState = TState::Text;
  QByteArray FOpen;       // what follows a "<" while its kind is not known yet
  qsizetype FRun = 0;     // bytes of the current text, tag, comment or section
  bool FDropping = false; // the rest of the current run is dropped
  bool FInEntity = false; // inside "&...;" of a text
  uchar FQuote = 0;       // inside a quoted attribute value of a tag
  int FEndMatch = 0;      // characters of "-->", "]]>" or "?>" matched so far
  qint64 FSeen = 0;
};

// Reads the XML parts of a zip package (an .xlsx, an .ods) within the
// bounds of a part and of all parts, through a TXmlGuard.
class TPartParser {
public:
  TPartParser(const TPackage &Package, const QString &FileName, const TSheetLimits &Limits, TReadMeter &Meter)
      : FPackage(Package), FFileName(FileName), FLimits(Limits), FMeter(Meter) {}
  // The size Part declares, refused beyond the bound of a part, and beyond
  // that of all parts together with the parts checked before (each part is
  // counted once, however often it is read).
  qint64 Check(const QString &Part);
  // The declared sizes of the parts checked.
  qint64 Declared() const { return FDeclared; }
  // Runs Body over the part's XML as it is unpacked, after every piece; a
  // reading or XML error is damage, and so is a document type declaration.
  // Of a part that holds more than it declares, no more than the bound of a
  // part is read.
  void Parse(const QString &Part, const std::function<void(QXmlStreamReader &)> &Body);

private:
  const TPackage &FPackage;
  QString FFileName;
  TSheetLimits FLimits;
  TReadMeter &FMeter;
  QSet<QString> FChecked;
  qint64 FDeclared = 0;
};

// What a reader of a zip package (.xlsx, .ods) holds while it reads: the
// package and its file's name, the options, the meter and parser of its
// parts, and the table it builds.
class TPackageReader {
public:
  TPackageReader(const TPackage &Package, const QString &FileName, const TSheetReadOptions &Options)
      : FFileName(FileName), FPackage(Package), FOptions(Options), FMeter(Options),
        FParts(Package, FileName, Options.Limits, FMeter), FBuilder(Options.Limits, FileName) {}

protected:
  // Raises damage when the package could not be opened as a zip file.
  void CheckOpen() const {
    if (!FPackage.IsOpen()) RaiseDamaged(FFileName, QString::fromStdString(FPackage.Error()));
  }

  QString FFileName;
  const TPackage &FPackage;
  const TSheetReadOptions &FOptions;
  TReadMeter FMeter;
  TPartParser FParts;
  TSheetTableBuilder FBuilder;
};

} // namespace Names
