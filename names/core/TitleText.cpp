#include "TitleText.h"

namespace Names {

namespace {
bool IsBlank(char32_t Code) { return Code <= 32; }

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
  for (const QChar c : Text) {
    if (IsTooLong()) return; // nothing more is kept
    const char16_t u = c.unicode();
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
  if (FLimit >= 0 && FCount > FLimit) return; // too long already: nothing more is kept
  if (IsBlank(Code)) {
    if (FCount == 0) return; // blanks before the title
    if (FLimit < 0 || FBlankCount <= FLimit) AppendCode(FBlanks, Code);
    ++FBlankCount;
    return;
  }
  FText += FBlanks;
  FCount += FBlankCount;
  FBlanks.clear();
  FBlankCount = 0;
  if (FLimit >= 0 && FCount >= FLimit + 1) {
    // Longer than the limit: its first Limit characters and this one.
    FText = LeftCharacters(FText, FLimit);
    FCount = FLimit;
  }
  AppendCode(FText, Code);
  ++FCount;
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
  FBlanks.clear();
  FBlankCount = 0;
  FHighSurrogate = 0;
}

QString CleanTitle(QStringView Text) {
  TTitleBuilder Builder;
  Builder.Append(Text);
  return Builder.Take();
}

} // namespace Names
