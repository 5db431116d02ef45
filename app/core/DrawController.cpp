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

namespace {
std::atomic<int> GRevealMs{2000};
const QString KMain = QStringLiteral("Main");

qint64 SteadyMs() {
  static QElapsedTimer Timer = [] {
    QElapsedTimer T;
    T.start();
    return T;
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
  TDrawContext C;
  C.Revealing = Revealing();
  C.PageDue = C.Revealing && FPagesSeen < FPages && FClock() - FPageShownAt >= RevealMs();
  C.Announced = FAnnounced;
  return C;
}

bool TDrawController::Revealing() const {
  if (FWinners.isEmpty() || FPageShownAt < 0) return false;
  return FPagesSeen < FPages || FClock() - FPageShownAt < RevealMs();
}

TDrawStep TDrawController::Peek(TDrawInput Input) const {
  // A copy of the table answers without moving the black screen.
  TDrawMachine Copy = FMachine;
  TDrawContext C = Context();
  C.HasWinners = true; // items that need a winner are checked when chosen
  return Copy.Step(Input, C);
}

TDrawOutcome TDrawController::Input(TDrawInput Input) {
  TDrawContext C = Context();
  // Whether anybody has won is read only for the inputs that ask it.
  if (!FMachine.Busy() && (Input == TDrawInput::MenuResults || Input == TDrawInput::MenuAbsent ||
                           (Input == TDrawInput::DrawKey && FMachine.State() == dsAllDrawn)))
    C.HasWinners = Stage::HasWinners();
  const TDrawStep Step = FMachine.Step(Input, C);
  switch (Step) {
  case TDrawStep::Frame:
  case TDrawStep::NextPage: {
    TDrawMachine::TBusyScope Scope(FMachine);
    return Carry(Step);
  }
  case TDrawStep::LoadPrize:
  case TDrawStep::StartRoll:
  case TDrawStep::StopRoll: {
    // One action at a time: an input that comes while it runs is ignored.
    TDrawMachine::TBusyScope Scope(FMachine);
    TDbSession Session; // one connection for all the action's statements
    return Carry(Step);
  }
  case TDrawStep::Announce: {
    FAnnounced = true;
    ClearWinners();
    TDrawOutcome Out;
    Out.Step = Step;
    return Out;
  }
  case TDrawStep::ShowResults: {
    // Shown from the menu while places remain, the next draw key goes back to the draw.
    const TDrawState State = FMachine.State();
    const bool BeforeEnd = State != dsAllDrawn && (State != dsShowingResults || FMachine.ResultsBeforeEnd());
    FPageShownAt = -1;
    FMachine.ResultsShown(BeforeEnd);
    break;
  }
  case TDrawStep::AskAbsent:
  case TDrawStep::Reset: FPageShownAt = -1; break; // the winners on screen give way
  default: break;
  }
  TDrawOutcome Out;
  Out.Step = Step;
  return Out;
}

TDrawOutcome TDrawController::Carry(TDrawStep Step) {
  TDrawOutcome Out;
  Out.Step = Step;
  switch (Step) {
  case TDrawStep::LoadPrize:
    ClearWinners();
    Out.Load = LoadRound();
    break;
  case TDrawStep::StartRoll: return StartRoll();
  case TDrawStep::StopRoll: return StopRoll();
  case TDrawStep::Frame: NextFrame(); break;
  case TDrawStep::NextPage:
    if (FPages <= 1)
      Out.Step = TDrawStep::None;
    else
      NextPage();
    break;
  default: break;
  }
  return Out;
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
  TPrizeRow Prize;
  bool Found = false;
  bool Redraw = false;
  int RedrawCount = 0;
  int Pending = 0;
  try {
    // Without the key the draw goes from the bottom, as the prize list shows it.
    const QString Order =
        Stage::PrizeSortKeyword(Data::ReadIniString(KMain, QStringLiteral("PrizeSort"), QStringLiteral("desc")));
    // Absent winners' places are drawn again before any regular round.
    const QList<TRedrawPlan> Redraws = Stage::PendingRedraws();
    for (const TRedrawPlan &Plan : Redraws)
      if (Stage::LoadPrizeById(Plan.PrizeId, Prize) && Prize.AllNum > Prize.HadNum) {
        Found = Redraw = true;
        RedrawCount = Plan.Count;
        break;
      }
    if (!Found) {
      Found = Stage::LoadNextPrize(Order, Prize);
      for (const TRedrawPlan &Plan : Redraws)
        if (Found && Plan.PrizeId == Prize.Id) Pending = Plan.Count;
    }
    if (!Found) {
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
  FMachine.PrizeLoaded(Found, Redraw);
  if (!Found) return TLoadResult::AllDrawn;
  FPrize = Prize;
  // Regular rounds keep their numbers: places waiting for a redraw count as
  // drawn in them.
  FPlan = Stage::PlanRound(Prize.AllNum, Prize.HadNum + Pending, Prize.PerNum);
  if (Redraw) FPlan.ThisNum = qMin(RedrawCount, Prize.AllNum - Prize.HadNum);
  return TLoadResult::Round;
}

void TDrawController::PrepareCandidates() {
  if (FMachine.State() != dsReady) return;
  // Read on the pool's worker: the stage goes on meanwhile, and the draw key
  // that starts the roll waits for the list only if it comes first.
  const bool NotAllowRepeat = ReadNotAllowRepeat();
  FPool.Prepare(NotAllowRepeat, FPrize.Groups);
  // Then the seal: a new one's list, and the round's draw, so the stop finds it ready.
  if (FSealing) FSeal.Prepare(FPlan.ThisNum, NotAllowRepeat, Stage::SealGroups(FPrize.Groups));
}

bool TDrawController::CandidatesReady() const {
  const bool NotAllowRepeat = ReadNotAllowRepeat();
  return !FPool.IsStale(NotAllowRepeat, FPrize.Groups) &&
         (!FSealing || FSeal.Ready(FPlan.ThisNum, NotAllowRepeat, Stage::SealGroups(FPrize.Groups)));
}

TDrawOutcome TDrawController::StartRoll() {
  TDrawOutcome Out;
  Out.Step = TDrawStep::StartRoll;
  // The prize may have been edited since it was announced: it is read again,
  // and a prize gone or full meanwhile gives way to the next round.
  const bool Redraw = FMachine.IsRedrawRound();
  TPrizeRow Now;
  if (!Stage::LoadPrizeById(FPrize.Id, Now) || Now.AllNum <= Now.HadNum) {
    Out.Step = TDrawStep::LoadPrize;
    ClearWinners();
    Out.Load = LoadRound();
    return Out;
  }
  if (Now.AllNum != FPrize.AllNum || Now.PerNum != FPrize.PerNum || Now.HadNum != FPrize.HadNum ||
      Now.Title != FPrize.Title || Now.PrizeTitle != FPrize.PrizeTitle || Now.PicName != FPrize.PicName ||
      Now.Groups != FPrize.Groups) {
    ClearWinners();
    const TLoadResult Load = LoadRound();
    if (Load != TLoadResult::Round || FMachine.IsRedrawRound() != Redraw || FPrize.Id != Now.Id) {
      // Another round comes first now: it is announced, not rolled.
      Out.Step = TDrawStep::LoadPrize;
      Out.Load = Load;
      return Out;
    }
    Out.Load = TLoadResult::Round; // announced again with its new numbers, and rolled
  }
  // A roll whose winners could not be saved does not start.
  if (!Stage::CanSaveResults(FFolder)) {
    Out.Step = TDrawStep::None;
    Out.Message = Stage::ReadOnlyEventText();
    return Out;
  }
  // The no-repeat option is in force from the next roll on.
  FNotAllowRepeat = ReadNotAllowRepeat();
  FCandidates = FPool.ForRoll(FNotAllowRepeat, FPrize.Groups);
  if (FCandidates.isEmpty()) {
    Out.Step = TDrawStep::None;
    if (Stage::NameCount() == 0)
      Out.Message = QStringLiteral("还没有设置名单：请右键单击舞台，选择“第二步：设置名单”");
    else if (FPrize.Groups.IsLimited())
      Out.Message = QStringLiteral("“%1”（%2）已没有可以抽取的人员：请在奖项设置中修改它的分组")
                        .arg(FPrize.Title, Stage::GroupsText(FPrize.Groups));
    else
      Out.Message = QStringLiteral("所有人员都已中奖，没有可以抽取的人员");
    return Out;
  }
  if (FSealing) {
    // The seal's commitment is on the stage before anything rolls: a new
    // seal the worker still makes is waited for. The round is made ready
    // while the names roll.
    FSeal.WaitForSeal();
    FSeal.Prepare(int(qMin<qsizetype>(FPlan.ThisNum, FCandidates.size())), FNotAllowRepeat,
                  Stage::SealGroups(FPrize.Groups));
  }
  ClearWinners();
  FFrame.clear();
  FUnrecorded.clear();
  FSealed = TSealedRound();
  FMachine.RollStarted();
  return Out;
}

void TDrawController::NextFrame() {
  // The frames are a show: what they hold decides nothing.
  const int Count = qMin<qsizetype>(FPlan.ThisNum, FCandidates.size());
  FFrame.clear();
  FFrame.reserve(Count);
  for (const int i : FFramePicker.Pick(Count, int(FCandidates.size()))) FFrame.append(FCandidates.at(i));
}

TDrawOutcome TDrawController::StopRoll() {
  TDrawOutcome Out;
  TDbStamp Recorded; // where the database stood once the winners were written
  // A stop before the roll has shown anything is ignored: the roll goes on.
  if (FFrame.isEmpty()) return Out;
  Out.Step = TDrawStep::StopRoll;
  // The winners are drawn now, from every candidate, whatever a frame showed;
  // a round that could not be written keeps the winners drawn for it.
  if (FUnrecorded.empty() && FSealed.Winners.isEmpty()) DrawWinners(Out);
  const bool Sealed = !FSealed.Winners.isEmpty();
  const std::vector<int> At = FUnrecorded;
  QStringList Winners = FSealed.Winners;
  Winners.reserve(int(At.size()));
  for (const int i : At) Winners.append(FCandidates.at(i));
  const bool Redraw = FMachine.IsRedrawRound();
  Stage::TDrawLogEntry Entry{Redraw ? Stage::DrawLogEvent::Redraw : Stage::DrawLogEvent::Round, FPrize.Title,
                             FPrize.PrizeTitle,
                             Redraw ? QString() : Stage::DrawLogRound(FPlan.RoundNo, FPlan.RoundTotal), Winners};
  if (Sealed) Entry.Proofs = FSeal.Proofs(FSealed);
  // When the round cannot be written (the database is locked, say), the
  // error is raised and the roll goes on: the next draw key records the
  // same winners.
  try {
    TDbTransaction Tx; // the round, the seal's counter and the log's lines, all or nothing
    FPool.RecordRound(FPrize.Id, Winners, FNotAllowRepeat, At, TRoundTag{FPlan.RoundNo, Redraw});
    Recorded = Data::DatabaseStamp();
    if (Sealed) FSeal.Record(FSealed);
    Stage::KeepPendingLog({Entry});
    Tx.Commit();
  } catch (...) {
    FPool.Clear(); // it may have let the winners go
    throw;
  }
  if (Sealed) FSeal.Recorded(FSealed);
  FUnrecorded.clear();
  FMachine.RoundRecorded();
  FWinners = Winners;
  FWinnersPrize = FPrize;
  FFrame = Winners;
  FPages = 1;
  FPage = 0;
  FPagesSeen = 1;
  FPageShownAt = FClock();
  FSealed = TSealedRound();
  const QString LogError = WriteLog();
  if (Out.LogError.isEmpty()) Out.LogError = LogError;
  Out.Load = LoadRound();
  // The next round of the same prize follows at once; another prize, or a
  // redraw, is announced first.
  FAnnounced = Out.Load == TLoadResult::Round && !FMachine.IsRedrawRound() && FPrize.Id == FWinnersPrize.Id;
  if (Sealed && Out.Load == TLoadResult::AllDrawn) {
    // The last place is drawn: the seed is made public.
    QString RevealError;
    FSeal.Reveal(&RevealError);
    if (Out.LogError.isEmpty()) Out.LogError = RevealError;
  }
  // The seal's counter and the log's lines change no participant: the pool
  // the round left current stays so.
  FPool.KeepCurrent(Recorded, Data::DatabaseStamp());
  return Out;
}

void TDrawController::DrawWinners(TDrawOutcome &Out) {
  const int Count = qMin<qsizetype>(FPlan.ThisNum, FCandidates.size());
  if (FSealing) {
    try {
      // When the list changed while the names rolled, every name that rolled must still be a candidate.
      FSealed = FSeal.Draw(Count, FNotAllowRepeat, &Out.LogError,
                           FPool.IsStale(FNotAllowRepeat, FPrize.Groups) ? &FCandidates : nullptr,
                           Stage::SealGroups(FPrize.Groups));
      if (!FSealed.Winners.isEmpty()) return;
    } catch (const ESealFiles &Error) {
      // Without its files the seal proves nothing: this round is drawn
      // without it, and the stage says why.
      Out.LogError = Error.message();
    }
    FSealed = TSealedRound();
  }
  TPicker &Picker = FWinnerPicker ? *FWinnerPicker : TPicker::Shared();
  FUnrecorded = Picker.Pick(Count, int(FCandidates.size()));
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
    QString Line = QStringLiteral("%1 中奖名单 第 %2/%3 页").arg(FWinnersPrize.Title).arg(FPage + 1).arg(FPages);
    if (Context().PageDue) Line += QStringLiteral("（按空格键看下一页）");
    return Line;
  }
  switch (FMachine.State()) {
  case dsReady:
  case dsRolling: {
    QString Line = FMachine.IsRedrawRound() ? Stage::RedrawStatusLine(FPrize.Title, FPlan.ThisNum)
                                            : Stage::StatusLine(FPrize.Title, FPlan, FPrize.HadNum, FPrize.AllNum);
    // Who can win a prize limited to groups.
    if (FPrize.Groups.IsLimited()) Line += QStringLiteral("  ") + Stage::GroupsText(FPrize.Groups);
    return Line;
  }
  case dsAllDrawn: return QStringLiteral("全部奖项已抽取完毕，按空格键显示所有抽奖结果");
  case dsIdle:
  case dsShowingResults: break;
  }
  return QString();
}

QString TDrawController::Announcement() const {
  const QString Dot = QStringLiteral(" · ");
  QString Text = FMachine.IsRedrawRound() ? QStringLiteral("补抽 ") + FPrize.Title : FPrize.Title;
  if (!FPrize.PrizeTitle.isEmpty()) Text += Dot + FPrize.PrizeTitle;
  Text += Dot + QStringLiteral("本轮 %1 名").arg(FPlan.ThisNum);
  if (FPrize.Groups.IsLimited()) Text += Dot + Stage::GroupsText(FPrize.Groups);
  return Text;
}

QString TDrawController::WriteLog() const {
  // The lines committed with the action, written after the commit; a log that
  // cannot be written never stops the draw: the stage tells the operator, and
  // the lines wait for the next action.
  QString Error;
  if (!Stage::AppendPendingLog(FFolder, &Error)) return Error.isEmpty() ? QStringLiteral("无法写入") : Error;
  return QString();
}

TDrawOutcome TDrawController::MarkAbsent(const QStringList &Titles) {
  TDrawOutcome Out;
  Out.Step = TDrawStep::AskAbsent;
  if (Titles.isEmpty()) return Out;
  TDbSession Session;
  const QList<TWinner> Before = Stage::LoadWinners();
  // One log entry per prize, one line per absent win, in the order ticked.
  QStringList Order;
  QHash<QString, Stage::TDrawLogEntry> Entries;
  for (const QString &Title : Titles)
    for (const TWinner &W : Before) {
      if (W.Title != Title) continue;
      if (!Entries.contains(W.PrizeId)) {
        Order << W.PrizeId;
        Entries.insert(W.PrizeId, {Stage::DrawLogEvent::Absent, W.PrizeLevel, W.Gift, {}, {}});
      }
      if (!Entries[W.PrizeId].Names.contains(Title)) Entries[W.PrizeId].Names << Title;
    }
  QList<Stage::TDrawLogEntry> Lines;
  for (const QString &Id : Order) Lines << Entries.value(Id);
  {
    // They lose their places and each prize's count drops, in one
    // transaction with the log's lines.
    TDbTransaction Tx;
    Stage::MarkAbsent(Titles);
    Stage::KeepPendingLog(Lines);
    Tx.Commit();
  }
  Out.LogError = WriteLog();
  // The absent leave the screen; the stage announces their redraw.
  for (const QString &Title : Titles) FWinners.removeAll(Title);
  ClearWinners();
  if (FMachine.State() != dsShowingResults) Out.Load = LoadRound();
  return Out;
}

TDrawOutcome TDrawController::ResetResults() {
  TDrawOutcome Out;
  Out.Step = TDrawStep::Reset;
  TDbSession Session;
  {
    TDbTransaction Tx; // results and absences with the log's line
    Stage::ResetResults();
    Stage::KeepPendingLog({{Stage::DrawLogEvent::Reset, QString(), QString(), QString(), {}}});
    Tx.Commit();
  }
  FMachine.ResultsCleared();
  FFrame.clear();
  ClearWinners();
  Out.LogError = WriteLog();
  Out.Load = LoadRound();
  return Out;
}
