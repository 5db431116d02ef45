#include "LuckyApplication.h"
#include "ufrmMain.h"

int main(int argc, char **argv) {
  // Qt 6.4's FFmpeg media backend crashes without a sound device; GStreamer does not.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  TLuckyApplication app(argc, argv);
  TFrmMain frmMain;
  frmMain.showMaximized();
  return app.exec();
}
