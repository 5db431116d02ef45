#include "DrawLog.h"

#include <algorithm>

#include "Clock.h"
#include "SafeFile.h"
#include "LogChain.h"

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

namespace {
// A name as the log's cell writes it: one that a spreadsheet would run as a
// formula gets a leading apostrophe and reads as text. The name in the
// database stays as it is.
QString NameCell(const QString &Name) {
  static const QString KFormulaStarts = QStringLiteral("=+-@\t\r");
  if (!Name.isEmpty() && KFormulaStarts.contains(Name.front())) return QLatin1Char('\'') + Name;
  return Name;
}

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
  const QString when = Common::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  QString text;
  const bool fresh = file.size() == 0;
  if (fresh)
    text += QChar(0xFEFF) + CsvLine({QStringLiteral("时间"), QStringLiteral("事件"), QStringLiteral("奖项"),
                                     QStringLiteral("奖品"), QStringLiteral("轮次"), QStringLiteral("姓名")});
  const QStringList names = Entry.Names.isEmpty() ? QStringList{QString()} : Entry.Names;
  // After a seal every line carries its check column (LogChain.h).
  TLogChain chain(FPath);
  for (qsizetype i = 0; i < names.size(); ++i)
    text +=
        chain.Link(text, CsvLine({when, Entry.What, Entry.PrizeLevel, Entry.Gift, Entry.Round, NameCell(names.at(i))}),
                   Entry.Proofs.value(i), Entry.StartsChain && i == 0);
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

} // namespace Stage
