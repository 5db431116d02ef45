#pragma once
// An INI (profile) file held in memory, read and edited by the rules of the
// Windows profile functions:
// - a line whose first non-blank character is '[' and that holds a ']' is a
//   section header; the name lies between the '[' and the last ']';
// - any other line with an '=' is a key line: the key before the first '=',
//   the value after it; names and values are trimmed of blanks at both ends;
//   lines without '=' (comments, blank lines, stray text) are left alone;
// - section and key names are matched without regard to letter case; the
//   first matching section and, in it, the first matching key count;
// - a value enclosed in a pair of matching single or double quotes is read
//   without them;
// - an edit replaces the value of an existing key in its line, keeping the
//   key's spelling, or adds the key after the last key line of its
//   section (or after its header), or adds the section at the end of the file.
// Lines that an edit does not touch keep their bytes exactly, and the file
// keeps its encoding, byte-order mark and line ends (CRLF or LF).
#include "TextCodec.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TProfileDocument {
public:
  // An empty document, as written for a new file: UTF-8 without byte-order
  // mark, CRLF line ends.
  TProfileDocument();
  // Parses the bytes of an existing file (encoding detected by TextCodec).
  static TProfileDocument FromBytes(const QByteArray &Bytes);

  // The value of Key in Section (trimmed, quotes removed; not length-capped).
  // False when the section or the key is missing.
  bool Lookup(const QString &Section, const QString &Key, QString *Value) const;
  // Sets Key in Section to Value. Line breaks inside Value become blanks so
  // the value stays on its line.
  void SetValue(const QString &Section, const QString &Key, const QString &Value);
  // The file's bytes.
  QByteArray ToBytes() const;

  TTextEncoding Encoding() const { return FEncoding; }
  // "\r\n" or "\n".
  QString LineEnd() const { return FLineEnd; }

private:
  struct TLine {
    QByteArray Raw;       // original bytes, without the '\n' unit
    QString Text;         // decoded text, without '\n' (a '\r' stays)
    bool Newline = false; // a '\n' followed the line in the file
    bool Changed = false; // Text must be encoded again
  };
  // Index of the first header line of Section, or -1.
  int FindSection(const QString &Section) const;
  // Index of the key line of Key inside the section whose header is at
  // Header, or -1.
  int FindKey(int Header, const QString &Key) const;
  // Index just past the last line of the section whose header is at Header.
  int SectionEnd(int Header) const;
  void InsertLine(int Index, const QString &Text);

  TTextEncoding FEncoding = TTextEncoding::Utf8;
  QString FLineEnd = QStringLiteral("\r\n");
  std::vector<TLine> FLines;
};

namespace Data {
// Blanks trimmed by the profile rules: space, tab, line feed, vertical tab,
// form feed, carriage return and Ctrl-Z.
bool IsProfileBlank(QChar C);
QString TrimProfileBlanks(const QString &Text);
} // namespace Data
