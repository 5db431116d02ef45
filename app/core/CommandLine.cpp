/*
 * Turns the program's argument list into a TCommandLine before any application object exists, and
 * prints the answer for the actions that end the program. ReadCommandLine sets up a
 * QCommandLineParser with the program's own options, Qt's options as hidden entries so that they
 * parse, and one optional folder. It then checks, in this order, help, version, the folder count
 * and whether --verify stands alone. AnswerCommandLine either runs the verify check, writing to
 * standard output, or prints the text made ready and returns the matching exit code.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

#include "DrawVerify.h"
#include "LuckyVersion.h"

#include <QTextStream>

namespace Stage {

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KProgram = u"ZorvaneLucky"_s;

// Qt's own options, taken by the application object (QGuiApplication,
// QApplication and the platform plugins): accepted here, never shown.
const char16_t *const KQtValueOptions[] = {
    u"platform",    u"platformpluginpath", u"platformtheme", u"plugin",  u"qwindowgeometry",
    u"qwindowicon", u"qwindowtitle",       u"session",       u"display", u"name",
    u"visual",      u"geometry",           u"icon",          u"title",   u"style",
    u"stylesheet",  u"qmljsdebugger"};
// Flags are registered without a value name, so the parser never takes the argument after them as
// their value.
const char16_t *const KQtFlagOptions[] = {u"reverse", u"nograb", u"dograb", u"sync", u"widgetcount", u"testability"};

// The help text of Parser, its usage line naming the program (without an
// application object Qt cannot know the program's name).
QString HelpText(const QCommandLineParser &Parser) {
  QString text = Parser.helpText();
  // The parser's first line is its own usage line. It is replaced, and the text from the first
  // newline on is kept; with no newline only the new usage line and a newline remain.
  const qsizetype lineEnd = text.indexOf(u'\n');
  return u"Usage: %1 [options] [FOLDER]"_s.arg(KProgram) + (lineEnd < 0 ? u"\n"_s : text.mid(lineEnd));
}
} // namespace

TCommandLine ReadCommandLine(const QStringList &Arguments) {
  QCommandLineParser parser;
  // `-platform offscreen` is one option, as Qt reads it, not eight letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(u"Zorvane Lucky Draw: the prize draw of a company party on the big screen.\n"
                                   "FOLDER is the event folder (its database, Config.ini and media folders); it is\n"
                                   "made when missing. Without FOLDER the current folder is the event folder."_s);
  const QCommandLineOption help({u"h"_s, u"help"_s}, u"Displays this help."_s);
  const QCommandLineOption version({u"v"_s, u"version"_s}, u"Displays version information."_s);
  // mid(2) drops the leading "--", because QCommandLineOption takes its name without dashes.
  const QCommandLineOption defaultEvent(
      QString::fromUtf16(DefaultEventOption).mid(2),
      u"Without FOLDER: the default event folder, Zorvane抽奖 in the documents folder, or in the home "
      "folder when there is none."_s);
  const QCommandLineOption verify(
      u"verify"_s, u"Checks the sealed draw of the event folder FOLDER, opening no window (docs/verify.md)."_s,
      u"FOLDER"_s);
  parser.addOption(help);
  parser.addOption(verify);
  parser.addOption(version);
  parser.addOption(defaultEvent);
  for (const char16_t *name : KQtValueOptions) {
    QCommandLineOption option(QString::fromUtf16(name), QString(), u"value"_s);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char16_t *name : KQtFlagOptions) {
    QCommandLineOption option(QString::fromUtf16(name), QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(u"FOLDER"_s, u"The event folder."_s, u"[FOLDER]"_s);

  TCommandLine line;
  // Fills both Action and Text, then returns a copy of line, so each check can end with `return
  // refuse(...)`; the text holds the reason, then the whole help.
  const auto refuse = [&](const QString &Why) {
    line.Action = TCommandAction::Refuse;
    line.Text = u"%1: %2\n\n%3"_s.arg(KProgram, Why, HelpText(parser));
    return line;
  };
  // parse() neither prints nor exits on an error, so a bad option comes back as a Refuse value.
  if (!parser.parse(Arguments)) return refuse(parser.errorText());
  // Help is checked before version and before the folder checks, so `-h` with two folders still
  // prints help.
  if (parser.isSet(help)) {
    line.Action = TCommandAction::Help;
    line.Text = HelpText(parser);
    return line;
  }
  if (parser.isSet(version)) {
    line.Action = TCommandAction::Version;
    line.Text = u"%1 %2\n"_s.arg(KProgram, QString::fromLatin1(AppVersion));
    return line;
  }
  const QStringList folders = parser.positionalArguments();
  if (folders.size() > 1) return refuse(u"One event folder at most, not %1."_s.arg(folders.size()));
  // An empty argument ("") is refused here, while folders.value(0) with no folder gives the empty
  // Folder that means none was named.
  if (!folders.isEmpty() && folders.first().isEmpty()) return refuse(u"The event folder is an empty name."_s);
  line.Folder = folders.value(0);
  line.DefaultEvent = parser.isSet(defaultEvent);
  if (parser.isSet(verify)) {
    // Folder is cleared before refusing, so the refused line carries no folder.
    if (!folders.isEmpty()) {
      line.Folder.clear();
      return refuse(u"--verify names its folder: no other event folder."_s);
    }
    line.Action = TCommandAction::Verify;
    line.Folder = parser.value(verify);
  }
  return line;
}

int AnswerCommandLine(const TCommandLine &Line) {
  if (Line.Action == TCommandAction::Verify) {
    QTextStream out(stdout);
    return RunVerify(Line.Folder, out);
  }
  const QByteArray text = Line.Text.toLocal8Bit();
  // A refusal goes to standard error with exit code CommandLineRefused (2); help and version go to
  // standard output and return 0.
  FILE *out = Line.Action == TCommandAction::Refuse ? stderr : stdout;
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), out);
  std::fflush(out);
  return Line.Action == TCommandAction::Refuse ? CommandLineRefused : 0;
}

} // namespace Stage
