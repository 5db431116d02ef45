/*
 * Turns the windows' database writes into true or false results: each write runs inside
 * ShowRefusal, which shows a refused statement in a plain message box and gives false, while any
 * other exception goes on to the caller. ExecSql is ExecSqlOn on DbFileName; the prize and name
 * writes forward to Records. FillPrizeList reads every prize before it clears the grid, then fills
 * it cell by cell inside one BeginUpdate/EndUpdate pair. The log helpers turn removed or renamed
 * wins into draw-log entries and show a write failure without undoing the change.
 */
#include "LuckyHelper.h"

#include "DrawLog.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "uVirtualTreeHelper.h"

namespace {

// Runs one write; a statement the database refused is shown in the plain
// box and gives false. Every other error passes on.
template <typename TWrite> bool ShowRefusal(TWrite &&Write) {
  // Only ESQLiteRefusal is caught here, so an error opening the database still ends the caller's
  // event.
  try {
    Write();
    return true;
  } catch (const ESQLiteRefusal &e) {
    Common::ShowPlainMessage(e.Message());
    return false;
  }
}

} // namespace

bool Data::ExecSqlOn(const QString &FileName, const QString &Sql, const QVariantList &Params) {
  return ShowRefusal([&] { Data::RunSqlOn(FileName, Sql, Params); });
}

bool Data::ExecSql(const QString &Sql, const QVariantList &Params) { return ExecSqlOn(DbFileName, Sql, Params); }

void Data::FillPrizeList(TVirtualTreeAdapter &Grid) {
  // The rows are complete before the grid is touched.
  const QList<QStringList> rows = Records::PrizeRows();
  // Clear comes before BeginUpdate, the fill order the grid adapter expects; an exception from
  // PrizeRows above leaves the old rows showing.
  Grid.Clear();
  Grid.BeginUpdate();
  Grid.AddRows(static_cast<int>(rows.size()));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < pcCount; ++c) Grid.SetCell(r, c, rows.at(r).at(c));
  Grid.EndUpdate();
}

bool Data::InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum, const QString &PerNum,
                       const QString &PrizeTitle, const QString &PicName, const QString &Sort) {
  return ShowRefusal([&] { Records::InsertPrize(Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Sort); });
}

bool Data::UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                       const QString &PerNum, const QString &PrizeTitle, const QString &PicName) {
  return ShowRefusal([&] { Records::UpdatePrize(Id, Title, AllNum, HadNum, PerNum, PrizeTitle, PicName); });
}

bool Data::DeletePrize(const QString &Id) {
  return ShowRefusal([&] { Records::DeletePrize(Id); });
}

bool Data::ClearPrizes() {
  // Captures nothing, since the statement takes no arguments.
  return ShowRefusal([] { Records::ClearPrizes(); });
}

bool Data::NameExists(const QString &Title) { return Records::NameExists(Title); }

bool Data::InsertName(const QString &Title) {
  return ShowRefusal([&] { Records::InsertName(Title); });
}

bool Data::UpdateName(const QString &Id, const QString &Title) {
  return ShowRefusal([&] { Records::UpdateName(Id, Title); });
}

bool Data::DeleteName(const QString &Id) {
  return ShowRefusal([&] { Records::DeleteName(Id); });
}

bool Data::ClearNames() {
  return ShowRefusal([] { Records::ClearNames(); });
}

QString Data::RemovalQuestion(const QString &Question, int WinCount) {
  if (WinCount <= 0) return Question;
  // With WinCount 3 the question gets a blank line and a sentence naming 3 wins; with 0 or a
  // negative count it is returned unchanged.
  return Question + QStringLiteral("\n\n其中有 %1 条中奖记录将一并删除，不能恢复（会写入抽奖记录）。").arg(WinCount);
}

namespace {
void AppendShown(const QList<Stage::TDrawLogEntry> &Entries) {
  // An empty error text means the entries were written; any other text is shown after a fixed
  // prefix.
  const QString error = Stage::LogWriteError([&] { Stage::AppendToEventLog(Entries); });
  if (!error.isEmpty()) Common::ShowError(QStringLiteral("抽奖记录无法写入：") + error);
}
} // namespace

void Data::LogRemovedWins(const QString &What, const QList<TWinRow> &Wins) {
  if (!Wins.isEmpty()) AppendShown(Stage::RemovedWinsEntries(What, Wins));
}

void Data::LogRenamedWinner(const QString &NameId, const QString &OldTitle, const QString &NewTitle) {
  // An unchanged title logs nothing, and neither does a name with no wins.
  if (OldTitle == NewTitle) return;
  const QList<TWinRow> wins = Records::Wins(TWinScope::OfName, NameId);
  if (wins.isEmpty()) return;
  QList<Stage::TDrawLogEntry> entries = Stage::RemovedWinsEntries(Stage::DrawLogEvent::Rename, wins);
  // Every entry's names become the single text "old → new" in place of the names
  // RemovedWinsEntries filled in.
  for (Stage::TDrawLogEntry &e : entries) e.Names = {OldTitle + QStringLiteral(" → ") + NewTitle};
  AppendShown(entries);
}
