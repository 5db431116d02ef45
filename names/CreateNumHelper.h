#pragma once
// Runs of zero-padded numbers that become participants.
#include <QString>

#include <functional>

// A field read as an integer: the trimmed text must be a decimal number in
// the 32-bit signed range, otherwise an EAppError
// "'<text>' is not a valid integer value" is raised.
int FieldToInt(const QString &Text);

// N in decimal with at least Width digits, padded with leading zeros (as the
// format "%.<Width>d"); a number with more digits is written in full.
QString PadNumber(qint64 N, int Width);

// The preview of the generator's fields.
struct TNumberPreview {
  QString Text;       // "<first> - <last>"
  int RaiseWidth = -1; // the width field is to be raised to this value; -1: left alone
};
// StartText/EndText as they stand, Prefix/Suffix trimmed here, width field
// trimmed here. The width is the larger of the width field and the number of
// characters of the end text. When the field is the smaller, only RaiseWidth
// is set (Text stays empty): the caller raises the field, and the change runs
// the preview again. Conversion errors raise EAppError (the width field is
// read first, then the start and the end).
TNumberPreview NumberPreview(const QString &StartText, const QString &EndText, const QString &Prefix,
                             const QString &Suffix, const QString &FixLongText);

// The parameters of one run, read from the fields' texts.
struct TNumberRun {
  int Start = 1;
  int End = 100;
  int Width = 3; // larger of the width field and the number of digits of End
  QString Prefix;
  QString Suffix;
  bool Remove = true;   // the exclusion box is checked
  QString RemoveStr;    // trimmed; an empty text excludes nothing
};
TNumberRun ReadNumberRun(const QString &StartText, const QString &EndText, const QString &Prefix,
                         const QString &Suffix, bool Remove, const QString &RemoveText,
                         const QString &FixLongText);

// The text of number N in a run: prefix, N padded to the width, suffix.
QString NumberTitle(const TNumberRun &Run, qint64 N);
// True when the run's exclusion applies to Title (plain substring test with
// letters compared exactly; an empty exclusion text never occurs).
bool IsExcluded(const TNumberRun &Run, const QString &Title);

struct TNumberCounts {
  int Saved = 0;
  int Repeated = 0;
  int Removed = 0;
};
using TNumberProgress = std::function<void(const TNumberCounts &, qint64 Done, qint64 Total)>;

// Generates Start..End (nothing when End < Start) in one transaction: a text
// that exists already (ASCII case ignored) counts as repeated, before the
// exclusion test; an excluded text counts as removed; every other text is
// inserted and counted as saved when the insert succeeds.
TNumberCounts GenerateNumbers(const TNumberRun &Run, const TNumberProgress &Progress = {});
