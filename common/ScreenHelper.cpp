#include "ScreenHelper.h"

#include "IniHelper.h"
#include "ScreenChoice.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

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

QPointer<QWidget> GStage; // the stage the operator's windows stay above (one screen)

// Whether Window stands above the stage through its owners: its transient
// parent is the stage, or a shown window that does.
bool AboveStage(const QWindow *Window, const QWindow *Stage) {
  for (int Depth = 0; Window && Depth < 16; ++Depth) {
    const QWindow *Parent = Window->transientParent();
    if (Parent == Stage) return true;
    if (!Parent || !Parent->isVisible()) return false;
    Window = Parent;
  }
  return false;
}

// Makes the top-level Window the stage's transient window unless it already
// stands above the stage through a shown owner. Nothing with two screens.
void KeepAboveStage(QWidget *Window) {
  QWidget *Stage = GStage.data();
  if (!Stage || Window->window() == Stage || !Stage->isVisible() || SeparateOperatorScreen()) return;
  QWindow *Own = Window->window()->windowHandle();
  QWindow *StageWindow = Stage->windowHandle();
  if (!Own || !StageWindow || AboveStage(Own, StageWindow)) return;
  Own->setTransientParent(StageWindow);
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
    } else if (Event->type() == QEvent::Show) {
      // Set before the window is mapped: the window manager reads it then.
      KeepAboveStage(FWindow);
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

namespace {
// Tells an X11 window manager that Window belongs to Owner now (its
// WM_TRANSIENT_FOR), without mapping it again. False on other platforms.
bool SetNativeOwner(QWindow *Window, QWindow *Owner) {
  auto *X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!X11 || !X11->connection()) return false;
  const xcb_window_t OwnerId = xcb_window_t(Owner->winId());
  xcb_change_property(X11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(Window->winId()),
                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &OwnerId);
  xcb_flush(X11->connection());
  return true;
}

// Hands the windows that are open to the stage's new native window (Qt
// makes it anew when full screen goes on or off, and shows the stage again):
// the window manager is told that each window that stood above the old one
// belongs to the new one.
class TStageWatcher : public QObject {
public:
  explicit TStageWatcher(QWidget *Stage) : QObject(Stage), FStage(Stage) { Stage->installEventFilter(this); }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    // The native window is made while the stage is shown: looked at once that is done.
    if (Watched == FStage && (Event->type() == QEvent::Show || Event->type() == QEvent::WinIdChange))
      QMetaObject::invokeMethod(this, &TStageWatcher::Rehome, Qt::QueuedConnection);
    return false;
  }

private:
  void Rehome() {
    QWindow *StageWindow = FStage->windowHandle();
    if (!StageWindow || !FStage->isVisible()) return;
    const WId Native = StageWindow->winId();
    const bool Changed = FNative != 0 && Native != FNative;
    FNative = Native;
    if (!Changed || SeparateOperatorScreen()) return;
    for (QWidget *Top : QApplication::topLevelWidgets()) {
      QWindow *Own = Top->windowHandle();
      // Raised once it belongs to the new one: the stage, shown last, came up above it.
      if (Top != FStage && Own && Top->isVisible() && Own->transientParent() == StageWindow &&
          SetNativeOwner(Own, StageWindow))
        Top->raise();
    }
  }
  QWidget *FStage;
  WId FNative = 0; // the stage's native window the open windows stand above
};
} // namespace

QWidget *Common::DialogOwner(QWidget *Preferred) {
  if (Preferred && Preferred->window()->isVisible()) return Preferred->window();
  if (QWidget *Active = QApplication::activeWindow()) return Active;
  return GStage && GStage->isVisible() ? GStage.data() : nullptr;
}

void Common::SetStageWindow(QWidget *Stage) {
  GStage = Stage;
  if (Stage) new TStageWatcher(Stage);
}
