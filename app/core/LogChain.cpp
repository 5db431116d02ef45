/*
 * Splits the draw log into CSV records and extends its chain of SHA-256 check values as lines are
 * appended. TLogChain reads the file once when it is built: if the last record ends in CR LF and
 * its eighth field is a check value, the chain is on, and the hash of that record's bytes becomes
 * the next line's check. Link adds the proof and check columns and hashes each line it returns for
 * the line after it. A Start line is checked instead against the whole file plus Before.
 */
#include "LogChain.h"

#include "DrawLog.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace Stage {

QList<TLogRecord> SplitLogRecords(const QByteArray &Bytes) {
  QList<TLogRecord> records;
  const qsizetype n = Bytes.size();
  qsizetype start = 0;
  bool quoted = false;
  auto add = [&](qsizetype End) {
    TLogRecord r;
    r.Offset = start;
    r.Bytes = Bytes.mid(start, End - start);
    QByteArray body = r.Bytes;
    if (body.endsWith("\r\n")) body.chop(2);
    // Only the fields lose the byte-order mark; r.Bytes keeps it, so a hash over the record covers
    // it.
    if (start == 0 && body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    r.Fields = SplitCsvRecord(body);
    records.append(r);
    start = End;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char c = Bytes.at(i);
    // A doubled quote inside a quoted field toggles twice, so `"a""b"` leaves quoted unchanged and
    // a CR LF after it still ends the record.
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && c == '\r' && i + 1 < n && Bytes.at(i + 1) == '\n') {
      add(i + 2);
      ++i;
    }
  }
  // A record cut short without CR LF becomes its own record, and its Bytes then lack CR LF. The
  // constructor therefore sees such a log as unchained.
  if (start < n) add(n);
  return records;
}

QStringList SplitCsvRecord(const QByteArray &Record) {
  QStringList fields;
  QByteArray field;
  bool quoted = false;
  for (qsizetype i = 0; i < Record.size(); ++i) {
    const char c = Record.at(i);
    if (quoted) {
      if (c == '"') {
        if (i + 1 < Record.size() && Record.at(i + 1) == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields << QString::fromUtf8(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields << QString::fromUtf8(field);
  return fields;
}

QString HexSha256(const QByteArray &Bytes) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(Bytes.constData()),
                     static_cast<unsigned long long>(Bytes.size()));
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

bool IsCheckValue(const QString &Field) {
  if (Field.size() != 64) return false;
  for (const QChar c : Field)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

TLogChain::TLogChain(const QString &Path) {
  // Only a regular file is read: a FIFO or a link in its place is left to the
  // writer, which refuses it.
  const QFileInfo info(Path);
  if (!info.exists() || !info.isFile() || info.isSymLink()) return;
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return;
  FFile = file.readAll();
  const QList<TLogRecord> records = SplitLogRecords(FFile);
  if (records.isEmpty()) return;
  const TLogRecord &last = records.constLast();
  FChained = last.Bytes.endsWith("\r\n") && last.Fields.size() >= 8 && IsCheckValue(last.Fields.at(7));
  if (FChained) FLast = HexSha256(last.Bytes).toLatin1();
}

QString TLogChain::Link(const QString &Before, const QString &Line, const QString &Proof, bool Start) {
  // An unchained log takes non-seal lines exactly as given, with no extra columns.
  if (!Start && !FChained) return Line;
  QString check;
  if (Start)
    check = HexSha256(FFile + Before.toUtf8());
  else
    check = QString::fromLatin1(FLast);
  QString chained = Line;
  if (chained.endsWith(QStringLiteral("\r\n"))) chained.chop(2);
  chained += QLatin1Char(',') + CsvField(Proof) + QLatin1Char(',') + check + QStringLiteral("\r\n");
  // The next line's check is the hash of this line exactly as it goes into the file, closing CR LF
  // included.
  FLast = HexSha256(chained.toUtf8()).toLatin1();
  FChained = true;
  // The file's bytes matter only to a Start line, so they are dropped once the chain is running.
  FFile.clear();
  return chained;
}

} // namespace Stage
