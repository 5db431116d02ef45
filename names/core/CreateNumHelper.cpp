#include "CreateNumHelper.h"

#include "AppError.h"
#include "NameBatchHelper.h"

namespace Names {

int FieldToInt(const QString &Text) {
  const QString T = Text.trimmed();
  bool Ok = false;
  const int Value = T.toInt(&Ok, 10);
  if (!Ok || T.isEmpty()) throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return Value;
}

namespace {
QString WidthTooLargeText() { return QStringLiteral("固定倍数最大为 %1").arg(MaxNumberWidth); }

// The width field read and checked against MaxNumberWidth.
int ReadWidthField(const QString &FixLongText) {
  const int Fix = FieldToInt(FixLongText);
  if (Fix > MaxNumberWidth) throw EAppError(WidthTooLargeText());
  return Fix;
}
} // namespace

QString PadNumber(qint64 N, int Width) {
  QString Digits = QString::number(N < 0 ? -N : N);
  if (Digits.size() < Width) Digits = QString(Width - Digits.size(), QLatin1Char('0')) + Digits;
  return N < 0 ? QLatin1Char('-') + Digits : Digits;
}

TNumberPreview NumberPreview(const QString &StartText, const QString &EndText, const QString &Prefix,
                             const QString &Suffix, const QString &FixLongText) {
  TNumberPreview Result;
  int Width = int(EndText.size());
  const int Fix = ReadWidthField(FixLongText);
  if (Fix < Width) {
    // Raising the field runs the preview again with the new width.
    Result.RaiseWidth = Width;
    return Result;
  }
  Width = Fix;
  const int Start = FieldToInt(StartText);
  const int End = FieldToInt(EndText);
  const QString P = Prefix.trimmed();
  const QString S = Suffix.trimmed();
  Result.Text = P + PadNumber(Start, Width) + S + QStringLiteral(" - ") + P + PadNumber(End, Width) + S;
  return Result;
}

TNumberRun ReadNumberRun(const QString &StartText, const QString &EndText, const QString &Prefix, const QString &Suffix,
                         bool Remove, const QString &RemoveText, const QString &FixLongText) {
  TNumberRun Run;
  Run.Start = FieldToInt(StartText);
  Run.End = FieldToInt(EndText);
  Run.Prefix = Prefix.trimmed();
  Run.Suffix = Suffix.trimmed();
  Run.Remove = Remove;
  Run.RemoveStr = RemoveText.trimmed();
  const int Fix = ReadWidthField(FixLongText);
  const int Digits = int(QString::number(qAbs(qint64(Run.End))).size());
  Run.Width = qMax(Fix, Digits);
  const QString Refusal = NumberRunRefusal(Run);
  if (!Refusal.isEmpty()) throw EAppError(Refusal);
  return Run;
}

qint64 NumberRunSize(const TNumberRun &Run) {
  return Run.End < Run.Start ? 0 : qint64(Run.End) - qint64(Run.Start) + 1;
}

QString NumberRunRefusal(const TNumberRun &Run) {
  if (Run.Width > MaxNumberWidth) return WidthTooLargeText();
  if (IsTitleTooLong(Run.Dept)) return QStringLiteral("部门最多 %1 个字符").arg(MaxTitleLength);
  const qint64 Size = NumberRunSize(Run);
  if (Size > MaxNumbersPerRun)
    return QStringLiteral("一次最多生成 %1 个号码，现在是 %2 个，请缩小起始数字到结束数字的范围")
        .arg(MaxNumbersPerRun)
        .arg(Size);
  if (Size > 0) {
    // The longest title of the run has the most digits: the start or the end.
    const int Longest = qMax(TitleLength(NumberTitle(Run, Run.Start)), TitleLength(NumberTitle(Run, Run.End)));
    if (Longest > MaxTitleLength)
      return QStringLiteral("生成的号码最长 %1 个字符，现在是 %2 个，请缩短前缀或后缀")
          .arg(MaxTitleLength)
          .arg(Longest);
  }
  return QString();
}

QString NumberTitle(const TNumberRun &Run, qint64 N) {
  QString Title;
  WriteNumberTitle(Title, Run, N);
  return Title;
}

void WriteNumberTitle(QString &Out, const TNumberRun &Run, qint64 N) {
  char16_t Digits[20];
  int Count = 0;
  quint64 Rest = N < 0 ? 0 - quint64(N) : quint64(N);
  do {
    Digits[Count++] = char16_t(u'0' + Rest % 10);
    Rest /= 10;
  } while (Rest != 0);
  Out.truncate(0); // the buffer is kept for the next title
  Out.append(Run.Prefix);
  if (N < 0) Out.append(QLatin1Char('-'));
  for (int i = Count; i < Run.Width; ++i) Out.append(QLatin1Char('0'));
  while (Count > 0) Out.append(QChar(Digits[--Count]));
  Out.append(Run.Suffix);
}

bool IsExcluded(const TNumberRun &Run, const QString &Title) {
  return Run.Remove && !Run.RemoveStr.isEmpty() && Title.contains(Run.RemoveStr, Qt::CaseSensitive);
}

TNumberCounts GenerateNumbers(const TNumberRun &Run, const TNumberProgress &Progress, const TNumberCancel &Cancel,
                              const TRowRefusalNotice &OnRowRefused, TWrittenPeople *Written) {
  const QString Refusal = NumberRunRefusal(Run);
  if (!Refusal.isEmpty()) throw EAppError(Refusal);
  TNumberCounts Counts;
  if (Run.End < Run.Start) {
    if (Progress) Progress(Counts, 0, 0);
    return Counts;
  }
  const qint64 Total = NumberRunSize(Run);
  // The run's titles differ from each other; rolls back unless committed below.
  TNameBatch Batch(OnRowRefused, true, Written);
  qint64 Done = 0;
  QString Title;
  for (qint64 N = Run.Start; N <= Run.End; ++N, ++Done) {
    if (Done > 0 && Done % NameBatchProgressStep == 0) {
      if (Progress) Progress(Counts, Done, Total);
      if (Cancel && Cancel()) {
        TNumberCounts Stopped; // nothing of the run is kept
        Stopped.Cancelled = true;
        return Stopped;
      }
    }
    WriteNumberTitle(Title, Run, N);
    if (Batch.Exists(Title))
      ++Counts.Repeated;
    else if (IsExcluded(Run, Title))
      ++Counts.Removed;
    else if (Run.Dept.isEmpty() ? Batch.Insert(Title) : Batch.InsertPerson(Title, QString(), Run.Dept))
      ++Counts.Saved;
  }
  Batch.Commit();
  if (Progress) Progress(Counts, Total, Total);
  return Counts;
}

} // namespace Names
