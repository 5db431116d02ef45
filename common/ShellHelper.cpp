#include "ShellHelper.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {
bool g_automatic = false;
QStringList g_opened;
QList<QStringList> g_started;
} // namespace

void ShellOpen(const QString &Path) {
  g_opened << Path;
  if (g_automatic) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

bool ShellStart(const QString &Program, const QStringList &Arguments) {
  g_started << (QStringList{Program} + Arguments);
  if (g_automatic) return true;
  return QProcess::startDetached(Program, Arguments);
}

namespace ShellSeam {
void setAutomatic(bool on) { g_automatic = on; }
QStringList &opened() { return g_opened; }
QList<QStringList> &started() { return g_started; }
} // namespace ShellSeam
