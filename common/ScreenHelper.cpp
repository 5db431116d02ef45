#include "ScreenHelper.h"

#include "IniHelper.h"
#include "ScreenChoice.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
const QString KMain = QStringLiteral("Main");

TScreenChoice CurrentChoice() {
  const QList<QScreen *> Screens = QGuiApplication::screens();
  QStringList Names;
  for (const QScreen *s : Screens) Names << s->name();
  const int Primary = static_cast<int>(Screens.indexOf(QGuiApplication::primaryScreen()));
  return Common::ChooseScreens(Names, Primary, Data::ReadIniString(KMain, StageScreenKey, QString()));
}

QScreen *ScreenAt(int Index) {
  const QList<QScreen *> Screens = QGuiApplication::screens();
  return Index >= 0 && Index < Screens.size() ? Screens.at(Index) : QGuiApplication::primaryScreen();
}

// The operator's own screen, or none: one screen, or no screen chosen for the stage.
QScreen *SeparateOperatorScreen() {
  if (QGuiApplication::screens().size() < 2) return nullptr;
  const TScreenChoice Choice = CurrentChoice();
  return Choice.Operator != Choice.Stage ? ScreenAt(Choice.Operator) : nullptr;
}

// Centres the top-level window of Window on Operator (its title bar kept on screen).
void CentreOn(QWidget *Window, QScreen *Operator) {
  QWidget *Top = Window->window();
  const QRect Area = Operator->availableGeometry();
  QRect r(QPoint(0, 0), Top->frameGeometry().size());
  r.moveCenter(Area.center());
  // A window larger than the screen keeps its title bar on it.
  r.moveTopLeft(QPoint(qMax(r.left(), Area.left()), qMax(r.top(), Area.top())));
  if (Top->screen() != Operator) Top->setScreen(Operator);
  Top->move(r.topLeft());
}

// Places its window on the operator's screen whenever the window is shown.
class TOperatorPlacer : public QObject {
public:
  TOperatorPlacer(QWidget *Window, bool Always) : QObject(Window), FWindow(Window), FAlways(Always) {
    Window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    // Show comes before the window appears; ShowToParent after the window's
    // own show handling (a message box takes its size there, some windows
    // centre themselves on their first show).
    if (Watched != FWindow || Event->spontaneous() ||
        (Event->type() != QEvent::Show && Event->type() != QEvent::ShowToParent))
      return false;
    if (QScreen *Operator = SeparateOperatorScreen()) {
      const bool OnOperator = Operator->geometry().contains(FWindow->frameGeometry().center());
      if (FAlways || FFirst || !OnOperator) CentreOn(FWindow, Operator);
    }
    if (Event->type() == QEvent::ShowToParent) FFirst = false;
    return false;
  }

private:
  QWidget *FWindow;
  bool FAlways;
  bool FFirst = true; // the window's first show: centred in any case
};
} // namespace

QScreen *Common::StageScreen() { return ScreenAt(CurrentChoice().Stage); }

QScreen *Common::OperatorScreen() { return ScreenAt(CurrentChoice().Operator); }

bool Common::HasOperatorScreen() { return SeparateOperatorScreen() != nullptr; }

void Common::PlaceOnOperatorScreen(QWidget *Window) {
  if (!Window) return;
  if (QScreen *Operator = SeparateOperatorScreen()) CentreOn(Window, Operator);
}

void Common::OpenOnOperatorScreen(QWidget *Window, bool Always) {
  if (Window) new TOperatorPlacer(Window->window(), Always);
}
