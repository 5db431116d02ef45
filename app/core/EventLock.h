#pragma once
// One copy of the program per event folder: two copies drawing on one
// database would announce winners that the other overwrites.
#include <QLockFile>
#include <QString>

// Holds the lock file "Kalvandra.lock" in the event folder (the working
// directory) while it lives. A lock left by a copy that crashed is taken over.
class TEventLock {
public:
  TEventLock();
  // False, with the operator's message, when another running copy of the
  // program has the folder open. A folder where no lock file can be made
  // (read-only) is not refused: nothing can be written there anyway.
  bool TryLock(QString *Message);

private:
  QLockFile FLock;
};
