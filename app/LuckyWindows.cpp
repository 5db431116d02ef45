#include "LuckyWindows.h"

#include "DrawLog.h"
#include "EventLock.h"
#include "MessageHelper.h"
#include "PreShowCheck.h"
#include "Guard.h"
#include "SafeFile.h"
#include "ScreenHelper.h"
#include "SqliteHelper.h"

#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace Stage {

namespace {
void ShowAbove(QWidget *w) {
  w->show();
  w->raise();
  w->activateWindow();
}

// The setup windows that are open and stand on the stage's screen go to the
// operator's screen (after the stage changed screens).
void MoveOffStage(const TLuckyWindows &w) {
  QScreen *Operator = Common::OperatorScreen();
  if (!Common::HasOperatorScreen() || !Operator) return;
  for (QWidget *Window :
       std::initializer_list<QWidget *>{w.frmName, w.frmSetting, w.frmPrize, w.frmPrizeEdit, w.frmCreateNum})
    if (Window->isVisible() && !Operator->geometry().contains(Window->frameGeometry().center()))
      Common::PlaceOnOperatorScreen(Window);
}
} // namespace

TLuckyWindows CreateLuckyWindows(TFrmMain *frmMain) {
  TLuckyWindows w;
  w.frmName = new TFrmName(frmMain);
  w.frmSetting = new TFrmSetting(frmMain);
  w.frmPrize = new TFrmPrize(frmMain);
  w.frmPrizeEdit = new TFrmPrizeEdit(w.frmPrize);
  w.frmCreateNum = new TFrmCreateNum(w.frmName);
  // With two or more screens they open on the operator's screen, never on the
  // stage's; with one screen above the stage, also in full screen.
  Common::SetStageWindow(frmMain);
  for (QWidget *Window :
       std::initializer_list<QWidget *>{w.frmName, w.frmSetting, w.frmPrize, w.frmPrizeEdit, w.frmCreateNum}) {
    // The window manager keeps a dialog-type window above its owner (the
    // stage); a plain window the stage in full screen would cover.
    if (Window->windowType() == Qt::Window)
      Window->setWindowFlags((Window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    Common::OpenOnOperatorScreen(Window, false);
  }
  // A save applies the look and, when another screen was chosen, moves the stage there.
  w.frmSetting->OnApplied = [frmMain, w] {
    frmMain->ApplyStageSettings();
    frmMain->MoveToStageScreen();
    MoveOffStage(w);
  };
  // A screen plugged in or out: the stage follows its choice (or the primary screen).
  const auto FollowScreens = [frmMain, w] {
    QTimer::singleShot(0, frmMain, [frmMain, w] {
      RunGuarded([frmMain, &w] {
        frmMain->MoveToStageScreen();
        MoveOffStage(w);
      });
    });
  };
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, frmMain, FollowScreens);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, frmMain, FollowScreens);
  QObject::connect(frmMain, &TFrmMain::showPrizeWindow, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ShowWindow));
  // The drawn counts in the prize list follow every recorded round and reset.
  QObject::connect(frmMain, &TFrmMain::resultsChanged, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ReloadPrizes));
  // So does the winners column of the participant list while it is open.
  QObject::connect(frmMain, &TFrmMain::resultsChanged, w.frmName, GuardedSlot(w.frmName, &TFrmName::ResultsChanged));
  QObject::connect(frmMain, &TFrmMain::showNameWindow, w.frmName, [n = w.frmName] { ShowAbove(n); });
  QObject::connect(frmMain, &TFrmMain::showSettingWindow, w.frmSetting,
                   GuardedSlot(w.frmSetting, &TFrmSetting::ShowWindow));
  QObject::connect(frmMain, &TFrmMain::exportWinners, w.frmName, GuardedSlot(w.frmName, &TFrmName::ExportWinners));
  return w;
}

bool TakeEventFolder(TEventLock &Lock) {
  const TLockState State = Lock.Acquire();
  switch (State) {
  case TLockState::lsLocked: break;
  case TLockState::lsHeldHere: Common::ShowError(Lock.Message(State)); return false;
  case TLockState::lsHeldElsewhere:
  case TLockState::lsNoLockFile: {
    if (!Common::AskConfirm(Lock.Message(State), TConfirmDefault::No)) return false;
    QString LogError;
    try {
      LogError = Lock.TakeOver();
    } catch (...) {
      Common::ReportException(std::current_exception());
      return false;
    }
    if (!LogError.isEmpty()) Common::ShowError(QStringLiteral("接管已完成，但抽奖记录无法写入：") + LogError);
    break;
  }
  }
  // No other copy writes here now: what a killed write left can go.
  Data::RemoveLeftoverTempFiles(QDir::currentPath());
  return true;
}

void CheckEventDatabase() {
  TDbSession Session;
  Data::Query(QStringLiteral("select count(*) from tb_Prize"));
  // The log's lines that a program killed after an action left waiting come
  // first. When the log cannot be written they wait on for the next action:
  // the stage's mark says so already (the log is checked when it is shown).
  [[maybe_unused]] const bool Appended = Stage::AppendPendingLog(QDir::currentPath());
  // Before the show, not after the first roll.
  if (!Stage::CanSaveResults(QDir::currentPath())) Common::ShowError(Stage::ReadOnlyEventText());
}

} // namespace Stage
