#include "TitleText.h"

namespace Names {

namespace {
// The Unicode White_Space characters.
bool IsWhiteSpace(char32_t C) {
  return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0 || C == 0x1680 ||
         (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F || C == 0x3000;
}

// Characters that show nothing: controls and format characters.
bool IsInvisible(char32_t C) {
  return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0xAD || C == 0x061C || C == 0x180E ||
         (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) || (C >= 0x2060 && C <= 0x2064) ||
         (C >= 0x2066 && C <= 0x206F) || C == 0xFEFF || (C >= 0xFFF9 && C <= 0xFFFB);
}

bool IsHan(char32_t C) { return QChar::script(C) == QChar::Script_Han; }

// A unit kept as it is wherever it stands: no white space, nothing
// invisible, no half of a surrogate pair.
inline bool IsPlainUnit(char16_t U) {
  if (U > 0x20 && U < 0x7F) return true;
  return !IsWhiteSpace(U) && !IsInvisible(U) && !QChar::isSurrogate(U);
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
  const char16_t *units = Text.utf16();
  const qsizetype size = Text.size();
  for (qsizetype i = 0; i < size; ++i) {
    if (IsTooLong()) return; // nothing more is kept
    if (!FHighSurrogate && !FSpace && IsPlainUnit(units[i])) {
      // A run of plain units is kept as it is, up to the limit; only its
      // last character matters for what may follow.
      qsizetype end = i + 1;
      while (end < size && IsPlainUnit(units[end])) ++end;
      qsizetype take = end - i;
      if (FLimit >= 0 && FCount + take > FLimit) take = qMax<qsizetype>(0, FLimit - FCount);
      if (take > 0) {
        FText.append(QStringView(units + i, take));
        FCount += take;
        FLastHan = IsHan(units[i + take - 1]);
        i += take - 1;
        continue;
      }
    }
    const char16_t u = units[i];
    if (FHighSurrogate) {
      const char16_t high = FHighSurrogate;
      FHighSurrogate = 0;
      if (QChar::isLowSurrogate(u)) {
        Put(QChar::surrogateToUcs4(high, u));
        continue;
      }
      Put(high); // a lone half stays as it is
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
  const bool han = IsHan(Code);
  // White space between two characters: one space, none between Han characters.
  const bool space = FSpace && !(FLastHan && han);
  FSpace = false;
  if (space) {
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
  FLastHan = han;
}

QString TTitleBuilder::Take() {
  if (FHighSurrogate) {
    const char16_t high = FHighSurrogate;
    FHighSurrogate = 0;
    Put(high);
  }
  QString out = std::move(FText);
  Clear();
  return out;
}

void TTitleBuilder::Clear() {
  FText.clear();
  FCount = 0;
  FSpace = false;
  FLastHan = false;
  FHighSurrogate = 0;
}

QString CleanTitle(QStringView Text) {
  TTitleBuilder builder;
  builder.Append(Text);
  return builder.Take();
}

} // namespace Names
