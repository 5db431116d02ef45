#include "ProfileFile.h"

bool Data::IsProfileBlank(QChar C) {
  const char16_t u = C.unicode();
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x1A;
}

QString Data::TrimProfileBlanks(const QString &Text) {
  qsizetype begin = 0, end = Text.size();
  while (begin < end && Data::IsProfileBlank(Text[begin])) ++begin;
  while (end > begin && Data::IsProfileBlank(Text[end - 1])) --end;
  return Text.mid(begin, end - begin);
}

namespace {

// True when Text is a section header line; its name goes to Name.
bool HeaderName(const QString &Text, QString *Name) {
  const QString t = Data::TrimProfileBlanks(Text);
  if (!t.startsWith(u'[')) return false;
  const qsizetype close = t.lastIndexOf(u']');
  if (close < 1) return false;
  if (Name) *Name = Data::TrimProfileBlanks(t.mid(1, close - 1));
  return true;
}

bool IsHeader(const QString &Text) { return HeaderName(Text, nullptr); }

bool SameName(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Splits a key line into its trimmed name and value; false without '='.
bool SplitKeyLine(const QString &Text, QString *Name, QString *Value) {
  const qsizetype eq = Text.indexOf(u'=');
  if (eq < 0) return false;
  if (Name) *Name = Data::TrimProfileBlanks(Text.left(eq));
  if (Value) *Value = Data::TrimProfileBlanks(Text.mid(eq + 1));
  return true;
}

QString Unquote(const QString &Value) {
  if (Value.size() >= 2) {
    const QChar q = Value.front();
    if ((q == u'"' || q == u'\'') && Value.back() == q) return Value.mid(1, Value.size() - 2);
  }
  return Value;
}

QString OneLine(QString Value) {
  Value.replace(u'\r', u' ');
  Value.replace(u'\n', u' ');
  return Value;
}

} // namespace

TProfileDocument::TProfileDocument() = default;

TProfileDocument TProfileDocument::FromBytes(const QByteArray &Bytes) {
  TProfileDocument doc;
  doc.FEncoding = Data::DetectTextEncoding(Bytes);
  const qsizetype bom = Data::ByteOrderMark(doc.FEncoding).size();
  const int unit = Data::CodeUnitSize(doc.FEncoding);
  const QByteArray newline = Data::EncodeTextBody(QStringLiteral("\n"), doc.FEncoding);

  // Cut the body at every '\n' code unit. In UTF-8 and GB18030 the byte 0x0A
  // never occurs inside a multi-byte character; in UTF-16 the unit is aligned.
  qsizetype start = bom;
  qsizetype pos = bom;
  const qsizetype size = Bytes.size();
  while (pos + unit <= size) {
    if (Bytes.at(pos) == newline.at(0) && (unit == 1 || Bytes.at(pos + 1) == newline.at(1))) {
      TLine line;
      line.Raw = Bytes.mid(start, pos - start);
      line.Newline = true;
      doc.FLines.push_back(line);
      pos += unit;
      start = pos;
    } else {
      pos += unit;
    }
  }
  if (start < size) {
    TLine line;
    line.Raw = Bytes.mid(start);
    doc.FLines.push_back(line);
  }
  for (TLine &line : doc.FLines) line.Text = Data::DecodeTextBody(line.Raw, doc.FEncoding);

  // Line ends: those of the first line break in the file; CRLF when none.
  for (const TLine &line : doc.FLines) {
    if (line.Newline) {
      doc.FLineEnd = line.Text.endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
      break;
    }
  }
  return doc;
}

int TProfileDocument::FindSection(const QString &Section) const {
  const QString wanted = Data::TrimProfileBlanks(Section);
  for (size_t i = 0; i < FLines.size(); ++i) {
    QString name;
    if (HeaderName(FLines[i].Text, &name) && SameName(name, wanted)) return static_cast<int>(i);
  }
  return -1;
}

int TProfileDocument::SectionEnd(int Header) const {
  size_t i = static_cast<size_t>(Header) + 1;
  while (i < FLines.size() && !IsHeader(FLines[i].Text)) ++i;
  return static_cast<int>(i);
}

int TProfileDocument::FindKey(int Header, const QString &Key) const {
  const QString wanted = Data::TrimProfileBlanks(Key);
  const int end = SectionEnd(Header);
  for (int i = Header + 1; i < end; ++i) {
    QString name;
    if (SplitKeyLine(FLines[static_cast<size_t>(i)].Text, &name, nullptr) && SameName(name, wanted)) return i;
  }
  return -1;
}

bool TProfileDocument::Lookup(const QString &Section, const QString &Key, QString *Value) const {
  const int header = FindSection(Section);
  if (header < 0) return false;
  const int line = FindKey(header, Key);
  if (line < 0) return false;
  QString value;
  SplitKeyLine(FLines[static_cast<size_t>(line)].Text, nullptr, &value);
  if (Value) *Value = Unquote(value);
  return true;
}

void TProfileDocument::InsertLine(int Index, const QString &Text) {
  // The line before the new one must end with a line break.
  if (Index > 0) {
    TLine &before = FLines[static_cast<size_t>(Index - 1)];
    if (!before.Newline) {
      before.Newline = true;
      // A line ending in half a UTF-16 unit is written afresh, or the new
      // line break would sit at an odd offset.
      if (before.Raw.size() % Data::CodeUnitSize(FEncoding) != 0) before.Changed = true;
      if (FLineEnd == QLatin1String("\r\n") && !before.Text.endsWith(u'\r')) {
        before.Text += u'\r';
        // An unchanged line keeps its own bytes; only the '\r' is added.
        if (!before.Changed) before.Raw += Data::EncodeTextBody(QStringLiteral("\r"), FEncoding);
      }
    }
  }
  TLine line;
  line.Text = Text;
  if (FLineEnd == QLatin1String("\r\n")) line.Text += u'\r';
  line.Newline = true;
  line.Changed = true;
  FLines.insert(FLines.begin() + Index, line);
}

void TProfileDocument::SetValue(const QString &Section, const QString &Key, const QString &Value) {
  const QString value = OneLine(Value);
  const int header = FindSection(Section);
  if (header < 0) {
    int at = static_cast<int>(FLines.size());
    InsertLine(at, QLatin1Char('[') + Data::TrimProfileBlanks(Section) + QLatin1Char(']'));
    InsertLine(at + 1, Data::TrimProfileBlanks(Key) + QLatin1Char('=') + value);
    return;
  }
  const int keyLine = FindKey(header, Key);
  if (keyLine >= 0) {
    // Keep everything up to the '=' and the blanks after it; replace the rest.
    TLine &line = FLines[static_cast<size_t>(keyLine)];
    const QString &text = line.Text;
    qsizetype valueStart = text.indexOf(u'=') + 1;
    while (valueStart < text.size() && Data::IsProfileBlank(text[valueStart]) && text[valueStart] != u'\r')
      ++valueStart;
    const bool cr = text.endsWith(u'\r');
    line.Text = text.left(valueStart) + value + (cr ? QStringLiteral("\r") : QString());
    line.Changed = true;
    return;
  }
  // After the section's last key line (comments and blank lines that follow
  // it stay with the next section), or right after the header.
  int last = header;
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (SplitKeyLine(FLines[static_cast<size_t>(i)].Text, nullptr, nullptr)) last = i;
  InsertLine(last + 1, Data::TrimProfileBlanks(Key) + QLatin1Char('=') + value);
}

QByteArray TProfileDocument::ToBytes() const {
  QByteArray out = Data::ByteOrderMark(FEncoding);
  const QByteArray newline = Data::EncodeTextBody(QStringLiteral("\n"), FEncoding);
  for (const TLine &line : FLines) {
    out += line.Changed ? Data::EncodeTextBody(line.Text, FEncoding) : line.Raw;
    if (line.Newline) out += newline;
  }
  return out;
}
