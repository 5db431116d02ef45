#include "LuckyApplication.h"
#include "DrawEngine.h"
#include "LuckyWindows.h"
#include "ufrmMain.h"

#include <cstdio>

int main(int argc, char **argv) {
  // Qt 6.4's FFmpeg media backend crashes without a sound device; GStreamer does not.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  TLuckyApplication app(argc, argv);
  // The start-up benchmark asks the program to report its first painted frame and end.
  const bool firstFrameProbe = qEnvironmentVariableIsSet("ZORVANE_FIRST_FRAME_PROBE");
  if (firstFrameProbe) TFrmMain::SetSlideInEnabled(false);
  // The draw's generator is seeded once, before any window exists.
  TPicker::Shared();
  TFrmMain frmMain;
  CreateLuckyWindows(&frmMain);
  if (firstFrameProbe)
    QObject::connect(&frmMain, &TFrmMain::firstFramePainted, &app, [] {
      std::puts("first-frame");
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  frmMain.showMaximized();
  return app.exec();
}
