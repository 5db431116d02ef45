#pragma once
// Helpers shared by the test programs that make windows (the core's are in
// CoreTestSupport, included here).
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "CoreTestSupport.h"
#include "LuckyHelper.h"

class TVirtualTreeAdapter;

// Turns every message box, input box, file dialog and shell call into a
// recorded, non-modal one, and clears the records. Call in initTestCase/init.
void UseAutomaticSeams();
// UseAutomaticSeams, and a stage that neither slides in nor plays music.
void UseQuietStage();

// Queues the answer to the next confirmation box: "yes" or "no" as a plain
// answer, or "space" / "enter" pressed on the real box's focused button.
void PushConfirmAnswer(const QString &Answer);

// ---- Widgets and files ----------------------------------------------------------

// The control of a window found by its object name (the name of the window's
// member); the test program stops when the window has none of that name and type.
template <typename TControl> TControl *Child(const QObject *Window, const QString &Name) {
  TControl *control = Window->findChild<TControl *>(Name);
  if (!control) qFatal("no control %s of type %s", qPrintable(Name), TControl::staticMetaObject.className());
  return control;
}

// The texts of one column of a grid, top to bottom.
QStringList AdapterColumn(const TVirtualTreeAdapter &Grid, int Col);
// A PNG picture of Size filled with Color, as file bytes.
QByteArray PngBytes(QSize Size, const QColor &Color);

// The result boxes of the imports shown so far, each cut before its list of
// the entries left out: the counts alone.
QStringList ImportCountTexts();
