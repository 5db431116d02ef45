// The program's command line: what each one asks for, and the built program
// answering --help, --version, -v and an unknown option on the terminal with
// no display, no window and no file made in its working folder.
#include <QtTest>

#include <QProcess>

#include "CommandLine.h"
#include "CoreTestSupport.h"
#include "LuckyVersion.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TCommandAction)

namespace {
QStringList Program(const QStringList &Arguments) { return QStringList{u"ZorvaneLucky"_s} + Arguments; }

// Everything in Folder, hidden entries too.
QStringList EntriesIn(const QString &Folder) {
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

void TestCommandLine::readCommandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<TCommandAction>("action");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<bool>("defaultEvent");
  const auto Run = TCommandAction::caRun;
  QTest::newRow("nothing") << Program({}) << Run << QString() << false;
  QTest::newRow("folder") << Program({u"/tmp/年会 2027"_s}) << Run << u"/tmp/年会 2027"_s << false;
  QTest::newRow("default event") << Program({u"--default-event"_s}) << Run << QString() << true;
  // The desktop entry's `--default-event %f`: a folder given wins.
  QTest::newRow("default event and folder") << Program({u"--default-event"_s, u"party"_s}) << Run << u"party"_s << true;
  QTest::newRow("folder and default event") << Program({u"party"_s, u"--default-event"_s}) << Run << u"party"_s << true;
  QTest::newRow("Qt's option and its value")
      << Program({u"-platform"_s, u"offscreen"_s, u"party"_s}) << Run << u"party"_s << false;
  QTest::newRow("Qt's option with two dashes") << Program({u"--style"_s, u"fusion"_s}) << Run << QString() << false;
  QTest::newRow("Qt's option with its value after =") << Program({u"-style=fusion"_s}) << Run << QString() << false;
  QTest::newRow("Qt's flag") << Program({u"-reverse"_s, u"party"_s}) << Run << u"party"_s << false;
  QTest::newRow("a folder named like an option after --")
      << Program({u"--"_s, u"-party"_s}) << Run << u"-party"_s << false;
  QTest::newRow("--help") << Program({u"--help"_s}) << TCommandAction::caHelp << QString() << false;
  QTest::newRow("-h") << Program({u"-h"_s}) << TCommandAction::caHelp << QString() << false;
  QTest::newRow("help beside a folder") << Program({u"party"_s, u"--help"_s}) << TCommandAction::caHelp << QString()
                                        << false;
  QTest::newRow("--version") << Program({u"--version"_s}) << TCommandAction::caVersion << QString() << false;
  QTest::newRow("--verify") << Program({u"--verify"_s, u"party"_s}) << TCommandAction::caVerify << u"party"_s << false;
  QTest::newRow("--verify=") << Program({u"--verify=party"_s}) << TCommandAction::caVerify << u"party"_s << false;
  QTest::newRow("--verify without its folder")
      << Program({u"--verify"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("--verify and another folder")
      << Program({u"--verify"_s, u"a"_s, u"b"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("-v") << Program({u"-v"_s}) << TCommandAction::caVersion << QString() << false;
  QTest::newRow("unknown option") << Program({u"--bogus"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("unknown short option") << Program({u"-x"_s, u"party"_s}) << TCommandAction::caRefuse << QString()
                                        << false;
  QTest::newRow("letters run together") << Program({u"-vh"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("two folders") << Program({u"a"_s, u"b"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("an empty folder name") << Program({QString()}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("Qt's option without its value")
      << Program({u"-platform"_s}) << TCommandAction::caRefuse << QString() << false;
  QTest::newRow("a value for the default event")
      << Program({u"--default-event=party"_s}) << TCommandAction::caRefuse << QString() << false;
}

void TestCommandLine::readCommandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(TCommandAction, action);
  QFETCH(QString, folder);
  QFETCH(bool, defaultEvent);
  const TCommandLine Line = Stage::ReadCommandLine(arguments);
  QCOMPARE(Line.Action, action);
  QCOMPARE(Line.Folder, folder);
  QCOMPARE(Line.DefaultEvent, defaultEvent);
  QCOMPARE(Line.Text.isEmpty(), action == TCommandAction::caRun || action == TCommandAction::caVerify);
  if (action == TCommandAction::caVersion) QCOMPARE(Line.Text, u"ZorvaneLucky %1\n"_s.arg(QLatin1String(AppVersion)));
}

void TestCommandLine::helpNamesTheOptions() {
  const QString Help = Stage::ReadCommandLine(Program({u"--help"_s})).Text;
  QVERIFY2(Help.startsWith(u"Usage: ZorvaneLucky [options] [FOLDER]\n"_s), qPrintable(Help));
  for (const QString &Option : {u"-h, --help"_s, u"-v, --version"_s, u"--default-event"_s, u"FOLDER"_s})
    QVERIFY2(Help.contains(Option), qPrintable(Option));
  // Qt's own options are taken, not shown.
  QVERIFY(!Help.contains(u"platform"_s));
  QVERIFY(Help.endsWith(u'\n'));
}

void TestCommandLine::refusalSaysWhyAndShowsTheUsage() {
  const QString Help = Stage::ReadCommandLine(Program({u"--help"_s})).Text;
  const TCommandLine Unknown = Stage::ReadCommandLine(Program({u"--bogus"_s}));
  QVERIFY2(Unknown.Text.startsWith(u"ZorvaneLucky: Unknown option 'bogus'.\n\n"_s), qPrintable(Unknown.Text));
  QVERIFY(Unknown.Text.endsWith(Help));
  const TCommandLine TwoFolders = Stage::ReadCommandLine(Program({u"a"_s, u"b"_s}));
  QVERIFY2(TwoFolders.Text.startsWith(u"ZorvaneLucky: One event folder at most, not 2.\n\n"_s),
           qPrintable(TwoFolders.Text));
}

void TestCommandLine::programAnswers_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("standardOutput"); // its first line
  QTest::addColumn<QString>("standardError");  // its first line
  const QString Version = u"ZorvaneLucky %1"_s.arg(QLatin1String(AppVersion));
  const QString Usage = u"Usage: ZorvaneLucky [options] [FOLDER]"_s;
  QTest::newRow("--help") << u"--help"_s << 0 << Usage << QString();
  QTest::newRow("-h") << u"-h"_s << 0 << Usage << QString();
  QTest::newRow("--version") << u"--version"_s << 0 << Version << QString();
  QTest::newRow("-v") << u"-v"_s << 0 << Version << QString();
  QTest::newRow("--bogus") << u"--bogus"_s << Stage::CommandLineRefused << QString()
                           << u"ZorvaneLucky: Unknown option 'bogus'."_s;
}

void TestCommandLine::programAnswers() {
  QFETCH(QString, option);
  QFETCH(int, exitCode);
  QFETCH(QString, standardOutput);
  QFETCH(QString, standardError);
  const QString Program = qEnvironmentVariable("LUCKY_PROGRAM");
  if (Program.isEmpty()) QSKIP("LUCKY_PROGRAM (the built program) is not set");
  QTemporaryDir Dir;
  QVERIFY(Dir.isValid());
  QProcess Run;
  // No display of any kind: an answer that needed the application object would fail here.
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  for (const QString &Name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) Env.remove(Name);
  Env.insert(u"ZORVANE_FIRST_FRAME_PROBE"_s, u"1"_s); // a program that started anyway would end after its first frame
  Run.setProcessEnvironment(Env);
  Run.setWorkingDirectory(Dir.path());
  Run.start(Program, {option});
  QVERIFY(Run.waitForFinished(60000));
  const QString Out = QString::fromLocal8Bit(Run.readAllStandardOutput());
  const QString Err = QString::fromLocal8Bit(Run.readAllStandardError());
  QCOMPARE(Run.exitStatus(), QProcess::NormalExit);
  QCOMPARE(Run.exitCode(), exitCode);
  QCOMPARE(Out.section(u'\n', 0, 0), standardOutput);
  QCOMPARE(Err.section(u'\n', 0, 0), standardError);
  if (exitCode != 0) QVERIFY2(Err.contains(u"\nUsage: ZorvaneLucky"_s), qPrintable(Err));
  if (option == u"--help"_s) QVERIFY(Out.contains(u"--default-event"_s));
  // Nothing of an event was made where the program was started.
  QCOMPARE(EntriesIn(Dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
