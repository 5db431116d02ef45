#pragma once
// Participant files made by the tests: zip archives written byte by byte
// (a repeated piece is deflated once and written many times, so a member of
// gigabytes costs a few megabytes and no time), the records of Excel 97-2003
// workbook streams, and the peak memory of the test's own process.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// ------------------------------------------------------------------ zip archives

// A member: Head, then Block Repeat times, then Tail.
struct TZipPart {
  QByteArray Name, Head, Block;
  qint64 Repeat = 0;
  QByteArray Tail;
  qint64 Size() const { return Head.size() + Block.size() * Repeat + Tail.size(); }
};
// Writes a zip archive of the parts, deflated (each member under 4 GiB).
// False when the file cannot be written.
[[nodiscard]] bool WriteZip(const QString &Path, const QList<TZipPart> &Parts);
// The bytes of a zip archive of the parts (small ones).
QByteArray ZipBytes(const QList<TZipPart> &Parts);

// ------------------------------------------------------------------ .ods

// The parts of an .ods: the mimetype, content.xml of the tables (the XML of
// <table:table> elements) and the automatic styles, and settings.xml naming
// the sheet it opens on (none when Active is empty).
QList<TZipPart> OdsParts(const QByteArray &Tables, const QByteArray &Styles = {}, const QByteArray &Active = {});
// A row of text cells (an empty text: an empty cell).
QByteArray OdsRow(const QStringList &Cells);

// ------------------------------------------------------------------ BIFF records

QByteArray Le16(quint16 Value);
QByteArray Le32(quint32 Value);
// A record: type, length, data.
QByteArray BiffRecord(quint16 Type, const QByteArray &Data);
// A BIFF8 unicode string: a 16-bit count (8-bit when Short), flags and the
// characters, compressed to bytes when all are below 256.
QByteArray BiffString(const QString &Text, bool Short = false);
// Cell records: NUMBER, RK (a whole number), LABEL and LABELSST.
QByteArray BiffNumber(quint16 Row, quint16 Col, double Value, quint16 Xf = 15);
QByteArray BiffRk(quint16 Row, quint16 Col, qint32 Value, quint16 Xf = 15);
QByteArray BiffLabel(quint16 Row, quint16 Col, const QString &Text, quint16 Xf = 15);
// Stream with Extra inserted: in the workbook globals right after BOF
// (InGlobals), or in the first sheet before its WINDOW2; the sheets'
// positions in BOUNDSHEET follow the move. Empty when there is no place.
QByteArray BiffInsert(QByteArray Stream, const QByteArray &Extra, bool InGlobals);

// A workbook stream of several sheets built record by record.
struct TBiffSheet {
  QString Name;
  quint8 State = 0; // 0 visible, 1 hidden, 2 very hidden
  QByteArray Cells; // cell records (BiffNumber, BiffLabel, ...)
};
struct TBiffBook {
  QList<TBiffSheet> Sheets;
  int ActiveTab = 0;                      // WINDOW1's itabCur
  QList<QPair<quint16, QString>> Formats; // FORMAT records: id, code
  QList<quint16> XfFormats;               // XF records after the 16 of the styles: their format ids
  QStringList SharedStrings;              // the SST (LABELSST cells refer to it)
};
QByteArray BuildBiffStream(const TBiffBook &Book);
// The XF index of the i-th of Book.XfFormats.
inline quint16 BiffXf(int I) { return quint16(16 + I); }

// ------------------------------------------------------------------ memory

// The rise of this process's resident memory since the object was made: the
// peak is reset (clear_refs) and read back (VmHWM).
class TPeakMemory {
public:
  TPeakMemory();
  qint64 RiseMb() const;
  // The bound of an import: 200 MB above what the program holds already.
  static constexpr qint64 BoundMb = 200;
  // False in a build with AddressSanitizer, which keeps freed memory in
  // quarantine: the bound is not measured there.
  static bool Measured();

private:
  qint64 FBase = 0;
};
