#pragma once
// `ZorvaneLucky --verify FOLDER`: checks a sealed draw from the event folder
// alone (the draw log and the files of 抽奖验证/), as docs/verify.md
// describes it for anybody who writes a checker of their own: the check
// column of every line after the seal, the commitment against the seed made
// public, and every round recomputed from the seed.
#include <QString>

class QTextStream;

namespace Stage {
// What the check found: every round agrees, a disagreement, or a seal whose
// seed is not yet public.
enum TVerifyResult { vrAgrees = 0, vrDisagrees = 1, vrNotRevealed = 2 };

// Writes one line per disagreement and a last line that sums it up; returns
// the program's exit code (TVerifyResult).
int RunVerify(const QString &Folder, QTextStream &Out);
} // namespace Stage
