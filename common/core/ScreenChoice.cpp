/*
 * Picks the stage and operator indexes from screen names alone, formats a screen's caption, and
 * decides what to save for the stage's screen. Callers pass in the names and primary index they
 * got from the system.
 */
#include "ScreenChoice.h"

TScreenChoice Common::ChooseScreens(const QStringList &Names, int Primary, const QString &Saved) {
  TScreenChoice choice;
  const int count = static_cast<int>(Names.size());
  if (count == 0) return choice;
  if (Primary < 0 || Primary >= count) Primary = 0;
  // indexOf finds the first match, so when two screens share a name the earlier one wins.
  const int named = Saved.isEmpty() ? -1 : static_cast<int>(Names.indexOf(Saved));
  choice.Stage = named >= 0 ? named : Primary;
  choice.Operator = choice.Stage;
  // Nothing chosen: everything on the primary screen, as with one screen.
  if (count < 2 || Saved.isEmpty()) return choice;
  if (choice.Stage != Primary) {
    choice.Operator = Primary;
  } else {
    // Example: with three screens, primary 0 and the stage saved on 0, the operator gets screen 1.
    for (int i = 0; i < count; ++i)
      if (i != choice.Stage) {
        choice.Operator = i;
        break;
      }
  }
  return choice;
}

QString Common::ScreenCaption(const QString &Name, const QSize &Size) {
  return Name + QStringLiteral("（%1 x %2）").arg(Size.width()).arg(Size.height());
}

QString Common::StageScreenToSave(const QStringList &Names, const QString &Saved, int Chosen, bool Picked) {
  if (!Picked || Chosen < 0 || Chosen >= Names.size()) return Saved;
  return Names.at(Chosen);
}
