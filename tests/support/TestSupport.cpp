/*
 * Helpers for the window tests. They switch the message, shell and stage effects to recorded,
 * quiet forms, find and click controls by object name, and build the prize windows. They also read
 * grid columns, make PNG bytes and cut the import result texts. FindControl is the lookup that
 * Child and Click go through.
 */
#include "TestSupport.h"

#include "DrawController.h"

#include "MessageHelper.h"
#include "ShellHelper.h"
#include "ufrmMain.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"
#include "uVirtualTreeHelper.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QWidget>

void UseAutomaticSeams() {
  MessageSeam::SetAutomatic(true);
  MessageSeam::Clear();
  ShellSeam::SetAutomatic(true);
  ShellSeam::Opened().clear();
}

// Any text other than "space", "enter" or "yes" queues a plain no, so a misspelt answer declines.
void PushConfirmAnswer(const QString &Answer) {
  if (Answer == QLatin1String("space"))
    MessageSeam::PushConfirmKey(Qt::Key_Space);
  else if (Answer == QLatin1String("enter"))
    MessageSeam::PushConfirmKey(Qt::Key_Return);
  else
    MessageSeam::PushConfirm(Answer == QLatin1String("yes"));
}

QObject *FindControl(const QObject *Window, const QString &Name, const QMetaObject &Type) {
  QObject *found = nullptr;
  int foundWindows = 0;
  bool twice = false;
  // Keeps, among the descendants of that name that Type can cast, the one with the fewest
  // top-level widgets between it and Window. twice marks a tie at the current best and is cleared
  // whenever a nearer control replaces it. Example: the window's own button counts 0 windows and
  // an owned editor's button 1, so the window's button wins.
  for (QObject *control : Window->findChildren<QObject *>(Name)) {
    if (!Type.cast(control)) continue;
    int windows = 0; // the windows between the control and Window
    for (const QObject *p = control->parent(); p && p != Window; p = p->parent())
      if (p->isWidgetType() && static_cast<const QWidget *>(p)->isWindow()) ++windows;
    if (found && windows == foundWindows) twice = true;
    if (!found || windows < foundWindows) {
      found = control;
      foundWindows = windows;
      twice = false;
    }
  }
  if (!found) qFatal("no control %s of type %s", qPrintable(Name), Type.className());
  if (twice) qFatal("two controls %s of type %s", qPrintable(Name), Type.className());
  return found;
}

void Click(const QObject *Window, const QString &Name) {
  auto *button = Child<QAbstractButton>(Window, Name);
  if (!button->isEnabled()) qFatal("button %s is disabled: a click would do nothing", qPrintable(Name));
  button->click();
}

void MakePrizeWindows(std::unique_ptr<QWidget> &Stage, TFrmPrize *&Prize, TFrmPrizeEdit *&Edit) {
  Stage = std::make_unique<QWidget>();
  Prize = new TFrmPrize(Stage.get());
  // Edit is parented to Prize and Prize to Stage, so resetting Stage destroys all three.
  Edit = new TFrmPrizeEdit(Prize);
}

QStringList AdapterColumn(const TVirtualTreeAdapter &Grid, int Col) {
  QStringList result;
  for (int r = 0; r < Grid.RowCount(); ++r) result << Grid.GetCell(r, Col);
  return result;
}

QByteArray PngBytes(QSize Size, const QColor &Color) {
  QImage img(Size, QImage::Format_RGB32);
  img.fill(Color);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

void UseQuietStage() {
  UseAutomaticSeams();
  TFrmMain::SetSlideInEnabled(false);
  TFrmMain::SetMusicEnabled(false);
  TFrmMain::SetPreShowOfferEnabled(false);
  // The winners of a round stay on screen for a while before the next key
  // acts; the tests that look at that set the time themselves.
  TDrawController::SetRevealMs(0);
}

QStringList ImportCountTexts() {
  QStringList out;
  for (const QString &text : MessageSeam::Texts(MessageSeam::TKind::Info))
    out << text.section(QStringLiteral("\r\n\r\n没有导入的记录："), 0, 0);
  return out;
}
