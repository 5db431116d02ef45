#include "LogChain.h"

#include "DrawLog.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace Stage {

QList<TLogRecord> SplitLogRecords(const QByteArray &Bytes) {
  QList<TLogRecord> Records;
  const qsizetype n = Bytes.size();
  qsizetype start = 0;
  bool quoted = false;
  auto add = [&](qsizetype end) {
    TLogRecord R;
    R.Offset = start;
    R.Bytes = Bytes.mid(start, end - start);
    QByteArray body = R.Bytes;
    if (body.endsWith("\r\n")) body.chop(2);
    if (start == 0 && body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    R.Fields = SplitCsvRecord(body);
    Records.append(R);
    start = end;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char c = Bytes.at(i);
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && c == '\r' && i + 1 < n && Bytes.at(i + 1) == '\n') {
      add(i + 2);
      ++i;
    }
  }
  if (start < n) add(n);
  return Records;
}

QStringList SplitCsvRecord(const QByteArray &Record) {
  QStringList Fields;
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
      Fields << QString::fromUtf8(field);
      field.clear();
    } else {
      field += c;
    }
  }
  Fields << QString::fromUtf8(field);
  return Fields;
}

QString HexSha256(const QByteArray &Bytes) {
  unsigned char Out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(Out, reinterpret_cast<const unsigned char *>(Bytes.constData()),
                     static_cast<unsigned long long>(Bytes.size()));
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(Out), sizeof Out).toHex());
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
  const QFileInfo Info(Path);
  if (!Info.exists() || !Info.isFile() || Info.isSymLink()) return;
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return;
  FFile = File.readAll();
  const QList<TLogRecord> Records = SplitLogRecords(FFile);
  if (Records.isEmpty()) return;
  const TLogRecord &Last = Records.constLast();
  FChained = Last.Bytes.endsWith("\r\n") && Last.Fields.size() >= 8 && IsCheckValue(Last.Fields.at(7));
  if (FChained) FLast = HexSha256(Last.Bytes).toLatin1();
}

QString TLogChain::Link(const QString &Before, const QString &Line, const QString &Proof, bool Start) {
  if (!Start && !FChained) return Line;
  QString Check;
  if (Start)
    Check = HexSha256(FFile + Before.toUtf8());
  else
    Check = QString::fromLatin1(FLast);
  QString Chained = Line;
  if (Chained.endsWith(QStringLiteral("\r\n"))) Chained.chop(2);
  Chained += QLatin1Char(',') + CsvField(Proof) + QLatin1Char(',') + Check + QStringLiteral("\r\n");
  FLast = HexSha256(Chained.toUtf8()).toLatin1();
  FChained = true;
  FFile.clear();
  return Chained;
}

} // namespace Stage
