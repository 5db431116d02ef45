#pragma once
#include <QApplication>

// The application object: the last net. An error that escapes a window's
// event handler (they all run their bodies through RunGuarded, Guard.h) is
// caught here and shown in the standard error box; the program goes on.
class TLuckyApplication : public QApplication {
  Q_OBJECT
public:
  TLuckyApplication(int &Argc, char **Argv);
  bool notify(QObject *Receiver, QEvent *Event) override;
};

// The guard every window's handler goes through (RunGuarded).
#include "Guard.h"
