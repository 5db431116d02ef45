#pragma once
// A 64-bit hash of a text (FNV-1a over its UTF-16 units) for sets and sorts
// of many texts, where a hash hit is then confirmed by comparing the texts.
#include <QStringView>
#include <QtGlobal>

#include "AsciiCase.h"

namespace Common {
// With FoldAsciiCase, A-Z hash as a-z (the case rule of AsciiCase.h).
inline quint64 TextHash(QStringView Text, bool FoldAsciiCase = false) {
  quint64 h = 14695981039346656037ULL;
  for (const QChar c : Text) {
    char16_t u = c.unicode();
    if (FoldAsciiCase) u = LowerAsciiChar(u);
    h = (h ^ (u & 0xFFu)) * 1099511628211ULL;
    h = (h ^ (u >> 8)) * 1099511628211ULL;
  }
  return h;
}
} // namespace Common
