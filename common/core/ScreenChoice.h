#pragma once
// Which screen shows the stage and which one the operator's windows and
// boxes open on, from the screens' names alone (no screen objects).
#include <QSize>
#include <QString>
#include <QStringList>

// The key of Config.ini (section "Main") that names the stage's screen;
// empty or missing: the primary screen.
inline const QString StageScreenKey = QStringLiteral("StageScreen");

// Indexes into the list of screens; -1 when there is no screen at all.
struct TScreenChoice {
  int Stage = -1;
  int Operator = -1;
};

namespace Common {
// Names: the screens in the system's order; Primary: the primary screen's
// index (0 when out of range); Saved: the stage's screen as saved. The stage
// is on the first screen named Saved, else (empty, or a screen that is gone)
// on the primary. The operator's screen is the primary when the stage is not
// on it, else the first other screen. With one screen, or nothing chosen,
// both are the same screen: everything stays where it opens.
TScreenChoice ChooseScreens(const QStringList &Names, int Primary, const QString &Saved);

// A screen's entry in the settings window's list: "HDMI-1（1920 x 1080）".
QString ScreenCaption(const QString &Name, const QSize &Size);

// The value a save writes for the choice Chosen (an index into Names): the
// chosen screen's name once the operator has picked one (Picked), the
// saved value otherwise (so another setting saved never makes a choice).
QString StageScreenToSave(const QStringList &Names, const QString &Saved, int Chosen, bool Picked);
} // namespace Common
