#pragma once
#include <QDateTime>

namespace Common {
// The program's clock; tests can fix it.
QDateTime Now();
} // namespace Common
namespace ClockSeam {
void SetFixed(const QDateTime &T); // an invalid time returns to the real clock
}
