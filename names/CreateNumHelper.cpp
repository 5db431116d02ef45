/*
 * Turns the number generator's field texts into a preview or into a run, and writes a run's titles
 * into the name table. NumberPreview and ReadNumberRun parse the fields with FieldToInt and pad
 * with PadNumber. GenerateNumbers walks Start..End inside one TNameBatch, testing each title for
 * an existing row, then for the exclusion, then inserting it. The batch is committed once, after
 * the whole walk.
 */
#include "CreateNumHelper.h"

#include "AppError.h"
#include "NameBatchHelper.h"

// toInt already fails on an empty text, and the message quotes the untrimmed Text.
int FieldToInt(const QString &Text) {
  const QString T = Text.trimmed();
  bool Ok = false;
  const int Value = T.toInt(&Ok, 10);
  if (!Ok || T.isEmpty())
    throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return Value;
}

// The sign is not counted in Width, so PadNumber(-7, 3) gives "-007".
QString PadNumber(qint64 N, int Width) {
  QString Digits = QString::number(N < 0 ? -N : N);
  if (Digits.size() < Width) Digits = QString(Width - Digits.size(), QLatin1Char('0')) + Digits;
  return N < 0 ? QLatin1Char('-') + Digits : Digits;
}

TNumberPreview NumberPreview(const QString &StartText, const QString &EndText, const QString &Prefix,
                             const QString &Suffix, const QString &FixLongText) {
  TNumberPreview Result;
  // The starting width is the character count of the untrimmed end text. With EndText "100" and a
  // field of "2", only RaiseWidth = 3 is set. With a field of "3" and start "1", the text is "001
  // - 100" with the prefix and suffix around each number.
  int Width = int(EndText.size());
  const int Fix = FieldToInt(FixLongText);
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

TNumberRun ReadNumberRun(const QString &StartText, const QString &EndText, const QString &Prefix,
                         const QString &Suffix, bool Remove, const QString &RemoveText,
                         const QString &FixLongText) {
  TNumberRun Run;
  Run.Start = FieldToInt(StartText);
  Run.End = FieldToInt(EndText);
  Run.Prefix = Prefix.trimmed();
  Run.Suffix = Suffix.trimmed();
  Run.Remove = Remove;
  Run.RemoveStr = RemoveText.trimmed();
  const int Fix = FieldToInt(FixLongText);
  // Counts the digits of |End|, so End -1234 with a field of 2 gives width 4. The widening to
  // qint64 keeps qAbs from overflowing at the lowest int.
  const int Digits = int(QString::number(qAbs(qint64(Run.End))).size());
  Run.Width = qMax(Fix, Digits);
  return Run;
}

QString NumberTitle(const TNumberRun &Run, qint64 N) { return Run.Prefix + PadNumber(N, Run.Width) + Run.Suffix; }

bool IsExcluded(const TNumberRun &Run, const QString &Title) {
  return Run.Remove && !Run.RemoveStr.isEmpty() && Title.contains(Run.RemoveStr, Qt::CaseSensitive);
}

TNumberCounts GenerateNumbers(const TNumberRun &Run, const TNumberProgress &Progress) {
  TNumberCounts Counts;
  if (Run.End < Run.Start) {
    if (Progress) Progress(Counts, 0, 0);
    return Counts;
  }
  // Total and the loop variable are qint64, so a run ending at the largest int neither overflows
  // nor loops forever.
  const qint64 Total = qint64(Run.End) - Run.Start + 1;
  TNameBatch Batch;
  qint64 Done = 0;
  for (qint64 N = Run.Start; N <= Run.End; ++N, ++Done) {
    // Progress fires every NameBatchProgressStep titles but never at 0; the final call after the
    // loop reports Total of Total.
    if (Progress && Done > 0 && Done % NameBatchProgressStep == 0) Progress(Counts, Done, Total);
    const QString Title = NumberTitle(Run, N);
    // An existing title counts as repeated even when it would also be excluded. An insert that
    // returns false counts nowhere.
    if (Batch.Exists(Title))
      ++Counts.Repeated;
    else if (IsExcluded(Run, Title))
      ++Counts.Removed;
    else if (Batch.Insert(Title))
      ++Counts.Saved;
  }
  // An exception from Exists or Insert leaves the loop before this commit.
  Batch.Commit();
  if (Progress) Progress(Counts, Total, Total);
  return Counts;
}
