#pragma once
// The pre-show check: what would go wrong at the show, and how to fix it.
#include <QString>
#include <QStringList>

class QWidget;

namespace Stage {
// Whether a picture can be shown on the stage: empty text, or why not (it
// cannot be read, or its shape would be squashed: Background pictures are
// wide, prize pictures roughly square).
QString PictureProblem(const QString &Path, bool Background);
// The findings of the event open now, with the problems met during this run
// (Notices) and the screen the stage uses, as lines of text.
QStringList PreShowLines(const QStringList &Notices, const QString &StageScreen);
// Shows the pre-show check on the operator's screen (a dialog; Parent: the stage).
void ShowPreShowCheck(QWidget *Parent, const QStringList &Notices, const QString &StageScreen);
} // namespace Stage
