#include "ShellHelper.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace {
bool GAutomatic = false;
QStringList GOpened;
} // namespace

void ShellOpen(const QString &Path) {
  GOpened << Path;
  if (GAutomatic) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

namespace ShellSeam {
void setAutomatic(bool on) { GAutomatic = on; }
QStringList &opened() { return GOpened; }
} // namespace ShellSeam
