#pragma once
// The number text of the up-downs, without their widgets.
#include <QString>

namespace Common {
// One step of an up-down on the text of its field, within [Min, Max]. The
// step starts from the number in Text (blanks around it ignored), or from
// NoNumber when Text holds none, and its result is kept inside the range.
// A step that leaves the number as it is leaves Text as it is. With
// KeepBeyond a step never moves the number against its own direction: a
// typed number beyond the range stays until a step in the other direction
// brings it back.
QString StepNumberText(const QString &Text, int Delta, int Min, int Max, qint64 NoNumber, bool KeepBeyond);
} // namespace Common
