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
const char16_t *const KQtFlagOptions[] = {u"reverse", u"nograb", u"dograb", u"sync", u"widgetcount", u"testability"};

// The help text of Parser, its usage line naming the program (without an
// application object Qt cannot know the program's name).
QString HelpText(const QCommandLineParser &Parser) {
  QString Text = Parser.helpText();
  const qsizetype LineEnd = Text.indexOf(u'\n');
  return u"Usage: %1 [options] [FOLDER]"_s.arg(KProgram) + (LineEnd < 0 ? u"\n"_s : Text.mid(LineEnd));
}
} // namespace

TCommandLine ReadCommandLine(const QStringList &Arguments) {
  QCommandLineParser Parser;
  // `-platform offscreen` is one option, as Qt reads it, not eight letters.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.setApplicationDescription(u"Zorvane Lucky Draw: the prize draw of a company party on the big screen.\n"
                                   "FOLDER is the event folder (its database, Config.ini and media folders); it is\n"
                                   "made when missing. Without FOLDER the current folder is the event folder."_s);
  const QCommandLineOption Help({u"h"_s, u"help"_s}, u"Displays this help."_s);
  const QCommandLineOption Version({u"v"_s, u"version"_s}, u"Displays version information."_s);
  const QCommandLineOption DefaultEvent(
      QString::fromUtf16(DefaultEventOption).mid(2),
      u"Without FOLDER: the default event folder, Zorvane抽奖 in the documents folder, or in the home "
      "folder when there is none."_s);
  const QCommandLineOption Verify(
      u"verify"_s, u"Checks the sealed draw of the event folder FOLDER, opening no window (docs/verify.md)."_s,
      u"FOLDER"_s);
  Parser.addOption(Help);
  Parser.addOption(Verify);
  Parser.addOption(Version);
  Parser.addOption(DefaultEvent);
  for (const char16_t *Name : KQtValueOptions) {
    QCommandLineOption Option(QString::fromUtf16(Name), QString(), u"value"_s);
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
  for (const char16_t *Name : KQtFlagOptions) {
    QCommandLineOption Option(QString::fromUtf16(Name), QString());
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(Option);
  }
  Parser.addPositionalArgument(u"FOLDER"_s, u"The event folder."_s, u"[FOLDER]"_s);

  TCommandLine Line;
  const auto Refuse = [&](const QString &Why) {
    Line.Action = TCommandAction::caRefuse;
    Line.Text = u"%1: %2\n\n%3"_s.arg(KProgram, Why, HelpText(Parser));
    return Line;
  };
  if (!Parser.parse(Arguments)) return Refuse(Parser.errorText());
  if (Parser.isSet(Help)) {
    Line.Action = TCommandAction::caHelp;
    Line.Text = HelpText(Parser);
    return Line;
  }
  if (Parser.isSet(Version)) {
    Line.Action = TCommandAction::caVersion;
    Line.Text = u"%1 %2\n"_s.arg(KProgram, QString::fromLatin1(AppVersion));
    return Line;
  }
  const QStringList Folders = Parser.positionalArguments();
  if (Folders.size() > 1) return Refuse(u"One event folder at most, not %1."_s.arg(Folders.size()));
  if (!Folders.isEmpty() && Folders.first().isEmpty()) return Refuse(u"The event folder is an empty name."_s);
  Line.Folder = Folders.value(0);
  Line.DefaultEvent = Parser.isSet(DefaultEvent);
  if (Parser.isSet(Verify)) {
    if (!Folders.isEmpty()) {
      Line.Folder.clear();
      return Refuse(u"--verify names its folder: no other event folder."_s);
    }
    Line.Action = TCommandAction::caVerify;
    Line.Folder = Parser.value(Verify);
  }
  return Line;
}

int AnswerCommandLine(const TCommandLine &Line) {
  if (Line.Action == TCommandAction::caVerify) {
    QTextStream Out(stdout);
    return RunVerify(Line.Folder, Out);
  }
  const QByteArray Text = Line.Text.toLocal8Bit();
  FILE *Out = Line.Action == TCommandAction::caRefuse ? stderr : stdout;
  std::fwrite(Text.constData(), 1, static_cast<size_t>(Text.size()), Out);
  std::fflush(Out);
  return Line.Action == TCommandAction::caRefuse ? CommandLineRefused : 0;
}

} // namespace Stage
