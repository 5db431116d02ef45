#pragma once
// The one case rule of the program's texts: only the ASCII letters count as
// the same in either case (A-Z and a-z), exactly as the database's lower()
// folds them; every other character, Chinese or accented, is only itself.
// Participants' names are duplicates by it, the schema's names are matched by
// it, and the grids search and sort by it.
#include <QString>
#include <QStringView>

namespace Common {

constexpr char16_t LowerAsciiChar(char16_t C) { return (C >= u'A' && C <= u'Z') ? char16_t(C + (u'a' - u'A')) : C; }
constexpr char16_t UpperAsciiChar(char16_t C) { return (C >= u'a' && C <= u'z') ? char16_t(C - (u'a' - u'A')) : C; }

// Text with only A-Z lowered (what lower() of the database makes of it).
inline QString LowerAscii(QStringView Text) {
  QString lowered = Text.toString();
  for (QChar &c : lowered) c = QChar(LowerAsciiChar(c.unicode()));
  return lowered;
}

// Equality by the rule.
inline bool SameTextAsciiNoCase(QStringView A, QStringView B) {
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (LowerAsciiChar(A[i].unicode()) != LowerAsciiChar(B[i].unicode())) return false;
  return true;
}

// Ordinal comparison by UTF-16 code unit with a-z taken as A-Z. Negative,
// zero or positive; a prefix comes before the longer text.
inline int CompareTextAsciiNoCase(QStringView A, QStringView B) {
  const qsizetype n = qMin(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t a = UpperAsciiChar(A[i].unicode());
    const char16_t b = UpperAsciiChar(B[i].unicode());
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

} // namespace Common
