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
  QStringList Result;
  for (int r = 0; r < Grid.RowCount(); ++r) Result << Grid.GetCell(r, Col);
  return Result;
}

QByteArray PngBytes(QSize Size, const QColor &Color) {
  QImage Img(Size, QImage::Format_RGB32);
  Img.fill(Color);
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  Img.save(&Buf, "PNG");
  return Bytes;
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
  QStringList Out;
  for (const QString &Text : MessageSeam::texts(MessageSeam::Kind::Info))
    Out << Text.section(QStringLiteral("\r\n\r\n没有导入的记录："), 0, 0);
  return Out;
}
