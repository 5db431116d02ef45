#include "StretchImage.h"

#include <QPainter>

TStretchImage::TStretchImage(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFocusPolicy(Qt::NoFocus);
}

void TStretchImage::setPicture(const QPixmap &pm) {
  FPicture = pm;
  FScaled = QPixmap();
  update();
}

void TStretchImage::clearPicture() { setPicture(QPixmap()); }

void TStretchImage::paintEvent(QPaintEvent *) {
  if (FPicture.isNull() || width() <= 0 || height() <= 0) return;
  if (FScaled.size() != size()) FScaled = FPicture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPainter p(this);
  p.drawPixmap(0, 0, FScaled);
}
