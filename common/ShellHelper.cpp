#include "ShellHelper.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace {
bool g_automatic = false;
QStringList g_opened;
} // namespace

void ShellOpen(const QString &Path) {
  g_opened << Path;
  if (g_automatic) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

namespace ShellSeam {
void setAutomatic(bool on) { g_automatic = on; }
QStringList &opened() { return g_opened; }
} // namespace ShellSeam
