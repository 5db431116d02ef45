/*
 * Generates runs of padded numbers as titles, within limits on width, run size, title length and
 * department length. NumberRunRefusal holds these limits and is applied both by ReadNumberRun and
 * again by GenerateNumbers. WriteNumberTitle formats into a caller's buffer that the loop reuses.
 * GenerateNumbers can stop at each progress point through Cancel, and inserts a person with the
 * run's department when one is set.
 */
#include "CreateNumHelper.h"

#include "AppError.h"
#include "NameBatchHelper.h"

namespace Names {

int FieldToInt(const QString &Text) {
  const QString t = Text.trimmed();
  bool ok = false;
  const int value = t.toInt(&ok, 10);
  if (!ok || t.isEmpty()) throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return value;
}

namespace {
QString WidthTooLargeText() { return QStringLiteral("固定倍数最大为 %1").arg(MaxNumberWidth); }

// The width field read and checked against MaxNumberWidth.
int ReadWidthField(const QString &FixLongText) {
  const int fix = FieldToInt(FixLongText);
  // In NumberPreview this check runs before the start and end are parsed, so a too-large width is
  // reported first.
  if (fix > MaxNumberWidth) throw EAppError(WidthTooLargeText());
  return fix;
}
} // namespace

QString PadNumber(qint64 N, int Width) {
  QString digits = QString::number(N < 0 ? -N : N);
  if (digits.size() < Width) digits = QString(Width - digits.size(), QLatin1Char('0')) + digits;
  return N < 0 ? QLatin1Char('-') + digits : digits;
}

TNumberPreview NumberPreview(const QString &StartText, const QString &EndText, const QString &Prefix,
                             const QString &Suffix, const QString &FixLongText) {
  TNumberPreview result;
  // The end text's untrimmed length is compared with the width field to decide whether to raise
  // it.
  int width = int(EndText.size());
  const int fix = ReadWidthField(FixLongText);
  if (fix < width) {
    // Raising the field runs the preview again with the new width.
    result.RaiseWidth = width;
    return result;
  }
  width = fix;
  const int start = FieldToInt(StartText);
  const int end = FieldToInt(EndText);
  const QString p = Prefix.trimmed();
  const QString s = Suffix.trimmed();
  result.Text = p + PadNumber(start, width) + s + QStringLiteral(" - ") + p + PadNumber(end, width) + s;
  return result;
}

TNumberRun ReadNumberRun(const QString &StartText, const QString &EndText, const QString &Prefix, const QString &Suffix,
                         bool Remove, const QString &RemoveText, const QString &FixLongText) {
  TNumberRun run;
  run.Start = FieldToInt(StartText);
  run.End = FieldToInt(EndText);
  run.Prefix = Prefix.trimmed();
  run.Suffix = Suffix.trimmed();
  run.Remove = Remove;
  run.RemoveStr = RemoveText.trimmed();
  const int fix = ReadWidthField(FixLongText);
  const int digits = int(QString::number(qAbs(qint64(run.End))).size());
  run.Width = qMax(fix, digits);
  // Checks the combined width, the run size and the title lengths after all the fields are read.
  const QString refusal = NumberRunRefusal(run);
  if (!refusal.isEmpty()) throw EAppError(refusal);
  return run;
}

qint64 NumberRunSize(const TNumberRun &Run) {
  // Start 5 and End 3 give 0. The widest int run, from -2147483648 to 2147483647, gives
  // 4294967296, which fits in qint64.
  return Run.End < Run.Start ? 0 : qint64(Run.End) - qint64(Run.Start) + 1;
}

QString NumberRunRefusal(const TNumberRun &Run) {
  if (Run.Width > MaxNumberWidth) return WidthTooLargeText();
  if (IsTitleTooLong(Run.Dept)) return QStringLiteral("部门最多 %1 个字符").arg(MaxTitleLength);
  const qint64 size = NumberRunSize(Run);
  // The size is checked before any title is built.
  if (size > MaxNumbersPerRun)
    return QStringLiteral("一次最多生成 %1 个号码，现在是 %2 个，请缩小起始数字到结束数字的范围")
        .arg(MaxNumbersPerRun)
        .arg(size);
  if (size > 0) {
    // The longest title of the run has the most digits: the start or the end.
    const int longest = qMax(TitleLength(NumberTitle(Run, Run.Start)), TitleLength(NumberTitle(Run, Run.End)));
    if (longest > MaxTitleLength)
      return QStringLiteral("生成的号码最长 %1 个字符，现在是 %2 个，请缩短前缀或后缀")
          .arg(MaxTitleLength)
          .arg(longest);
  }
  return QString();
}

QString NumberTitle(const TNumberRun &Run, qint64 N) {
  QString title;
  WriteNumberTitle(title, Run, N);
  return title;
}

void WriteNumberTitle(QString &Out, const TNumberRun &Run, qint64 N) {
  // Twenty slots hold every quint64 in decimal. 0 - quint64(N) gives the magnitude even for the
  // lowest qint64, without signed overflow. The do-while writes "0" for N = 0. Digits are stored
  // least significant first and appended in reverse, so Prefix "A", Width 3 and N -7 give "A-007".
  char16_t digits[20];
  int count = 0;
  quint64 rest = N < 0 ? 0 - quint64(N) : quint64(N);
  do {
    digits[count++] = char16_t(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  Out.truncate(0); // the buffer is kept for the next title
  Out.append(Run.Prefix);
  if (N < 0) Out.append(QLatin1Char('-'));
  for (int i = count; i < Run.Width; ++i) Out.append(QLatin1Char('0'));
  while (count > 0) Out.append(QChar(digits[--count]));
  Out.append(Run.Suffix);
}

bool IsExcluded(const TNumberRun &Run, const QString &Title) {
  return Run.Remove && !Run.RemoveStr.isEmpty() && Title.contains(Run.RemoveStr, Qt::CaseSensitive);
}

TNumberCounts GenerateNumbers(const TNumberRun &Run, const TNumberProgress &Progress, const TNumberCancel &Cancel,
                              const TRowRefusalNotice &OnRowRefused, TWrittenPeople *Written) {
  const QString refusal = NumberRunRefusal(Run);
  // Repeated here for runs not built by ReadNumberRun.
  if (!refusal.isEmpty()) throw EAppError(refusal);
  TNumberCounts counts;
  if (Run.End < Run.Start) {
    if (Progress) Progress(counts, 0, 0);
    return counts;
  }
  const qint64 total = NumberRunSize(Run);
  // The run's titles differ from each other; rolls back unless committed below.
  TNameBatch batch(OnRowRefused, true, Written);
  qint64 done = 0;
  QString title;
  for (qint64 n = Run.Start; n <= Run.End; ++n, ++done) {
    // Cancel is asked only at progress points. The counts so far are discarded, and returning here
    // leaves the batch uncommitted.
    if (done > 0 && done % NameBatchProgressStep == 0) {
      if (Progress) Progress(counts, done, total);
      if (Cancel && Cancel()) {
        TNumberCounts stopped; // nothing of the run is kept
        stopped.Cancelled = true;
        return stopped;
      }
    }
    WriteNumberTitle(title, Run, n);
    if (batch.Exists(title))
      ++counts.Repeated;
    else if (IsExcluded(Run, title))
      ++counts.Removed;
    else if (Run.Dept.isEmpty() ? batch.Insert(title) : batch.InsertPerson(title, QString(), Run.Dept))
      ++counts.Saved;
  }
  batch.Commit();
  // The last progress call reports total of total after the commit.
  if (Progress) Progress(counts, total, total);
  return counts;
}

} // namespace Names
