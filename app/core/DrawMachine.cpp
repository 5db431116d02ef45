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

TDrawStep TDrawMachine::Step(TDrawInput Input, bool HasWinners) {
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
  switch (Input) {
  case TDrawInput::DrawKey:
    switch (FState) {
    case dsReady: return TDrawStep::StartRoll;
    case dsRolling: return TDrawStep::StopRoll;
    case dsShowingResults: return FResultsBeforeEnd ? TDrawStep::LoadPrize : TDrawStep::AskResults;
    case dsIdle:
    case dsAllDrawn: return TDrawStep::LoadPrize;
    }
    return TDrawStep::None;
  case TDrawInput::MenuStart: FBlack = false; return TDrawStep::LoadPrize;
  case TDrawInput::MenuResults:
    FBlack = false;
    // Places remain, but somebody has won: the results are shown now.
    if (FState != dsAllDrawn && FState != dsShowingResults && HasWinners) return TDrawStep::ShowResults;
    return TDrawStep::LoadPrize;
  case TDrawInput::MenuAbsent:
    // Not while names roll: the winners on screen are not recorded yet.
    if (!HasWinners || FState == dsRolling) return TDrawStep::None;
    FBlack = false;
    return TDrawStep::AskAbsent;
  case TDrawInput::MenuReset: FBlack = false; return TDrawStep::Reset;
  case TDrawInput::ResultsDue: return FState == dsAllDrawn ? TDrawStep::AskResults : TDrawStep::None;
  case TDrawInput::BlackKey: break; // handled above
  }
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

void TDrawMachine::RoundRecorded(int Count) {
  FState = dsIdle;
  if (FRedrawRound && !FRedraws.isEmpty()) {
    // The redraw is done when all its places are drawn again; fewer
    // candidates than places leave the rest for the next round.
    FRedraws.first().Count -= Count;
    if (FRedraws.first().Count <= 0) FRedraws.removeFirst();
  }
  FRedrawRound = false;
}

void TDrawMachine::ResultsShown(bool BeforeEnd) {
  FState = dsShowingResults;
  FResultsBeforeEnd = BeforeEnd;
}

void TDrawMachine::ResultsCleared() {
  FRedraws.clear();
  FRedrawRound = false;
  FResultsBeforeEnd = false;
}

void TDrawMachine::AddRedraws(const QList<TRedrawPlan> &Plans) {
  for (const TRedrawPlan &p : Plans) {
    if (p.Count <= 0) continue;
    bool merged = false;
    for (TRedrawPlan &q : FRedraws)
      if (q.PrizeId == p.PrizeId) {
        q.Count += p.Count;
        merged = true;
        break;
      }
    if (!merged) FRedraws.append(p);
  }
}

TRedrawPlan TDrawMachine::PendingRedraw() const { return FRedraws.isEmpty() ? TRedrawPlan{} : FRedraws.first(); }

void TDrawMachine::DropPendingRedraw() {
  if (!FRedraws.isEmpty()) FRedraws.removeFirst();
}
