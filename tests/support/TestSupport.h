#pragma once
// Helpers shared by the test programs.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder made the process's working directory for the
// life of the object; the previous working directory comes back afterwards.
class TempWorkDir {
public:
  TempWorkDir();
  ~TempWorkDir();
  QString path() const { return FDir.path(); }
  QString file(const QString &name) const { return QDir(FDir.path()).filePath(name); }
  void writeFile(const QString &name, const QByteArray &bytes) const;
  QByteArray readFile(const QString &name) const;

private:
  QTemporaryDir FDir;
  QString FOld;
};

// Turns every message box, input box, file dialog and shell call into a
// recorded, non-modal one, and clears the records. Call in initTestCase/init.
void UseAutomaticSeams();
