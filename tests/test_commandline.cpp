// The program's command line: what each one asks for, and the built program
// answering --help, --version, -v and an unknown option on the terminal with
// no display, no window and no file made in its working folder.
#include <QtTest>

#include <QProcess>

#include "CommandLine.h"
#include "CoreTestSupport.h"
#include "LuckyVersion.h"

using namespace Qt::Literals::StringLiterals;

// Registers TCommandAction so it can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(TCommandAction)

namespace {
// ReadCommandLine is given an argv-like list with the program name first. For example,
// Program({"--help"}) gives {"ZorvaneLucky", "--help"}.
QStringList Program(const QStringList &Arguments) { return QStringList{u"ZorvaneLucky"_s} + Arguments; }

// Everything in Folder, hidden entries too.
QStringList EntriesIn(const QString &Folder) {
  // Hidden and System make dot-files and special entries count too. NoDotAndDotDot leaves out "."
  // and "..", so an untouched folder gives an empty list.
  return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

class TestCommandLine : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void readCommandLine_data();
  void readCommandLine();
  void helpNamesTheOptions();
  void refusalSaysWhyAndShowsTheUsage();
  void programAnswers_data();
  void programAnswers();
};

// Rows give the arguments, the expected action, the folder taken, and whether the default event
// was asked for. A refused or help line carries no folder, even when one was typed.
void TestCommandLine::readCommandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<TCommandAction>("action");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<bool>("defaultEvent");
  const auto run = TCommandAction::Run;
  QTest::newRow("nothing") << Program({}) << run << QString() << false;
  QTest::newRow("folder") << Program({u"/tmp/年会 2027"_s}) << run << u"/tmp/年会 2027"_s << false;
  QTest::newRow("default event") << Program({u"--default-event"_s}) << run << QString() << true;
  // The desktop entry's `--default-event %f`: a folder given wins.
  QTest::newRow("default event and folder") << Program({u"--default-event"_s, u"party"_s}) << run << u"party"_s << true;
  // The order of the folder and --default-event does not matter: both rows give the same result.
  QTest::newRow("folder and default event") << Program({u"party"_s, u"--default-event"_s}) << run << u"party"_s << true;
  // Qt's own options are consumed together with their value, so "offscreen" is not taken as a
  // second folder and "party" stays the only one.
  QTest::newRow("Qt's option and its value")
      << Program({u"-platform"_s, u"offscreen"_s, u"party"_s}) << run << u"party"_s << false;
  QTest::newRow("Qt's option with two dashes") << Program({u"--style"_s, u"fusion"_s}) << run << QString() << false;
  QTest::newRow("Qt's option with its value after =") << Program({u"-style=fusion"_s}) << run << QString() << false;
  QTest::newRow("Qt's flag") << Program({u"-reverse"_s, u"party"_s}) << run << u"party"_s << false;
  QTest::newRow("a folder named like an option after --")
      << Program({u"--"_s, u"-party"_s}) << run << u"-party"_s << false;
  QTest::newRow("--help") << Program({u"--help"_s}) << TCommandAction::Help << QString() << false;
  QTest::newRow("-h") << Program({u"-h"_s}) << TCommandAction::Help << QString() << false;
  QTest::newRow("help beside a folder") << Program({u"party"_s, u"--help"_s}) << TCommandAction::Help << QString()
                                        << false;
  QTest::newRow("--version") << Program({u"--version"_s}) << TCommandAction::Version << QString() << false;
  QTest::newRow("--verify") << Program({u"--verify"_s, u"party"_s}) << TCommandAction::Verify << u"party"_s << false;
  QTest::newRow("--verify=") << Program({u"--verify=party"_s}) << TCommandAction::Verify << u"party"_s << false;
  // --verify needs exactly one folder: none refuses, and so does a second one.
  QTest::newRow("--verify without its folder")
      << Program({u"--verify"_s}) << TCommandAction::Refuse << QString() << false;
  QTest::newRow("--verify and another folder")
      << Program({u"--verify"_s, u"a"_s, u"b"_s}) << TCommandAction::Refuse << QString() << false;
  QTest::newRow("-v") << Program({u"-v"_s}) << TCommandAction::Version << QString() << false;
  QTest::newRow("unknown option") << Program({u"--bogus"_s}) << TCommandAction::Refuse << QString() << false;
  QTest::newRow("unknown short option") << Program({u"-x"_s, u"party"_s}) << TCommandAction::Refuse << QString()
                                        << false;
  // Short option letters are not combined, so "-vh" is unknown rather than version plus help.
  QTest::newRow("letters run together") << Program({u"-vh"_s}) << TCommandAction::Refuse << QString() << false;
  QTest::newRow("two folders") << Program({u"a"_s, u"b"_s}) << TCommandAction::Refuse << QString() << false;
  // An empty string is a folder argument that names nothing, and it is refused instead of being
  // read as "no folder".
  QTest::newRow("an empty folder name") << Program({QString()}) << TCommandAction::Refuse << QString() << false;
  QTest::newRow("Qt's option without its value")
      << Program({u"-platform"_s}) << TCommandAction::Refuse << QString() << false;
  // --default-event takes no value; giving one after "=" refuses the whole line.
  QTest::newRow("a value for the default event")
      << Program({u"--default-event=party"_s}) << TCommandAction::Refuse << QString() << false;
}

// Text is the message to print: it is empty exactly for Run and Verify, and filled for Help,
// Version and Refuse. The Version text is the name, the version and one newline.
void TestCommandLine::readCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(TCommandAction, action);
  QFETCH(QString, folder);
  QFETCH(bool, defaultEvent);
  const TCommandLine line = Stage::ReadCommandLine(arguments);
  QCOMPARE(line.Action, action);
  QCOMPARE(line.Folder, folder);
  QCOMPARE(line.DefaultEvent, defaultEvent);
  QCOMPARE(line.Text.isEmpty(), action == TCommandAction::Run || action == TCommandAction::Verify);
  if (action == TCommandAction::Version) QCOMPARE(line.Text, u"ZorvaneLucky %1\n"_s.arg(QLatin1String(AppVersion)));
}

// Help must open with the usage line, name each of the program's own options, leave out Qt's
// options, and end in a newline so the terminal prompt starts on a fresh line.
void TestCommandLine::helpNamesTheOptions() {
  const QString help = Stage::ReadCommandLine(Program({u"--help"_s})).Text;
  QVERIFY2(help.startsWith(u"Usage: ZorvaneLucky [options] [FOLDER]\n"_s), qPrintable(help));
  for (const QString &option : {u"-h, --help"_s, u"-v, --version"_s, u"--default-event"_s, u"FOLDER"_s})
    QVERIFY2(help.contains(option), qPrintable(option));
  // Qt's own options are taken, not shown.
  QVERIFY(!help.contains(u"platform"_s));
  QVERIFY(help.endsWith(u'\n'));
}

// A refusal is a one-line reason, a blank line, then the complete help text unchanged. The
// two-folder case counts the folders given: 2.
void TestCommandLine::refusalSaysWhyAndShowsTheUsage() {
  const QString help = Stage::ReadCommandLine(Program({u"--help"_s})).Text;
  const TCommandLine unknown = Stage::ReadCommandLine(Program({u"--bogus"_s}));
  QVERIFY2(unknown.Text.startsWith(u"ZorvaneLucky: Unknown option 'bogus'.\n\n"_s), qPrintable(unknown.Text));
  QVERIFY(unknown.Text.endsWith(help));
  const TCommandLine twoFolders = Stage::ReadCommandLine(Program({u"a"_s, u"b"_s}));
  QVERIFY2(twoFolders.Text.startsWith(u"ZorvaneLucky: One event folder at most, not 2.\n\n"_s),
           qPrintable(twoFolders.Text));
}

// Only the first line of each stream is compared. An empty QString row means that stream's first
// line must be empty.
void TestCommandLine::programAnswers_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("standardOutput"); // its first line
  QTest::addColumn<QString>("standardError");  // its first line
  const QString version = u"ZorvaneLucky %1"_s.arg(QLatin1String(AppVersion));
  const QString usage = u"Usage: ZorvaneLucky [options] [FOLDER]"_s;
  QTest::newRow("--help") << u"--help"_s << 0 << usage << QString();
  QTest::newRow("-h") << u"-h"_s << 0 << usage << QString();
  QTest::newRow("--version") << u"--version"_s << 0 << version << QString();
  QTest::newRow("-v") << u"-v"_s << 0 << version << QString();
  QTest::newRow("--bogus") << u"--bogus"_s << Stage::CommandLineRefused << QString()
                           << u"ZorvaneLucky: Unknown option 'bogus'."_s;
}

// Runs the built program as a separate process, so the answer is checked as a user sees it;
// without LUCKY_PROGRAM the test is skipped, not failed.
void TestCommandLine::programAnswers() {
  QFETCH(QString, option);
  QFETCH(int, exitCode);
  QFETCH(QString, standardOutput);
  QFETCH(QString, standardError);
  const QString program = qEnvironmentVariable("LUCKY_PROGRAM");
  if (program.isEmpty()) QSKIP("LUCKY_PROGRAM (the built program) is not set");
  // A fresh temporary folder is the working directory, so any file the program makes there shows
  // up in the final check and is removed afterwards.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QProcess run;
  // No display of any kind: an answer that needed the application object would fail here.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing these variables leaves the child no display to open.
  for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) env.remove(name);
  env.insert(u"ZORVANE_FIRST_FRAME_PROBE"_s, u"1"_s); // a program that started anyway would end after its first frame
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(dir.path());
  run.start(program, {option});
  // Sixty seconds at most; a program that started its window and never ended fails here instead of
  // hanging the test run.
  QVERIFY(run.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(run.readAllStandardError());
  // NormalExit rules out a crash, so the exit code compared next is the program's own.
  QCOMPARE(run.exitStatus(), QProcess::NormalExit);
  QCOMPARE(run.exitCode(), exitCode);
  // section(u'\n', 0, 0) takes the text before the first newline; empty output gives an empty
  // string, matching the QString() rows.
  QCOMPARE(out.section(u'\n', 0, 0), standardOutput);
  QCOMPARE(err.section(u'\n', 0, 0), standardError);
  // On a refusal the usage follows the reason on standard error, after a newline.
  if (exitCode != 0) QVERIFY2(err.contains(u"\nUsage: ZorvaneLucky"_s), qPrintable(err));
  if (option == u"--help"_s) QVERIFY(out.contains(u"--default-event"_s));
  // Nothing of an event was made where the program was started.
  QCOMPARE(EntriesIn(dir.path()), QStringList());
}

// QTEST_GUILESS_MAIN creates only a core application, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
