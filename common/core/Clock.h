#pragma once
#include <QDateTime>

// The program's clock; tests can fix it.
QDateTime Now();
namespace ClockSeam {
void setFixed(const QDateTime &t); // an invalid time returns to the real clock
}
