#include "DrawLog.h"

#include <algorithm>

#include "Clock.h"
#include "SafeFile.h"
#include "LogChain.h"
#include "SqliteHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Stage {

QString DrawLogRound(int RoundNo, int RoundTotal) {
  return QStringLiteral("第%1轮 / 共%2轮").arg(RoundNo).arg(RoundTotal);
}

QString CsvField(const QString &Text) {
  if (!Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('"')) && !Text.contains(QLatin1Char('\n')) &&
      !Text.contains(QLatin1Char('\r')))
    return Text;
  QString quoted = Text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TDrawLog::TDrawLog(const QString &Folder) : FPath(QDir(Folder).filePath(FileName())) {}

QString TDrawLog::FileName() { return QStringLiteral("抽奖记录.csv"); }

QString TextCell(const QString &Text) {
  static const QString KFormulaStarts = QStringLiteral("=+-@\t\r");
  if (!Text.isEmpty() && KFormulaStarts.contains(Text.front())) return QLatin1Char('\'') + Text;
  return Text;
}

namespace {
const QString KTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The fields of the entry's I-th line, as the file holds them (before the
// check columns).
QStringList LineFields(const TDrawLogEntry &Entry, const QString &When, qsizetype I) {
  return {When,
          Entry.What,
          TextCell(Entry.PrizeLevel),
          TextCell(Entry.Gift),
          Entry.Round,
          TextCell(Entry.Names.isEmpty() ? QString() : Entry.Names.value(I))};
}

qsizetype LineCount(const TDrawLogEntry &Entry) { return qMax<qsizetype>(1, Entry.Names.size()); }

QString CsvLine(const QStringList &Fields) {
  QStringList quoted;
  quoted.reserve(Fields.size());
  for (const QString &f : Fields) quoted << CsvField(f);
  return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}
} // namespace

bool TDrawLog::Append(const TDrawLogEntry &Entry, QString *Error) const {
  auto fail = [&](const QString &why) {
    if (Error) *Error = why + QStringLiteral("：") + QDir::toNativeSeparators(FPath);
    return false;
  };
  QFile file;
  QString refusal;
  if (Data::OpenRegularFile(file, FPath, QIODevice::WriteOnly | QIODevice::Append, &refusal) != Data::TFileOpen::Opened)
    return fail(refusal);
  const QString when = Entry.Time.isEmpty() ? Common::Now().toString(KTimeFormat) : Entry.Time;
  QString text;
  const bool fresh = file.size() == 0;
  if (fresh)
    text += QChar(0xFEFF) + CsvLine({QStringLiteral("时间"), QStringLiteral("事件"), QStringLiteral("奖项"),
                                     QStringLiteral("奖品"), QStringLiteral("轮次"), QStringLiteral("姓名")});
  // After a seal every line carries its check column (LogChain.h).
  TLogChain chain(FPath);
  for (qsizetype i = 0; i < LineCount(Entry); ++i)
    text += chain.Link(text, CsvLine(LineFields(Entry, when, i)), Entry.Proofs.value(i), Entry.StartsChain && i == 0);
  const QByteArray bytes = text.toUtf8();
  const qint64 before = file.size();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    // A short write (a full disk) is taken back, so no half line stays.
    const QString why = file.errorString();
    file.resize(before);
    return fail(why);
  }
#ifdef Q_OS_UNIX
  if (::fsync(file.handle()) != 0) return fail(QStringLiteral("无法写入磁盘"));
#endif
  return true;
}

QList<TDrawLogEntry> RemovedWinsEntries(const QString &What, const QList<TWinRow> &Wins) {
  QList<TDrawLogEntry> Entries;
  for (const TWinRow &W : Wins) {
    auto Found = std::find_if(Entries.begin(), Entries.end(),
                              [&](const TDrawLogEntry &E) { return E.PrizeLevel == W.PrizeLevel && E.Gift == W.Gift; });
    if (Found == Entries.end()) {
      Entries.append({What, W.PrizeLevel, W.Gift, {}, {}});
      Found = Entries.end() - 1;
    }
    Found->Names << W.Title;
  }
  return Entries;
}

bool AppendToEventLog(const QList<TDrawLogEntry> &Entries, QString *Error) {
  const TDrawLog Log(QDir::currentPath());
  if (!AppendPendingLog(QDir::currentPath(), Error)) return false;
  for (const TDrawLogEntry &E : Entries)
    if (!Log.Append(E, Error)) return false;
  return true;
}

bool TDrawLog::CheckWritable(QString *Why) const {
  const bool existed = QFileInfo::exists(FPath);
  QFile file;
  QString refusal;
  if (Data::OpenRegularFile(file, FPath, QIODevice::WriteOnly | QIODevice::Append, &refusal) !=
      Data::TFileOpen::Opened) {
    if (Why) *Why = refusal + QStringLiteral("：") + QDir::toNativeSeparators(FPath);
    return false;
  }
  // The open made a file that was not there: the first entry makes it again.
  const bool made = !existed && file.size() == 0;
  file.close();
  if (made) QFile::remove(FPath);
  return true;
}

// ------------------------------------------------------------ waiting lines

namespace {
const QString KPendingTable = QStringLiteral("tb_PendingLog");

int GFailAppends = 0;
std::function<void()> GAppended;
// The connection (its serial number) on which every line taken from the
// table went into the file and was crossed off: lines waiting on it now were
// never appended. Any other (a program started again, a connection opened
// again after an error): the end of the log is looked at first.
qint64 GSettled = 0;

// An entry read back from the table, with the last row that holds it.
struct TPendingEntry {
  TDrawLogEntry Entry;
  qint64 LastId = 0;
};

QList<TPendingEntry> ReadPending(TSQLiteDatabase &Db) {
  QList<TPendingEntry> Out;
  const auto Rows = Db.GetTable(
      QStringLiteral(" select id, Entry, LogTime, What, PrizeLevel, Gift, RoundText, Name, Proof, StartsChain \r\n"
                     " from tb_PendingLog \r\n order by id \r\n"));
  qint64 Current = -1;
  for (int r = 0; r < Rows->Count(); ++r) {
    const qint64 Entry = Rows->Value(r, 1).toLongLong();
    if (Out.isEmpty() || Entry != Current) {
      Current = Entry;
      TDrawLogEntry E{Rows->Value(r, 3), Rows->Value(r, 4), Rows->Value(r, 5), Rows->Value(r, 6), {}};
      E.Time = Rows->Value(r, 2);
      E.StartsChain = Rows->Value(r, 9).toInt() != 0;
      Out.append({E, 0});
    }
    TPendingEntry &P = Out.last();
    P.Entry.Names << Rows->Value(r, 7);
    P.Entry.Proofs << Rows->Value(r, 8);
    P.LastId = Rows->Value(r, 0).toLongLong();
  }
  // An entry of one empty name is the entry without names.
  for (TPendingEntry &P : Out)
    if (P.Entry.Names == QStringList{QString()}) P.Entry.Names.clear();
  return Out;
}

// Whether the record holds the line: the same six fields, and the same proof
// when the record has that column.
bool SameLine(const TLogRecord &Record, const QStringList &Fields, const QString &Proof) {
  if (Record.Fields.size() < Fields.size()) return false;
  for (qsizetype i = 0; i < Fields.size(); ++i)
    if (Record.Fields.at(i) != Fields.at(i)) return false;
  return Record.Fields.size() == Fields.size() || Record.Fields.at(Fields.size()) == Proof;
}

// How many of the first entries the log already ends with, in their order:
// appended by a program killed before it crossed them off.
qsizetype EntriesAtEnd(const QString &Path, const QList<TPendingEntry> &Pending) {
  QFile File;
  if (Data::OpenRegularFile(File, Path, QIODevice::ReadOnly) != Data::TFileOpen::Opened) return 0;
  const QList<TLogRecord> Records = SplitLogRecords(File.readAll());
  for (qsizetype Count = Pending.size(); Count > 0; --Count) {
    qsizetype Lines = 0;
    for (qsizetype e = 0; e < Count; ++e) Lines += LineCount(Pending.at(e).Entry);
    if (Lines >= Records.size()) continue; // the caption line comes first
    qsizetype At = Records.size() - Lines;
    bool Same = true;
    for (qsizetype e = 0; e < Count && Same; ++e) {
      const TDrawLogEntry &E = Pending.at(e).Entry;
      for (qsizetype i = 0; i < LineCount(E) && Same; ++i, ++At)
        Same = SameLine(Records.at(At), LineFields(E, E.Time, i), E.Proofs.value(i));
    }
    if (Same) return Count;
  }
  return 0;
}
} // namespace

void KeepPendingLog(const QList<TDrawLogEntry> &Entries) {
  if (Entries.isEmpty()) return;
  TDbTransaction Tx;
  TSQLiteDatabase &Db = Tx.Db();
  Data::AddPendingLogTable(Db);
  const QString When = Common::Now().toString(KTimeFormat);
  qint64 Entry =
      Db.GetTable(QStringLiteral(" select coalesce(max(Entry), 0) from tb_PendingLog \r\n"))->FieldAsInteger(0);
  TSQLiteStatement Insert(
      Db, QStringLiteral(" insert into tb_PendingLog \r\n"
                         " (Entry, LogTime, What, PrizeLevel, Gift, RoundText, Name, Proof, StartsChain) \r\n"
                         " values (?, ?, ?, ?, ?, ?, ?, ?, ?) \r\n"));
  for (const TDrawLogEntry &E : Entries) {
    ++Entry;
    const QString Time = E.Time.isEmpty() ? When : E.Time;
    for (qsizetype i = 0; i < LineCount(E); ++i)
      Insert.Exec({Entry, Time, E.What, E.PrizeLevel, E.Gift, E.Round, E.Names.value(i), E.Proofs.value(i),
                   E.StartsChain && i == 0 ? 1 : 0});
  }
  Tx.Commit();
}

bool AppendPendingLog(const QString &Folder, QString *Error) {
  TDbSession Session;
  TSQLiteDatabase &Db = Session.Db();
  if (!Data::HasTable(Db, KPendingTable)) return true;
  const QList<TPendingEntry> Pending = ReadPending(Db);
  if (Pending.isEmpty()) return true;
  const TDrawLog Log(Folder);
  const qint64 Connection = Db.Stamp().Connection;
  const qsizetype Written = GSettled == Connection ? 0 : EntriesAtEnd(Log.FilePath(), Pending);
  GSettled = 0;
  qsizetype Done = Written;
  bool Ok = true;
  for (; Done < Pending.size(); ++Done) {
    if (GFailAppends > 0) {
      --GFailAppends;
      if (Error) *Error = QStringLiteral("无法写入：") + QDir::toNativeSeparators(Log.FilePath());
      Ok = false;
      break;
    }
    if (!Log.Append(Pending.at(Done).Entry, Error)) {
      Ok = false;
      break;
    }
  }
  if (Done > 0) {
    if (GAppended) GAppended();
    // Crossed off once they are in the file. Should the database refuse now,
    // they are found at the end of the log next time and not written twice.
    try {
      Db.ExecSQL(QStringLiteral(" delete from tb_PendingLog where id <= ? \r\n"), {Pending.at(Done - 1).LastId});
    } catch (const ESQLiteException &) {
      return Ok; // the lines stay in the table; the log has them
    }
  }
  GSettled = Connection;
  return Ok;
}

} // namespace Stage

void LogSeam::failAppends(int Count) { Stage::GFailAppends = Count; }
void LogSeam::setAppended(std::function<void()> Hook) { Stage::GAppended = std::move(Hook); }
