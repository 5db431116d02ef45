#include "LuckyApplication.h"
#include "AppError.h"
#include "ClearMemoryHelper.h"
#include "CommandLine.h"
#include "DrawController.h"
#include "DrawEngine.h"
#include "EventFolder.h"
#include "EventLock.h"
#include "ExcelExport.h"
#include "FontHelper.h"
#include "LuckyWindows.h"
#include "MessageHelper.h"
#include "ufrmMain.h"
#include "ufrmName.h"

#include <QDir>
#include <QKeyEvent>

#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
  Stage::UseOneHeap();
  // --help, --version and a command line that is refused are answered on the
  // terminal before the application object exists: no display is needed, no
  // window opens and no file is made.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const TCommandLine commandLine = Stage::ReadCommandLine(arguments);
  if (commandLine.Action != TCommandAction::Run) return Stage::AnswerCommandLine(commandLine);
  // Qt 6.4's FFmpeg media backend crashes without a sound device; GStreamer does not.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  TLuckyApplication app(argc, argv);
  // The start-up benchmark asks the program to report its first painted frame and end.
  const bool firstFrameProbe = qEnvironmentVariableIsSet("ZORVANE_FIRST_FRAME_PROBE");
  if (firstFrameProbe) TFrmMain::SetSlideInEnabled(false);
  // Without a font that draws Chinese every label would be a row of empty boxes: said in English.
  Common::CheckChineseFont();
  // `ZorvaneLucky FOLDER`: FOLDER is the event folder (made with its media folders when missing).
  const QString eventFolder = Stage::EventFolderFromArguments(QCoreApplication::arguments());
  if (!eventFolder.isEmpty() && !RunGuarded([&eventFolder] { Stage::OpenEventFolder(eventFolder); })) return 1;
  // One copy of the program per event folder; the second one changes nothing.
  TEventLock eventLock;
  if (!Stage::TakeEventFolder(eventLock)) return 1;
  // The draw's generator is seeded once, before any window exists.
  TPicker::Shared();
  TFrmMain frmMain;
  const Stage::TLuckyWindows windows = Stage::CreateLuckyWindows(&frmMain);
  // With the value "names" the participant list is opened over the stage
  // after the first frame; the program reports once it is shown and runs on
  // (the memory benchmark reads its peak, then ends it). With "run" the first
  // prize is loaded by the draw key and, once its candidates are ready, the
  // list is opened and exported to probe-export.xlsx in the event folder.
  if (firstFrameProbe)
    QObject::connect(&frmMain, &TFrmMain::FirstFramePainted, &app, [&frmMain, windows] {
      std::puts("first-frame");
      std::fflush(stdout);
      const QString probe = qEnvironmentVariable("ZORVANE_FIRST_FRAME_PROBE");
      if (probe == QLatin1String("run")) {
        // The SPACE that loads the prize, as the keyboard gives it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&frmMain, &press);
        QCoreApplication::sendEvent(&frmMain, &release);
        auto *poll = new QTimer(&frmMain);
        QObject::connect(poll, &QTimer::timeout, &frmMain, [&frmMain, windows, poll] {
          if (!frmMain.Draw().CandidatesReady()) return;
          poll->stop();
          emit frmMain.ShowNameWindow();
          // The probe answers on its output, which the memory benchmark reads;
          // a failed export is that answer, with its reason.
          try {
            Names::ExportGridToFile(QDir::current().filePath(QStringLiteral("probe-export.xlsx")),
                                    *windows.frmName->Adapter());
            std::puts("run-done");
          } catch (const EAppError &e) {
            std::puts("run-failed");
            std::fprintf(stderr, "%s\n", e.what());
          }
          std::fflush(stdout);
        });
        poll->start(50);
        return;
      }
      if (probe != QLatin1String("names")) {
        QCoreApplication::quit();
        return;
      }
      emit frmMain.ShowNameWindow();
      QTimer::singleShot(0, &frmMain, [] {
        std::puts("names-shown");
        std::fflush(stdout);
      });
    });
  frmMain.showMaximized();
  // An unreadable database is reported once the stage is on screen.
  QTimer::singleShot(0, &frmMain, [] { RunGuarded(Stage::CheckEventDatabase); });
  return app.exec();
}
