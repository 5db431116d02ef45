#include "LuckyApplication.h"

TLuckyApplication::TLuckyApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TLuckyApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return true;
  }
}
