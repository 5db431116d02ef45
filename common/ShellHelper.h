#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace Common {
// Asks the desktop to perform its default action on Path (open a folder window,
// or the program associated with a file). The answer is not looked at.
void ShellOpen(const QString &Path);

// Starts Program with Arguments as a process of its own that outlives this
// one. False when it cannot be started.
bool ShellStart(const QString &Program, const QStringList &Arguments);
} // namespace Common

namespace ShellSeam {
// Tests: record the paths instead of asking the desktop.
void SetAutomatic(bool On);
QStringList &Opened();
// The programs started (each: the program, then its arguments).
QList<QStringList> &Started();
} // namespace ShellSeam
