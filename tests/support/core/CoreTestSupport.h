#pragma once
// Helpers shared by every test program, the core-only ones too: a temporary
// working folder and the database fixtures.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A fresh temporary folder made the process's working directory for the
// life of the object; the previous working directory comes back afterwards.
class TTempWorkDir {
public:
  TTempWorkDir();
  ~TTempWorkDir();
  QString path() const { return FDir.path(); }
  QString file(const QString &Name) const { return QDir(FDir.path()).filePath(Name); }
  void writeFile(const QString &Name, const QByteArray &Bytes) const;
  QByteArray readFile(const QString &Name) const;

private:
  QTemporaryDir FDir;
  QString FOld;
};

// ---- Database fixtures (the current working folder's database) ----------------

// Every participant title of tb_Name, in id order.
QStringList NameTitles();
// Count titles Prefix001, Prefix002 ... (three digits at least).
QStringList NumberedTitles(int Count, const QString &Prefix = QStringLiteral("P"));
// Inserts the titles into tb_Name in one transaction, in their order.
void AddNameTitles(const QStringList &Titles);
// The first value of a query's first row, as an integer.
int Scalar(const QString &Sql, const QVariantList &Params = {});
// Inserts a prize; its id. The picture stays empty.
qint64 AddPrize(const QString &Title, int AllNum, int PerNum, int HadNum, int Sort,
                const QString &Gift = QStringLiteral("礼品"));
// Makes the participants that Where selects (an SQL condition on tb_Name)
// winners of the prize, as a recorded round would.
void SeedWins(const QString &Where, const QVariant &PrizeId);
// The rows of a query as lists of text values; NULL shows as NullText.
QList<QStringList> QueryRows(const QString &Sql, const QString &NullText = QString());

// Starts this test program again in Dir with Option (the child mode that
// writes to the database there and says so on its standard output once it is
// at work), lets it work for a random 20 to 400 ms and kills it with SIGKILL.
// False, with Why, when it did not start, said nothing, or had already ended
// (a finished child has no process to kill: its id 0 would be this whole
// process group).
bool KillChildAtWork(const QString &Dir, const QString &Option, QString *Why);
