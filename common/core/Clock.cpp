/*
 * Now gives the time fixed through ClockSeam while that time is valid, else the real time.
 */
#include "Clock.h"

namespace {
QDateTime GFixed;
}
QDateTime Common::Now() { return GFixed.isValid() ? GFixed : QDateTime::currentDateTime(); }
namespace ClockSeam {
void SetFixed(const QDateTime &T) { GFixed = T; }
} // namespace ClockSeam
