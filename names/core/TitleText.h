#pragma once
// The one rule that makes a participant title of a text: what is dropped
// around it, so that one person is one entry however the text was typed or
// stored. The import applies it to every cell it reads, the list to what is
// typed, and the duplicate test to both sides.
#include <QString>
#include <QStringView>

namespace Names {

// The title of Text:
// - white space (the Unicode White_Space characters: blanks, tabs, line
//   breaks, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
//   U+3000) is dropped at both ends; a run of it inside becomes one space
//   U+0020, or nothing between two Han characters ("王　五" is "王五");
// - invisible characters are dropped wherever they are: the other control
//   characters (U+0000-U+001F, U+007F-U+009F), U+00AD, U+061C, U+180E,
//   U+200B-U+200F, U+202A-U+202E, U+2060-U+2064, U+2066-U+206F, U+FEFF,
//   U+FFF9-U+FFFB;
// - everything else is kept as it is (letter case too).
// A title made so is its own title: CleanTitle(CleanTitle(t)) == CleanTitle(t).
QString CleanTitle(QStringView Text);

// Builds the title of a text that comes in pieces (a cell of a file as it is
// read), by the rule of CleanTitle. With a Limit it keeps no more than
// Limit + 1 characters (a character written as a surrogate pair counts
// once): a title longer than Limit comes out Limit + 1 characters long, its
// first and last characters no white space, so that it still counts as too long;
// the rest of such a text costs no memory however long it is.
class TTitleBuilder {
public:
  explicit TTitleBuilder(int Limit = -1) : FLimit(Limit) {}
  void Append(QStringView Text);
  // The title so far (the builder is empty again).
  QString Take();
  void Clear();
  // True while nothing but white space and invisible characters came (the title would be empty).
  bool IsEmpty() const { return FCount == 0; }
  // True once the title is longer than Limit.
  bool IsTooLong() const { return FLimit >= 0 && FCount > FLimit; }

private:
  void Put(char32_t Code);
  int FLimit;
  QString FText;         // the title so far, ending with a character that is kept at the end
  qsizetype FCount = 0;  // its characters
  bool FSpace = false;   // white space came after it
  bool FLastHan = false; // its last character is a Han character
  char16_t FHighSurrogate = 0;
};

} // namespace Names
