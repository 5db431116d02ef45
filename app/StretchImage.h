#pragma once
#include <QPixmap>
#include <QWidget>

// A picture box: its picture stretched over the whole area, or keeping its
// proportions (covering the area, cropped around its centre, or fitting
// inside it, centred).
class TStretchImage : public QWidget {
  Q_OBJECT
public:
  enum class TFill { Stretch, Cover, Fit };
  explicit TStretchImage(QWidget *Parent = nullptr);
  void SetFill(TFill Fill);
  TFill Fill() const { return FFill; }
  void setPicture(const QPixmap &Pm);
  void clearPicture();
  const QPixmap &picture() const { return FPicture; }
  bool hasPicture() const { return !FPicture.isNull(); }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void UpdateOpaque();

  QPixmap FPicture;
  QPixmap FScaled; // cache of the picture at the current size
  TFill FFill = TFill::Stretch;
};
