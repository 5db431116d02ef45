/*
 * Core test fixtures: a temporary folder that is the process's working directory while it lives,
 * small readers and writers on the working folder's database through the Data and SQLite helpers,
 * and a helper that kills a child run of this program mid-work. The database helpers act on
 * whatever database the current working folder holds, so they belong after a TTempWorkDir is made.
 */
#include "CoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>

#include "SqliteHelper.h"

#include <QFile>
#include <QFileInfo>

// FDir has made its folder and FOld has the old directory before the body switches, so the
// destructor can go back.
TTempWorkDir::TTempWorkDir() : FOld(QDir::currentPath()) {
  FDir.setAutoRemove(true);
  QDir::setCurrent(FDir.path());
}

TTempWorkDir::~TTempWorkDir() { QDir::setCurrent(FOld); }

void TTempWorkDir::writeFile(const QString &Name, const QByteArray &Bytes) const {
  QFile f(file(Name));
  // Missing parent folders of Name are made first; a file that cannot be opened is left unwritten
  // with no error.
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (f.open(QIODevice::WriteOnly)) f.write(Bytes);
}

QByteArray TTempWorkDir::readFile(const QString &Name) const {
  QFile f(file(Name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QStringList NameTitles() {
  QStringList result;
  auto table = Data::Query(QStringLiteral("select Title from tb_Name order by id"));
  for (; !table->Eof(); table->Next()) result << table->FieldAsString(0);
  return result;
}

QStringList NumberedTitles(int Count, const QString &Prefix) {
  QStringList titles;
  // Numbers are zero-padded to three digits and longer ones stay whole: Count 12 gives P001 to
  // P012, and a Count of 1000 ends with P1000.
  for (int i = 1; i <= Count; ++i) titles << Prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
  return titles;
}

void AddNameTitles(const QStringList &Titles) {
  TDbTransaction tx;
  TSQLiteStatement insert(tx.Db(), QStringLiteral("insert into tb_Name (Title) values (?)"));
  for (const QString &t : Titles) insert.Exec({t});
  tx.Commit();
}

void SeedWins(const QString &Where, const QVariant &PrizeId) {
  TDbTransaction tx;
  // Where is pasted as raw SQL into both statements; the update and the win rows run in one
  // transaction, committed only after both.
  tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where ") + Where, {PrizeId});
  tx.Db().ExecSQL(
      QStringLiteral("insert into tb_Win (NameID, Title, PrizeID) select id, Title, ? from tb_Name where ") + Where +
          QStringLiteral(" order by id"),
      {PrizeId});
  tx.Commit();
}

QList<QStringList> QueryRows(const QString &Sql, const QString &NullText) {
  QList<QStringList> result;
  auto table = Data::Query(Sql);
  for (int r = 0; r < table->Count(); ++r) {
    QStringList row;
    for (int c = 0; c < table->ColumnCount(); ++c) row << (table->IsNull(r, c) ? NullText : table->Value(r, c));
    result << row;
  }
  return result;
}

int Scalar(const QString &Sql, const QVariantList &Params) { return int(Data::Query(Sql, Params)->FieldAsInteger(0)); }

qint64 AddPrize(const QString &Title, int AllNum, int PerNum, int HadNum, int Sort, const QString &Gift) {
  Data::RunSql(
      QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,?,?,?,?,?,?)"),
      {Title, AllNum, HadNum, PerNum, Gift, QString(), Sort});
  return Data::GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("id"));
}

bool KillChildAtWork(const QString &Dir, const QString &Option, QString *Why) {
  // The delay generator is seeded once from the global one and kept between calls.
  static QRandomGenerator Rng(QRandomGenerator::global()->generate());
  auto fail = [Why](const char *Text) {
    *Why = QString::fromUtf8(Text);
    return false;
  };
  QProcess child;
  child.setWorkingDirectory(Dir);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel); // its errors show in the test's log
  child.start(QCoreApplication::applicationFilePath(), {Option});
  if (!child.waitForStarted()) return fail("the child did not start");
  // The child's first output is taken as its sign of being at work; 20 seconds without output
  // counts as a failure.
  if (!child.waitForReadyRead(20000)) return fail("the child never got to work");
  QTest::qWait(int(Rng.bounded(20, 400)));
  const qint64 pid = child.processId();
  if (child.state() != QProcess::Running || pid <= 0) return fail("the child ended by itself");
  ::kill(pid_t(pid), SIGKILL);
  if (!child.waitForFinished(10000)) return fail("the killed child did not end");
  return true;
}
