/*
 * Records every open or start request in GOpened or GStarted before acting on it. In automatic
 * mode the request stops there and a start counts as succeeded, so tests read the lists through
 * the ShellSeam accessors.
 */
#include "ShellHelper.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {
bool GAutomatic = false;
QStringList GOpened;
QList<QStringList> GStarted;
} // namespace

void Common::ShellOpen(const QString &Path) {
  GOpened << Path;
  if (GAutomatic) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

bool Common::ShellStart(const QString &Program, const QStringList &Arguments) {
  GStarted << (QStringList{Program} + Arguments);
  if (GAutomatic) return true;
  return QProcess::startDetached(Program, Arguments);
}

namespace ShellSeam {
void SetAutomatic(bool On) { GAutomatic = On; }
QStringList &Opened() { return GOpened; }
QList<QStringList> &Started() { return GStarted; }
} // namespace ShellSeam
