#include "LuckyApplication.h"
#include "ufrmMain.h"

int main(int argc, char **argv) {
  TLuckyApplication app(argc, argv);
  TFrmMain frmMain;
  frmMain.showMaximized();
  return app.exec();
}
