/*
 * Implements the shared boxes and dialogs. Each public function first appends its kind, caption
 * and text to the seam's log. In automatic mode it then returns the next queued answer, or the
 * cancel value when that queue is empty, and shows nothing. Otherwise it builds a modal Qt box
 * owned by the window DialogOwner picks, hands it to OpenOnOperatorScreen before exec so it is
 * placed when shown, and returns what the user chose. One static seam state serves every call, and
 * the MessageSeam functions fill and read it.
 */
#include "MessageHelper.h"

#include "LuckyVersion.h"
#include "ScreenHelper.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QInputDialog>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QQueue>
#include <QTimer>

namespace {
// A key press and release as a keyboard gives them, for the seam's real boxes.
void SendKeyClick(QWidget *Target, int Key) {
  // Space and Return carry their characters the way a real keyboard sends them; any other key
  // carries empty text.
  const QString text = Key == Qt::Key_Space    ? QStringLiteral(" ")
                       : Key == Qt::Key_Return ? QStringLiteral("\r")
                                               : QString();
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, text);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, text);
  QApplication::sendEvent(Target, &release);
}

// Each queue is consumed first in, first out by its matching Ask function, and the log keeps
// growing until Clear.
struct TSeamState {
  bool Automatic = false;
  QQueue<bool> Confirms;
  QQueue<int> ConfirmKeys; // 0: a queued answer of confirms; else a key for the real box
  QQueue<QString> Texts;
  QQueue<QString> Files;
  QQueue<QColor> Colors;
  QList<MessageSeam::TRecord> Log;
};
// A function-local static, built on first use and shared by every call for the rest of the
// program.
TSeamState &Seam() {
  static TSeamState S;
  return S;
}
void Record(MessageSeam::TKind K, const QString &Caption, const QString &Text) {
  Seam().Log.append({K, Caption, Text});
}
// With no preferred widget, DialogOwner falls back to the active window, then the stage if it is
// shown, and otherwise to no owner.
QWidget *OwnerWindow() { return Common::DialogOwner(nullptr); }

// Shows a file or folder dialog on the operator's screen: the first name chosen, or empty when cancelled.
QString RunFileDialog(QFileDialog &Dialog) {
  Common::OpenOnOperatorScreen(&Dialog, true);
  if (Dialog.exec() != QDialog::Accepted) return QString();
  const QStringList names = Dialog.selectedFiles();
  return names.isEmpty() ? QString() : names.first();
}

// The box is logged in both modes before the automatic check, so the log lists every box whether
// or not it was shown.
void Box(MessageSeam::TKind K, QMessageBox::Icon Icon, const QString &Caption, const QString &Text) {
  Record(K, Caption, Text);
  if (Seam().Automatic) return;
  QMessageBox mb(Icon, Caption, Text, QMessageBox::Ok, OwnerWindow());
  Common::OpenOnOperatorScreen(&mb, true);
  mb.exec();
}
} // namespace

QString Common::AppTitle() {
  const QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty()) return QCoreApplication::applicationName();
  // completeBaseName drops only the last suffix, so "lucky.exe" gives "lucky".
  return QFileInfo(path).completeBaseName();
}

void Common::ShowInfo(const QString &Text) {
  Box(MessageSeam::TKind::Info, QMessageBox::Information, QStringLiteral("完成"), Text);
}
void Common::ShowError(const QString &Text) {
  Box(MessageSeam::TKind::Error, QMessageBox::Critical, QStringLiteral("错误"), Text);
}
void Common::ShowPlainMessage(const QString &Text) {
  Box(MessageSeam::TKind::Plain, QMessageBox::NoIcon, AppTitle(), Text);
}
void Common::ShowAppErrorBox(const QString &Text) {
  Box(MessageSeam::TKind::AppError, QMessageBox::Critical, AppTitle(), Text);
}

void Common::ShowEnglishWarning(const QString &Caption, const QString &Text) {
  Record(MessageSeam::TKind::Warning, Caption, Text);
  if (Seam().Automatic) return;
  // Created with no standard button; the added OK has AcceptRole, so it is what closes the box.
  QMessageBox mb(QMessageBox::Warning, Caption, Text, QMessageBox::NoButton, OwnerWindow());
  // Not Qt's translated "确定": the font that cannot draw the text cannot draw it either.
  mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  Common::OpenOnOperatorScreen(&mb, true);
  mb.exec();
}

QString Common::AboutText() {
  return QStringLiteral("Zorvane抽奖软件\n版本 %1\n\n年会的大屏幕抽奖：设置奖项和名单，随音乐抽出中奖者，"
                        "结果存入加密的数据库，可导出到 Excel。\n\n基于 Qt %2")
      .arg(QString::fromLatin1(AppVersion), QString::fromLatin1(qVersion()));
}

void Common::ShowAbout() {
  const QString caption = QStringLiteral("关于");
  Record(MessageSeam::TKind::About, caption, AboutText());
  if (Seam().Automatic) return;
  QMessageBox mb(QMessageBox::NoIcon, caption, AboutText(), QMessageBox::Ok, OwnerWindow());
  // The program's icon: the application's, or the installed one of the icon theme.
  QIcon icon = QApplication::windowIcon();
  // The window icon comes first and the theme icon only as a fallback; with neither, the box keeps
  // no icon.
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("com.zorvane.lucky"));
  if (!icon.isNull()) mb.setIconPixmap(icon.pixmap(64, 64));
  Common::OpenOnOperatorScreen(&mb, true);
  mb.exec();
}

bool Common::AskConfirm(const QString &Text, TConfirmDefault Default) {
  const QString caption = QStringLiteral("确认");
  Record(MessageSeam::TKind::Confirm, caption, Text);
  // A key is taken only in automatic mode and only while one is queued. It makes this call show
  // the real box. With no key, the answer comes from Confirms, and an empty queue gives No.
  const int key = Seam().Automatic && !Seam().ConfirmKeys.isEmpty() ? Seam().ConfirmKeys.dequeue() : 0;
  if (Seam().Automatic && key == 0) return Seam().Confirms.isEmpty() ? false : Seam().Confirms.dequeue();
  QMessageBox mb(QMessageBox::Question, caption, Text, QMessageBox::Yes | QMessageBox::No, OwnerWindow());
  QAbstractButton *focused = mb.button(Default == TConfirmDefault::No ? QMessageBox::No : QMessageBox::Yes);
  mb.setDefaultButton(static_cast<QPushButton *>(focused));
  // Esc and closing the box always answer No, whichever button has the focus.
  mb.setEscapeButton(QMessageBox::No);
  Common::OpenOnOperatorScreen(&mb, true);
  if (key != 0) {
    // A test: press and release the key on the box's focused control once it is up.
    QTimer::singleShot(0, &mb, [&mb, key] {
      QWidget *target = mb.focusWidget() ? mb.focusWidget() : &mb;
      SendKeyClick(target, key);
    });
  }
  return mb.exec() == QMessageBox::Yes;
}

bool Common::AskText(const QString &Caption, const QString &Prompt, QString &Value) {
  Record(MessageSeam::TKind::Input, Caption, Prompt);
  if (Seam().Automatic) {
    if (Seam().Texts.isEmpty()) return false;
    const QString v = Seam().Texts.dequeue();
    // A null string counts as cancel, while an empty but non-null string is accepted as the
    // answer. On cancel, Value is left unchanged.
    if (v.isNull()) return false;
    Value = v;
    return true;
  }
  QInputDialog dialog(OwnerWindow());
  dialog.setWindowTitle(Caption);
  dialog.setLabelText(Prompt);
  dialog.setTextEchoMode(QLineEdit::Normal);
  dialog.setTextValue(Value);
  Common::OpenOnOperatorScreen(&dialog, true);
  if (dialog.exec() != QDialog::Accepted) return false;
  Value = dialog.textValue();
  return true;
}

QString Common::AskOpenFileName(QWidget *Parent, const QString &Caption, const QString &Filter) {
  Record(MessageSeam::TKind::OpenFile, Caption, Filter);
  // Open, save and folder dialogs all draw from the same Files queue, in the order they are
  // called.
  if (Seam().Automatic) return Seam().Files.isEmpty() ? QString() : Seam().Files.dequeue();
  // The dialog never changes the process's working directory.
  QFileDialog dialog(Common::DialogOwner(Parent), Caption, QString(), Filter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog);
}

QString Common::AskPictureFile(QWidget *Parent, const QString &Caption) {
  const QString chosen =
      AskOpenFileName(Parent, Caption, QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif);;所有文件 (*)"));
  if (chosen.isEmpty()) return QString();
  // A regular file first: a picture reader would wait on a FIFO.
  const QFileInfo real(QFileInfo(chosen).canonicalFilePath());
  if (!real.isFile() || !QImageReader(real.filePath()).canRead())
    throw EAppError(QStringLiteral("这不是能显示的图片文件：") + QDir::toNativeSeparators(chosen));
  // The canonical path is returned, not the name the dialog gave back.
  return real.filePath();
}

QString Common::AskSaveFileName(QWidget *Parent, const QString &Caption, const QString &DefaultName,
                                const QString &Filter, QString *SelectedFilter) {
  Record(MessageSeam::TKind::SaveFile, Caption, DefaultName);
  if (Seam().Automatic) return Seam().Files.isEmpty() ? QString() : Seam().Files.dequeue();
  // Overwriting is asked by the caller with AskConfirm, as the program's own question.
  QFileDialog dialog(Common::DialogOwner(Parent), Caption, DefaultName, Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // SelectedFilter works both ways: a non-empty value is preselected, and it is overwritten only
  // when a name was chosen.
  if (SelectedFilter && !SelectedFilter->isEmpty()) dialog.selectNameFilter(*SelectedFilter);
  QString name = RunFileDialog(dialog);
  if (SelectedFilter && !name.isEmpty()) *SelectedFilter = dialog.selectedNameFilter();
  return name;
}

QString Common::AskFolderName(QWidget *Parent, const QString &Caption, const QString &Start) {
  Record(MessageSeam::TKind::OpenFolder, Caption, Start);
  if (Seam().Automatic) return Seam().Files.isEmpty() ? QString() : Seam().Files.dequeue();
  QFileDialog dialog(Common::DialogOwner(Parent), Caption, Start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return RunFileDialog(dialog);
}

QColor Common::AskColor(QWidget *Parent, const QString &Caption, const QColor &Initial) {
  // The colour is logged by its name, in the form #rrggbb.
  Record(MessageSeam::TKind::Color, Caption, Initial.name());
  if (Seam().Automatic) return Seam().Colors.isEmpty() ? QColor() : Seam().Colors.dequeue();
  QColorDialog dialog(Initial, Common::DialogOwner(Parent));
  dialog.setWindowTitle(Caption);
  Common::OpenOnOperatorScreen(&dialog, true);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

namespace MessageSeam {
void SetAutomatic(bool On) { Seam().Automatic = On; }
bool Automatic() { return Seam().Automatic; }
void PushConfirm(bool Yes) { Seam().Confirms.enqueue(Yes); }
void PushConfirmKey(int Key) { Seam().ConfirmKeys.enqueue(Key); }
void PushText(const QString &Value) { Seam().Texts.enqueue(Value); }
void PushFileName(const QString &Name) { Seam().Files.enqueue(Name); }
void PushColor(const QColor &Color) { Seam().Colors.enqueue(Color); }
QList<TRecord> &Log() { return Seam().Log; }
// Only the log and the queues are emptied; Automatic keeps its setting.
void Clear() {
  Seam().Log.clear();
  Seam().Confirms.clear();
  Seam().ConfirmKeys.clear();
  Seam().Texts.clear();
  Seam().Files.clear();
  Seam().Colors.clear();
}
// Text holds what each function logged: the box text, the prompt, the filter, the default name,
// the start folder or the colour name.
QStringList Texts(TKind Kind) {
  QStringList out;
  for (const TRecord &r : Seam().Log)
    if (r.Kind == Kind) out << r.Text;
  return out;
}
} // namespace MessageSeam

// Goes through ShowAppErrorBox, so the error is logged as AppError and, in automatic mode, not
// shown.
void Common::ReportException(const std::exception_ptr &P) { ShowAppErrorBox(Common::ErrorBoxText(P)); }
