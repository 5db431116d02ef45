#pragma once
// The sealed draw on the stage (DrawSeal.h): a panel in the lower left corner
// that shows the commitment (text and QR code) while the stage waits for the
// seal's first round, and the seed once it is public; the menu items that seal
// now, take a witness's input and make the seed public.
#include <QImage>
#include <QString>
#include <QWidget>

#include "DrawMachine.h"

namespace Stage {
// A QR code of Text (error correction M), Module pixels a module, with the
// quiet zone of four modules; a null image when Text does not fit.
QImage QrCode(const QString &Text, int Module);
} // namespace Stage

class TStageSeal : public QWidget {
  Q_OBJECT
public:
  enum TMode { smNone, smCommitment, smSeed };
  explicit TStageSeal(QWidget *Stage);
  // What the panel shows for the stage's state: the commitment of the seal in
  // force before its first round (idle or ready), the seed of the last seal
  // once public (all drawn, results), or what the menu asked for until the
  // next roll. Reads the database; hidden while names roll.
  void Refresh(TDrawState State);
  // The menu asked for the commitment or the seed (until the next roll).
  void Ask(TMode Mode) { FAsked = Mode; }
  TMode Asked() const { return FAsked; }
  TMode Mode() const { return FMode; }
  // What the QR code holds (the commitment's or the seed's hex digits).
  QString QrText() const { return FQrText; }
  QStringList Lines() const { return FLines; }

protected:
  void paintEvent(QPaintEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void Place();
  void MakeQr();

  TMode FMode = smNone;
  TMode FAsked = smNone;
  QString FQrText;
  QStringList FLines;
  QImage FQr;
};
