#include "StretchImage.h"

#include <QPainter>

TStretchImage::TStretchImage(QWidget *Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFocusPolicy(Qt::NoFocus);
}

void TStretchImage::SetPicture(const QPixmap &Pm) {
  FPicture = Pm;
  FScaled = QPixmap();
  UpdateOpaque();
  update();
}

void TStretchImage::UpdateOpaque() {
  // A picture without transparency that covers the whole box hides whatever
  // lies beneath it: nothing under it is painted again when the box (or a
  // text over it) changes.
  setAttribute(Qt::WA_OpaquePaintEvent, !FPicture.isNull() && !FPicture.hasAlphaChannel() && FFill != TFill::Fit);
}

void TStretchImage::ClearPicture() { SetPicture(QPixmap()); }

void TStretchImage::SetFill(TFill Fill) {
  FFill = Fill;
  FScaled = QPixmap();
  UpdateOpaque();
  update();
}

void TStretchImage::paintEvent(QPaintEvent *) {
  if (FPicture.isNull() || width() <= 0 || height() <= 0) return;
  const Qt::AspectRatioMode mode = FFill == TFill::Stretch ? Qt::IgnoreAspectRatio
                                   : FFill == TFill::Cover ? Qt::KeepAspectRatioByExpanding
                                                           : Qt::KeepAspectRatio;
  const QSize want = FPicture.size().scaled(size(), mode);
  if (FScaled.size() != want) FScaled = FPicture.scaled(size(), mode, Qt::SmoothTransformation);
  QPainter p(this);
  // Centred: a covering picture is cropped evenly on both sides, a fitting one
  // leaves even margins.
  p.drawPixmap((width() - FScaled.width()) / 2, (height() - FScaled.height()) / 2, FScaled);
}
