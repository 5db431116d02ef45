#pragma once
// What would go wrong at the show, found before it: missing music, pictures
// that cannot be shown, nobody or nothing to draw, more places than people, a
// log or a folder that cannot be written. Each finding says how to fix it.
#include <QList>
#include <QString>

#include <functional>

struct TShowFinding {
  QString Problem; // what will go wrong
  QString Fix;     // what the operator does about it
};

// What the window layer knows and the core cannot: whether a picture can be
// shown (empty text when it can; else why not), given its path and whether
// it is the background (which should be wide) or a prize picture.
using TPictureCheck = std::function<QString(const QString &Path, bool Background)>;

namespace Stage {
// What a folder where no result can be saved is told, at start-up, in the
// pre-show check and by a draw key that would start a roll.
QString ReadOnlyEventText();
// Whether the results of the draw can be saved in the event folder Folder:
// the folder can be written, and the database (of the working directory)
// takes a write (one is tried in a transaction and taken back; nothing
// changes). False only when either is read-only; other faults (a lock held
// for a moment, a damaged file) are left to the action that meets them.
bool CanSaveResults(const QString &Folder);
// The findings for the event folder Folder (the database and Config.ini of
// the working directory), in the order a show meets them. Empty when all is well.
QList<TShowFinding> PreShowFindings(const QString &Folder, const TPictureCheck &Picture);
} // namespace Stage
