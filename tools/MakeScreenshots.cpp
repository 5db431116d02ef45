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
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Lets the windows paint.
void Settle(int Ms) {
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(QWidget *Window, const QString &Folder, const QString &Name) {
  const QString path = QDir(Folder).filePath(Name);
  if (Window->grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}
} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TLuckyApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 3 || arguments[1].startsWith(u'-')) {
    std::fputs("usage: ZorvaneShots EVENT_FOLDER PICTURE_FOLDER\n"
               "Saves pictures of the program's windows on EVENT_FOLDER into PICTURE_FOLDER.\n",
               stderr);
    return 2;
  }
  const QString pictures = QDir(arguments[2]).absolutePath();
  if (!QDir().mkpath(pictures) || !QDir::setCurrent(arguments[1])) {
    std::fprintf(stderr, "cannot use the folders %s and %s\n", qPrintable(arguments[1]), qPrintable(arguments[2]));
    return 1;
  }
  // No box waits for an answer, no music plays, no file manager opens.
  MessageSeam::SetAutomatic(true);
  ShellSeam::SetAutomatic(true);
  TFrmMain::SetSlideInEnabled(false);
  TFrmMain::SetMusicEnabled(false);
  TFrmMain::SetPreShowOfferEnabled(false);
  TFrmPrizeEdit::GNonBlockingModal = true;

  TFrmMain main;
  const Stage::TLuckyWindows windows = Stage::CreateLuckyWindows(&main);
  main.show();
  main.resize(1920, 1080);
  Settle(100);
  bool ok = Save(&main, pictures, QStringLiteral("stage.png"));

  windows.frmPrize->ShowWindow();
  Settle(50);
  ok = Save(windows.frmPrize, pictures, QStringLiteral("prize_list.png")) && ok;
  windows.frmPrize->resize(1200, 700);
  Settle(50);
  ok = Save(windows.frmPrize, pictures, QStringLiteral("prize_list_large.png")) && ok;
  windows.frmPrize->Adapter()->SelectRow(0); // the editor shows the first prize
  windows.frmPrize->findChild<QPushButton *>(QStringLiteral("btnEdit"))->click();
  Settle(50);
  ok = Save(windows.frmPrizeEdit, pictures, QStringLiteral("prize_edit.png")) && ok;
  windows.frmPrizeEdit->close();
  windows.frmPrize->close();

  TFrmSetting *settings = windows.frmSetting;
  settings->show();
  Settle(50);
  ok = Save(settings, pictures, QStringLiteral("settings.png")) && ok;
  settings->resize(820, 600);
  Settle(50);
  ok = Save(settings, pictures, QStringLiteral("settings-enlarged.png")) && ok;
  settings->findChild<TColorBox *>(u"clrbxMainTitleFontColor"_s)->showPopup();
  Settle(50);
  ok = Save(settings->findChild<TColorBox *>(u"clrbxMainTitleFontColor"_s)->view()->window(), pictures,
            QStringLiteral("settings-colours.png")) &&
       ok;
  settings->findChild<TColorBox *>(u"clrbxMainTitleFontColor"_s)->hidePopup();
  settings->close();
  std::printf("pictures in %s\n", qPrintable(pictures));
  return ok ? 0 : 1;
}
