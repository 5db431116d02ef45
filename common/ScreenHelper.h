#pragma once
// The stage's screen and the operator's screen. With two or more screens the
// stage shows on the screen chosen in the settings window (Config.ini, key
// StageScreen; the primary screen when the chosen one is gone), and the
// operator's windows and every box open centred on another screen, so the
// audience never sees them. With one screen, or none chosen, nothing is moved.
class QScreen;
class QWidget;

namespace Common {
// The screen chosen for the stage, read from Config.ini on every call.
QScreen *StageScreen();
// The primary screen when the stage is not on it, else the first other
// screen; with one screen that screen.
QScreen *OperatorScreen();
// Whether the operator has a screen of their own: two or more screens, and a
// screen chosen for the stage.
bool HasOperatorScreen();
// Centres the top-level window of Window on the operator's screen (its title
// bar kept on screen). Nothing with one screen.
void PlaceOnOperatorScreen(QWidget *Window);
// Opens Window on the operator's screen from now on: on every show it is
// centred there before it appears, and once more once its own show handling
// has sized and placed it. With Always false a window that is already on the
// operator's screen keeps its place (where the operator left it). Nothing
// moves with one screen; there the window opens above the stage instead
// (see SetStageWindow).
void OpenOnOperatorScreen(QWidget *Window, bool Always);
// The stage, which may cover the whole screen (full screen, kept on top).
// With one screen every window opened through OpenOnOperatorScreen is shown
// as the stage's own (transient) window, so that the window manager keeps it
// above the stage and gives it the keyboard: a window whose owner is hidden
// (the save dialog of a closed list) or that has none (a box opened while no
// window was active) would open behind it. Windows that are open when the
// stage's native window is made anew (full screen on or off) are handed to
// the new one.
void SetStageWindow(QWidget *Stage);
// The window a dialog or box opened for Preferred belongs to: Preferred's
// window while it is shown, else the active window, else the stage while it
// is shown (a dialog of a hidden window would open behind the stage).
QWidget *DialogOwner(QWidget *Preferred);
} // namespace Common
