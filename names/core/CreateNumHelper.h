#pragma once
// Runs of zero-padded numbers that become participants.
#include <QString>

#include <functional>

#include "NameBatchHelper.h"

namespace Names {

// The widest padding the width field takes: no participant title needs more
// digits, and a wider one would only build huge texts.
inline constexpr int MaxNumberWidth = 32;
// The most numbers one run makes (the list is meant for people and tickets).
inline constexpr qint64 MaxNumbersPerRun = 1000000;

// A field read as an integer: the trimmed text must be a decimal number in
// the 32-bit signed range, otherwise an EAppError
// "'<text>' is not a valid integer value" is raised.
int FieldToInt(const QString &Text);

// N in decimal with at least Width digits, padded with leading zeros (as the
// format "%.<Width>d"); a number with more digits is written in full.
QString PadNumber(qint64 N, int Width);

// The preview of the generator's fields.
struct TNumberPreview {
  QString Text;        // "<first> - <last>"
  int RaiseWidth = -1; // the width field is to be raised to this value; -1: left alone
};
// StartText/EndText as they stand, Prefix/Suffix trimmed here, width field
// trimmed here. The width is the larger of the width field and the number of
// characters of the end text. When the field is the smaller, only RaiseWidth
// is set (Text stays empty): the caller raises the field, and the change runs
// the preview again. Conversion errors raise EAppError (the width field is
// read first, then the start and the end); so does a width field above
// MaxNumberWidth.
TNumberPreview NumberPreview(const QString &StartText, const QString &EndText, const QString &Prefix,
                             const QString &Suffix, const QString &FixLongText);

// The parameters of one run, read from the fields' texts.
struct TNumberRun {
  int Start = 1;
  int End = 100;
  int Width = 3; // larger of the width field and the number of digits of End
  QString Prefix;
  QString Suffix;
  bool Remove = true; // the exclusion box is checked
  QString RemoveStr;  // trimmed; an empty text excludes nothing
  QString Dept{};     // the 部门 every number of the run gets (cleaned as a title); empty for none
};
// Reads the fields (conversion errors as NumberPreview) and refuses, with an
// EAppError that says what is allowed, a width above MaxNumberWidth, a run of
// more than MaxNumbersPerRun numbers and titles longer than MaxTitleLength.
TNumberRun ReadNumberRun(const QString &StartText, const QString &EndText, const QString &Prefix, const QString &Suffix,
                         bool Remove, const QString &RemoveText, const QString &FixLongText);

// The text of number N in a run: prefix, N padded to the width, suffix.
QString NumberTitle(const TNumberRun &Run, qint64 N);
// NumberTitle written into Out, whose memory is kept for the next title.
void WriteNumberTitle(QString &Out, const TNumberRun &Run, qint64 N);
// True when the run's exclusion applies to Title (plain substring test with
// letters compared exactly; an empty exclusion text never occurs).
bool IsExcluded(const TNumberRun &Run, const QString &Title);

// Why a run cannot be made (width, count or title length as ReadNumberRun
// checks them, or a 部门 longer than a title may be); empty when it can.
QString NumberRunRefusal(const TNumberRun &Run);
// How many numbers Start..End holds (0 when End < Start).
qint64 NumberRunSize(const TNumberRun &Run);

struct TNumberCounts {
  int Saved = 0;
  int Repeated = 0;
  int Removed = 0;
  bool Cancelled = false; // the run was stopped; nothing of it was kept
};
using TNumberProgress = std::function<void(const TNumberCounts &, qint64 Done, qint64 Total)>;
// Asked after every progress report: true stops the run.
using TNumberCancel = std::function<bool()>;

// Generates Start..End (nothing when End < Start) in one transaction: a text
// that exists already (ASCII case ignored) counts as repeated, before the
// exclusion test; an excluded text counts as removed; every other text is
// inserted and counted as saved when the insert succeeds. A run that
// NumberRunRefusal refuses raises EAppError before anything is written. When
// Cancel answers true the run stops, rolls back everything it wrote and
// returns with Cancelled set. A database error that is not about one row
// ends the run the same way and is raised; one refused for its own row is
// told to OnRowRefused (see TNameBatch::Insert). A
// cancelled run returns zero counts. Written, when given, gets what the run
// wrote (see TWrittenPeople).
TNumberCounts GenerateNumbers(const TNumberRun &Run, const TNumberProgress &Progress = {},
                              const TNumberCancel &Cancel = {}, const TRowRefusalNotice &OnRowRefused = {},
                              TWrittenPeople *Written = nullptr);

} // namespace Names
