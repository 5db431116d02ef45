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
  const QByteArray utf8 = Text.toUtf8();
  QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return QImage();
  const int quiet = 4;
  const int side = (code->width + 2 * quiet) * Module;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        p.fillRect((x + quiet) * Module, (y + quiet) * Module, Module, Module, Qt::black);
  p.end();
  QRcode_free(code);
  return image;
}

TStageSeal::TStageSeal(QWidget *Stage) : QWidget(Stage) {
  setObjectName(u"sealPanel"_s);
  setAttribute(Qt::WA_TransparentForMouseEvents); // clicks and double-clicks reach the stage
  hide();
  Stage->installEventFilter(this);
}

bool TStageSeal::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == parentWidget() && Event->type() == QEvent::Resize) Place();
  return QWidget::eventFilter(Watched, Event);
}

void TStageSeal::MakeQr() {
  // Whole pixels per module, as large as the panel holds, so a phone's
  // camera sees sharp edges from the hall.
  FQr = QImage();
  if (FQrText.isEmpty()) return;
  const QImage one = Stage::QrCode(FQrText, 1);
  const int side = width() - 2 * (width() / 16);
  if (!one.isNull()) FQr = Stage::QrCode(FQrText, qMax(1, side / one.width()));
}

void TStageSeal::Place() {
  // Beside the names, clear of the bottom strip: a QR code a phone reads
  // from the hall.
  const QWidget *stage = parentWidget();
  const int side = qMax(160, stage->height() * 30 / 100);
  const int width = side, height = side + side * 30 / 100;
  setGeometry(stage->height() / 40, stage->height() - height - stage->height() * 6 / 100, width, height);
  MakeQr();
}

namespace {

TStageSeal::TMode ChooseMode(TStageSeal::TMode Asked, const TSealRow &Row, TDrawState State) {
  // What the operator asked for first, then what the draw's state calls for.
  if (Asked == TStageSeal::smCommitment) return TStageSeal::smCommitment;
  if (Asked == TStageSeal::smSeed && Row.Revealed) return TStageSeal::smSeed;
  if (Row.Active() && !Row.Drawn() && (State == dsIdle || State == dsReady)) return TStageSeal::smCommitment;
  if (Row.Revealed && Row.Drawn() && (State == dsAllDrawn || State == dsShowingResults)) return TStageSeal::smSeed;
  return TStageSeal::smNone;
}

} // namespace

void TStageSeal::Refresh(TDrawState State) {
  if (State == dsRolling) {
    FAsked = smNone;
    FMode = smNone;
    hide();
    return;
  }
  TSealRow row;
  const bool has = Stage::LatestSeal(row);
  const TMode mode = has ? ChooseMode(FAsked, row, State) : smNone;
  FMode = mode;
  if (mode == smNone) {
    hide();
    return;
  }
  if (mode == smCommitment) {
    FQrText = row.Commitment;
    FLines = {u"抽奖承诺（请在抽奖前拍照）"_s, Stage::ShortCheckValue(row.Commitment)};
    if (!row.Witness.isEmpty()) FLines << u"见证输入：%1"_s.arg(row.Witness);
  } else {
    // Only a seed made public is ever read for the screen.
    FQrText = QString::fromLatin1(row.Seed.toHex());
    FLines = {u"验证种子（已公布）"_s, Stage::ShortCheckValue(FQrText),
              u"承诺 %1"_s.arg(Stage::ShortCheckValue(row.Commitment))};
  }
  Place();
  show();
  update();
}

void TStageSeal::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 170));
  p.drawRoundedRect(rect(), 8, 8);
  const int pad = width() / 16;
  const int side = width() - 2 * pad;
  if (!FQr.isNull()) {
    const QImage shown = FQr.width() > side ? FQr.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation) : FQr;
    p.drawImage(pad + (side - shown.width()) / 2, pad + (side - shown.height()) / 2, shown);
  }
  QFont f = Common::MakeFont(u"Tahoma"_s, 9);
  f.setPixelSize(qMax(10, qMin((height() - side - 2 * pad) / 4, width() / 15)));
  p.setFont(f);
  p.setPen(Qt::white);
  const int lineHeight = QFontMetrics(f).height();
  int y = pad + side + pad / 2;
  for (const QString &line : FLines) {
    p.drawText(QRect(pad / 2, y, width() - pad, lineHeight), Qt::AlignCenter, line);
    y += lineHeight;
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
  } catch (const std::exception &error) {
    FSealPanel->hide();
    ShowNotice(u"抽奖封存无法显示：%1"_s.arg(QString::fromUtf8(error.what())));
  }
  if (FSealPanel->isVisible()) {
    FSealPanel->raise();
    if (IsBlackedOut()) FBlackCover->raise(); // a black stage stays black
  }
}

void TFrmMain::SealMenu(TDrawInput Input) {
  QString error;
  TSealRow row;
  switch (Input) {
  case TDrawInput::MenuSeal:
    FDraw->Seal().Ensure(&error);
    FSealPanel->Ask(TStageSeal::smCommitment);
    break;
  case TDrawInput::MenuWitness: {
    row = FDraw->Seal().Ensure(&error);
    if (row.Drawn()) throw EAppError(u"这次封存已经开始抽奖：见证输入只能在第一轮之前输入"_s);
    if (!row.Witness.isEmpty()) throw EAppError(u"这次封存已经有见证输入：%1"_s.arg(row.Witness));
    FSealPanel->Ask(TStageSeal::smCommitment);
    ShowSealPanel(); // the commitment is on the stage before anyone calls out a number
    QString text;
    if (!Common::AskText(u"见证输入"_s, u"请输入现场嘉宾报出的数字（抽奖前只能输入一次）："_s, text)) return;
    const QString logError = FDraw->Seal().SetWitness(text);
    if (error.isEmpty()) error = logError;
    break;
  }
  case TDrawInput::MenuReveal:
    if (!Stage::LatestSeal(row)) {
      Common::ShowInfo(u"还没有封存：第一次抽奖时会自动封存名单"_s);
      return;
    }
    if (row.Active()) {
      if (!Common::AskConfirm(u"公布验证信息后，这次封存结束，之后的抽奖会重新封存。是否公布？"_s, TConfirmDefault::No))
        return;
      FDraw->Seal().Reveal(&error);
    }
    FSealPanel->Ask(TStageSeal::smSeed);
    break;
  default: return;
  }
  if (!error.isEmpty()) ShowLogError(error);
  ShowSealPanel();
}

void TFrmMain::NSealClick() { DrawInput(TDrawInput::MenuSeal); }
void TFrmMain::NWitnessClick() { DrawInput(TDrawInput::MenuWitness); }
void TFrmMain::NRevealClick() { DrawInput(TDrawInput::MenuReveal); }
