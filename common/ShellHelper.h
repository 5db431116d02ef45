#pragma once
#include <QString>

// Asks the desktop to perform its default action on Path (open a folder window,
// or the program associated with a file). The answer is not looked at.
void ShellOpen(const QString &Path);

namespace ShellSeam {
// Tests: record the paths instead of asking the desktop.
void setAutomatic(bool on);
QStringList &opened();
} // namespace ShellSeam
