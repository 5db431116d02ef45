#pragma once
// Standard message boxes, input box and file dialogs shared by every window.
// Each goes through a seam: when automatic mode is on (tests), no modal box is
// shown; the box is recorded and the next queued answer is returned.
#include <QColor>
#include <QList>
#include <QString>

#include <exception>

#include "AppError.h"

class QWidget;

namespace Common {
void ShowInfo(const QString &Text);
void ShowError(const QString &Text);
} // namespace Common
// Which answer a confirmation box has focused and takes on Enter or SPACE.
enum class TConfirmDefault { Yes, No };
namespace Common {
// The confirmation box. A question whose Yes destroys data (delete, clear,
// reset, overwrite) passes TConfirmDefault::No, so that a key pressed by habit
// never destroys anything.
bool AskConfirm(const QString &Text, TConfirmDefault Default = TConfirmDefault::Yes);
// A plain box (no icon) captioned with the application's title.
void ShowPlainMessage(const QString &Text);
// The application's standard error box: error icon, application title.
void ShowAppErrorBox(const QString &Text);
// A warning box all in the words given: Caption, Text and an "OK" button, for
// when Chinese cannot be drawn (the box says so in English).
void ShowEnglishWarning(const QString &Caption, const QString &Text);
// The About box ("关于"): the program's name, version and what it does.
void ShowAbout();
// The text of the About box.
QString AboutText();
// Input box: returns false when cancelled; Value holds the default on entry.
bool AskText(const QString &Caption, const QString &Prompt, QString &Value);
// File dialogs. An empty result means the user cancelled.
QString AskOpenFileName(QWidget *Parent, const QString &Caption, const QString &Filter);
QString AskSaveFileName(QWidget *Parent, const QString &Caption, const QString &DefaultName, const QString &Filter,
                        QString *SelectedFilter = nullptr);
// The open dialog for a picture (its filter offers the picture files): the
// chosen file with links followed, or empty when the user cancelled. Raises
// EAppError when the file is not a picture that can be shown (a FIFO or
// device is never opened).
QString AskPictureFile(QWidget *Parent, const QString &Caption);
// The folder dialog, opened at Start. An empty result means the user cancelled.
QString AskFolderName(QWidget *Parent, const QString &Caption, const QString &Start);
// The colour dialog, opened at Initial. An invalid colour means the user cancelled.
QColor AskColor(QWidget *Parent, const QString &Caption, const QColor &Initial);

// Shows the standard error box for an error that ended an event.
void ReportException(const std::exception_ptr &P);

// The application's title: the program file's name without its extension.
QString AppTitle();
} // namespace Common

namespace MessageSeam {
enum class TKind {
  Info,
  Error,
  Confirm,
  Plain,
  AppError,
  Input,
  OpenFile,
  SaveFile,
  OpenFolder,
  Warning,
  About,
  Color
};
struct TRecord {
  TKind Kind;
  QString Caption;
  QString Text;
};
void SetAutomatic(bool On);
bool Automatic();
// Next answers of AskConfirm (true = Yes). With none queued the answer is No.
void PushConfirm(bool Yes);
// The next AskConfirm shows the real box and answers it with this key pressed
// on whatever the box has focused (Qt::Key_Space, Qt::Key_Return, ...).
void PushConfirmKey(int Key);
// Next answers of AskText (a null string = cancelled).
void PushText(const QString &Value);
// Next file or folder names of the file and folder dialogs (empty = cancelled).
void PushFileName(const QString &Name);
// Next colours of the colour dialog (an invalid colour = cancelled). With
// none queued the dialog is cancelled.
void PushColor(const QColor &Color);
QList<TRecord> &Log();
void Clear();
// Texts of every recorded box of one kind, in order.
QStringList Texts(TKind Kind);
} // namespace MessageSeam
