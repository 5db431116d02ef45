#include "DrawController.h"

#include "Absences.h"
#include "AppError.h"
#include "IniHelper.h"
#include "PreShowCheck.h"
#include "SqliteHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>

#include <atomic>
#include <exception>

namespace {
std::atomic<int> GRevealMs{2000};
const QString KMain = QStringLiteral("Main");

qint64 SteadyMs() {
  static QElapsedTimer Timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return Timer.elapsed();
}

bool ReadNotAllowRepeat() { return Data::ReadIniBool(KMain, QStringLiteral("NotAllowRepeat"), true); }
} // namespace

void TDrawController::SetRevealMs(int Ms) { GRevealMs = qMax(0, Ms); }
int TDrawController::RevealMs() { return GRevealMs.load(); }

TDrawController::TDrawController()
    : FWorker(std::make_shared<TDrawWorker>()), FFolder(QDir::currentPath()), FClock(SteadyMs) {
  // The candidates and the seal are made ready on one worker, one after the other.
  FPool.SetWorker(FWorker);
  FSeal.SetWorker(FWorker);
  FSeal.SetFolder(FFolder);
  // The seal's rows and log lines change no participant.
  FSeal.SetOnOwnWrites([this](const TDbStamp &Before, const TDbStamp &After) { FPool.KeepCurrent(Before, After); });
}

TDrawController::~TDrawController() = default;

TDrawContext TDrawController::Context() const {
  TDrawContext c;
  c.Revealing = Revealing();
  c.PageDue = c.Revealing && FPagesSeen < FPages && FClock() - FPageShownAt >= RevealMs();
  c.Announced = FAnnounced;
  return c;
}

bool TDrawController::Revealing() const {
  if (FWinners.isEmpty() || FPageShownAt < 0) return false;
  return FPagesSeen < FPages || FClock() - FPageShownAt < RevealMs();
}

TDrawStep TDrawController::Peek(TDrawInput Input) const {
  // A copy of the table answers without moving the black screen.
  TDrawMachine copy = FMachine;
  TDrawContext c = Context();
  c.HasWinners = true; // items that need a winner are checked when chosen
  return copy.Step(Input, c);
}

TDrawOutcome TDrawController::Input(TDrawInput Input) {
  TDrawContext c = Context();
  // Whether anybody has won is read only for the inputs that ask it.
  if (!FMachine.Busy() && (Input == TDrawInput::MenuResults || Input == TDrawInput::MenuAbsent ||
                           (Input == TDrawInput::DrawKey && FMachine.State() == dsAllDrawn)))
    c.HasWinners = Stage::HasWinners();
  const TDrawStep step = FMachine.Step(Input, c);
  switch (step) {
  case TDrawStep::Frame:
  case TDrawStep::NextPage: {
    TDrawMachine::TBusyScope scope(FMachine);
    return Carry(step);
  }
  case TDrawStep::LoadPrize:
  case TDrawStep::StartRoll:
  case TDrawStep::StopRoll: {
    // One action at a time: an input that comes while it runs is ignored.
    TDrawMachine::TBusyScope scope(FMachine);
    TDbSession session; // one connection for all the action's statements
    return Carry(step);
  }
  case TDrawStep::Announce: {
    FAnnounced = true;
    ClearWinners();
    TDrawOutcome out;
    out.Step = step;
    return out;
  }
  case TDrawStep::ShowResults: {
    // Shown from the menu while places remain, the next draw key goes back to the draw.
    const TDrawState state = FMachine.State();
    const bool beforeEnd = state != dsAllDrawn && (state != dsShowingResults || FMachine.ResultsBeforeEnd());
    FPageShownAt = -1;
    FMachine.ResultsShown(beforeEnd);
    break;
  }
  case TDrawStep::AskAbsent:
  case TDrawStep::Reset: FPageShownAt = -1; break; // the winners on screen give way
  default: break;
  }
  TDrawOutcome out;
  out.Step = step;
  return out;
}

TDrawOutcome TDrawController::Carry(TDrawStep Step) {
  TDrawOutcome out;
  out.Step = Step;
  switch (Step) {
  case TDrawStep::LoadPrize:
    ClearWinners();
    out.Load = LoadRound();
    break;
  case TDrawStep::StartRoll: return StartRoll();
  case TDrawStep::StopRoll: return StopRoll();
  case TDrawStep::Frame: NextFrame(); break;
  case TDrawStep::NextPage:
    if (FPages <= 1)
      out.Step = TDrawStep::None;
    else
      NextPage();
    break;
  default: break;
  }
  return out;
}

void TDrawController::ClearWinners() {
  FWinners.clear();
  FPages = 1;
  FPage = 0;
  FPagesSeen = 1;
  FPageShownAt = -1;
}

TLoadResult TDrawController::LoadRound() {
  FAnnounced = true; // the stage announces what it loads, unless a round just ended
  TPrizeRow prize;
  bool found = false;
  bool redraw = false;
  int redrawCount = 0;
  int pending = 0;
  try {
    // Without the key the draw goes from the bottom, as the prize list shows it.
    const QString order =
        Stage::PrizeSortKeyword(Data::ReadIniString(KMain, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
    // Absent winners' places are drawn again before any regular round.
    const QList<TRedrawPlan> redraws = Stage::PendingRedraws();
    for (const TRedrawPlan &plan : redraws)
      if (Stage::LoadPrizeById(plan.PrizeId, prize) && prize.AllNum > prize.HadNum) {
        found = redraw = true;
        redrawCount = plan.Count;
        break;
      }
    if (!found) {
      found = Stage::LoadNextPrize(order, prize);
      for (const TRedrawPlan &plan : redraws)
        if (found && plan.PrizeId == prize.Id) pending = plan.Count;
    }
    if (!found) {
      // Say what is missing rather than "all drawn" on an empty event.
      if (Data::Query(QStringLiteral(" select count(*) from tb_Prize \r\n"))->FieldAsInteger(0) == 0) {
        FMachine.LoadFailed();
        return TLoadResult::NoPrizes;
      }
    }
  } catch (...) {
    // No prize is left "ready" that was not loaded just now.
    FMachine.LoadFailed();
    throw;
  }
  FMachine.PrizeLoaded(found, redraw);
  if (!found) return TLoadResult::AllDrawn;
  FPrize = prize;
  // Regular rounds keep their numbers: places waiting for a redraw count as
  // drawn in them.
  FPlan = Stage::PlanRound(prize.AllNum, prize.HadNum + pending, prize.PerNum);
  if (redraw) FPlan.ThisNum = qMin(redrawCount, prize.AllNum - prize.HadNum);
  return TLoadResult::Round;
}

void TDrawController::PrepareCandidates() {
  if (FMachine.State() != dsReady) return;
  // Read on the pool's worker: the stage goes on meanwhile, and the draw key
  // that starts the roll waits for the list only if it comes first.
  const bool notAllowRepeat = ReadNotAllowRepeat();
  FPool.Prepare(notAllowRepeat, FPrize.Groups);
  // Then the seal: a new one's list, and the round's draw, so the stop finds it ready.
  if (FSealing) FSeal.Prepare(FPlan.ThisNum, notAllowRepeat, Stage::SealGroups(FPrize.Groups));
}

bool TDrawController::CandidatesReady() const {
  const bool notAllowRepeat = ReadNotAllowRepeat();
  return !FPool.IsStale(notAllowRepeat, FPrize.Groups) &&
         (!FSealing || FSeal.Ready(FPlan.ThisNum, notAllowRepeat, Stage::SealGroups(FPrize.Groups)));
}

TDrawOutcome TDrawController::StartRoll() {
  TDrawOutcome out;
  out.Step = TDrawStep::StartRoll;
  // The prize may have been edited since it was announced: it is read again,
  // and a prize gone or full meanwhile gives way to the next round.
  const bool redraw = FMachine.IsRedrawRound();
  TPrizeRow now;
  if (!Stage::LoadPrizeById(FPrize.Id, now) || now.AllNum <= now.HadNum) {
    out.Step = TDrawStep::LoadPrize;
    ClearWinners();
    out.Load = LoadRound();
    return out;
  }
  if (now.AllNum != FPrize.AllNum || now.PerNum != FPrize.PerNum || now.HadNum != FPrize.HadNum ||
      now.Title != FPrize.Title || now.PrizeTitle != FPrize.PrizeTitle || now.PicName != FPrize.PicName ||
      now.Groups != FPrize.Groups) {
    ClearWinners();
    const TLoadResult load = LoadRound();
    if (load != TLoadResult::Round || FMachine.IsRedrawRound() != redraw || FPrize.Id != now.Id) {
      // Another round comes first now: it is announced, not rolled.
      out.Step = TDrawStep::LoadPrize;
      out.Load = load;
      return out;
    }
    out.Load = TLoadResult::Round; // announced again with its new numbers, and rolled
  }
  // A roll whose winners could not be saved does not start.
  const TDbStamp beforeTrial = Data::DatabaseStamp();
  if (!Stage::CanSaveResults(FFolder)) {
    out.Step = TDrawStep::None;
    out.Message = Stage::ReadOnlyEventText();
    return out;
  }
  // Its trial write was rolled back: the candidates and the seal's round made ready stay current.
  const TDbStamp afterTrial = Data::DatabaseStamp();
  FPool.KeepCurrent(beforeTrial, afterTrial);
  FSeal.KeepCurrent(beforeTrial, afterTrial);
  // The no-repeat option is in force from the next roll on.
  FNotAllowRepeat = ReadNotAllowRepeat();
  FCandidates = FPool.ForRoll(FNotAllowRepeat, FPrize.Groups);
  if (FCandidates.IsEmpty()) {
    out.Step = TDrawStep::None;
    if (Stage::NameCount() == 0)
      out.Message = QStringLiteral("还没有设置名单：请右键单击舞台，选择“第二步：设置名单”");
    else if (FPrize.Groups.IsLimited())
      out.Message = QStringLiteral("“%1”（%2）已没有可以抽取的人员：请在奖项设置中修改它的分组")
                        .arg(FPrize.Title, Stage::GroupsText(FPrize.Groups));
    else
      out.Message = QStringLiteral("所有人员都已中奖，没有可以抽取的人员");
    return out;
  }
  if (FSealing) {
    // The seal's commitment is on the stage before anything rolls: a new
    // seal the worker still makes is waited for. The round is made ready
    // while the names roll.
    FSeal.WaitForSeal();
    FSeal.Prepare(int(qMin<qsizetype>(FPlan.ThisNum, FCandidates.Count())), FNotAllowRepeat,
                  Stage::SealGroups(FPrize.Groups));
  }
  ClearWinners();
  FFrame.clear();
  FUnrecorded.clear();
  FSealed = TSealedRound();
  FMachine.RollStarted();
  return out;
}

void TDrawController::NextFrame() {
  // The frames are a show: what they hold decides nothing.
  const int count = qMin<qsizetype>(FPlan.ThisNum, FCandidates.Count());
  FFrame.clear();
  FFrame.reserve(count);
  for (const int i : FFramePicker.Pick(count, int(FCandidates.Count()))) FFrame.append(FCandidates.At(i));
}

namespace {
// The recording of a stop on the draw's worker: the winners' rows, the seal's
// counter and the log's lines in one transaction of the worker's connection,
// then the log's lines appended. The stage's thread waits for it with its
// events processed (the stage paints, a tick or a key finds the draw busy).
struct TRoundRecording : TWorkerTask {
  // What is asked, fixed before the job runs.
  QString PrizeId;
  QStringList Winners;
  bool NotAllowRepeat = true;
  TRoundTag Tag;
  bool Sealed = false;
  TSealedRound Round;
  Stage::TDrawLogEntry Entry;
  QString Folder;
  // What is made, read once Done.
  bool Committed = false;         // the round is in the database
  std::exception_ptr AfterCommit; // an error met after the commit (the round stays recorded)
  QString LogError;               // why the log could not be written, or empty
  bool PoolWasCurrent = false;    // the pool's list was current when the round was written
  bool Confirmed = false;         // After holds: nobody else wrote since the list was judged
  TDbStamp After;                 // the stage thread's stamp once the round was written
};

// On the worker. The pool is asked on its own thread (the stage's, waiting
// for the job) at two moments when nobody else can commit: while the
// transaction holds the write lock, and once everything is written, while a
// read holds the file.
void RecordOnWorker(TRoundRecording &R, TDrawWorker &Worker, TCandidatePool &Pool) {
  TDbSession session;
  qint64 othersSeen = 0;
  {
    TDbTransaction tx; // the round, the seal's counter and the log's lines, all or nothing
    othersSeen = tx.Db().Stamp().OtherCommits;
    TPersonLabels labels;
    bool current = false;
    if (Worker.AskOwner([&] { current = Pool.BeginRecord(R.NotAllowRepeat, labels); })) R.PoolWasCurrent = current;
    Stage::RecordRound(R.PrizeId, R.Winners, R.NotAllowRepeat, R.Tag, R.PoolWasCurrent ? &labels : nullptr);
    if (R.Sealed) TDrawSeal::Record(R.Round);
    Stage::KeepPendingLog({R.Entry});
    tx.Commit();
  }
  R.Committed = true;
  try {
    // The lines committed with the round, written after the commit; a log
    // that cannot be written never stops the draw: the stage tells the
    // operator, and the lines wait for the next action.
    R.LogError = Stage::LogWriteError([&] { Stage::AppendPendingLog(R.Folder); });
  } catch (...) {
    R.AfterCommit = std::current_exception();
    return;
  }
  try {
    // A read holds the file: nobody commits until the stage's thread has
    // taken its stamp. Nobody else committed since the write lock was
    // taken when this connection saw no other commit.
    TSQLiteDatabase &db = session.Db();
    db.ExecSQL(QStringLiteral("begin"));
    db.GetTable(QStringLiteral(" select count(*) from sqlite_master \r\n"));
    if (db.Stamp().OtherCommits == othersSeen && R.PoolWasCurrent) {
      TDbStamp after;
      if (Worker.AskOwner([&] { after = Data::DatabaseStamp(); })) {
        R.After = after;
        R.Confirmed = true;
      }
    }
    db.Rollback();
  } catch (const std::exception &) {
    session.Db().Rollback(); // the pool reads its list again
  }
}
} // namespace

TDrawOutcome TDrawController::StopRoll() {
  TDrawOutcome out;
  // A stop before the roll has shown anything is ignored: the roll goes on.
  if (FFrame.isEmpty()) return out;
  out.Step = TDrawStep::StopRoll;
  // The winners are drawn now, from every candidate, whatever a frame showed;
  // a round that could not be written keeps the winners drawn for it.
  if (FUnrecorded.empty() && FSealed.Winners.isEmpty()) DrawWinners(out);
  const bool sealed = !FSealed.Winners.isEmpty();
  const std::vector<int> at = FUnrecorded;
  QStringList winners = FSealed.Winners;
  winners.reserve(int(at.size()));
  for (const int i : at) winners.append(FCandidates.At(i));
  const bool redraw = FMachine.IsRedrawRound();
  auto job = std::make_shared<TRoundRecording>();
  job->PrizeId = FPrize.Id;
  job->Winners = winners;
  job->NotAllowRepeat = FNotAllowRepeat;
  job->Tag = TRoundTag{FPlan.RoundNo, redraw};
  job->Sealed = sealed;
  job->Round = FSealed;
  job->Entry = {redraw ? Stage::DrawLogEvent::Redraw : Stage::DrawLogEvent::Round, FPrize.Title, FPrize.PrizeTitle,
                redraw ? QString() : Stage::DrawLogRound(FPlan.RoundNo, FPlan.RoundTotal), winners};
  if (sealed) job->Entry.Proofs = FSeal.Proofs(FSealed);
  job->Folder = FFolder;
  // Written on the worker, the stage going on meanwhile. When the round
  // cannot be written (the database is locked, say), the error is raised
  // and the roll goes on: the next draw key records the same winners.
  FWorker->Run(
      [job, worker = FWorker.get(), pool = &FPool] { job->Finish([&] { RecordOnWorker(*job, *worker, *pool); }); },
      [] {});
  job->Wait();
  if (!job->Committed) {
    FPool.Clear(); // it may have let the winners go
    if (job->Failed()) job->Rethrow();
    throw EAppError(QStringLiteral("中奖名单保存失败"));
  }
  FPool.EndRecord(winners, FNotAllowRepeat, at, job->PoolWasCurrent, job->Confirmed ? &job->After : nullptr);
  if (sealed) FSeal.Recorded(FSealed);
  FUnrecorded.clear();
  FMachine.RoundRecorded();
  FWinners = winners;
  FWinnersPrize = FPrize;
  FFrame = winners;
  FPages = 1;
  FPage = 0;
  FPagesSeen = 1;
  FPageShownAt = FClock();
  FSealed = TSealedRound();
  if (job->AfterCommit) std::rethrow_exception(job->AfterCommit);
  if (out.LogError.isEmpty()) out.LogError = job->LogError;
  const TDbStamp recorded = Data::DatabaseStamp(); // where the database stood once the round was written
  out.Load = LoadRound();
  // The next round of the same prize follows at once; another prize, or a
  // redraw, is announced first.
  FAnnounced = out.Load == TLoadResult::Round && !FMachine.IsRedrawRound() && FPrize.Id == FWinnersPrize.Id;
  if (sealed && out.Load == TLoadResult::AllDrawn) {
    // The last place is drawn: the seed is made public.
    QString revealError;
    FSeal.Reveal(&revealError);
    if (out.LogError.isEmpty()) out.LogError = revealError;
  }
  // The seal's reveal changes no participant: the pool the round left
  // current stays so.
  FPool.KeepCurrent(recorded, Data::DatabaseStamp());
  return out;
}

void TDrawController::DrawWinners(TDrawOutcome &Out) {
  const int count = qMin<qsizetype>(FPlan.ThisNum, FCandidates.Count());
  if (FSealing) {
    try {
      // When the list changed while the names rolled, every name that rolled must still be a candidate.
      FSealed = FSeal.Draw(count, FNotAllowRepeat, &Out.LogError,
                           FPool.IsStale(FNotAllowRepeat, FPrize.Groups) ? &FCandidates : nullptr,
                           Stage::SealGroups(FPrize.Groups));
      if (!FSealed.Winners.isEmpty()) return;
    } catch (const ESealFiles &error) {
      // Without its files the seal proves nothing: this round is drawn
      // without it, and the stage says why.
      Out.LogError = error.Message();
    }
    FSealed = TSealedRound();
  }
  TPicker &picker = FWinnerPicker ? *FWinnerPicker : TPicker::Shared();
  FUnrecorded = picker.Pick(count, int(FCandidates.Count()));
}

void TDrawController::ReadOptions() {
  if (FMachine.State() != dsRolling) FNotAllowRepeat = ReadNotAllowRepeat();
}

void TDrawController::SetPages(int Pages) {
  FPages = qMax(1, Pages);
  FPage = qBound(0, FPage, FPages - 1);
  FPagesSeen = qMin(FPagesSeen, FPages);
}

void TDrawController::NextPage() {
  FPage = (FPage + 1) % FPages;
  FPagesSeen = qMax(FPagesSeen, FPage + 1);
  FPageShownAt = FClock();
}

QString TDrawController::StatusLine() const {
  if (Revealing() && FPages > 1) {
    QString line = QStringLiteral("%1 中奖名单 第 %2/%3 页").arg(FWinnersPrize.Title).arg(FPage + 1).arg(FPages);
    if (Context().PageDue) line += QStringLiteral("（按空格键看下一页）");
    return line;
  }
  switch (FMachine.State()) {
  case dsReady:
  case dsRolling: {
    QString line = FMachine.IsRedrawRound() ? Stage::RedrawStatusLine(FPrize.Title, FPlan.ThisNum)
                                            : Stage::StatusLine(FPrize.Title, FPlan, FPrize.HadNum, FPrize.AllNum);
    // Who can win a prize limited to groups.
    if (FPrize.Groups.IsLimited()) line += QStringLiteral("  ") + Stage::GroupsText(FPrize.Groups);
    return line;
  }
  case dsAllDrawn: return QStringLiteral("全部奖项已抽取完毕，按空格键显示所有抽奖结果");
  case dsIdle:
  case dsShowingResults: break;
  }
  return QString();
}

QString TDrawController::Announcement() const {
  const QString dot = QStringLiteral(" · ");
  QString text = FMachine.IsRedrawRound() ? QStringLiteral("补抽 ") + FPrize.Title : FPrize.Title;
  if (!FPrize.PrizeTitle.isEmpty()) text += dot + FPrize.PrizeTitle;
  text += dot + QStringLiteral("本轮 %1 名").arg(FPlan.ThisNum);
  if (FPrize.Groups.IsLimited()) text += dot + Stage::GroupsText(FPrize.Groups);
  return text;
}

QString TDrawController::WriteLog() const {
  // The lines committed with the action, written after the commit; a log that
  // cannot be written never stops the draw: the stage tells the operator, and
  // the lines wait for the next action.
  return Stage::LogWriteError([&] { Stage::AppendPendingLog(FFolder); });
}

TDrawOutcome TDrawController::MarkAbsent(const QStringList &Titles) {
  TDrawOutcome out;
  out.Step = TDrawStep::AskAbsent;
  if (Titles.isEmpty()) return out;
  TDbSession session;
  const QList<TWinner> before = Stage::LoadWinners();
  // One log entry per prize, one line per absent win, in the order ticked.
  QStringList order;
  QHash<QString, Stage::TDrawLogEntry> entries;
  for (const QString &title : Titles)
    for (const TWinner &w : before) {
      if (w.Title != title) continue;
      if (!entries.contains(w.PrizeId)) {
        order << w.PrizeId;
        entries.insert(w.PrizeId, {Stage::DrawLogEvent::Absent, w.PrizeLevel, w.Gift, {}, {}});
      }
      if (!entries[w.PrizeId].Names.contains(title)) entries[w.PrizeId].Names << title;
    }
  QList<Stage::TDrawLogEntry> lines;
  for (const QString &id : order) lines << entries.value(id);
  {
    // They lose their places and each prize's count drops, in one
    // transaction with the log's lines.
    TDbTransaction tx;
    Stage::MarkAbsent(Titles);
    Stage::KeepPendingLog(lines);
    tx.Commit();
  }
  out.LogError = WriteLog();
  // The absent leave the screen; the stage announces their redraw.
  for (const QString &title : Titles) FWinners.removeAll(title);
  ClearWinners();
  if (FMachine.State() != dsShowingResults) out.Load = LoadRound();
  return out;
}

TDrawOutcome TDrawController::ResetResults() {
  TDrawOutcome out;
  out.Step = TDrawStep::Reset;
  TDbSession session;
  {
    TDbTransaction tx; // results and absences with the log's line
    Stage::ResetResults();
    Stage::KeepPendingLog({{Stage::DrawLogEvent::Reset, QString(), QString(), QString(), {}}});
    tx.Commit();
  }
  FMachine.ResultsCleared();
  FFrame.clear();
  ClearWinners();
  out.LogError = WriteLog();
  out.Load = LoadRound();
  return out;
}
