#pragma once
// The program's command line: `ZorvaneLucky [--default-event] [FOLDER]`,
// `--help` (-h) and `--version` (-v). It is read before the application
// object exists, so that help, version and a refused command line are
// answered on the terminal without a display, a window or a file. Qt's own
// options (-platform, -style, ...) are taken, and left to the application.
#include <QString>
#include <QStringList>

// What the command line asks for.
enum class TCommandAction {
  Run,     // start the program (on Folder, the default event folder, or the working directory)
  Help,    // print the usage on standard output, and end
  Version, // print the version on standard output, and end
  Refuse,  // print Text (the reason and the usage) on standard error, and end with an error
  Verify,  // check the sealed draw of the event folder Folder (DrawVerify.h), print what it found, and end
};

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  // Run: the event folder named on the command line (empty: none named);
  // Verify: the folder to check.
  QString Folder;
  // Run: --default-event was given (a named Folder wins over it).
  bool DefaultEvent = false;
  // Help, Version, Refuse: what to print.
  QString Text;
};

namespace Stage {

// The option of the desktop entry: the per-user default event folder.
inline constexpr const char16_t *DefaultEventOption = u"--default-event";

// The exit code of a refused command line.
inline constexpr int CommandLineRefused = 2;

// Reads the program's arguments (the program itself first).
TCommandLine ReadCommandLine(const QStringList &Arguments);

// Prints the answer of a command line that is not Run (help and version on
// standard output, a refusal on standard error); the program's exit code.
int AnswerCommandLine(const TCommandLine &Line);

} // namespace Stage
