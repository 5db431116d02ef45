#include "CoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>

#include "SqliteHelper.h"

#include <QFile>
#include <QFileInfo>

TempWorkDir::TempWorkDir() : FOld(QDir::currentPath()) {
  FDir.setAutoRemove(true);
  QDir::setCurrent(FDir.path());
}

TempWorkDir::~TempWorkDir() { QDir::setCurrent(FOld); }

void TempWorkDir::writeFile(const QString &name, const QByteArray &bytes) const {
  QFile f(file(name));
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray TempWorkDir::readFile(const QString &name) const {
  QFile f(file(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QStringList NameTitles() {
  QStringList Result;
  auto Table = Data::Query(QStringLiteral("select Title from tb_Name order by id"));
  for (; !Table->Eof(); Table->Next()) Result << Table->FieldAsString(0);
  return Result;
}

void AddNameTitles(const QStringList &Titles) {
  TDbTransaction Tx;
  TSQLiteStatement Insert(Tx.Db(), QStringLiteral("insert into tb_Name (Title) values (?)"));
  for (const QString &T : Titles) Insert.Exec({T});
  Tx.Commit();
}

void SeedWins(const QString &Where, const QVariant &PrizeId) {
  TDbTransaction Tx;
  Tx.Db().ExecSQL(QStringLiteral("update tb_Name set PrizeID = ? where ") + Where, {PrizeId});
  Tx.Db().ExecSQL(
      QStringLiteral("insert into tb_Win (NameID, Title, PrizeID) select id, Title, ? from tb_Name where ") + Where +
          QStringLiteral(" order by id"),
      {PrizeId});
  Tx.Commit();
}

QList<QStringList> QueryRows(const QString &Sql, const QString &NullText) {
  QList<QStringList> Result;
  auto Table = Data::Query(Sql);
  for (int r = 0; r < Table->Count(); ++r) {
    QStringList Row;
    for (int c = 0; c < Table->ColumnCount(); ++c) Row << (Table->IsNull(r, c) ? NullText : Table->Value(r, c));
    Result << Row;
  }
  return Result;
}

int Scalar(const QString &Sql, const QVariantList &Params) { return int(Data::Query(Sql, Params)->FieldAsInteger(0)); }

qint64 AddPrize(const QString &Title, int AllNum, int PerNum, int HadNum, int Sort, const QString &Gift) {
  Data::RunSql(
      QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) values(?,?,?,?,?,?,?)"),
      {Title, AllNum, HadNum, PerNum, Gift, QString(), Sort});
  return Data::GetMaxValue(QStringLiteral("tb_Prize"), QStringLiteral("id"));
}

bool KillChildAtWork(const QString &Dir, const QString &Option, QString *Why) {
  static QRandomGenerator Rng(QRandomGenerator::global()->generate());
  auto fail = [Why](const char *Text) {
    *Why = QString::fromUtf8(Text);
    return false;
  };
  QProcess Child;
  Child.setWorkingDirectory(Dir);
  Child.setProcessChannelMode(QProcess::ForwardedErrorChannel); // its errors show in the test's log
  Child.start(QCoreApplication::applicationFilePath(), {Option});
  if (!Child.waitForStarted()) return fail("the child did not start");
  if (!Child.waitForReadyRead(20000)) return fail("the child never got to work");
  QTest::qWait(int(Rng.bounded(20, 400)));
  const qint64 Pid = Child.processId();
  if (Child.state() != QProcess::Running || Pid <= 0) return fail("the child ended by itself");
  ::kill(pid_t(Pid), SIGKILL);
  if (!Child.waitForFinished(10000)) return fail("the killed child did not end");
  return true;
}
