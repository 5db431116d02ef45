#pragma once
// The rules of the prize setup windows that need no widget: the draw-order
// and no-repeat settings, the draw-plan explanation, the input check of the
// prize editor, the count fields' digit filter and up-down steps.
#include <QString>

namespace Prizes {

// ---- Draw options (Config.ini, section Main) --------------------------------
extern const QString PrizeSection;      // "Main"
extern const QString PrizeSortKey;      // "PrizeSort"
extern const QString NotAllowRepeatKey; // "NotAllowRepeat"

// Entry of the draw-order list for a stored PrizeSort: 0 for "desc" in any
// letter case, 1 for anything else.
int PrizeSortIndex(const QString &Stored);
// The stored text of a draw-order entry: "desc" for entry 0, else "asc".
QString PrizeSortValue(int Index);

// ---- Counts -------------------------------------------------------------------
// A count field's text as an integer; text that is no integer raises
// EAppError "'<text>' is not a valid integer value".
int CountToInt(const QString &Text);
// True when Text is empty or zero as a number ("0", "00", ...).
bool IsEmptyOrZeroCount(const QString &Text);

// The up-down range of the count fields.
constexpr int CountStepMin = 1;
constexpr int CountStepMax = 100;
// The text after one up (Delta 1) or down (Delta -1) step from Text: one
// more or less, kept within 1..100. A step that cannot move towards its
// direction inside the range leaves the text as it is (up at 100 or above
// 100, down at 1 or below). Empty or non-digit text counts as 0. This is
// what the editor's up-downs do (TUpDown with SetKeepsBeyondRange(true)).
QString StepCount(const QString &Text, int Delta);

// ---- Draw-plan explanation ------------------------------------------------------
struct TDrawPlan {
  QString Message;     // the message line (empty: blank it)
  QString Explanation; // the explanation label
};
extern const QString DrawPlanNoneLeft; // nothing left to draw
// The explanation for the all-count AllNum, the per-round count PerNum and
// the drawn count HadNum (texts of the three fields). AllNum and PerNum are
// converted first, HadNum only when the first two are consistent; a text
// that is no integer raises EAppError (CountToInt).
TDrawPlan DrawPlan(const QString &AllNum, const QString &PerNum, const QString &HadNum);

// ---- Input check of the prize editor -------------------------------------------
enum class TPrizeField { None, Title, AllNum, PerNum, PrizeTitle, PicName };
struct TPrizeCheck {
  TPrizeField Field = TPrizeField::None; // where the focus goes (None: passed, or unchanged)
  QString Message;                       // empty when every check passed
  bool Passed() const { return Message.isEmpty(); }
};
// The checks in their order; the first that fails decides. Step 4 converts
// the counts (CountToInt may raise).
TPrizeCheck CheckPrizeInput(const QString &Title, const QString &AllNum, const QString &PerNum,
                            const QString &PrizeTitle, bool PictureSelected);

} // namespace Prizes
