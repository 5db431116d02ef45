#pragma once
// The one rule that makes a participant title of a text: what is dropped
// around it, so that one person is one entry however the text was typed or
// stored. The import applies it to every cell it reads, the list to what is
// typed, and the duplicate test to both sides.
#include <QString>
#include <QStringView>

namespace Names {

// The title of Text: characters whose code is 32 or less dropped at both
// ends; everything between kept as it is.
QString CleanTitle(QStringView Text);

// Builds the title of a text that comes in pieces (a cell of a file as it is
// read), by the rule of CleanTitle. With a Limit it keeps no more than
// Limit + 1 characters (a character written as a surrogate pair counts
// once): a title longer than Limit comes out Limit + 1 characters long, its
// first and last characters no blanks, so that it still counts as too long;
// the rest of such a text costs no memory however long it is.
class TTitleBuilder {
public:
  explicit TTitleBuilder(int Limit = -1) : FLimit(Limit) {}
  void Append(QStringView Text);
  // The title so far (the builder is empty again).
  QString Take();
  void Clear();
  // True while nothing but blanks came (the title would be empty).
  bool IsEmpty() const { return FCount == 0; }
  // True once the title is longer than Limit.
  bool IsTooLong() const { return FLimit >= 0 && FCount > FLimit; }

private:
  void Put(char32_t Code);
  int FLimit;
  QString FText;        // the title so far, ending with a character that is kept at the end
  qsizetype FCount = 0; // its characters
  QString FBlanks;      // blanks after it, kept while a later character may follow
  qsizetype FBlankCount = 0;
  char16_t FHighSurrogate = 0;
};

} // namespace Names
