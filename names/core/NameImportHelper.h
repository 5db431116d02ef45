#pragma once
// The participant text file: one display text per line.
#include <QString>
#include <QStringList>

#include <functional>

#include "NameBatchHelper.h"

namespace Names {

// True when the file's extension, in any letter case, is ".txt".
bool IsNameTextFile(const QString &FileName);

// Splits decoded text into lines: CR LF, LF and CR end a line; a line break
// at the very end starts no further line; the text ends at its first NUL.
QStringList SplitNameLines(const QString &Text);
// Reads a file's bytes (byte-order mark: UTF-8, UTF-16LE, UTF-16BE; without
// one valid UTF-8, else GB18030) into its lines. Only a regular file is
// opened (a pipe, a device or a folder would block or mean nothing); any
// other name, and a file that cannot be read, is an error (EAppError).
QStringList ReadNameFile(const QString &FileName);
// Removes leading and trailing characters whose code is 32 or less.
QString TrimNameLine(const QString &Line);

struct TImportCounts {
  int Imported = 0; // inserted
  int Repeated = 0; // already present (also a text met earlier in the same file)
  int Empty = 0;    // nothing left after trimming
  int TooLong = 0;  // longer than MaxTitleLength after trimming; not imported
};

// Progress of a long loop: the counts so far, the lines done and all lines.
using TImportProgress = std::function<void(const TImportCounts &, int Done, int Total)>;

// Imports the lines into tb_Name in one transaction: each line trimmed;
// empty lines counted; lines longer than MaxTitleLength counted as too long;
// a title that exists already (ASCII case ignored) counted as repeated; every
// other title inserted. An insert refused for its own row (a constraint) is
// told to OnRowRefused and counted nowhere. Any other database error
// ends the import: nothing of it is kept and the error is raised.
TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress = {},
                              const TRowRefusalNotice &OnRowRefused = {});

// The result message shown after an import; the line of too long titles
// only when there were any.
QString ImportResultText(const TImportCounts &Counts);

} // namespace Names
