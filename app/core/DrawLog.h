#pragma once
// The draw log: "抽奖记录.csv" in the event folder. Every recorded round,
// absence, redraw and reset appends lines to it; it is never rewritten, and a
// reset is a line in it, not its end. UTF-8 with a byte-order mark and CRLF
// line ends, so Excel and WPS open it without an import wizard; one name a
// line, so it can be filtered.
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

#include "AppError.h"
#include "RecordHelper.h"

// The draw log could not be written (a full disk, a log that is no regular
// file). The action that logs stands: its lines wait in the database for the
// next append.
class EDrawLogError : public EAppError {
public:
  using EAppError::EAppError;
};

namespace Stage {

// What happened, as the log's second column says it.
namespace DrawLogEvent {
inline const QString Round = QStringLiteral("抽奖");
inline const QString Absent = QStringLiteral("未到场");
inline const QString Redraw = QStringLiteral("补抽");
inline const QString Reset = QStringLiteral("重新开始抽奖");
// Setup changes that remove wins or rename a winner.
inline const QString DeleteName = QStringLiteral("删除名单");
inline const QString ClearNames = QStringLiteral("清空名单");
inline const QString DeletePrize = QStringLiteral("删除奖项");
inline const QString ClearPrizes = QStringLiteral("清空奖项");
inline const QString Rename = QStringLiteral("改名");
// A sealed draw (DrawSeal.h): the seal, the witness's input, a new list or
// prize plan under the seal, and the seed made public.
inline const QString Seal = QStringLiteral("封存");
inline const QString Witness = QStringLiteral("见证");
inline const QString ListChanged = QStringLiteral("名单变更");
inline const QString PlanChanged = QStringLiteral("奖项变更");
inline const QString Reveal = QStringLiteral("公布验证信息");
} // namespace DrawLogEvent

struct TDrawLogEntry {
  QString What;       // one of DrawLogEvent
  QString PrizeLevel; // "一等奖"
  QString Gift;       // the prize's gift
  QString Round;      // "第2轮 / 共4轮", or empty
  QStringList Names;  // one line each; an entry without names is one line
  // A sealed draw's lines (see LogChain.h): the 验证 column of each line, and
  // whether the entry is the seal that starts the chain of check values.
  QStringList Proofs{};
  bool StartsChain = false;
  // When it happened ("yyyy-MM-dd HH:mm:ss"); empty: when it is written.
  QString Time{};
};

// "第n轮 / 共m轮"
QString DrawLogRound(int RoundNo, int RoundTotal);
// One field of a CSV line: quoted when it holds a separator, a quote or a line break.
QString CsvField(const QString &Text);

// The log entries of wins removed by a setup change (What, one of
// DrawLogEvent): one entry per prize, one line per win, in the order given.
QList<TDrawLogEntry> RemovedWinsEntries(const QString &What, const QList<TWinRow> &Wins);
// Appends the entries to the log of Folder through the queue of waiting
// lines (KeepPendingLog, then AppendPendingLog): after the lines of earlier
// actions and before those of later ones. Raises EDrawLogError when the log
// cannot be written: the entries wait in their place, never lost or
// overtaken.
void AppendToLog(const QString &Folder, const QList<TDrawLogEntry> &Entries);
// AppendToLog to the event folder's log (the working directory).
void AppendToEventLog(const QList<TDrawLogEntry> &Entries);
// Runs Write, an append to the log, for an action that has already been
// committed: a log that cannot be written never undoes or stops it. Returns
// why the log could not be written (EDrawLogError's message), or an empty
// text. Any other error (the database's) is raised as it is.
QString LogWriteError(const std::function<void()> &Write);

// The lines of an action are committed with it: they wait in the database's
// table of pending lines (tb_PendingLog) from the action's transaction on,
// until they are in the file. A program killed between the commit and the
// append writes them at its next start.
//
// Puts the entries' lines, stamped with the time now, into the table, on the
// current session's connection and inside the action's transaction (a
// savepoint of it).
void KeepPendingLog(const QList<TDrawLogEntry> &Entries);
// Appends the lines waiting in the database (of the working directory) to
// the log of Folder, in their order and each once, and crosses them off. Lines
// that a killed program had appended but not yet crossed off are found at the
// end of the log and not written again (the end is read only when this
// program has not itself crossed off every line it took, on the connection it
// has now: after a start, or an error that opened the connection again).
// Raises EDrawLogError when the log cannot be written: the lines not yet in it
// wait for the next call.
void AppendPendingLog(const QString &Folder);
// A text field of the log as its cell is written: one that a spreadsheet
// would take for a formula (beginning with =, +, -, @, a tab or a carriage
// return) gets a leading apostrophe, so that it reads as text. The text in
// the database stays as it is.
QString TextCell(const QString &Text);

class TDrawLog {
public:
  explicit TDrawLog(const QString &Folder);
  static QString FileName(); // "抽奖记录.csv"
  QString FilePath() const { return FPath; }
  // Appends the entry's lines, stamped with the local date and time, and
  // flushes them to the disk (stamped with the entry's Time when it has one).
  // A new or empty file starts with the byte-order mark and the caption line.
  // Prize levels, gifts and names are written as TextCell gives them, so
  // that none is run as a formula. Raises EDrawLogError, saying why, when the
  // lines cannot be written whole; the file then keeps what it had. The log is opened as a regular file only: a symbolic link,
  // FIFO or folder of its name is refused at once, never followed or waited
  // for.
  void Append(const TDrawLogEntry &Entry) const;
  // Checks that the log can be written now: a regular file that opens for
  // appending, or no file yet in a folder where it can be made. Raises
  // EDrawLogError (as Append says it) otherwise. Writes nothing and leaves no
  // new file.
  void CheckWritable() const;

private:
  QString FPath;
};

} // namespace Stage

// Tests make the append of the waiting lines fail, or stop the program
// between the append and the lines' crossing off.
namespace LogSeam {
// The next Count appends of waiting lines fail, as on a full disk.
void FailAppends(int Count);
// Runs once the waiting lines are in the file, before they are crossed off
// (a test kills the program there); an empty function: nothing.
void SetAppended(std::function<void()> Hook);
} // namespace LogSeam
