#include "NumberText.h"

#include <algorithm>

QString Common::StepNumberText(const QString &Text, int Delta, int Min, int Max, qint64 NoNumber, bool KeepBeyond) {
  bool Ok = false;
  const qint64 Now = Text.trimmed().toLongLong(&Ok);
  const qint64 From = Ok ? Now : NoNumber;
  const qint64 To = std::clamp<qint64>(From + Delta, Min, Max);
  if (KeepBeyond && ((Delta > 0 && To <= From) || (Delta < 0 && To >= From))) return Text;
  if (Ok && To == Now) return Text;
  return QString::number(To);
}
