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
void ShowAbove(QWidget *W) {
  W->show();
  W->raise();
  W->activateWindow();
}

// The setup windows that are open and stand on the stage's screen go to the
// operator's screen (after the stage changed screens).
void MoveOffStage(const TLuckyWindows &W) {
  QScreen *operatorScreen = Common::OperatorScreen();
  if (!Common::HasOperatorScreen() || !operatorScreen) return;
  for (QWidget *window :
       std::initializer_list<QWidget *>{W.frmName, W.frmSetting, W.frmPrize, W.frmPrizeEdit, W.frmCreateNum})
    if (window->isVisible() && !operatorScreen->geometry().contains(window->frameGeometry().center()))
      Common::PlaceOnOperatorScreen(window);
}
} // namespace

TLuckyWindows CreateLuckyWindows(TFrmMain *FrmMain) {
  TLuckyWindows w;
  w.frmName = new TFrmName(FrmMain);
  w.frmSetting = new TFrmSetting(FrmMain);
  w.frmPrize = new TFrmPrize(FrmMain);
  w.frmPrizeEdit = new TFrmPrizeEdit(w.frmPrize);
  w.frmCreateNum = new TFrmCreateNum(w.frmName);
  // With two or more screens they open on the operator's screen, never on the
  // stage's; with one screen above the stage, also in full screen.
  Common::SetStageWindow(FrmMain);
  for (QWidget *window :
       std::initializer_list<QWidget *>{w.frmName, w.frmSetting, w.frmPrize, w.frmPrizeEdit, w.frmCreateNum}) {
    // The window manager keeps a dialog-type window above its owner (the
    // stage); a plain window the stage in full screen would cover.
    if (window->windowType() == Qt::Window)
      window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    Common::OpenOnOperatorScreen(window, false);
  }
  // A save applies the look and, when another screen was chosen, moves the stage there.
  w.frmSetting->OnApplied = [FrmMain, w] {
    FrmMain->ApplyStageSettings();
    FrmMain->MoveToStageScreen();
    MoveOffStage(w);
  };
  // A screen plugged in or out: the stage follows its choice (or the primary screen).
  const auto followScreens = [FrmMain, w] {
    QTimer::singleShot(0, FrmMain, [FrmMain, w] {
      RunGuarded([FrmMain, &w] {
        FrmMain->MoveToStageScreen();
        MoveOffStage(w);
      });
    });
  };
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, FrmMain, followScreens);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, FrmMain, followScreens);
  QObject::connect(FrmMain, &TFrmMain::ShowPrizeWindow, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ShowWindow));
  // The drawn counts in the prize list follow every recorded round and reset.
  QObject::connect(FrmMain, &TFrmMain::ResultsChanged, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ReloadPrizes));
  // So does the winners column of the participant list while it is open.
  QObject::connect(FrmMain, &TFrmMain::ResultsChanged, w.frmName, GuardedSlot(w.frmName, &TFrmName::ResultsChanged));
  QObject::connect(FrmMain, &TFrmMain::ShowNameWindow, w.frmName, [n = w.frmName] { ShowAbove(n); });
  QObject::connect(FrmMain, &TFrmMain::ShowSettingWindow, w.frmSetting,
                   GuardedSlot(w.frmSetting, &TFrmSetting::ShowWindow));
  QObject::connect(FrmMain, &TFrmMain::ExportWinners, w.frmName, GuardedSlot(w.frmName, &TFrmName::ExportWinners));
  return w;
}

bool TakeEventFolder(TEventLock &Lock) {
  const TLockState state = Lock.Acquire();
  switch (state) {
  case TLockState::Locked: break;
  case TLockState::HeldHere: Common::ShowError(Lock.Message(state)); return false;
  case TLockState::HeldElsewhere:
  case TLockState::NoLockFile: {
    if (!Common::AskConfirm(Lock.Message(state), TConfirmDefault::No)) return false;
    QString logError;
    try {
      logError = Lock.TakeOver();
    } catch (...) {
      Common::ReportException(std::current_exception());
      return false;
    }
    if (!logError.isEmpty()) Common::ShowError(QStringLiteral("接管已完成，但抽奖记录无法写入：") + logError);
    break;
  }
  }
  // No other copy writes here now: what a killed write left can go.
  Data::RemoveLeftoverTempFiles(QDir::currentPath());
  return true;
}

void CheckEventDatabase() {
  TDbSession session;
  Data::Query(QStringLiteral("select count(*) from tb_Prize"));
  // The log's lines that a program killed after an action left waiting come
  // first. When the log cannot be written they wait on for the next action:
  // the stage's mark says so already (the log is checked when it is shown).
  Stage::LogWriteError([] { Stage::AppendPendingLog(QDir::currentPath()); });
  // Before the show, not after the first roll.
  if (!Stage::CanSaveResults(QDir::currentPath())) Common::ShowError(Stage::ReadOnlyEventText());
}

} // namespace Stage
