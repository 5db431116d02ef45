/*
 * Drives the draw controller with keys and ticks as the operator would, against a clock the test
 * sets by hand. Round calls Later first, so the reveal time of the last winners is past before it
 * presses a key.
 */
#include "DrawFixture.h"

#include <QDebug>

#include "IniHelper.h"
#include "SqliteHelper.h"

TDrawEvent::TDrawEvent(int RevealMs) {
  TDrawController::SetRevealMs(RevealMs);
  if (!Data::WriteIniString(QStringLiteral("Main"), QStringLiteral("PrizeSort"), QStringLiteral("asc")))
    qFatal("the settings file cannot be written");
  Data::Query(QStringLiteral("select count(*) from tb_Prize")); // creates the keyed file
}

TDrawEvent::~TDrawEvent() { TDbSession::CloseKept(); }

void TDrawFixture::Restart() {
  Draw = std::make_unique<TDrawController>();
  // The clock reads Now through this on every call, so changing Now moves the controller's time.
  Draw->SetClock([this] { return Now; });
}

TDrawOutcome TDrawFixture::Roll() {
  const TDrawOutcome out = Key();
  // A key that only announces a new prize is followed by a second key, which starts the roll.
  return out.Step == TDrawStep::Announce ? Key() : out;
}

QStringList TDrawFixture::Round(int Frames) {
  Later();
  if (Draw->State() != dsReady) Key();
  if (Roll().Step != TDrawStep::StartRoll) return {};
  for (int i = 0; i < Frames; ++i) Draw->Input(TDrawInput::Tick);
  const TDrawOutcome out = Key();
  if (!out.LogError.isEmpty()) qWarning() << "log:" << out.LogError;
  return out.Step == TDrawStep::StopRoll ? Draw->Winners() : QStringList{};
}

int TDrawFixture::DrawAll() {
  int rounds = 0;
  // The cap of 100 rounds ends the loop even if rounds keep giving winners without the event being
  // drawn.
  while (Draw->State() != dsAllDrawn && rounds < 100) {
    if (Round().isEmpty()) break;
    ++rounds;
  }
  return rounds;
}
