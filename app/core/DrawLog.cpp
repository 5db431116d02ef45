#include "DrawLog.h"

#include <algorithm>
#include <atomic>
#include <exception>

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

namespace {
[[noreturn]] void RefuseLog(const QString &Why, const QString &Path) {
  throw EDrawLogError(Why + QStringLiteral("：") + QDir::toNativeSeparators(Path));
}
} // namespace

void TDrawLog::Append(const TDrawLogEntry &Entry) const {
  QFile file;
  QString refusal;
  if (Data::OpenRegularFile(file, FPath, QIODevice::WriteOnly | QIODevice::Append, &refusal) != Data::TFileOpen::Opened)
    RefuseLog(refusal, FPath);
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
    RefuseLog(why, FPath);
  }
#ifdef Q_OS_UNIX
  if (::fsync(file.handle()) != 0) RefuseLog(QStringLiteral("无法写入磁盘"), FPath);
#endif
}

QList<TDrawLogEntry> RemovedWinsEntries(const QString &What, const QList<TWinRow> &Wins) {
  QList<TDrawLogEntry> entries;
  for (const TWinRow &w : Wins) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const TDrawLogEntry &E) { return E.PrizeLevel == w.PrizeLevel && E.Gift == w.Gift; });
    if (found == entries.end()) {
      entries.append({What, w.PrizeLevel, w.Gift, {}, {}});
      found = entries.end() - 1;
    }
    found->Names << w.Title;
  }
  return entries;
}

void AppendToLog(const QString &Folder, const QList<TDrawLogEntry> &Entries) {
  KeepPendingLog(Entries);
  AppendPendingLog(Folder);
}

void AppendToEventLog(const QList<TDrawLogEntry> &Entries) { AppendToLog(QDir::currentPath(), Entries); }

QString LogWriteError(const std::function<void()> &Write) {
  try {
    Write();
  } catch (const EDrawLogError &e) {
    return e.Message();
  }
  return QString();
}

void TDrawLog::CheckWritable() const {
  const bool existed = QFileInfo::exists(FPath);
  QFile file;
  QString refusal;
  if (Data::OpenRegularFile(file, FPath, QIODevice::WriteOnly | QIODevice::Append, &refusal) != Data::TFileOpen::Opened)
    RefuseLog(refusal, FPath);
  // The open made a file that was not there: the first entry makes it again.
  const bool made = !existed && file.size() == 0;
  file.close();
  if (made) QFile::remove(FPath);
}

// ------------------------------------------------------------ waiting lines

namespace {
const QString KPendingTable = QStringLiteral("tb_PendingLog");

// The appends run on the stage's thread or on the draw's worker.
std::atomic<int> GFailAppends{0};
std::function<void()> GAppended; // set by a test while no append runs
// The connection (its serial number) on which every line taken from the
// table went into the file and was crossed off: lines waiting on it now were
// never appended. Any other (a program started again, a connection opened
// again after an error): the end of the log is looked at first.
std::atomic<qint64> GSettled{0};

// An entry read back from the table, with the last row that holds it.
struct TPendingEntry {
  TDrawLogEntry Entry;
  qint64 LastId = 0;
};

QList<TPendingEntry> ReadPending(TSQLiteDatabase &Db) {
  QList<TPendingEntry> out;
  const auto rows = Db.GetTable(
      QStringLiteral(" select id, Entry, LogTime, What, PrizeLevel, Gift, RoundText, Name, Proof, StartsChain \r\n"
                     " from tb_PendingLog \r\n order by id \r\n"));
  qint64 current = -1;
  for (int r = 0; r < rows->Count(); ++r) {
    const qint64 entry = rows->Value(r, 1).toLongLong();
    if (out.isEmpty() || entry != current) {
      current = entry;
      TDrawLogEntry e{rows->Value(r, 3), rows->Value(r, 4), rows->Value(r, 5), rows->Value(r, 6), {}};
      e.Time = rows->Value(r, 2);
      e.StartsChain = rows->Value(r, 9).toInt() != 0;
      out.append({e, 0});
    }
    TPendingEntry &p = out.last();
    p.Entry.Names << rows->Value(r, 7);
    p.Entry.Proofs << rows->Value(r, 8);
    p.LastId = rows->Value(r, 0).toLongLong();
  }
  // An entry of one empty name is the entry without names.
  for (TPendingEntry &p : out)
    if (p.Entry.Names == QStringList{QString()}) p.Entry.Names.clear();
  return out;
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
  QFile file;
  if (Data::OpenRegularFile(file, Path, QIODevice::ReadOnly) != Data::TFileOpen::Opened) return 0;
  const QList<TLogRecord> records = SplitLogRecords(file.readAll());
  for (qsizetype count = Pending.size(); count > 0; --count) {
    qsizetype lines = 0;
    for (qsizetype e = 0; e < count; ++e) lines += LineCount(Pending.at(e).Entry);
    if (lines >= records.size()) continue; // the caption line comes first
    qsizetype at = records.size() - lines;
    bool same = true;
    for (qsizetype e = 0; e < count && same; ++e) {
      const TDrawLogEntry &entry = Pending.at(e).Entry;
      for (qsizetype i = 0; i < LineCount(entry) && same; ++i, ++at)
        same = SameLine(records.at(at), LineFields(entry, entry.Time, i), entry.Proofs.value(i));
    }
    if (same) return count;
  }
  return 0;
}
} // namespace

void KeepPendingLog(const QList<TDrawLogEntry> &Entries) {
  if (Entries.isEmpty()) return;
  TDbTransaction tx;
  TSQLiteDatabase &db = tx.Db();
  Data::AddPendingLogTable(db);
  const QString when = Common::Now().toString(KTimeFormat);
  qint64 entry =
      db.GetTable(QStringLiteral(" select coalesce(max(Entry), 0) from tb_PendingLog \r\n"))->FieldAsInteger(0);
  TSQLiteStatement insert(
      db, QStringLiteral(" insert into tb_PendingLog \r\n"
                         " (Entry, LogTime, What, PrizeLevel, Gift, RoundText, Name, Proof, StartsChain) \r\n"
                         " values (?, ?, ?, ?, ?, ?, ?, ?, ?) \r\n"));
  for (const TDrawLogEntry &e : Entries) {
    ++entry;
    const QString time = e.Time.isEmpty() ? when : e.Time;
    for (qsizetype i = 0; i < LineCount(e); ++i)
      insert.Exec({entry, time, e.What, e.PrizeLevel, e.Gift, e.Round, e.Names.value(i), e.Proofs.value(i),
                   e.StartsChain && i == 0 ? 1 : 0});
  }
  tx.Commit();
}

void AppendPendingLog(const QString &Folder) {
  TDbSession session;
  TSQLiteDatabase &db = session.Db();
  if (!Data::HasTable(db, KPendingTable)) return;
  const QList<TPendingEntry> pending = ReadPending(db);
  if (pending.isEmpty()) return;
  const TDrawLog log(Folder);
  const qint64 connection = db.Stamp().Connection;
  const qsizetype written = GSettled == connection ? 0 : EntriesAtEnd(log.FilePath(), pending);
  GSettled = 0;
  qsizetype done = written;
  std::exception_ptr failure; // raised once what was written is crossed off
  for (; done < pending.size(); ++done) {
    try {
      if (GFailAppends.load() > 0) {
        --GFailAppends;
        RefuseLog(QStringLiteral("无法写入"), log.FilePath());
      }
      log.Append(pending.at(done).Entry);
    } catch (const EDrawLogError &) {
      failure = std::current_exception();
      break;
    }
  }
  if (done > 0) {
    if (GAppended) GAppended();
    // Crossed off once they are in the file. Should the database refuse now,
    // they are found at the end of the log next time and not written twice.
    try {
      db.ExecSQL(QStringLiteral(" delete from tb_PendingLog where id <= ? \r\n"), {pending.at(done - 1).LastId});
    } catch (const ESQLiteException &) {
      // The lines stay in the table; the log has them, and the next call
      // finds them at its end.
      if (failure) std::rethrow_exception(failure);
      return;
    }
  }
  GSettled = connection;
  if (failure) std::rethrow_exception(failure);
}

} // namespace Stage

void LogSeam::FailAppends(int Count) { Stage::GFailAppends = Count; }
void LogSeam::SetAppended(std::function<void()> Hook) { Stage::GAppended = std::move(Hook); }
