/*
 * Each fault kind is made by the constructor and undone by the destructor, both matched on the
 * same Kind string, so a fault lasts as long as the TDbFault. Kinds that put something in the
 * file's place keep the real file at FAside; the lock keeps a second connection in FHolder. An
 * unknown Kind only sets SkipReason.
 */
#include "DbFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SqliteHelper.h"

namespace {
// Owner-only modes set back afterwards; the read-only ones below give read (and, for the folder,
// search) to everyone.
const QFileDevice::Permissions KWritableFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions KReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther;
const QFileDevice::Permissions KReadOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions KWritableFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

QStringList TDbFault::Kinds() {
  return {QStringLiteral("journal cannot be created"),
          QStringLiteral("read-only folder"),
          QStringLiteral("read-only database file"),
          QStringLiteral("database is a folder"),
          QStringLiteral("not a database"),
          QStringLiteral("locked by another connection"),
          QStringLiteral("every insert refused")};
}

TDbFault::TDbFault(const QString &Kind) : FKind(Kind), FDb(Data::DbPath(DbFileName)) {
  // The database exists with its tables before any fault is made.
  Data::Query(QStringLiteral("select count(*) from tb_Name"));
  FAside = FDb + QStringLiteral(".aside");
  const QString folder = QFileInfo(FDb).absolutePath();
  if (Kind == QLatin1String("journal cannot be created")) {
    // The journal's path becomes a symbolic link into a folder that does not exist, so the journal
    // file cannot be created there.
    QFile::link(QDir(folder).filePath(QStringLiteral("no-such-folder/journal")), FDb + QStringLiteral("-journal"));
  } else if (Kind == QLatin1String("read-only folder")) {
    QFile::setPermissions(folder, KReadOnlyFolder);
    // A probe file shows whether the mode really stops writing; if it opens, it is removed and the
    // fault is reported as not possible for this user.
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
      probe.remove();
      SkipReason = QStringLiteral("this user writes into read-only folders (root)");
    }
  } else if (Kind == QLatin1String("read-only database file")) {
    QFile::setPermissions(FDb, KReadOnlyFile);
    QFile probe(FDb);
    if (probe.open(QIODevice::ReadWrite)) SkipReason = QStringLiteral("this user writes read-only files (root)");
  } else if (Kind == QLatin1String("database is a folder")) {
    // The real file is renamed aside before the folder takes its name; the destructor removes the
    // folder and renames it back.
    QFile::rename(FDb, FAside);
    QDir().mkdir(FDb);
  } else if (Kind == QLatin1String("not a database")) {
    QFile::rename(FDb, FAside);
    QFile junk(FDb);
    // 8192 bytes of 'x' now stand at the database's path, so the file there is not a database.
    if (junk.open(QIODevice::WriteOnly)) junk.write(QByteArray(8192, 'x'));
  } else if (Kind == QLatin1String("locked by another connection")) {
    // A second connection, opened with the same pass phrase, takes the exclusive lock and holds it
    // until the destructor rolls it back.
    FHolder = std::make_unique<TSQLiteDatabase>(FDb, Data::DatabasePassPhrase());
    FHolder->ExecSQL(QStringLiteral("begin exclusive"));
  } else if (Kind == QLatin1String("every insert refused")) {
    // abs() of the smallest integer fails with "integer overflow" (SQLITE_ERROR).
    Data::RunSql(QStringLiteral("create trigger tr_test_refuse before insert on tb_Name "
                                "begin select abs(-9223372036854775807 - 1); end"));
  } else {
    SkipReason = QStringLiteral("unknown fault ") + Kind;
  }
}

TDbFault::~TDbFault() {
  const QString folder = QFileInfo(FDb).absolutePath();
  if (FKind == QLatin1String("journal cannot be created")) {
    QFile::remove(FDb + QStringLiteral("-journal"));
  } else if (FKind == QLatin1String("read-only folder")) {
    QFile::setPermissions(folder, KWritableFolder);
  } else if (FKind == QLatin1String("read-only database file")) {
    QFile::setPermissions(FDb, KWritableFile);
  } else if (FKind == QLatin1String("database is a folder")) {
    QDir().rmdir(FDb);
    QFile::rename(FAside, FDb);
  } else if (FKind == QLatin1String("not a database")) {
    QFile::remove(FDb);
    QFile::rename(FAside, FDb);
  } else if (FKind == QLatin1String("locked by another connection")) {
    // Rollback ends the exclusive transaction before reset closes the connection.
    FHolder->Rollback();
    FHolder.reset();
  } else if (FKind == QLatin1String("every insert refused")) {
    try {
      Data::RunSql(QStringLiteral("drop trigger if exists tr_test_refuse"));
    } catch (const ESQLiteException &) {
      // A destructor raises nothing; the test's temporary folder goes away with the trigger.
    }
  }
}
