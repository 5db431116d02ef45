#pragma once
// The one rule for an integer written as text by the program itself (an id, a
// position): an optional '-', then the digits 0-9 only; no '+', no blanks.
#include <QString>
#include <optional>

namespace Data {

// The value of Text by that rule, or nothing when Text breaks it or the value
// does not fit in 64 bits.
inline std::optional<qint64> DecimalInteger(const QString &Text) {
  const qsizetype start = Text.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (Text.size() <= start) return std::nullopt;
  for (qsizetype i = start; i < Text.size(); ++i)
    if (Text[i] < QLatin1Char('0') || Text[i] > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 value = Text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

} // namespace Data
