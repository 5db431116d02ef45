#pragma once
// Database faults for the tests: the working folder's database made so that
// it refuses to be written, and made whole again afterwards.
#include <QString>
#include <QStringList>

#include <memory>

class TSQLiteDatabase;

// One fault of the database file of the current working folder, made by the
// constructor and taken away by the destructor. Kinds (see Kinds()):
//   "journal cannot be created"  a dangling link where the rollback journal
//                                goes: every write fails, even for root
//   "read-only folder"           the folder's mode; not possible as root
//   "read-only database file"    the file's mode; not possible as root
//   "database is a folder"       a folder in place of the file
//   "not a database"             a file of other bytes in place of the file
//   "locked by another connection"  BEGIN EXCLUSIVE held through the key
//   "every insert refused"       a trigger that fails every insert with an
//                                error that is not a constraint
// When a fault cannot be made here (running as root), SkipReason says why.
class TDbFault {
public:
  explicit TDbFault(const QString &Kind);
  ~TDbFault();
  TDbFault(const TDbFault &) = delete;
  TDbFault &operator=(const TDbFault &) = delete;

  static QStringList Kinds();
  QString SkipReason;

private:
  QString FKind;
  QString FDb;    // the database file's path
  QString FAside; // where the real file waits meanwhile
  std::unique_ptr<TSQLiteDatabase> FHolder;
};
