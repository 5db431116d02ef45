/*
 * Turns a list of wins into an export sheet of seven text columns. The captions are fixed, and the
 * cells are laid out win by win in one flat list. Each win fills seven cells in caption order,
 * with its round shown as a number, as the redraw mark or left empty.
 */
#include "WinnersSheet.h"

namespace Names {

QStringList WinnersCaptions() {
  return {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门"), QStringLiteral("奖项"),
          QStringLiteral("奖品"), QStringLiteral("轮次"), QStringLiteral("时间")};
}

QString RoundText(const TWinRow &Win) {
  if (Win.Redraw) return QStringLiteral("补抽");
  // A round number of zero or less gives an empty cell rather than "0".
  return Win.RoundNo > 0 ? QString::number(Win.RoundNo) : QString();
}

TExportSheet WinnersSheet(const QList<TWinRow> &Wins) {
  TExportSheet sheet;
  sheet.Captions = WinnersCaptions();
  sheet.WideColumns = int(sheet.Captions.size());
  sheet.Cells.reserve(size_t(Wins.size()) * size_t(sheet.Captions.size()));
  for (const TWinRow &win : Wins) {
    // A row read without the plain name has only its shown text.
    const QString name = win.Name.isEmpty() ? win.Title : win.Name;
    for (const QString &cell : {win.EmpNo, name, win.Dept, win.PrizeLevel, win.Gift, RoundText(win), win.WinTime})
      sheet.Cells.push_back(cell);
  }
  return sheet;
}

} // namespace Names
