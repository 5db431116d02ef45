#pragma once
// The draw log as records, and the check column that chains them. From the
// first seal of an event on (see DrawSeal.h) every line of the draw log
// carries two more columns: 验证 (what a sealed draw proves, or empty) and
// 校验, the SHA-256 of the line before it, so that a line changed or removed
// later shows. The seal's own line carries the SHA-256 of every byte of the
// file before it instead. docs/verify.md describes both for other readers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Stage {

// One record (one line as a spreadsheet counts it: a quoted field may hold a
// line break) of the log, with its bytes as they are in the file.
struct TLogRecord {
  qint64 Offset = 0;  // where its bytes start in the file
  QByteArray Bytes;   // its bytes, the closing CRLF included (the first record keeps the byte-order mark)
  QStringList Fields; // its fields, unquoted, as UTF-8 text (the byte-order mark left out)
};

// The log's bytes as records: a record ends at CR LF outside double quotes;
// bytes after the last CR LF are one more record.
QList<TLogRecord> SplitLogRecords(const QByteArray &Bytes);
// The fields of one record (its bytes without the closing CR LF): separated
// by commas outside double quotes; a quoted field loses its quotes and reads
// "" as one quote.
QStringList SplitCsvRecord(const QByteArray &Record);

// SHA-256 in lower-case hexadecimal digits.
QString HexSha256(const QByteArray &Bytes);
// Whether a field is a check value (64 lower-case hexadecimal digits).
bool IsCheckValue(const QString &Field);

// Where the chain of a log file stands, read when a writer is about to
// append, and the check column of each line it appends.
class TLogChain {
public:
  // Reads the log (nothing when it is missing or no regular file).
  explicit TLogChain(const QString &Path);
  // Line (a CSV line ending in CR LF) as it goes into the file: with the 验证
  // column Proof and the 校验 column when the log is chained (its last line
  // carries a check value) or when Start (a seal's line starts the chain),
  // otherwise as it is. Before: what the writer puts before this line that is
  // not yet in the file (a new file's first lines).
  QString Link(const QString &Before, const QString &Line, const QString &Proof, bool Start);

private:
  QByteArray FFile; // the file's bytes, kept only until a seal's line needs them
  QByteArray FLast; // the SHA-256 of the last line written or read
  bool FChained = false;
};

} // namespace Stage
