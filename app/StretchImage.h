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
  void SetPicture(const QPixmap &Pm);
  void ClearPicture();
  const QPixmap &Picture() const { return FPicture; }
  bool HasPicture() const { return !FPicture.isNull(); }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void UpdateOpaque();

  QPixmap FPicture;
  QPixmap FScaled; // cache of the picture at the current size
  TFill FFill = TFill::Stretch;
};
