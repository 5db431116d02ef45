#pragma once
#include <QPixmap>
#include <QWidget>

// A picture box that stretches its picture over its whole area.
class TStretchImage : public QWidget {
  Q_OBJECT
public:
  explicit TStretchImage(QWidget *parent = nullptr);
  void setPicture(const QPixmap &pm);
  void clearPicture();
  const QPixmap &picture() const { return FPicture; }
  bool hasPicture() const { return !FPicture.isNull(); }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QPixmap FPicture;
  QPixmap FScaled; // cache of the picture at the current size
};
