#include "Clock.h"

namespace {
QDateTime g_fixed;
}
QDateTime Now() { return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime(); }
namespace ClockSeam {
void setFixed(const QDateTime &t) { g_fixed = t; }
} // namespace ClockSeam
