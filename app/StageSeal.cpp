// The sealed draw on the stage: the commitment and the seed as text and QR
// code, and the menu items of the seal.
#include "StageSeal.h"

#include "AppError.h"
#include "DrawController.h"
#include "DrawSeal.h"
#include "FontHelper.h"
#include "MessageHelper.h"
#include "ufrmMain.h"

#include <QEvent>
#include <QPainter>

#include <qrencode.h>

using namespace Qt::Literals::StringLiterals;

QImage Stage::QrCode(const QString &Text, int Module) {
  const QByteArray Utf8 = Text.toUtf8();
  QRcode *Code = QRcode_encodeString(Utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!Code) return QImage();
  const int Quiet = 4;
  const int Side = (Code->width + 2 * Quiet) * Module;
  QImage Image(Side, Side, QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  for (int y = 0; y < Code->width; ++y)
    for (int x = 0; x < Code->width; ++x)
      if (Code->data[y * Code->width + x] & 1)
        P.fillRect((x + Quiet) * Module, (y + Quiet) * Module, Module, Module, Qt::black);
  P.end();
  QRcode_free(Code);
  return Image;
}

TStageSeal::TStageSeal(QWidget *Stage) : QWidget(Stage) {
  setObjectName(u"sealPanel"_s);
  setAttribute(Qt::WA_TransparentForMouseEvents); // clicks and double-clicks reach the stage
  hide();
  Stage->installEventFilter(this);
}

bool TStageSeal::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
  return QWidget::eventFilter(watched, event);
}

void TStageSeal::MakeQr() {
  // Whole pixels per module, as large as the panel holds, so a phone's
  // camera sees sharp edges from the hall.
  FQr = QImage();
  if (FQrText.isEmpty()) return;
  const QImage One = Stage::QrCode(FQrText, 1);
  const int Side = width() - 2 * (width() / 16);
  if (!One.isNull()) FQr = Stage::QrCode(FQrText, qMax(1, Side / One.width()));
}

void TStageSeal::Place() {
  // Beside the names, clear of the bottom strip: a QR code a phone reads
  // from the hall.
  const QWidget *Stage = parentWidget();
  const int Side = qMax(160, Stage->height() * 30 / 100);
  const int Width = Side, Height = Side + Side * 30 / 100;
  setGeometry(Stage->height() / 40, Stage->height() - Height - Stage->height() * 6 / 100, Width, Height);
  MakeQr();
}

void TStageSeal::Refresh(TDrawState State) {
  if (State == dsRolling) {
    FAsked = smNone;
    FMode = smNone;
    hide();
    return;
  }
  TSealRow Row;
  const bool Has = Stage::LatestSeal(Row);
  TMode Mode = smNone;
  if (FAsked == smCommitment && Has)
    Mode = smCommitment;
  else if (FAsked == smSeed && Has && Row.Revealed)
    Mode = smSeed;
  else if (Has && Row.Active() && !Row.Drawn() && (State == dsIdle || State == dsReady))
    Mode = smCommitment;
  else if (Has && Row.Revealed && Row.Drawn() && (State == dsAllDrawn || State == dsShowingResults))
    Mode = smSeed;
  FMode = Mode;
  if (Mode == smNone) {
    hide();
    return;
  }
  if (Mode == smCommitment) {
    FQrText = Row.Commitment;
    FLines = {u"抽奖承诺（请在抽奖前拍照）"_s, Stage::ShortCheckValue(Row.Commitment)};
    if (!Row.Witness.isEmpty()) FLines << u"见证输入：%1"_s.arg(Row.Witness);
  } else {
    // Only a seed made public is ever read for the screen.
    FQrText = QString::fromLatin1(Row.Seed.toHex());
    FLines = {u"验证种子（已公布）"_s, Stage::ShortCheckValue(FQrText),
              u"承诺 %1"_s.arg(Stage::ShortCheckValue(Row.Commitment))};
  }
  Place();
  show();
  update();
}

void TStageSeal::paintEvent(QPaintEvent *) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(0, 0, 0, 170));
  P.drawRoundedRect(rect(), 8, 8);
  const int Pad = width() / 16;
  const int Side = width() - 2 * Pad;
  if (!FQr.isNull()) {
    const QImage Shown = FQr.width() > Side ? FQr.scaled(Side, Side, Qt::KeepAspectRatio, Qt::FastTransformation) : FQr;
    P.drawImage(Pad + (Side - Shown.width()) / 2, Pad + (Side - Shown.height()) / 2, Shown);
  }
  QFont F = Common::MakeFont(u"Tahoma"_s, 9);
  F.setPixelSize(qMax(10, qMin((height() - Side - 2 * Pad) / 4, width() / 15)));
  P.setFont(F);
  P.setPen(Qt::white);
  const int LineHeight = QFontMetrics(F).height();
  int Y = Pad + Side + Pad / 2;
  for (const QString &Line : FLines) {
    P.drawText(QRect(Pad / 2, Y, width() - Pad, LineHeight), Qt::AlignCenter, Line);
    Y += LineHeight;
  }
}

// ---------------------------------------------------------------- the stage's part

void TFrmMain::ShowSealPanel() {
  if (!FSealPanel) return;
  try {
    // The first round loaded is the moment of the seal (unless the menu made it
    // earlier): its list is made on the draw's worker, and the seal is made
    // and its commitment shown as soon as it is ready, before anything rolls
    // (the draw key that starts the roll waits for it). A log that cannot be
    // written is told at the stop (the seal's line is tried again there,
    // before the round's).
    FDraw->Seal().SetOnSealMade([this] { ShowSealPanel(); });
    if (FDraw->Sealing() && FDraw->State() == dsReady && FSealPanel->Asked() != TStageSeal::smSeed)
      FDraw->PrepareCandidates();
    FSealPanel->Refresh(FDraw->State());
  } catch (const std::exception &Error) {
    FSealPanel->hide();
    ShowNotice(u"抽奖封存无法显示：%1"_s.arg(QString::fromUtf8(Error.what())));
  }
  if (FSealPanel->isVisible()) {
    FSealPanel->raise();
    if (IsBlackedOut()) FBlackCover->raise(); // a black stage stays black
  }
}

void TFrmMain::SealMenu(TDrawInput Input) {
  QString Error;
  TSealRow Row;
  switch (Input) {
  case TDrawInput::MenuSeal:
    FDraw->Seal().Ensure(&Error);
    FSealPanel->Ask(TStageSeal::smCommitment);
    break;
  case TDrawInput::MenuWitness: {
    Row = FDraw->Seal().Ensure(&Error);
    if (Row.Drawn()) throw EAppError(u"这次封存已经开始抽奖：见证输入只能在第一轮之前输入"_s);
    if (!Row.Witness.isEmpty()) throw EAppError(u"这次封存已经有见证输入：%1"_s.arg(Row.Witness));
    FSealPanel->Ask(TStageSeal::smCommitment);
    ShowSealPanel(); // the commitment is on the stage before anyone calls out a number
    QString Text;
    if (!Common::AskText(u"见证输入"_s, u"请输入现场嘉宾报出的数字（抽奖前只能输入一次）："_s, Text)) return;
    const QString LogError = FDraw->Seal().SetWitness(Text);
    if (Error.isEmpty()) Error = LogError;
    break;
  }
  case TDrawInput::MenuReveal:
    if (!Stage::LatestSeal(Row)) {
      Common::ShowInfo(u"还没有封存：第一次抽奖时会自动封存名单"_s);
      return;
    }
    if (Row.Active()) {
      if (!Common::AskConfirm(u"公布验证信息后，这次封存结束，之后的抽奖会重新封存。是否公布？"_s, TConfirmDefault::No))
        return;
      FDraw->Seal().Reveal(&Error);
    }
    FSealPanel->Ask(TStageSeal::smSeed);
    break;
  default: return;
  }
  if (!Error.isEmpty()) ShowLogError(Error);
  ShowSealPanel();
}

void TFrmMain::NSealClick() { DrawInput(TDrawInput::MenuSeal); }
void TFrmMain::NWitnessClick() { DrawInput(TDrawInput::MenuWitness); }
void TFrmMain::NRevealClick() { DrawInput(TDrawInput::MenuReveal); }
