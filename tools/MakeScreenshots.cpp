// Saves pictures of the program's windows, for the manual and for looking at
// a change: the stage, the prize list, the prize editor and the settings window
// (as it opens, enlarged, and with its colour list open), painted offscreen on
// a 1920 x 1080 screen. The windows open on the event folder given (a demo
// event from ZorvaneDemo shows them filled); nothing is drawn and no setting
// is saved.
//   usage: ZorvaneShots EVENT_FOLDER PICTURE_FOLDER
#include "uVirtualTreeHelper.h"
#include "LuckyApplication.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "ShellHelper.h"
#include "ufrmMain.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "ufrmSetting.h"
#include "SettingControls.h"

#include <QAbstractItemView>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {
// Lets the windows paint.
void Settle(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

bool Save(QWidget *AWindow, const QString &AFolder, const QString &AName) {
  const QString Path = QDir(AFolder).filePath(AName);
  if (AWindow->grab().save(Path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
  return false;
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication App(argc, argv);
  const QStringList Arguments = QCoreApplication::arguments();
  if (Arguments.size() != 3 || Arguments[1].startsWith(u'-')) {
    std::fputs("usage: ZorvaneShots EVENT_FOLDER PICTURE_FOLDER\n"
               "Saves pictures of the program's windows on EVENT_FOLDER into PICTURE_FOLDER.\n",
               stderr);
    return 2;
  }
  const QString Pictures = QDir(Arguments[2]).absolutePath();
  if (!QDir().mkpath(Pictures) || !QDir::setCurrent(Arguments[1])) {
    std::fprintf(stderr, "cannot use the folders %s and %s\n", qPrintable(Arguments[1]), qPrintable(Arguments[2]));
    return 1;
  }
  // No box waits for an answer, no music plays, no file manager opens.
  MessageSeam::setAutomatic(true);
  ShellSeam::setAutomatic(true);
  TFrmMain::SetSlideInEnabled(false);
  TFrmMain::SetMusicEnabled(false);
  TFrmMain::SetPreShowOfferEnabled(false);
  TFrmPrizeEdit::NonBlockingModal = true;

  TFrmMain Main;
  const Stage::TLuckyWindows Windows = Stage::CreateLuckyWindows(&Main);
  Main.show();
  Main.resize(1920, 1080);
  Settle(100);
  bool Ok = Save(&Main, Pictures, QStringLiteral("stage.png"));

  Windows.frmPrize->ShowWindow();
  Settle(50);
  Ok = Save(Windows.frmPrize, Pictures, QStringLiteral("prize_list.png")) && Ok;
  Windows.frmPrize->resize(1200, 700);
  Settle(50);
  Ok = Save(Windows.frmPrize, Pictures, QStringLiteral("prize_list_large.png")) && Ok;
  Windows.frmPrize->Adapter()->SelectRow(0); // the editor shows the first prize
  Windows.frmPrize->btnEditClick();
  Settle(50);
  Ok = Save(Windows.frmPrizeEdit, Pictures, QStringLiteral("prize_edit.png")) && Ok;
  Windows.frmPrizeEdit->close();
  Windows.frmPrize->close();

  TFrmSetting *Settings = Windows.frmSetting;
  Settings->show();
  Settle(50);
  Ok = Save(Settings, Pictures, QStringLiteral("settings.png")) && Ok;
  Settings->resize(820, 600);
  Settle(50);
  Ok = Save(Settings, Pictures, QStringLiteral("settings-enlarged.png")) && Ok;
  Settings->clrbxMainTitleFontColor->showPopup();
  Settle(50);
  Ok =
      Save(Settings->clrbxMainTitleFontColor->view()->window(), Pictures, QStringLiteral("settings-colours.png")) && Ok;
  Settings->clrbxMainTitleFontColor->hidePopup();
  Settings->close();
  std::printf("pictures in %s\n", qPrintable(Pictures));
  return Ok ? 0 : 1;
}
