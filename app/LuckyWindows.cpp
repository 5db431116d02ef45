#include "LuckyWindows.h"

#include "Guard.h"
#include "SqliteHelper.h"

#include "ufrmCreateNum.h"
#include "ufrmMain.h"
#include "ufrmName.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"

namespace Stage {

namespace {
void ShowAbove(QWidget *w) {
  w->show();
  w->raise();
  w->activateWindow();
}
} // namespace

TLuckyWindows CreateLuckyWindows(TFrmMain *frmMain) {
  TLuckyWindows w;
  w.frmName = new TFrmName(frmMain);
  w.frmSetting = new TFrmSetting(frmMain);
  w.frmSetting->OnApplied = [frmMain] { frmMain->ApplyStageSettings(); };
  w.frmPrize = new TFrmPrize(frmMain);
  w.frmPrizeEdit = new TFrmPrizeEdit(w.frmPrize);
  w.frmCreateNum = new TFrmCreateNum(w.frmName);
  QObject::connect(frmMain, &TFrmMain::showPrizeWindow, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ShowWindow));
  // The drawn counts in the prize list follow every recorded round and reset.
  QObject::connect(frmMain, &TFrmMain::resultsChanged, w.frmPrize, GuardedSlot(w.frmPrize, &TFrmPrize::ReloadPrizes));
  QObject::connect(frmMain, &TFrmMain::showNameWindow, w.frmName, [n = w.frmName] { ShowAbove(n); });
  QObject::connect(frmMain, &TFrmMain::showSettingWindow, w.frmSetting,
                   GuardedSlot(w.frmSetting, &TFrmSetting::ShowWindow));
  QObject::connect(frmMain, &TFrmMain::exportWinners, w.frmName, GuardedSlot(w.frmName, &TFrmName::ExportWinners));
  return w;
}

void CheckEventDatabase() { Query(QStringLiteral("select count(*) from tb_Prize")); }

} // namespace Stage
