/*
 * Builds the pre-show check. PictureProblem judges one picture by whether it can be read and by
 * its aspect ratio. PreShowLines gathers the folder's findings, a missing Chinese font, this run's
 * notices and the stage screen into text lines. ShowPreShowCheck shows those lines in a modal
 * dialog on the operator's screen.
 */
#include "PreShowWindow.h"

#include "FontHelper.h"
#include "PreShowCheck.h"
#include "ScreenHelper.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

QString Stage::PictureProblem(const QString &Path, bool Background) {
  QImageReader reader(Path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // The size is read from the header; a zero height would make the ratio below divide by zero, so
  // empty sizes stop here.
  if (!reader.canRead() || !size.isValid() || size.isEmpty()) return QStringLiteral("图片无法读取");
  // Width over height: a 460 × 394 prize picture gives 1.17, inside the prize range 0.5–2.0 but
  // below the background minimum of 1.5.
  const double aspect = double(size.width()) / size.height();
  const bool fits = Background ? (aspect >= 1.5 && aspect <= 2.4) : (aspect >= 0.5 && aspect <= 2.0);
  if (!fits) return QStringLiteral("形状不合适：宽 %1 × 高 %2").arg(size.width()).arg(size.height());
  return QString();
}

QStringList Stage::PreShowLines(const QStringList &Notices, const QString &StageScreen) {
  QStringList lines;
  for (const TShowFinding &f : Stage::PreShowFindings(QDir::currentPath(), &Stage::PictureProblem))
    lines << f.Problem + QStringLiteral("\n    → ") + f.Fix;
  if (Common::FamilyDrawing(Common::InstalledFonts(), Common::ChineseSample()).isEmpty())
    lines << QStringLiteral(
        "没有能显示中文的字体：舞台上的文字会显示成方框\n    → 安装 fonts-noto-cjk 或 fonts-wqy-zenhei。");
  for (const QString &n : Notices) lines << n + QStringLiteral("\n    → 这是本次运行中已经出现的问题。");
  lines << QStringLiteral("舞台所在的显示屏：") + StageScreen;
  return lines;
}

void Stage::ShowPreShowCheck(QWidget *Parent, const QStringList &Notices, const QString &StageScreen) {
  QDialog box(Parent);
  box.setObjectName(QStringLiteral("frmPreShowCheck"));
  box.setWindowTitle(QStringLiteral("演出前检查"));
  auto *layout = new QVBoxLayout(&box);
  const QStringList lines = PreShowLines(Notices, StageScreen);
  // The stage-screen line is always added last and is not a problem, so the count is the size
  // minus one, and a single line means nothing was found.
  auto *summary = new QLabel(lines.size() <= 1 ? QStringLiteral("没有发现问题，可以开始演出。")
                                               : QStringLiteral("发现 %1 个问题：").arg(lines.size() - 1),
                             &box);
  layout->addWidget(summary);
  auto *list = new QTextBrowser(&box);
  list->setObjectName(QStringLiteral("txtFindings"));
  list->setPlainText(lines.join(QStringLiteral("\n\n")));
  layout->addWidget(list);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout->addWidget(buttons);
  box.resize(640, 420);
  Common::OpenOnOperatorScreen(&box, true);
  box.exec();
}
