/*
 * Steps the number in an up-down's text by a clamped delta, and returns the text unchanged
 * whenever the number does not move.
 */
#include "NumberText.h"

#include <algorithm>

QString Common::StepNumberText(const QString &Text, int Delta, int Min, int Max, qint64 NoNumber, bool KeepBeyond) {
  bool ok = false;
  const qint64 now = Text.trimmed().toLongLong(&ok);
  const qint64 from = ok ? now : NoNumber;
  const qint64 to = std::clamp<qint64>(from + Delta, Min, Max);
  // Example: with Text "150", Max 100 and Delta +1, to is 100, which is below from, so "150"
  // stays. With Delta -1 the result becomes "100".
  if (KeepBeyond && ((Delta > 0 && to <= from) || (Delta < 0 && to >= from))) return Text;
  if (ok && to == now) return Text;
  return QString::number(to);
}
