#include "DrawMachine.h"

#include <qnamespace.h> // Qt::Key, part of Qt Core

TStageKey Stage::StageKeyOf(int Key) {
  switch (Key) {
  case Qt::Key_Space:
  case Qt::Key_PageDown:
  case Qt::Key_Right: return TStageKey::Draw;
  case Qt::Key_B:
  case Qt::Key_Period: return TStageKey::Black;
  case Qt::Key_Escape: return TStageKey::FullScreen;
  default: return TStageKey::None;
  }
}

QString Stage::RedrawStatusLine(const QString &PrizeLevel, int Count) {
  return QStringLiteral("补抽 ") + PrizeLevel + QLatin1Char(' ') + QString::number(Count) + QStringLiteral(" 名");
}

namespace {
// The menu items that open something (a window, a box, a folder) or end the program.
bool OpensSomething(TDrawInput Input) {
  switch (Input) {
  case TDrawInput::MenuPrizes:
  case TDrawInput::MenuNames:
  case TDrawInput::MenuExport:
  case TDrawInput::MenuSettings:
  case TDrawInput::MenuOpenFolder:
  case TDrawInput::MenuOpenLog:
  case TDrawInput::MenuSwitchEvent:
  case TDrawInput::MenuClose:
  case TDrawInput::MenuAbout:
  case TDrawInput::MenuPreShowCheck:
  case TDrawInput::MenuSeal:
  case TDrawInput::MenuWitness:
  case TDrawInput::MenuReveal: return true;
  default: return false;
  }
}

bool IsMenu(TDrawInput Input) {
  switch (Input) {
  case TDrawInput::MenuStart:
  case TDrawInput::MenuResults:
  case TDrawInput::MenuAbsent:
  case TDrawInput::MenuReset:
  case TDrawInput::MenuFullScreen: return true;
  default: return OpensSomething(Input);
  }
}
} // namespace

TDrawStep TDrawMachine::Step(TDrawInput Input, const TDrawContext &Context) {
  // The black screen is not a state of the draw: its key toggles it at any
  // moment, and a draw key only brings the stage back.
  if (Input == TDrawInput::BlackKey) {
    FBlack = !FBlack;
    return FBlack ? TDrawStep::ShowBlack : TDrawStep::HideBlack;
  }
  if (FBlack && Input == TDrawInput::DrawKey) {
    FBlack = false;
    return TDrawStep::HideBlack;
  }
  if (FBusy) return TDrawStep::None;
  // Full screen changes nothing of the draw: also while names roll.
  if (Input == TDrawInput::FullScreenKey || Input == TDrawInput::DoubleClick || Input == TDrawInput::MenuFullScreen)
    return TDrawStep::FullScreen;
  // While names roll only the draw key (and the black screen) acts: no menu
  // item loads, opens or resets anything under a roll.
  if (FState == dsRolling) {
    if (Input == TDrawInput::DrawKey) return TDrawStep::StopRoll;
    if (Input == TDrawInput::Tick) return TDrawStep::Frame;
    return TDrawStep::None;
  }
  const TDrawStep result = StepBesideRoll(Input, Context);
  if (result != TDrawStep::None && IsMenu(Input)) FBlack = false;
  return result;
}

TDrawStep TDrawMachine::StepBesideRoll(TDrawInput Input, const TDrawContext &Context) const {
  switch (Input) {
  case TDrawInput::DrawKey:
    // The winners of the last round are seen before anything else happens:
    // a key turns to the next page once the page on screen has been seen.
    if (Context.Revealing && (FState == dsReady || FState == dsAllDrawn || FState == dsIdle))
      return Context.PageDue ? TDrawStep::NextPage : TDrawStep::None;
    switch (FState) {
    // A new prize is announced before it rolls.
    case dsReady: return Context.Announced ? TDrawStep::StartRoll : TDrawStep::Announce;
    case dsShowingResults: return FResultsBeforeEnd ? TDrawStep::LoadPrize : TDrawStep::None;
    case dsAllDrawn: return Context.HasWinners ? TDrawStep::ShowResults : TDrawStep::LoadPrize;
    case dsIdle: return TDrawStep::LoadPrize;
    case dsRolling: break;
    }
    return TDrawStep::None;
  case TDrawInput::PageTimer: return FState == dsShowingResults ? TDrawStep::None : TDrawStep::NextPage;
  case TDrawInput::Tick: return TDrawStep::None;
  case TDrawInput::MenuStart: return TDrawStep::LoadPrize;
  case TDrawInput::MenuResults:
    // Somebody has won: the results are shown, also while places remain.
    return Context.HasWinners ? TDrawStep::ShowResults : TDrawStep::LoadPrize;
  case TDrawInput::MenuAbsent: return Context.HasWinners ? TDrawStep::AskAbsent : TDrawStep::None;
  case TDrawInput::MenuReset: return TDrawStep::Reset;
  default: break;
  }
  if (OpensSomething(Input)) return TDrawStep::Open;
  return TDrawStep::None;
}

void TDrawMachine::PrizeLoaded(bool Found, bool Redraw) {
  FState = Found ? dsReady : dsAllDrawn;
  FRedrawRound = Found && Redraw;
  FResultsBeforeEnd = false;
}

void TDrawMachine::LoadFailed() {
  if (FState == dsReady || FState == dsAllDrawn) FState = dsIdle;
  FRedrawRound = false;
}

void TDrawMachine::RollStarted() { FState = dsRolling; }

void TDrawMachine::RoundRecorded() {
  FState = dsIdle;
  FRedrawRound = false;
}

void TDrawMachine::ResultsShown(bool BeforeEnd) {
  FState = dsShowingResults;
  FResultsBeforeEnd = BeforeEnd;
}

void TDrawMachine::ResultsCleared() {
  FRedrawRound = false;
  FResultsBeforeEnd = false;
}
