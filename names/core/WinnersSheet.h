#pragma once
// The winners' workbook: one row per place won, with the columns an HR
// department files (工号, 姓名, 部门, the prize level, the gift, the round and
// the time).
#include <QList>

#include "ExcelHelper.h"
#include "RecordHelper.h"

namespace Names {

// Captions of the winners' sheet, left to right.
QStringList WinnersCaptions();
// The round as the sheet shows it: the number of a regular round, "补抽"
// for a redraw, empty when not known (a win kept by an earlier version).
QString RoundText(const TWinRow &Win);
// One row per win, in the order given (Records::Wins: by prize, then as won):
// 工号, 姓名 (the name as listed, beside what tells same-name colleagues
// apart), 部门, 奖项, 奖品, 轮次, 时间.
TExportSheet WinnersSheet(const QList<TWinRow> &Wins);

} // namespace Names
