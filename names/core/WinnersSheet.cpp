#include "WinnersSheet.h"

namespace Names {

QStringList WinnersCaptions() {
  return {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门"), QStringLiteral("奖项"),
          QStringLiteral("奖品"), QStringLiteral("轮次"), QStringLiteral("时间")};
}

QString RoundText(const TWinRow &Win) {
  if (Win.Redraw) return QStringLiteral("补抽");
  return Win.RoundNo > 0 ? QString::number(Win.RoundNo) : QString();
}

TExportSheet WinnersSheet(const QList<TWinRow> &Wins) {
  TExportSheet Sheet;
  Sheet.Captions = WinnersCaptions();
  Sheet.WideColumns = int(Sheet.Captions.size());
  Sheet.Cells.reserve(size_t(Wins.size()) * size_t(Sheet.Captions.size()));
  for (const TWinRow &Win : Wins) {
    // A row read without the plain name has only its shown text.
    const QString Name = Win.Name.isEmpty() ? Win.Title : Win.Name;
    for (const QString &Cell : {Win.EmpNo, Name, Win.Dept, Win.PrizeLevel, Win.Gift, RoundText(Win), Win.WinTime})
      Sheet.Cells.push_back(Cell);
  }
  return Sheet;
}

} // namespace Names
