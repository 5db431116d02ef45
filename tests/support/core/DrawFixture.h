#pragma once
// An event drawn through the draw controller without a window, for the tests
// of the draw and of its seal.
#include <QStringList>

#include <memory>

#include "CoreTestSupport.h"
#include "DrawController.h"

// A fresh event in a temporary working folder made the working directory:
// the prizes drawn from the last one up, the keyed database made, and the
// winners on screen for RevealMs before the next key acts. The kept database
// connection is closed when it goes.
class TDrawEvent : public TTempWorkDir {
public:
  explicit TDrawEvent(int RevealMs);
  ~TDrawEvent();
};

// A controller whose reveal clock the test moves by hand.
struct TDrawFixture {
  qint64 Now = 1000;
  std::unique_ptr<TDrawController> Draw;
  TDrawFixture() { Restart(); }
  // A new controller on the same database: the program started again.
  void Restart();
  TDrawOutcome Key() { return Draw->Input(TDrawInput::DrawKey); }
  // The key that starts the roll (after the announcement of a new prize).
  TDrawOutcome Roll();
  // The winners on screen have been seen: the next key acts.
  void Later() { Now += 100000; }
  // Loads when needed, rolls a few frames and stops; the round's winners
  // (none when no roll started or the stop was not a round).
  QStringList Round(int Frames = 3);
  // Every round until the event is drawn; how many there were.
  int DrawAll();
};
