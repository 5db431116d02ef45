/*
 * Builds and runs the number-generator dialog. The constructor places every control at a fixed
 * position and connects the number, prefix and suffix fields to UpdatePreview. 保存 reads the fields
 * into a run and has the Names helpers generate and write it, updating the three counters while it
 * runs. A run longer than NameBatchProgressStep gets a progress box with 取消. A cancelled run
 * reports that nothing was saved, and a finished one emits NamesWritten with the rows written.
 * FRunning stops a second click from starting another run while the first lets events through.
 */
#include "ufrmCreateNum.h"

#include "ProgressPace.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

#include <memory>

#include "AppError.h"
#include "CreateNumHelper.h"
#include "DigitControls.h"
#include "LuckyIcons.h"
#include "Guard.h"
#include "MessageHelper.h"
#include "NameBatchHelper.h"
#include "TitleText.h"

// --------------------------------------------------------------- TFrmCreateNum

namespace {
// How long a run goes before its progress box appears.
constexpr int KProgressDelayMs = 800;

QLabel *MakeLabel(QWidget *Parent, const QString &Text, const QRect &Geometry, bool Red = false) {
  auto *label = new QLabel(Text, Parent);
  label->setGeometry(Geometry);
  if (Red) label->setStyleSheet(QStringLiteral("color: red;"));
  return label;
}

// With MaxLength 0 the field keeps Qt's default length limit.
QLineEdit *MakeEdit(QWidget *Parent, const char *Name, const QString &Text, const QRect &Geometry, bool Digits,
                    int MaxLength = 0) {
  // Only the digits 0-9 (and editing keys) get through a digit field.
  QLineEdit *edit = Digits ? new TDigitEdit(Text, Parent) : new QLineEdit(Text, Parent);
  edit->setObjectName(QLatin1StringView(Name));
  edit->setGeometry(Geometry);
  if (MaxLength > 0) edit->setMaxLength(MaxLength);
  return edit;
}
// An up-down for Edit, right beside it.
TUpDown *MakeUpDown(QWidget *Parent, QLineEdit *Edit, int Min, int Max) {
  auto *upDown = new TUpDown(Edit, Min, Max, Parent);
  // The up-down is moved next to Edit's current geometry, so Edit must already be placed.
  upDown->PlaceBesideAssociate();
  return upDown;
}
} // namespace

TFrmCreateNum::TFrmCreateNum(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmCreateNum"));
  setWindowTitle(QStringLiteral("自动生成号码"));
  // The absolute geometries below assume this fixed size, so a resize would leave blank space or
  // clip controls.
  setFixedSize(568, 333);
  setModal(true);

  gbParams = new QGroupBox(QStringLiteral("参数设置"), this);
  gbParams->setObjectName(QStringLiteral("gbParams"));
  gbParams->setGeometry(8, 8, 552, 264);
  QWidget *g = gbParams;
  // Left column: start, prefix, exclusion; right column: end, suffix, width.
  MakeLabel(g, QStringLiteral("起始数字:"), QRect(16, 34, 120, 22));
  edtStartNum = MakeEdit(g, "edtStartNum", QStringLiteral("1"), QRect(140, 32, 110, 24), true, 10);
  udStartNum = MakeUpDown(g, edtStartNum, 1, 100000);
  udStartNum->setObjectName(QStringLiteral("udStartNum"));
  MakeLabel(g, QStringLiteral("结束数字:"), QRect(290, 34, 120, 22));
  edtEndNum = MakeEdit(g, "edtEndNum", QStringLiteral("100"), QRect(414, 32, 110, 24), true, 10);
  udEndNum = MakeUpDown(g, edtEndNum, 1, 100000);
  udEndNum->setObjectName(QStringLiteral("udEndNum"));

  MakeLabel(g, QStringLiteral("前缀(可选):"), QRect(16, 80, 120, 22));
  edtPrefix = MakeEdit(g, "edtPrefix", QString(), QRect(140, 78, 127, 24), false);
  MakeLabel(g, QStringLiteral("后缀(可选):"), QRect(290, 80, 120, 22));
  edtSuffix = MakeEdit(g, "edtSuffix", QString(), QRect(414, 78, 127, 24), false);

  chkRemoveStr = new QCheckBox(QStringLiteral("排除包含的数字:"), g);
  chkRemoveStr->setObjectName(QStringLiteral("chkRemoveStr"));
  chkRemoveStr->setGeometry(16, 126, 124, 22);
  // Checked by default, with edtRemoveStr enabled to match, because chkRemoveStrClick runs only on
  // a user click.
  chkRemoveStr->setChecked(true);
  edtRemoveStr = MakeEdit(g, "edtRemoveStr", QStringLiteral("4"), QRect(140, 124, 127, 24), true);
  MakeLabel(g, QStringLiteral("固定倍数(不足补0):"), QRect(290, 126, 124, 22));
  edtFixLong = MakeEdit(g, "edtFixLong", QStringLiteral("3"), QRect(414, 124, 110, 24), true, 10);
  udFixLong = MakeUpDown(g, edtFixLong, 1, 20);
  udFixLong->setObjectName(QStringLiteral("udFixLong"));

  MakeLabel(g, QStringLiteral("部门(可选):"), QRect(16, 172, 120, 22));
  edtDept = MakeEdit(g, "edtDept", QString(), QRect(140, 170, 127, 24), false);
  edtDept->setToolTip(QStringLiteral("本次生成的号码都属于这个部门（可在奖项中按部门限定）"));

  // The preview and the three counters in one line.
  MakeLabel(g, QStringLiteral("生成数据:"), QRect(16, 218, 64, 22));
  // Set by hand to match the defaults: the textChanged connections come later, so the initial
  // texts never trigger a preview. Start 1, end 100 and width 3 give "001 - 100".
  lblPreviewData = MakeLabel(g, QStringLiteral("001 - 100"), QRect(80, 218, 190, 22), true);
  lblPreviewData->setObjectName(QStringLiteral("lblPreviewData"));
  MakeLabel(g, QStringLiteral("已保存:"), QRect(290, 218, 50, 22));
  lblSaveCount = MakeLabel(g, QStringLiteral("0"), QRect(340, 218, 50, 22), true);
  lblSaveCount->setObjectName(QStringLiteral("lblSaveCount"));
  MakeLabel(g, QStringLiteral("已重复:"), QRect(380, 218, 50, 22));
  lblRepeatCount = MakeLabel(g, QStringLiteral("0"), QRect(430, 218, 40, 22), true);
  lblRepeatCount->setObjectName(QStringLiteral("lblRepeatCount"));
  MakeLabel(g, QStringLiteral("已排除:"), QRect(470, 218, 50, 22));
  lblRemoveCount = MakeLabel(g, QStringLiteral("0"), QRect(518, 218, 30, 22), true);
  lblRemoveCount->setObjectName(QStringLiteral("lblRemoveCount"));

  btnOK = new QPushButton(Common::ButtonIcon(11), QStringLiteral("保存"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(380, 286, 85, 30);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(Common::ButtonIcon(2), QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(475, 286, 85, 30);
  for (QPushButton *b : {btnOK, btnCancel}) b->setIconSize(QSize(20, 20));

  // The exclusion and department fields are left out, so they never change the preview.
  for (QLineEdit *e : {edtStartNum, edtEndNum, edtPrefix, edtSuffix, edtFixLong})
    connect(e, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmCreateNum::UpdatePreview));
  connect(chkRemoveStr, &QCheckBox::clicked, this, GuardedSlot(this, &TFrmCreateNum::chkRemoveStrClick));
  connect(btnOK, &QPushButton::clicked, this, GuardedSlot(this, &TFrmCreateNum::btnOKClick));
  connect(btnCancel, &QPushButton::clicked, this, GuardedSlot(this, &TFrmCreateNum::btnCancelClick));

  // Centers the dialog on the primary screen's usable area. Without a primary screen it stays
  // where Qt puts it.
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

TFrmCreateNum::~TFrmCreateNum() = default;

void TFrmCreateNum::UpdatePreview() {
  RunGuarded([this] {
    const Names::TNumberPreview p = Names::NumberPreview(edtStartNum->text(), edtEndNum->text(), edtPrefix->text(),
                                                         edtSuffix->text(), edtFixLong->text());
    // A negative RaiseWidth means the width already fits. Returning here keeps the older preview
    // from overwriting the text the nested call has just set.
    if (p.RaiseWidth >= 0) {
      // The change of the width field runs the preview again with the new width.
      edtFixLong->setText(QString::number(p.RaiseWidth));
      return;
    }
    lblPreviewData->setText(p.Text);
  });
}

void TFrmCreateNum::chkRemoveStrClick() { edtRemoveStr->setEnabled(chkRemoveStr->isChecked()); }

// Writes all three counts, zeros included, unlike the progress callback, which skips counters
// still at zero.
void TFrmCreateNum::ShowCounts(const Names::TNumberCounts &Counts) {
  lblRepeatCount->setText(QString::number(Counts.Repeated));
  lblSaveCount->setText(QString::number(Counts.Saved));
  lblRemoveCount->setText(QString::number(Counts.Removed));
}

void TFrmCreateNum::btnOKClick() {
  // The run lets the window paint; a click that gets through meanwhile starts nothing.
  if (FRunning) return;
  FRunning = true;
  // The guard's destructor clears FRunning on every way out of this method, including an
  // exception, so the next click can start a run.
  struct TRunning {
    bool &Flag;
    ~TRunning() { Flag = false; }
  } running{FRunning};
  RunGuarded([this] {
    Names::TNumberRun run =
        Names::ReadNumberRun(edtStartNum->text(), edtEndNum->text(), edtPrefix->text(), edtSuffix->text(),
                             chkRemoveStr->isChecked(), edtRemoveStr->text(), edtFixLong->text());
    // The department is cleaned the same way as typed names.
    run.Dept = Names::CleanTitle(edtDept->text());
    const qint64 total = Names::NumberRunSize(run);
    // A long run shows its progress in a box whose 取消 stops it; the box
    // appears only once the run is seen to take a while.
    std::unique_ptr<QProgressDialog> progress;
    // Short runs get no box at all. The cancel test then always returns false, so they cannot be
    // stopped.
    if (total > Names::NameBatchProgressStep) {
      progress = std::make_unique<QProgressDialog>(QStringLiteral("正在生成号码，请稍候……"), QStringLiteral("取消"), 0,
                                                   int(total), this);
      progress->setObjectName(QStringLiteral("dlgNumberProgress"));
      progress->setWindowTitle(windowTitle());
      progress->setWindowModality(Qt::ApplicationModal);
      // The box appears only if the run is still going after this many milliseconds, so quick runs
      // never flash it.
      progress->setMinimumDuration(KProgressDelayMs);
      // With both disabled, reaching the total neither hides nor resets the box. It goes away only
      // when released after the run.
      progress->setAutoClose(false);
      progress->setAutoReset(false);
      progress->setValue(0);
    }
    Names::TNumberCounts counts;
    Names::TWrittenPeople written;
    try {
      // GenerateNumbers calls the first lambda as work proceeds and the second to ask whether to
      // stop. Errors are shown in the plain message box, and the rows written are recorded in
      // written.
      counts = Names::GenerateNumbers(
          run,
          [&, pace = TProgressPace()](const Names::TNumberCounts &Now, qint64 Done, qint64 All) mutable {
            // The window shows the run a few dozen times a second, however fast it goes.
            if (!pace.Due(Done, All)) return;
            // A counter is rewritten only once its own count has moved in this run.
            if (Now.Repeated > 0) lblRepeatCount->setText(QString::number(Now.Repeated));
            if (Now.Removed > 0) lblRemoveCount->setText(QString::number(Now.Removed));
            if (Now.Saved > 0) lblSaveCount->setText(QString::number(Now.Saved));
            // Once the box is up it takes the clicks of its 取消 (and blocks every other window).
            if (progress) progress->setValue(int(Done));
            // Excluding input here only lets the labels repaint. The box's 取消 is heard because
            // setValue on a shown modal progress dialog processes events itself.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          },
          [&] { return progress && progress->wasCanceled(); }, Common::ShowPlainMessage, &written);
    } catch (...) {
      // Resets the counters shown mid-run, then rethrows so RunGuarded reports the error.
      ShowCounts(Names::TNumberCounts()); // nothing of the run was kept
      throw;
    }
    // Closes the box before the counts and the message box appear.
    progress.reset();
    ShowCounts(counts);
    // A cancelled run returns before the emit, so the list window is not told about it.
    if (counts.Cancelled) {
      Common::ShowInfo(QStringLiteral("已取消，本次生成的号码都没有保存。"));
      return;
    }
    // The list window adds these rows in place, or reads the table again when they do not follow
    // its list.
    Q_EMIT NamesWritten(written);
  });
}

// Ends the dialog's exec, which TFrmName started with 生成号码.
void TFrmCreateNum::btnCancelClick() { reject(); }
