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
  QImageReader Reader(Path);
  Reader.setAutoTransform(true);
  const QSize Size = Reader.size();
  if (!Reader.canRead() || !Size.isValid() || Size.isEmpty()) return QStringLiteral("图片无法读取");
  const double Aspect = double(Size.width()) / Size.height();
  const bool Fits = Background ? (Aspect >= 1.5 && Aspect <= 2.4) : (Aspect >= 0.5 && Aspect <= 2.0);
  if (!Fits) return QStringLiteral("形状不合适：宽 %1 × 高 %2").arg(Size.width()).arg(Size.height());
  return QString();
}

QStringList Stage::PreShowLines(const QStringList &Notices, const QString &StageScreen) {
  QStringList Lines;
  for (const TShowFinding &F : Stage::PreShowFindings(QDir::currentPath(), &Stage::PictureProblem))
    Lines << F.Problem + QStringLiteral("\n    → ") + F.Fix;
  if (Common::FamilyDrawing(Common::InstalledFonts(), Common::ChineseSample()).isEmpty())
    Lines << QStringLiteral(
        "没有能显示中文的字体：舞台上的文字会显示成方框\n    → 安装 fonts-noto-cjk 或 fonts-wqy-zenhei。");
  for (const QString &N : Notices) Lines << N + QStringLiteral("\n    → 这是本次运行中已经出现的问题。");
  Lines << QStringLiteral("舞台所在的显示屏：") + StageScreen;
  return Lines;
}

void Stage::ShowPreShowCheck(QWidget *Parent, const QStringList &Notices, const QString &StageScreen) {
  QDialog Box(Parent);
  Box.setObjectName(QStringLiteral("frmPreShowCheck"));
  Box.setWindowTitle(QStringLiteral("演出前检查"));
  auto *Layout = new QVBoxLayout(&Box);
  const QStringList Lines = PreShowLines(Notices, StageScreen);
  auto *Summary = new QLabel(Lines.size() <= 1 ? QStringLiteral("没有发现问题，可以开始演出。")
                                               : QStringLiteral("发现 %1 个问题：").arg(Lines.size() - 1),
                             &Box);
  Layout->addWidget(Summary);
  auto *List = new QTextBrowser(&Box);
  List->setObjectName(QStringLiteral("txtFindings"));
  List->setPlainText(Lines.join(QStringLiteral("\n\n")));
  Layout->addWidget(List);
  auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Close, &Box);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Box, &QDialog::reject);
  Layout->addWidget(Buttons);
  Box.resize(640, 420);
  Common::OpenOnOperatorScreen(&Box, true);
  Box.exec();
}
