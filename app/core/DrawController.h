#pragma once
// The draw's decisions and state in one object, without a window: the state
// table, the candidates, the round loaded, the winners drawn at the stop, the
// reveal of the winners and the draw log's lines. Every input of the stage
// (keys, menu items, clicks, timers) goes through Input(); the stage then
// shows what the outcome and the getters say.
#include "DrawEngine.h"
#include "DrawLog.h"
#include "DrawMachine.h"
#include "DrawSeal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What a load of the next round found.
enum class TLoadResult {
  None,     // no load happened
  Round,    // a round is ready: Prize(), Plan(), IsRedraw()
  AllDrawn, // every place of every prize is drawn
  NoPrizes, // the event has no prize yet
};

// What an input did.
struct TDrawOutcome {
  TDrawStep Step = TDrawStep::None; // the step carried out (None: the input was ignored)
  TLoadResult Load = TLoadResult::None;
  QString Message;  // a line for the centre of the stage (why nothing rolls), or empty
  QString LogError; // why the draw log could not be written, or empty
};

class TDrawController {
public:
  TDrawController();
  ~TDrawController();
  TDrawController(const TDrawController &) = delete;
  TDrawController &operator=(const TDrawController &) = delete;

  // The stage's input: decides the step, carries out its part of the draw
  // (loading, starting, drawing, recording, turning pages) and reports it.
  // Steps that need the operator (AskAbsent, Reset, ShowResults, Open,
  // FullScreen, black screen) are only decided here: the stage asks or shows,
  // then calls MarkAbsent(), ResetResults() or ResultsShown().
  TDrawOutcome Input(TDrawInput Input);

  // The step an input would take now, without doing anything (menus grey
  // out what would be ignored).
  TDrawStep Peek(TDrawInput Input) const;

  // While the stage asks the operator something, every input but the black
  // screen is ignored.
  TDrawMachine::TBusyScope Busy() { return TDrawMachine::TBusyScope(FMachine); }
  bool IsBusy() const { return FMachine.Busy(); }

  // The absent winners lose their places, recorded and logged in one go; their
  // places are drawn again before any regular round. Then the next round loads.
  TDrawOutcome MarkAbsent(const QStringList &Titles);
  // Clears every result and absence, logs it, and loads the first round.
  TDrawOutcome ResetResults();
  // The results are on screen (BeforeEnd: places remain).
  void ResultsShown(bool BeforeEnd) { FMachine.ResultsShown(BeforeEnd); }
  // Starts reading the candidates of the loaded round on the pool's worker,
  // so that the draw key that starts the roll does not wait for them.
  void PrepareCandidates();
  // Whether the candidates of the next roll are loaded and current, and
  // (sealing) its sealed draw made ready.
  bool CandidatesReady() const;

  TDrawState State() const { return FMachine.State(); }
  bool Black() const { return FMachine.Black(); }
  const TDrawMachine &Machine() const { return FMachine; }
  // The round loaded (valid in dsReady and dsRolling).
  const TPrizeRow &Prize() const { return FPrize; }
  const TRoundPlan &Plan() const { return FPlan; }
  bool IsRedraw() const { return FMachine.IsRedrawRound(); }
  // The status line: the round to come, the page of the winners on screen,
  // or what the next draw key does.
  QString StatusLine() const;
  // The announcement of the loaded round: "一等奖 · 智能手机 · 本轮 3 名".
  QString Announcement() const;
  // The names of the roll's last frame (a show only).
  const QStringList &Frame() const { return FFrame; }
  // The winners of the last round recorded, and the prize they won.
  const QStringList &Winners() const { return FWinners; }
  const TPrizeRow &WinnersPrize() const { return FWinnersPrize; }
  // The candidates of the current roll.
  const TCandidateList &Candidates() const { return FCandidates; }
  bool NotAllowRepeat() const { return FNotAllowRepeat; }
  // Reads the draw's options from the settings (in force from the next roll).
  void ReadOptions();

  // The winners on screen are laid out in Pages pages (told by the stage
  // whenever it lays them out); the page shown now.
  void SetPages(int Pages);
  int Pages() const { return FPages; }
  int Page() const { return FPage; }
  // Whether the winners are still being revealed (a draw key does nothing
  // but turn to the next page meanwhile).
  bool Revealing() const;

  // The time the winners of a round stay on screen before a draw key acts.
  static void SetRevealMs(int Ms);
  static int RevealMs();
  // The generator that draws the winners at the stop (tests give a seeded
  // one): the rounds are then drawn without a seal. nullptr: sealed again.
  void SetWinnerPicker(TPicker *Picker) {
    FWinnerPicker = Picker;
    FSealing = Picker == nullptr;
  }
  // The sealed draw (DrawSeal.h): every round's winners come from the seal's
  // seed, made at the first stop when none is in force; the seed is made
  // public when the last place is drawn.
  void SetSealing(bool On) { FSealing = On; }
  bool Sealing() const { return FSealing; }
  TDrawSeal &Seal() { return FSeal; }
  // The event folder, where the draw log is written.
  void SetFolder(const QString &Folder) {
    FFolder = Folder;
    FSeal.SetFolder(Folder);
  }
  // The monotonic clock of the reveal, in milliseconds (tests may set it).
  void SetClock(std::function<qint64()> Clock) { FClock = std::move(Clock); }

private:
  TDrawContext Context() const;
  TDrawOutcome Carry(TDrawStep Step);
  TLoadResult LoadRound();
  TDrawOutcome StartRoll();
  TDrawOutcome StopRoll();
  void NextFrame();
  void NextPage();
  QString WriteLog() const;
  void ClearWinners();
  void DrawWinners(TDrawOutcome &Out);

  TDrawMachine FMachine;
  std::shared_ptr<TDrawWorker> FWorker; // the candidates' and the seal's thread
  TCandidatePool FPool;
  TPicker *FWinnerPicker = nullptr;
  TPicker FFramePicker;
  TPrizeRow FPrize;
  TRoundPlan FPlan;
  bool FNotAllowRepeat = true;
  TCandidateList FCandidates;
  QStringList FFrame;
  QStringList FWinners;
  std::vector<int> FUnrecorded; // winners drawn at a stop whose round could not be written
  TDrawSeal FSeal;
  bool FSealing = true;
  TSealedRound FSealed; // winners drawn under the seal whose round could not be written
  TPrizeRow FWinnersPrize;
  bool FAnnounced = true; // the loaded round has been announced
  int FPages = 1;
  int FPage = 0;
  int FPagesSeen = 1;
  qint64 FPageShownAt = 0;
  QString FFolder;
  std::function<qint64()> FClock;
};
