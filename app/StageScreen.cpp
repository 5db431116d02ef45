// The stage on the screen chosen for it (the settings window's "显示屏").
#include "ufrmMain.h"

#include "Guard.h"
#include "ScreenHelper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

QScreen *TFrmMain::FullScreenTarget() const { return Common::HasOperatorScreen() ? Common::StageScreen() : screen(); }

void TFrmMain::OpenOnStageScreen() {
  // A stage placed by its creator stays where it was put.
  if (!Common::HasOperatorScreen() || testAttribute(Qt::WA_Moved)) return;
  QScreen *target = Common::StageScreen();
  if (!target) return;
  if (target != screen()) setScreen(target);
  setGeometry(target->geometry());
  // Full screen changes the window's flags, which cannot happen while it is
  // being shown: once the show is over.
  QTimer::singleShot(0, this, [this] {
    RunGuarded([this] {
      if (!FFullScreen) ToggleFullScreen();
    });
  });
}

void TFrmMain::MoveToStageScreen() {
  // The first show places the stage; with one screen it stays as it is.
  if (!FShownOnce || !isVisible() || !Common::HasOperatorScreen()) return;
  QScreen *target = Common::StageScreen();
  if (!target || target == screen()) return;
  // A full-screen or maximized window moves as a normal one, then takes its mode again there.
  showNormal();
  setScreen(target);
  if (FFullScreen) {
    setGeometry(target->geometry());
    showFullScreen();
  } else {
    setGeometry(target->availableGeometry());
    showMaximized();
  }
}
