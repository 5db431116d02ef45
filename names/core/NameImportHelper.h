#pragma once
// The participant text file: one display text per line.
#include <QString>
#include <QStringList>

#include <functional>

#include "NameBatchHelper.h"
#include "SheetReader.h"

namespace Names {

// True when the file's extension, in any letter case, is ".txt".
bool IsNameTextFile(const QString &FileName);

// Splits decoded text into lines, each made a title (CleanTitle, at most
// MaxTitleLength + 1 characters kept): CR LF, LF and CR end a line; a line
// break at the very end starts no further line. A NUL character is an error
// (EAppError) that names its line.
QStringList SplitNameLines(const QString &Text);
// Reads a text file (ReadTextFile: the encoding by its byte-order mark, else
// guessed; see Data::TTextSniffer) into its lines as SplitNameLines gives
// them. Only a regular file is opened (a pipe, a device or a folder would
// block or mean nothing); any other name, and a file that cannot be read,
// is an error (EAppError).
QStringList ReadNameFile(const QString &FileName);

// An entry of the file that was not imported, and why.
struct TLeftOut {
  int Line = 0; // the line of the file or the row of the sheet, from 1
  QString Text; // the name (with its 工号 when it had one)
  QString Reason;
};

struct TImportCounts {
  int Imported = 0;          // inserted
  int Repeated = 0;          // already present (also a text met earlier in the same file)
  int Empty = 0;             // nothing left after trimming
  int TooLong = 0;           // longer than MaxTitleLength after trimming; not imported
  QList<TLeftOut> LeftOut{}; // every entry not imported but the empty ones, in file order
};

// The columns of a sheet an import reads: the name, and the 工号 and the
// 部门 when there are such (-1 for none).
struct TImportColumns {
  int Name = 0;
  int EmpNo = -1;
  int Dept = -1;
};

// Progress of a long loop: the counts so far, the lines done and all lines.
using TImportProgress = std::function<void(const TImportCounts &, int Done, int Total)>;

// Imports the lines into tb_Name in one transaction: each line made a title
// (CleanTitle); empty lines counted; lines longer than MaxTitleLength
// counted as too long;
// a title that exists already (ASCII case ignored) counted as repeated; every
// other title inserted. An insert refused for its own row (a constraint) is
// told to OnRowRefused and counted nowhere. Any other database error
// ends the import: nothing of it is kept and the error is raised.
TImportCounts ImportNameLines(const QStringList &Lines, const TImportProgress &Progress = {},
                              const TRowRefusalNotice &OnRowRefused = {});
// The same for the cells of Column of a sheet, from row FirstRow to its last
// row (a row without the cell is an empty line).
TImportCounts ImportSheetColumn(const TSheetTable &Table, int Column, int FirstRow,
                                const TImportProgress &Progress = {}, const TRowRefusalNotice &OnRowRefused = {});
// The same with the 工号 and 部门 columns kept beside the name. The
// duplicate rule is the 工号 when a row has one (two people may share a
// name), the name otherwise. Written, when given, gets what the import wrote
// (see TWrittenPeople).
TImportCounts ImportSheetPeople(const TSheetTable &Table, const TImportColumns &Columns, int FirstRow,
                                const TImportProgress &Progress = {}, const TRowRefusalNotice &OnRowRefused = {},
                                TWrittenPeople *Written = nullptr);

// The result message shown after an import; the line of too long titles
// only when there were any; then the first entries left out, with why.
QString ImportResultText(const TImportCounts &Counts);
// The entries left out as a CSV text (UTF-8): 行, 内容, 原因.
QByteArray LeftOutCsv(const QList<TLeftOut> &LeftOut);

} // namespace Names
