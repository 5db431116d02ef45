#include "TitleText.h"

namespace Names {

namespace {
// The Unicode White_Space characters.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that show nothing: controls and format characters.
bool IsInvisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

bool IsHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

// A unit kept as it is wherever it stands: no white space, nothing
// invisible, no half of a surrogate pair.
inline bool IsPlainUnit(char16_t u) {
  if (u > 0x20 && u < 0x7F) return true;
  return !IsWhiteSpace(u) && !IsInvisible(u) && !QChar::isSurrogate(u);
}

void AppendCode(QString &Text, char32_t Code) {
  if (QChar::requiresSurrogates(Code)) {
    Text += QChar(QChar::highSurrogate(Code));
    Text += QChar(QChar::lowSurrogate(Code));
  } else {
    Text += QChar(static_cast<char16_t>(Code));
  }
}

// The first Count characters of Text (a surrogate pair is one character).
QString LeftCharacters(const QString &Text, qsizetype Count) {
  qsizetype i = 0;
  for (qsizetype n = 0; n < Count && i < Text.size(); ++n)
    i += (Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) ? 2 : 1;
  return Text.left(i);
}
} // namespace

void TTitleBuilder::Append(QStringView Text) {
  const char16_t *Units = Text.utf16();
  const qsizetype Size = Text.size();
  for (qsizetype i = 0; i < Size; ++i) {
    if (IsTooLong()) return; // nothing more is kept
    if (!FHighSurrogate && !FSpace && IsPlainUnit(Units[i])) {
      // A run of plain units is kept as it is, up to the limit; only its
      // last character matters for what may follow.
      qsizetype End = i + 1;
      while (End < Size && IsPlainUnit(Units[End])) ++End;
      qsizetype Take = End - i;
      if (FLimit >= 0 && FCount + Take > FLimit) Take = qMax<qsizetype>(0, FLimit - FCount);
      if (Take > 0) {
        FText.append(QStringView(Units + i, Take));
        FCount += Take;
        FLastHan = IsHan(Units[i + Take - 1]);
        i += Take - 1;
        continue;
      }
    }
    const char16_t u = Units[i];
    if (FHighSurrogate) {
      const char16_t High = FHighSurrogate;
      FHighSurrogate = 0;
      if (QChar::isLowSurrogate(u)) {
        Put(QChar::surrogateToUcs4(High, u));
        continue;
      }
      Put(High); // a lone half stays as it is
    }
    if (QChar::isHighSurrogate(u))
      FHighSurrogate = u;
    else
      Put(u);
  }
}

void TTitleBuilder::Put(char32_t Code) {
  if (IsTooLong()) return; // nothing more is kept
  if (IsWhiteSpace(Code)) {
    FSpace = FCount > 0; // white space before the title is dropped
    return;
  }
  if (IsInvisible(Code)) return;
  const bool Han = IsHan(Code);
  // White space between two characters: one space, none between Han characters.
  const bool Space = FSpace && !(FLastHan && Han);
  FSpace = false;
  if (Space) {
    FText += u' ';
    ++FCount;
  }
  if (FLimit >= 0 && FCount >= FLimit + 1) {
    // Longer than the limit: its first Limit characters and this one.
    FText = LeftCharacters(FText, FLimit);
    FCount = FLimit;
  }
  AppendCode(FText, Code);
  ++FCount;
  FLastHan = Han;
}

QString TTitleBuilder::Take() {
  if (FHighSurrogate) {
    const char16_t High = FHighSurrogate;
    FHighSurrogate = 0;
    Put(High);
  }
  QString Out = std::move(FText);
  Clear();
  return Out;
}

void TTitleBuilder::Clear() {
  FText.clear();
  FCount = 0;
  FSpace = false;
  FLastHan = false;
  FHighSurrogate = 0;
}

QString CleanTitle(QStringView Text) {
  TTitleBuilder Builder;
  Builder.Append(Text);
  return Builder.Take();
}

} // namespace Names
