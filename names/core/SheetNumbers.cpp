#include "SheetReader.h"

#include <QDate>

#include <cmath>

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// ------------------------------------------------------------------------ numbers

// The fractional digits of Value in General form.
QString TrimmedFixed(double Value, int Decimals) {
  QString Text = QString::number(Value, 'f', Decimals);
  if (Text.contains(u'.')) {
    while (Text.endsWith(u'0')) Text.chop(1);
    if (Text.endsWith(u'.')) Text.chop(1);
  }
  if (Text == u"-0"_s) Text = u"0"_s;
  return Text;
}

struct TFormatToken {
  enum Kind { Literal, Quoted, Date } Type;
  // The format characters (Literal), text in quotes or after a backslash
  // (Quoted), or the date code ("yyyy", "m", "mm", "d", "h", "ss", "AM/PM", ...).
  QString Text;
};

// Splits a format section into literals and the codes of digits or dates.
// Brackets ([Red], [$-804], [h]) are dropped but for elapsed hours.
QList<TFormatToken> TokenizeSection(const QString &Section) {
  QList<TFormatToken> Tokens;
  const auto Add = [&Tokens](TFormatToken::Kind Kind, const QString &Text) {
    if (!Tokens.isEmpty() && Tokens.last().Type == Kind)
      Tokens.last().Text += Text;
    else
      Tokens.append({Kind, Text});
  };
  const auto AddLiteral = [&Add](const QString &Text) { Add(TFormatToken::Literal, Text); };
  const auto AddQuoted = [&Add](const QString &Text) { Add(TFormatToken::Quoted, Text); };
  const qsizetype n = Section.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Section.at(i);
    if (c == u'"') {
      const qsizetype End = Section.indexOf(u'"', i + 1);
      AddQuoted(Section.mid(i + 1, (End < 0 ? n : End) - i - 1));
      i = End < 0 ? n : End;
    } else if (c == u'\\' && i + 1 < n) {
      AddQuoted(Section.mid(++i, 1));
    } else if (c == u'_' && i + 1 < n) {
      AddQuoted(u" "_s);
      ++i;
    } else if (c == u'*' && i + 1 < n) {
      ++i; // fill character: nothing in a text
    } else if (c == u'[') {
      const qsizetype End = Section.indexOf(u']', i + 1);
      const QString Inner = Section.mid(i + 1, (End < 0 ? n : End) - i - 1).toLower();
      if (!Inner.isEmpty() && (Inner.at(0) == u'h' || Inner.at(0) == u'm' || Inner.at(0) == u's'))
        Tokens.append({TFormatToken::Date, Inner.left(1) + u'!'}); // elapsed time
      i = End < 0 ? n : End;
    } else if (Section.mid(i, 5).compare(u"AM/PM"_s, Qt::CaseInsensitive) == 0) {
      Tokens.append({TFormatToken::Date, u"AM/PM"_s});
      i += 4;
    } else if (Section.mid(i, 3).compare(u"A/P"_s, Qt::CaseInsensitive) == 0) {
      Tokens.append({TFormatToken::Date, u"A/P"_s});
      i += 2;
    } else if (Section.mid(i, 5) == u"上午/下午"_s) {
      Tokens.append({TFormatToken::Date, u"上午/下午"_s});
      i += 4;
    } else {
      const QChar l = c.toLower();
      if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || l == u'e') {
        qsizetype j = i;
        while (j < n && Section.at(j).toLower() == l) ++j;
        Tokens.append({TFormatToken::Date, Section.mid(i, j - i).toLower()});
        i = j - 1;
      } else {
        AddLiteral(QString(c));
      }
    }
  }
  return Tokens;
}

bool IsDateSection(const QList<TFormatToken> &Tokens) {
  for (const TFormatToken &t : Tokens)
    if (t.Type == TFormatToken::Date && !t.Text.startsWith(u'e')) return true;
  return false;
}

QString FormatDate(double Value, const QList<TFormatToken> &Tokens, bool Date1904) {
  // Day 1 is 1900-01-01 (or 1904-01-02); the 1900 system counts a 29 February 1900 that never was.
  double Days = Value;
  QDate Base = Date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31);
  if (!Date1904 && Days >= 60) Days -= 1;
  if (Days < 0 || Days > 2958465) return FormatGeneralNumber(Value);
  qint64 Whole = static_cast<qint64>(std::floor(Days));
  qint64 Seconds = static_cast<qint64>(std::llround((Days - static_cast<double>(Whole)) * 86400.0));
  if (Seconds >= 86400) {
    ++Whole;
    Seconds -= 86400;
  }
  const QDate Date = Base.addDays(Whole);
  const int Hour = static_cast<int>(Seconds / 3600), Minute = static_cast<int>(Seconds / 60 % 60),
            Second = static_cast<int>(Seconds % 60);
  bool TwelveHours = false;
  for (const TFormatToken &t : Tokens)
    if (t.Type == TFormatToken::Date && (t.Text == u"AM/PM"_s || t.Text == u"A/P"_s || t.Text == u"上午/下午"_s))
      TwelveHours = true;
  static const char16_t *const Weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  QString Out;
  for (qsizetype k = 0; k < Tokens.size(); ++k) {
    const TFormatToken &t = Tokens.at(k);
    if (t.Type != TFormatToken::Date) {
      Out += t.Text;
      continue;
    }
    const QString &Code = t.Text;
    const auto Two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (Code.startsWith(u'y')) {
      Out += Code.size() <= 2 ? Two(Date.year() % 100) : QString::number(Date.year());
    } else if (Code.startsWith(u'm') && Code != u"m!"_s) {
      // Minutes when an hour stands before it or seconds follow, else the month.
      bool IsMinute = false;
      for (qsizetype b = k - 1; b >= 0; --b)
        if (Tokens.at(b).Type == TFormatToken::Date) {
          IsMinute = Tokens.at(b).Text.startsWith(u'h');
          break;
        }
      for (qsizetype f = k + 1; !IsMinute && f < Tokens.size(); ++f)
        if (Tokens.at(f).Type == TFormatToken::Date) {
          IsMinute = Tokens.at(f).Text.startsWith(u's');
          break;
        }
      if (IsMinute && Code.size() <= 2)
        Out += Code.size() == 2 ? Two(Minute) : QString::number(Minute);
      else if (Code.size() == 1)
        Out += QString::number(Date.month());
      else if (Code.size() == 2)
        Out += Two(Date.month());
      else
        Out += QString::number(Date.month()) + u"月"_s;
    } else if (Code.startsWith(u'd')) {
      if (Code.size() == 1)
        Out += QString::number(Date.day());
      else if (Code.size() == 2)
        Out += Two(Date.day());
      else
        Out += (Code.size() == 3 ? u"周"_s : u"星期"_s) + QString::fromUtf16(Weekdays[Date.dayOfWeek() - 1]);
    } else if (Code == u"h!"_s) {
      Out += QString::number(Whole * 24 + Hour);
    } else if (Code == u"m!"_s) {
      Out += QString::number((Whole * 24 + Hour) * 60 + Minute);
    } else if (Code == u"s!"_s) {
      Out += QString::number(((Whole * 24 + Hour) * 60 + Minute) * 60 + Second);
    } else if (Code.startsWith(u'h')) {
      int h = Hour;
      if (TwelveHours) h = h % 12 == 0 ? 12 : h % 12;
      Out += Code.size() >= 2 ? Two(h) : QString::number(h);
    } else if (Code.startsWith(u's')) {
      Out += Code.size() >= 2 ? Two(Second) : QString::number(Second);
    } else if (Code == u"AM/PM"_s) {
      Out += Hour < 12 ? u"AM"_s : u"PM"_s;
    } else if (Code == u"A/P"_s) {
      Out += Hour < 12 ? u"A"_s : u"P"_s;
    } else if (Code == u"上午/下午"_s) {
      Out += Hour < 12 ? u"上午"_s : u"下午"_s;
    } else if (Code.startsWith(u'e')) {
      Out += QString::number(Date.year());
    }
  }
  return Out;
}

// A section of digit placeholders: "0000", "0.00", "#,##0", "0%", with literal
// text around. An empty result when the section is not of that kind.
QString FormatDigits(double Value, const QString &Section, bool NegativeSection) {
  QString Prefix, Suffix, Pattern;
  bool InPattern = false, AfterPattern = false;
  const QList<TFormatToken> Tokens = TokenizeSection(Section);
  for (const TFormatToken &t : Tokens) {
    if (t.Type == TFormatToken::Date) return QString(); // scientific or other codes
    if (t.Type == TFormatToken::Quoted) {
      if (InPattern) AfterPattern = true;
      (AfterPattern ? Suffix : Prefix) += t.Text;
      continue;
    }
    for (const QChar c : t.Text) {
      const bool Placeholder = c == u'0' || c == u'#' || c == u'?' || ((c == u'.' || c == u',') && InPattern);
      if (Placeholder && !AfterPattern) {
        InPattern = true;
        Pattern += c;
      } else if (c == u'.' && !InPattern && !AfterPattern) {
        InPattern = true;
        Pattern += c;
      } else {
        if (InPattern) AfterPattern = true;
        (AfterPattern ? Suffix : Prefix) += c;
      }
    }
  }
  if (Pattern.isEmpty()) return QString();
  // Trailing commas scale by thousands; a comma inside the integer part groups.
  double v = std::fabs(Value);
  while (Pattern.endsWith(u',')) {
    Pattern.chop(1);
    v /= 1000.0;
  }
  const bool Percent = Prefix.contains(u'%') || Suffix.contains(u'%');
  if (Percent) v *= 100.0;
  const qsizetype Dot = Pattern.indexOf(u'.');
  const QString IntPart = Dot < 0 ? Pattern : Pattern.left(Dot);
  const QString FracPart = Dot < 0 ? QString() : Pattern.mid(Dot + 1);
  const bool Group = IntPart.contains(u',');
  int MinInt = 0;
  for (const QChar c : IntPart)
    if (c == u'0') ++MinInt;
  int MinFrac = 0, MaxFrac = 0;
  for (const QChar c : FracPart) {
    if (c == u'0') ++MinFrac;
    if (c == u'0' || c == u'#' || c == u'?') ++MaxFrac;
  }
  QString Number = QString::number(v, 'f', MaxFrac);
  QString Int = Number, Frac;
  if (const qsizetype p = Number.indexOf(u'.'); p >= 0) {
    Int = Number.left(p);
    Frac = Number.mid(p + 1);
  }
  while (Frac.size() > MinFrac && Frac.endsWith(u'0')) Frac.chop(1);
  if (Int == u"0"_s && MinInt == 0) Int.clear();
  while (Int.size() < MinInt) Int.prepend(u'0');
  if (Group)
    for (qsizetype p = Int.size() - 3; p > 0; p -= 3) Int.insert(p, u',');
  QString Text = Int;
  if (!Frac.isEmpty() || Dot >= 0) Text += u'.' + Frac;
  if (Text.endsWith(u'.') && MaxFrac > 0 && Frac.isEmpty()) Text.chop(1);
  if (Text.endsWith(u'.') && FracPart.isEmpty()) Text.chop(1);
  bool AnyDigit = false;
  for (const QChar c : Text)
    if (c.isDigit() && c != u'0') AnyDigit = true;
  const QString Sign = (Value < 0 && !NegativeSection && AnyDigit) ? u"-"_s : QString();
  return Prefix + Sign + Text + Suffix;
}

// The sections of a format code, split at semicolons outside quotes.
QStringList FormatSections(const QString &Code) {
  QStringList Sections;
  QString Current;
  bool Quoted = false;
  for (qsizetype i = 0; i < Code.size(); ++i) {
    const QChar c = Code.at(i);
    if (c == u'"') Quoted = !Quoted;
    if (c == u'\\' && i + 1 < Code.size()) {
      Current += c;
      Current += Code.at(++i);
      continue;
    }
    if (c == u';' && !Quoted) {
      Sections.append(Current);
      Current.clear();
    } else {
      Current += c;
    }
  }
  Sections.append(Current);
  return Sections;
}

} // namespace

QString FormatGeneralNumber(double Value) {
  if (std::isnan(Value)) return u"#NUM!"_s;
  if (std::isinf(Value)) return u"#NUM!"_s;
  if (Value == 0) return u"0"_s;
  const double Magnitude = std::fabs(Value);
  if (Magnitude >= 1e15 || Magnitude < 1e-9) return QString::number(Value, 'g', 15).toUpper();
  // Fifteen significant digits, as the spreadsheet keeps them.
  const int IntDigits = Magnitude >= 1 ? static_cast<int>(std::floor(std::log10(Magnitude))) + 1 : 0;
  const int Leading = Magnitude < 1 ? -static_cast<int>(std::floor(std::log10(Magnitude))) - 1 : 0;
  return TrimmedFixed(Value, qBound(0, 15 - IntDigits + Leading, 20));
}

QString FormatSheetNumber(double Value, const QString &FormatCode, bool Date1904) {
  const QString Code = FormatCode.trimmed();
  if (Code.isEmpty() || Code.compare(u"General"_s, Qt::CaseInsensitive) == 0 || Code == u"@"_s || std::isnan(Value) ||
      std::isinf(Value))
    return FormatGeneralNumber(Value);
  const QStringList Sections = FormatSections(Code);
  // The first section for positive numbers and zero, the second (if any) for negative ones.
  const bool UseNegative = Value < 0 && Sections.size() >= 2 && !Sections.at(1).isEmpty();
  const QString Section = UseNegative ? Sections.at(1) : Sections.at(0);
  if (Section.compare(u"General"_s, Qt::CaseInsensitive) == 0) return FormatGeneralNumber(Value);
  const QList<TFormatToken> Tokens = TokenizeSection(Section);
  if (IsDateSection(Tokens)) return FormatDate(Value, Tokens, Date1904);
  const QString Digits = FormatDigits(Value, Section, UseNegative);
  return Digits.isEmpty() ? FormatGeneralNumber(Value) : Digits;
}

QString BuiltInNumberFormat(int Id) {
  switch (Id) {
  case 0: return u"General"_s;
  case 1: return u"0"_s;
  case 2: return u"0.00"_s;
  case 3: return u"#,##0"_s;
  case 4: return u"#,##0.00"_s;
  case 9: return u"0%"_s;
  case 10: return u"0.00%"_s;
  case 14: return u"yyyy/m/d"_s;
  case 15: return u"d-mmm-yy"_s;
  case 16: return u"d-mmm"_s;
  case 17: return u"mmm-yy"_s;
  case 18: return u"h:mm AM/PM"_s;
  case 19: return u"h:mm:ss AM/PM"_s;
  case 20: return u"h:mm"_s;
  case 21: return u"h:mm:ss"_s;
  case 22: return u"yyyy/m/d h:mm"_s;
  case 27:
  case 36:
  case 50:
  case 57: return u"yyyy\"年\"m\"月\""_s;
  case 28:
  case 29:
  case 51:
  case 53:
  case 54:
  case 58: return u"m\"月\"d\"日\""_s;
  case 30: return u"m-d-yy"_s;
  case 31: return u"yyyy\"年\"m\"月\"d\"日\""_s;
  case 32: return u"h\"时\"mm\"分\""_s;
  case 33: return u"h\"时\"mm\"分\"ss\"秒\""_s;
  case 34:
  case 55: return u"上午/下午h\"时\"mm\"分\""_s;
  case 35:
  case 56: return u"上午/下午h\"时\"mm\"分\"ss\"秒\""_s;
  case 37: return u"#,##0 ;(#,##0)"_s;
  case 38: return u"#,##0 ;(#,##0)"_s;
  case 39: return u"#,##0.00;(#,##0.00)"_s;
  case 40: return u"#,##0.00;(#,##0.00)"_s;
  case 45: return u"mm:ss"_s;
  case 46: return u"[h]:mm:ss"_s;
  case 47: return u"mm:ss"_s;
  case 49: return u"@"_s;
  case 52: return u"yyyy\"年\"m\"月\""_s;
  default: return QString();
  }
}

} // namespace Names
