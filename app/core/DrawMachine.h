#pragma once
// The draw's states and what each key and menu item does in each of them: one
// table, without a window. The stage asks it for the step an input calls for,
// carries the step out (loading, rolling, recording, showing) and reports the
// outcome back, which moves the state on.
#include <QList>
#include <QString>

enum TDrawState { dsIdle = 0, dsRolling = 1, dsReady = 2, dsAllDrawn = 3, dsShowingResults = 4 };

// What a key on the stage means. A presenter remote sends PageDown or the
// Right arrow for "next", and B or "." for the black screen.
enum class TStageKey { None, Draw, Black, FullScreen };
namespace Stage {
TStageKey StageKeyOf(int Key);
} // namespace Stage

// The inputs of the draw: every key, menu item, click and timer of the stage.
enum class TDrawInput {
  DrawKey,          // SPACE, PageDown or Right arrow: a fresh press
  BlackKey,         // B or ".": the black screen on or off
  FullScreenKey,    // ESC
  DoubleClick,      // a double-click on the stage: full screen on or off
  MenuPrizes,       // "第一步：设置奖项"
  MenuNames,        // "第二步：设置名单"
  MenuStart,        // "第三步：开始抽奖"
  MenuResults,      // "显示中奖名单"
  MenuExport,       // "导出中奖名单"
  MenuAbsent,       // "补抽未到场人员…"
  MenuReset,        // "重新开始抽奖"
  MenuFullScreen,   // "进入全屏显示"
  MenuSettings,     // "系统设置"
  MenuOpenFolder,   // "打开活动文件夹"
  MenuOpenLog,      // "打开抽奖记录所在文件夹"
  MenuSwitchEvent,  // "切换活动文件夹..."
  MenuClose,        // "退出程序"
  MenuAbout,        // "关于"
  MenuPreShowCheck, // "演出前检查"
  MenuSeal,         // "封存名单并公布承诺"
  MenuWitness,      // "输入见证数字…"
  MenuReveal,       // "公布验证信息"
  Tick,             // the roll's timer: the next frame of names
  PageTimer,        // the timer that turns the pages of a large round
};

// What the stage does for an input.
enum class TDrawStep {
  None,        // nothing: the input is ignored
  LoadPrize,   // load the next round: a pending redraw first, else the next prize with open places
  StartRoll,   // read the candidates, start the names rolling and the music
  StopRoll,    // stop, draw and record the winners, show them, load the next round
  ShowResults, // show the results (while places remain: the next draw key goes back to the draw)
  AskAbsent,   // ask which winners are absent, then announce their redraw
  Reset,       // ask, then clear every result and absence
  ShowBlack,   // black out the stage
  HideBlack,   // bring the stage back; nothing is drawn
  FullScreen,  // full screen on or off
  Open,        // what the menu item names: a setup window, a folder, the export, the exit
  Frame,       // the next frame of the rolling names (a show only: it decides nothing)
  NextPage,    // the next page of the winners on screen
  Announce,    // announce the loaded round's prize in the centre of the stage
};

// What the table needs to know besides the state.
struct TDrawContext {
  bool HasWinners = false; // some place of some prize has been drawn
  bool Revealing = false;  // the last winners have not yet been on screen long enough, or a page is unseen
  bool PageDue = false;    // while revealing: the page on screen has been seen, another waits
  bool Announced = true;   // the loaded round's prize has been announced on the stage
};

// Places of a prize to draw again because their winners were absent.
struct TRedrawPlan {
  QString PrizeId;
  int Count = 0;
};

namespace Stage {
// The status line of a redraw: "补抽 <prize level> n 名".
QString RedrawStatusLine(const QString &PrizeLevel, int Count);
} // namespace Stage

class TDrawMachine {
public:
  TDrawState State() const { return FState; }
  bool Black() const { return FBlack; }
  bool Busy() const { return FBusy; }
  // The results are shown from the menu while places remain.
  bool ResultsBeforeEnd() const { return FResultsBeforeEnd; }

  // The step an input calls for now. Only the black screen changes here;
  // every other change of state follows from the outcome reported.
  TDrawStep Step(TDrawInput Input, const TDrawContext &Context);

  // One action at a time: while a step or a tick runs, every input but the
  // black screen is ignored. Held by the stage for the length of an action.
  class TBusyScope {
  public:
    explicit TBusyScope(TDrawMachine &M) : FMachine(M) { FMachine.FBusy = true; }
    ~TBusyScope() { FMachine.FBusy = false; }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;

  private:
    TDrawMachine &FMachine;
  };

  // Outcomes reported by the stage.
  // A round is ready (Redraw: it redraws absent winners' places), or no
  // prize has open places.
  void PrizeLoaded(bool Found, bool Redraw = false);
  void LoadFailed();                 // nothing is left "ready" that was not loaded just now
  void RollStarted();                // the names roll
  void RoundRecorded();              // the round is written; idle until the next load
  void ResultsShown(bool BeforeEnd); // the results scroll
  void ResultsCleared();             // every result and absence cleared

  // Whether the round loaded last is a redraw.
  bool IsRedrawRound() const { return FRedrawRound; }

private:
  TDrawStep StepBesideRoll(TDrawInput Input, const TDrawContext &Context) const;

  TDrawState FState = dsIdle;
  bool FBlack = false;
  bool FBusy = false;
  bool FResultsBeforeEnd = false;
  bool FRedrawRound = false;
};
