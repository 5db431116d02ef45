#pragma once
#include <QApplication>

// The application object: an error that escapes any window's event handler is
// caught here and shown in the standard error box; the program goes on.
class TLuckyApplication : public QApplication {
  Q_OBJECT
public:
  TLuckyApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

// Runs Action and reports an error it raises in the standard error box.
// Returns false when an error was reported.
template <typename F> bool RunGuarded(F &&Action);

#include "MessageHelper.h"
template <typename F> bool RunGuarded(F &&Action) {
  try {
    Action();
    return true;
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}
