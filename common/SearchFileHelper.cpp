/*
 * Fills a combo box with a folder's file names in natural order and selects an item by its exact
 * text. ListFolderFiles leaves nothing selected, so SelectComboText is the step that picks one.
 */
#include "SearchFileHelper.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>

#include <algorithm>

namespace {
bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

// Name order as a person reads it: letter case aside, a run of digits by its
// value ("2" before "10"); names equal so are ordered by their code points.
bool NameBefore(const QString &A, const QString &B) {
  qsizetype i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (IsAsciiDigit(A[i]) && IsAsciiDigit(B[j])) {
      qsizetype iEnd = i, jEnd = j;
      while (iEnd < A.size() && IsAsciiDigit(A[iEnd])) ++iEnd;
      while (jEnd < B.size() && IsAsciiDigit(B[jEnd])) ++jEnd;
      while (i < iEnd - 1 && A[i] == u'0') ++i; // leading zeros
      while (j < jEnd - 1 && B[j] == u'0') ++j;
      // With leading zeros skipped, a longer run is the larger number ("10" comes after "9"); runs
      // of equal length are compared digit by digit.
      if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j;
      const int c = QStringView(A).mid(i, iEnd - i).compare(QStringView(B).mid(j, jEnd - j));
      if (c != 0) return c < 0;
      i = iEnd;
      j = jEnd;
      continue;
    }
    const QChar a = A[i].toCaseFolded(), b = B[j].toCaseFolded();
    if (a != b) return a < b;
    ++i;
    ++j;
  }
  // When the names are equal so far, the one with less left comes first. Full ties such as "A1"
  // and "a01" fall back to code points.
  if (A.size() - i != B.size() - j) return A.size() - i < B.size() - j;
  return A < B;
}
} // namespace

void Common::ListFolderFiles(const QString &Folder, QComboBox *Combo) {
  Combo->clear();
  QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList names;
  while (it.hasNext()) {
    it.next();
    names << it.fileName();
  }
  std::sort(names.begin(), names.end(), NameBefore);
  Combo->addItems(names);
  // Adding items to an emptied combo makes the first one current; -1 undoes that.
  Combo->setCurrentIndex(-1);
}

void Common::SelectComboText(QComboBox *Combo, const QString &Text) {
  for (int i = 0; i < Combo->count(); ++i) {
    if (Combo->itemText(i) == Text) {
      Combo->setCurrentIndex(i);
      return;
    }
  }
}
