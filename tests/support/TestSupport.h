#pragma once
// Helpers shared by the test programs that make windows (the core's are in
// CoreTestSupport, included here).
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

#include "CoreTestSupport.h"
#include "LuckyHelper.h"

class QWidget;
class TFrmPrize;
class TFrmPrizeEdit;
class TVirtualTreeAdapter;

// Turns every message box, input box, file dialog and shell call into a
// recorded, non-modal one, and clears the records. Call in initTestCase/init.
void UseAutomaticSeams();
// UseAutomaticSeams, and a stage that neither slides in nor plays music.
void UseQuietStage();
// A fresh temporary working folder with a quiet stage (UseQuietStage).
struct TQuietStageFolder : TTempWorkDir {
  TQuietStageFolder() { UseQuietStage(); }
};

// Queues the answer to the next confirmation box: "yes" or "no" as a plain
// answer, or "space" / "enter" pressed on the real box's focused button.
void PushConfirmAnswer(const QString &Answer);

// ---- Widgets and files ----------------------------------------------------------

// The control of a window found by its object name (the name of the window's
// member): of those of that name and type, the one fewest windows away, so
// that a window's own control wins over one of a window it owns (the prize
// list's editor, the stage's setup windows). The test program stops when the
// window has none, or two equally near.
QObject *FindControl(const QObject *Window, const QString &Name, const QMetaObject &Type);
template <typename TControl> TControl *Child(const QObject *Window, const QString &Name) {
  return static_cast<TControl *>(FindControl(Window, Name, TControl::staticMetaObject));
}
// Clicks the window's button of that name, as the operator does: its handler
// runs through the window's guard, so an error shows the error box. The test
// program stops when the button is disabled (a click would do nothing).
void Click(const QObject *Window, const QString &Name);

// The prize list and its editor made in the start-up order, on a plain stage
// widget (Stage) that owns both.
void MakePrizeWindows(std::unique_ptr<QWidget> &Stage, TFrmPrize *&Prize, TFrmPrizeEdit *&Edit);

// The texts of one column of a grid, top to bottom.
QStringList AdapterColumn(const TVirtualTreeAdapter &Grid, int Col);
// A PNG picture of Size filled with Color, as file bytes.
QByteArray PngBytes(QSize Size, const QColor &Color);

// The result boxes of the imports shown so far, each cut before its list of
// the entries left out: the counts alone.
QStringList ImportCountTexts();
