#pragma once
// The draw log: "抽奖记录.csv" in the event folder. Every recorded round,
// absence, redraw and reset appends lines to it; it is never rewritten, and a
// reset is a line in it, not its end. UTF-8 with a byte-order mark and CRLF
// line ends, so Excel and WPS open it without an import wizard; one name a
// line, so it can be filtered.
#include <QString>
#include <QList>
#include <QStringList>

#include "RecordHelper.h"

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
};

// "第n轮 / 共m轮"
QString DrawLogRound(int RoundNo, int RoundTotal);
// One field of a CSV line: quoted when it holds a separator, a quote or a line break.
QString CsvField(const QString &Text);

// The log entries of wins removed by a setup change (What, one of
// DrawLogEvent): one entry per prize, one line per win, in the order given.
QList<TDrawLogEntry> RemovedWinsEntries(const QString &What, const QList<TWinRow> &Wins);
// Appends the entries to the event folder's log (the working directory);
// false, with Error, when the log cannot be written.
[[nodiscard]] bool AppendToEventLog(const QList<TDrawLogEntry> &Entries, QString *Error);

class TDrawLog {
public:
  explicit TDrawLog(const QString &Folder);
  static QString FileName(); // "抽奖记录.csv"
  QString FilePath() const { return FPath; }
  // Appends the entry's lines, stamped with the local date and time, and
  // flushes them to the disk. A new or empty file starts with the byte-order
  // mark and the caption line. A name that a spreadsheet would take for a
  // formula (one beginning with =, +, -, @, a tab or a carriage return) is
  // written after an apostrophe, so that it reads as text. False, with Error
  // saying why, when the lines cannot be written whole; the file then keeps
  // what it had. The log is opened as a regular file only: a symbolic link,
  // FIFO or folder of its name is refused at once, never followed or waited
  // for.
  [[nodiscard]] bool Append(const TDrawLogEntry &Entry, QString *Error = nullptr) const;
  // Whether the log can be written now: a regular file that opens for
  // appending, or no file yet in a folder where it can be made. False, with
  // Why (as Append says it), otherwise. Writes nothing and leaves no new file.
  [[nodiscard]] bool CheckWritable(QString *Why = nullptr) const;

private:
  QString FPath;
};

} // namespace Stage
