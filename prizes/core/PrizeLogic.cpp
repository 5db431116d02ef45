/*
 * Holds the prize window's rules that need no widgets: the stored sort order and its picker index,
 * parsing and stepping of count text, the text that explains how a prize's remaining places split
 * into draws, and the order in which prize input is checked.
 */
#include "PrizeLogic.h"

#include "AppError.h"
#include "NumberText.h"
#include "IniHelper.h"

#include <algorithm>

namespace Prizes {

const QString PrizeSection = QStringLiteral("Main");
const QString PrizeSortKey = QStringLiteral("PrizeSort");
const QString NotAllowRepeatKey = QStringLiteral("NotAllowRepeat");
const QString DrawPlanNoneLeft = QStringLiteral("该奖项已全部抽完，没有剩余名额。");

int PrizeSortIndex(const QString &Stored) {
  // "desc" in any letter case gives index 0; any other text, empty included, gives 1 (ascending).
  return Stored.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0 ? 0 : 1;
}

QString PrizeSortValue(int Index) { return Index == 0 ? QStringLiteral("desc") : QStringLiteral("asc"); }

int CountToInt(const QString &Text) {
  int value = 0;
  // Text that is not an integer raises EAppError rather than giving a value.
  if (!Data::TryStrToInt(Text, &value)) throw EAppError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return value;
}

bool IsEmptyOrZeroCount(const QString &Text) {
  // Empty text counts as zero, as does any run of zeros such as "000".
  return std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C == QLatin1Char('0'); });
}

QString StepCount(const QString &Text, int Delta) {
  return Common::StepNumberText(Text, Delta, CountStepMin, CountStepMax, CountStepMin - 1, true);
}

TDrawPlan DrawPlan(const QString &AllNum, const QString &PerNum, const QString &HadNum) {
  const int a = CountToInt(AllNum);
  const int b = CountToInt(PerNum);
  // The zero check comes before the division below. The total is compared before HadNum is parsed,
  // so a bad HadNum raises an error only after both checks.
  if (b == 0) return {QStringLiteral("每次抽取名额不能为0！"), QStringLiteral("设置有误")};
  if (a < b) return {QStringLiteral("中奖名额不能小于每次抽取名额！"), QStringLiteral("设置有误")};
  const int c = CountToInt(HadNum);
  // Done in 64 bits, so a large negative HadNum cannot overflow.
  const qint64 r = qint64(a) - c;
  if (r <= 0) return {QString(), DrawPlanNoneLeft};
  // For example, a = 10, b = 3 and c = 0 give r = 10, n = 4 and m = 1: three draws of 3 and a last
  // draw of 1.
  const qint64 n = (r + b - 1) / b; // r / b rounded up
  const qint64 m = r % b;
  QString text = QStringLiteral("该奖项分成 %1 次抽取：").arg(n);
  if (m == 0)
    text += QStringLiteral("每次抽取 %1 名！").arg(b);
  else
    text += QStringLiteral("前 %1 次每次抽取 %2 个名额，最后一次抽取 %3 个名额！").arg(n - 1).arg(b).arg(m);
  return {QString(), text};
}

TPrizeCheck CheckPrizeInput(const QString &Title, const QString &AllNum, const QString &PerNum,
                            const QString &PrizeTitle, bool PictureSelected) {
  // Checks run in this order and the first failure is returned with the field to point at. Count
  // text that is neither zero nor an integer raises EAppError at the comparison.
  if (Title.isEmpty()) return {TPrizeField::Title, QStringLiteral("请输入奖项名称！")};
  if (IsEmptyOrZeroCount(AllNum)) return {TPrizeField::AllNum, QStringLiteral("请输入中奖名额！")};
  if (IsEmptyOrZeroCount(PerNum)) return {TPrizeField::PerNum, QStringLiteral("请输入每次抽取名额！")};
  if (CountToInt(AllNum) < CountToInt(PerNum))
    return {TPrizeField::AllNum, QStringLiteral("总中奖名额不能小于每次抽取名额！")};
  if (PrizeTitle.isEmpty()) return {TPrizeField::PrizeTitle, QStringLiteral("请输入奖品名称！")};
  if (!PictureSelected) return {TPrizeField::None, QStringLiteral("请选择奖品图片！")};
  return {};
}

} // namespace Prizes
