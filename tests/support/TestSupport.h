#pragma once
// Helpers shared by the test programs.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TVirtualTreeAdapter;

// A fresh temporary folder made the process's working directory for the
// life of the object; the previous working directory comes back afterwards.
class TempWorkDir {
public:
  TempWorkDir();
  ~TempWorkDir();
  QString path() const { return FDir.path(); }
  QString file(const QString &name) const { return QDir(FDir.path()).filePath(name); }
  void writeFile(const QString &name, const QByteArray &bytes) const;
  QByteArray readFile(const QString &name) const;

private:
  QTemporaryDir FDir;
  QString FOld;
};

// Turns every message box, input box, file dialog and shell call into a
// recorded, non-modal one, and clears the records. Call in initTestCase/init.
void UseAutomaticSeams();
// UseAutomaticSeams, and a stage that neither slides in nor plays music.
void UseQuietStage();

// Queues the answer to the next confirmation box: "yes" or "no" as a plain
// answer, or "space" / "enter" pressed on the real box's focused button.
void PushConfirmAnswer(const QString &Answer);

// ---- Database fixtures (the current working folder's database) ----------------

// Every participant title of tb_Name, in id order.
QStringList NameTitles();
// Inserts the titles into tb_Name in one transaction, in their order.
void AddNameTitles(const QStringList &Titles);
// The rows of a query as lists of text values; NULL shows as NullText.
QList<QStringList> QueryRows(const QString &Sql, const QString &NullText = QString());

// ---- Widgets and files ----------------------------------------------------------

// The texts of one column of a grid, top to bottom.
QStringList AdapterColumn(const TVirtualTreeAdapter &Grid, int Col);
// A PNG picture of Size filled with Color, as file bytes.
QByteArray PngBytes(QSize Size, const QColor &Color);
