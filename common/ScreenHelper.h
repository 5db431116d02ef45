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
// moves with one screen.
void OpenOnOperatorScreen(QWidget *Window, bool Always);
} // namespace Common
