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
  const QList<QScreen *> screens = QGuiApplication::screens();
  QStringList names;
  for (const QScreen *s : screens) names << s->name();
  const int primary = static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen()));
  return Common::ChooseScreens(names, primary, Data::ReadIniString(KMain, StageScreenKey, QString()));
}

QScreen *ScreenAt(int Index) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  return Index >= 0 && Index < screens.size() ? screens.at(Index) : QGuiApplication::primaryScreen();
}

// The operator's own screen, or none: one screen, or no screen chosen for the stage.
QScreen *SeparateOperatorScreen() {
  if (QGuiApplication::screens().size() < 2) return nullptr;
  const TScreenChoice choice = CurrentChoice();
  return choice.Operator != choice.Stage ? ScreenAt(choice.Operator) : nullptr;
}

// Centres the top-level window of Window on Operator (its title bar kept on screen).
void CentreOn(QWidget *Window, QScreen *Operator) {
  QWidget *top = Window->window();
  const QRect area = Operator->availableGeometry();
  QRect r(QPoint(0, 0), top->frameGeometry().size());
  r.moveCenter(area.center());
  // A window larger than the screen keeps its title bar on it.
  r.moveTopLeft(QPoint(qMax(r.left(), area.left()), qMax(r.top(), area.top())));
  if (top->screen() != Operator) top->setScreen(Operator);
  top->move(r.topLeft());
}

QPointer<QWidget> GStage; // the stage the operator's windows stay above (one screen)

// Whether Window stands above the stage through its owners: its transient
// parent is the stage, or a shown window that does.
bool AboveStage(const QWindow *Window, const QWindow *Stage) {
  for (int depth = 0; Window && depth < 16; ++depth) {
    const QWindow *parent = Window->transientParent();
    if (parent == Stage) return true;
    if (!parent || !parent->isVisible()) return false;
    Window = parent;
  }
  return false;
}

// Makes the top-level Window the stage's transient window unless it already
// stands above the stage through a shown owner. Nothing with two screens.
void KeepAboveStage(QWidget *Window) {
  QWidget *stage = GStage.data();
  if (!stage || Window->window() == stage || !stage->isVisible() || SeparateOperatorScreen()) return;
  QWindow *own = Window->window()->windowHandle();
  QWindow *stageWindow = stage->windowHandle();
  if (!own || !stageWindow || AboveStage(own, stageWindow)) return;
  own->setTransientParent(stageWindow);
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
    if (QScreen *operatorScreen = SeparateOperatorScreen()) {
      const bool onOperator = operatorScreen->geometry().contains(FWindow->frameGeometry().center());
      if (FAlways || FFirst || !onOperator) CentreOn(FWindow, operatorScreen);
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
  if (QScreen *operatorScreen = SeparateOperatorScreen()) CentreOn(Window, operatorScreen);
}

void Common::OpenOnOperatorScreen(QWidget *Window, bool Always) {
  if (Window) new TOperatorPlacer(Window->window(), Always);
}

namespace {
// Tells an X11 window manager that Window belongs to Owner now (its
// WM_TRANSIENT_FOR), without mapping it again. False on other platforms.
bool SetNativeOwner(QWindow *Window, QWindow *Owner) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  const xcb_window_t ownerId = xcb_window_t(Owner->winId());
  xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(Window->winId()),
                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
  xcb_flush(x11->connection());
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
    QWindow *stageWindow = FStage->windowHandle();
    if (!stageWindow || !FStage->isVisible()) return;
    const WId native = stageWindow->winId();
    const bool changed = FNative != 0 && native != FNative;
    FNative = native;
    if (!changed || SeparateOperatorScreen()) return;
    for (QWidget *top : QApplication::topLevelWidgets()) {
      QWindow *own = top->windowHandle();
      // Raised once it belongs to the new one: the stage, shown last, came up above it.
      if (top != FStage && own && top->isVisible() && own->transientParent() == stageWindow &&
          SetNativeOwner(own, stageWindow))
        top->raise();
    }
  }
  QWidget *FStage;
  WId FNative = 0; // the stage's native window the open windows stand above
};
} // namespace

QWidget *Common::DialogOwner(QWidget *Preferred) {
  if (Preferred && Preferred->window()->isVisible()) return Preferred->window();
  if (QWidget *active = QApplication::activeWindow()) return active;
  return GStage && GStage->isVisible() ? GStage.data() : nullptr;
}

void Common::SetStageWindow(QWidget *Stage) {
  GStage = Stage;
  if (Stage) new TStageWatcher(Stage);
}
