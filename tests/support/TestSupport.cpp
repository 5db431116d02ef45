#include "TestSupport.h"

#include "MessageHelper.h"
#include "ShellHelper.h"
#include "ufrmMain.h"
#include "SqliteHelper.h"
#include "uVirtualTreeHelper.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

TempWorkDir::TempWorkDir() : FOld(QDir::currentPath()) {
  FDir.setAutoRemove(true);
  QDir::setCurrent(FDir.path());
}

TempWorkDir::~TempWorkDir() { QDir::setCurrent(FOld); }

void TempWorkDir::writeFile(const QString &name, const QByteArray &bytes) const {
  QFile f(file(name));
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray TempWorkDir::readFile(const QString &name) const {
  QFile f(file(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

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

QStringList NameTitles() {
  QStringList Result;
  auto Table = Query(QStringLiteral("select Title from tb_Name order by id"));
  for (; !Table->Eof(); Table->Next()) Result << Table->FieldAsString(0);
  return Result;
}

void AddNameTitles(const QStringList &Titles) {
  TDbTransaction Tx;
  TSQLiteStatement Insert(Tx.Db(), QStringLiteral("insert into tb_Name (Title) values (?)"));
  for (const QString &T : Titles) Insert.Exec({T});
  Tx.Commit();
}

QList<QStringList> QueryRows(const QString &Sql, const QString &NullText) {
  QList<QStringList> Result;
  auto Table = Query(Sql);
  for (int r = 0; r < Table->Count(); ++r) {
    QStringList Row;
    for (int c = 0; c < Table->ColumnCount(); ++c) Row << (Table->IsNull(r, c) ? NullText : Table->Value(r, c));
    Result << Row;
  }
  return Result;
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
}
