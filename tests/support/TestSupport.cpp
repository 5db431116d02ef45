#include "TestSupport.h"

#include "MessageHelper.h"
#include "ShellHelper.h"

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

void UseAutomaticSeams() {
  MessageSeam::setAutomatic(true);
  MessageSeam::clear();
  ShellSeam::setAutomatic(true);
  ShellSeam::opened().clear();
}
