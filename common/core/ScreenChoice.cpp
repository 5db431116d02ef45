#include "ScreenChoice.h"

TScreenChoice Common::ChooseScreens(const QStringList &Names, int Primary, const QString &Saved) {
  TScreenChoice Choice;
  const int Count = static_cast<int>(Names.size());
  if (Count == 0) return Choice;
  if (Primary < 0 || Primary >= Count) Primary = 0;
  const int Named = Saved.isEmpty() ? -1 : static_cast<int>(Names.indexOf(Saved));
  Choice.Stage = Named >= 0 ? Named : Primary;
  Choice.Operator = Choice.Stage;
  // Nothing chosen: everything on the primary screen, as with one screen.
  if (Count < 2 || Saved.isEmpty()) return Choice;
  if (Choice.Stage != Primary) {
    Choice.Operator = Primary;
  } else {
    for (int i = 0; i < Count; ++i)
      if (i != Choice.Stage) {
        Choice.Operator = i;
        break;
      }
  }
  return Choice;
}

QString Common::ScreenCaption(const QString &Name, const QSize &Size) {
  return Name + QStringLiteral("（%1 x %2）").arg(Size.width()).arg(Size.height());
}

QString Common::StageScreenToSave(const QStringList &Names, const QString &Saved, int Chosen, bool Picked) {
  if (!Picked || Chosen < 0 || Chosen >= Names.size()) return Saved;
  return Names.at(Chosen);
}
