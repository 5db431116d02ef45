#include "TestSupport.h"

#include "DrawController.h"

#include "MessageHelper.h"
#include "ShellHelper.h"
#include "ufrmMain.h"
#include "uVirtualTreeHelper.h"

#include <QBuffer>
#include <QImage>

void UseAutomaticSeams() {
  MessageSeam::setAutomatic(true);
  MessageSeam::clear();
  ShellSeam::setAutomatic(true);
  ShellSeam::opened().clear();
}

void PushConfirmAnswer(const QString &Answer) {
  if (Answer == QLatin1String("space"))
    MessageSeam::pushConfirmKey(Qt::Key_Space);
  else if (Answer == QLatin1String("enter"))
    MessageSeam::pushConfirmKey(Qt::Key_Return);
  else
    MessageSeam::pushConfirm(Answer == QLatin1String("yes"));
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
  for (const QString &text : MessageSeam::texts(MessageSeam::Kind::Info))
    out << text.section(QStringLiteral("\r\n\r\n没有导入的记录："), 0, 0);
  return out;
}
