/*
 * Turns a cell's number into the text a spreadsheet shows for it under a number format code.
 * FormatSheetNumber picks the section of the code that fits the value's sign. TokenizeSection
 * splits that section into literals, quoted text and date codes. A section with any date or time
 * code goes to FormatDate, one with digit placeholders to FormatDigits, and anything else to
 * FormatGeneralNumber. BuiltInNumberFormat supplies the code behind a built-in format id, with
 * Chinese-locale date and time forms.
 */
#include "SheetReader.h"

#include <QDate>

#include <cmath>

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// ------------------------------------------------------------------------ numbers

// The fractional digits of Value in General form.
QString TrimmedFixed(double Value, int Decimals) {
  // Rounds to Decimals places, then strips trailing zeros and a bare point: 2.5000 becomes 2.5,
  // 3.000 becomes 3, and -0.0001 at three places becomes "-0.000", then "-0", then "0".
  QString text = QString::number(Value, 'f', Decimals);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  if (text == u"-0"_s) text = u"0"_s;
  return text;
}

struct TFormatToken {
  enum TKind { literal, quoted, date } Type;
  // The format characters (Literal), text in quotes or after a backslash
  // (Quoted), or the date code ("yyyy", "m", "mm", "d", "h", "ss", "AM/PM", ...).
  QString Text;
};

// Splits a format section into literals and the codes of digits or dates.
// Brackets ([Red], [$-804], [h]) are dropped but for elapsed hours.
QList<TFormatToken> TokenizeSection(const QString &Section) {
  QList<TFormatToken> tokens;
  // Adjacent literal or quoted pieces merge into one token; date codes are appended one by one, so
  // "yyyy" and "mm" stay two tokens.
  const auto add = [&tokens](TFormatToken::TKind Kind, const QString &Text) {
    if (!tokens.isEmpty() && tokens.last().Type == Kind)
      tokens.last().Text += Text;
    else
      tokens.append({Kind, Text});
  };
  const auto addLiteral = [&add](const QString &Text) { add(TFormatToken::literal, Text); };
  const auto addQuoted = [&add](const QString &Text) { add(TFormatToken::quoted, Text); };
  const qsizetype n = Section.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Section.at(i);
    if (c == u'"') {
      // An unclosed quote takes the rest of the section.
      const qsizetype end = Section.indexOf(u'"', i + 1);
      addQuoted(Section.mid(i + 1, (end < 0 ? n : end) - i - 1));
      i = end < 0 ? n : end;
    } else if (c == u'\\' && i + 1 < n) {
      addQuoted(Section.mid(++i, 1));
    } else if (c == u'_' && i + 1 < n) {
      addQuoted(u" "_s);
      ++i;
    } else if (c == u'*' && i + 1 < n) {
      ++i; // fill character: nothing in a text
    } else if (c == u'[') {
      const qsizetype end = Section.indexOf(u']', i + 1);
      const QString inner = Section.mid(i + 1, (end < 0 ? n : end) - i - 1).toLower();
      // Only the first letter is kept, so [hh] and [h] both become h!, while colours and locale
      // tags vanish.
      if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
        tokens.append({TFormatToken::date, inner.left(1) + u'!'}); // elapsed time
      i = end < 0 ? n : end;
    } else if (Section.mid(i, 5).compare(u"AM/PM"_s, Qt::CaseInsensitive) == 0) {
      tokens.append({TFormatToken::date, u"AM/PM"_s});
      i += 4;
    } else if (Section.mid(i, 3).compare(u"A/P"_s, Qt::CaseInsensitive) == 0) {
      tokens.append({TFormatToken::date, u"A/P"_s});
      i += 2;
    } else if (Section.mid(i, 5) == u"上午/下午"_s) {
      tokens.append({TFormatToken::date, u"上午/下午"_s});
      i += 4;
    } else {
      const QChar l = c.toLower();
      // A run of one date letter in any case becomes one lowercase code: "YYYY" gives yyyy, "Mmm"
      // gives mmm.
      if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || l == u'e') {
        qsizetype j = i;
        while (j < n && Section.at(j).toLower() == l) ++j;
        tokens.append({TFormatToken::date, Section.mid(i, j - i).toLower()});
        // j - 1 because the loop's ++i then steps to j.
        i = j - 1;
      } else {
        addLiteral(QString(c));
      }
    }
  }
  return tokens;
}

bool IsDateSection(const QList<TFormatToken> &Tokens) {
  for (const TFormatToken &t : Tokens)
    if (t.Type == TFormatToken::date && !t.Text.startsWith(u'e')) return true;
  return false;
}

QString FormatDate(double Value, const QList<TFormatToken> &Tokens, bool Date1904) {
  // Day 1 is 1900-01-01 (or 1904-01-02); the 1900 system counts a 29 February 1900 that never was.
  double days = Value;
  QDate base = Date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31);
  // In the 1900 system the base is day 0, and from serial 60 on one day is taken off, so 61
  // becomes 60 and gives 1900-03-01.
  if (!Date1904 && days >= 60) days -= 1;
  if (days < 0 || days > 2958465) return FormatGeneralNumber(Value);
  qint64 whole = static_cast<qint64>(std::floor(days));
  // Seconds of the day, rounded, so 0.999999999 of a day rounds to 86400 and rolls into the next
  // day.
  qint64 seconds = static_cast<qint64>(std::llround((days - static_cast<double>(whole)) * 86400.0));
  if (seconds >= 86400) {
    ++whole;
    seconds -= 86400;
  }
  const QDate date = base.addDays(whole);
  const int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60),
            second = static_cast<int>(seconds % 60);
  bool twelveHours = false;
  for (const TFormatToken &t : Tokens)
    if (t.Type == TFormatToken::date && (t.Text == u"AM/PM"_s || t.Text == u"A/P"_s || t.Text == u"上午/下午"_s))
      twelveHours = true;
  static const char16_t *const Weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  QString out;
  for (qsizetype k = 0; k < Tokens.size(); ++k) {
    const TFormatToken &t = Tokens.at(k);
    if (t.Type != TFormatToken::date) {
      out += t.Text;
      continue;
    }
    const QString &code = t.Text;
    const auto two = [](int V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); };
    if (code.startsWith(u'y')) {
      out += code.size() <= 2 ? two(date.year() % 100) : QString::number(date.year());
    } else if (code.startsWith(u'm') && code != u"m!"_s) {
      // Minutes when an hour stands before it or seconds follow, else the month.
      bool isMinute = false;
      // Looks only at the nearest date code on each side: in "h:mm" the mm follows h and means
      // minutes, in "mm:ss" seconds follow, and in "yyyy/mm/dd" it is the month.
      for (qsizetype b = k - 1; b >= 0; --b)
        if (Tokens.at(b).Type == TFormatToken::date) {
          isMinute = Tokens.at(b).Text.startsWith(u'h');
          break;
        }
      for (qsizetype f = k + 1; !isMinute && f < Tokens.size(); ++f)
        if (Tokens.at(f).Type == TFormatToken::date) {
          isMinute = Tokens.at(f).Text.startsWith(u's');
          break;
        }
      // Three or more m letters always give the month as a number with 月, so mmm shows March as
      // "3月".
      if (isMinute && code.size() <= 2)
        out += code.size() == 2 ? two(minute) : QString::number(minute);
      else if (code.size() == 1)
        out += QString::number(date.month());
      else if (code.size() == 2)
        out += two(date.month());
      else
        out += QString::number(date.month()) + u"月"_s;
    } else if (code.startsWith(u'd')) {
      if (code.size() == 1)
        out += QString::number(date.day());
      else if (code.size() == 2)
        out += two(date.day());
      else
        out += (code.size() == 3 ? u"周"_s : u"星期"_s) + QString::fromUtf16(Weekdays[date.dayOfWeek() - 1]);
    } else if (code == u"h!"_s) {
      // Elapsed hours count whole days too: 1.5 under [h] gives 24 + 12 = 36.
      out += QString::number(whole * 24 + hour);
    } else if (code == u"m!"_s) {
      out += QString::number((whole * 24 + hour) * 60 + minute);
    } else if (code == u"s!"_s) {
      out += QString::number(((whole * 24 + hour) * 60 + minute) * 60 + second);
    } else if (code.startsWith(u'h')) {
      int h = hour;
      // Under a 12-hour marker, 0 and 12 show as 12 and 13 shows as 1.
      if (twelveHours) h = h % 12 == 0 ? 12 : h % 12;
      out += code.size() >= 2 ? two(h) : QString::number(h);
    } else if (code.startsWith(u's')) {
      out += code.size() >= 2 ? two(second) : QString::number(second);
    } else if (code == u"AM/PM"_s) {
      out += hour < 12 ? u"AM"_s : u"PM"_s;
    } else if (code == u"A/P"_s) {
      out += hour < 12 ? u"A"_s : u"P"_s;
    } else if (code == u"上午/下午"_s) {
      out += hour < 12 ? u"上午"_s : u"下午"_s;
    } else if (code.startsWith(u'e')) {
      // e prints the full year.
      out += QString::number(date.year());
    }
  }
  return out;
}

// A section of digit placeholders: "0000", "0.00", "#,##0", "0%", with literal
// text around. An empty result when the section is not of that kind.
QString FormatDigits(double Value, const QString &Section, bool NegativeSection) {
  // Splits the section into a prefix, a digit pattern and a suffix. Text before the first
  // placeholder is the prefix, and the placeholders with their points and commas are the pattern.
  // Anything after the pattern is the suffix; once the pattern is left, no later placeholder
  // rejoins it.
  QString prefix, suffix, pattern;
  bool inPattern = false, afterPattern = false;
  const QList<TFormatToken> tokens = TokenizeSection(Section);
  for (const TFormatToken &t : tokens) {
    // Scientific forms such as 0.00E+00 tokenize E as a date code, so they end here and fall back
    // to General.
    if (t.Type == TFormatToken::date) return QString(); // scientific or other codes
    if (t.Type == TFormatToken::quoted) {
      if (inPattern) afterPattern = true;
      (afterPattern ? suffix : prefix) += t.Text;
      continue;
    }
    for (const QChar c : t.Text) {
      // A comma or point belongs to the pattern only once the pattern has begun, so a leading
      // comma stays prefix text.
      const bool placeholder = c == u'0' || c == u'#' || c == u'?' || ((c == u'.' || c == u',') && inPattern);
      // A point opens the pattern too (".00").
      if ((placeholder || (c == u'.' && !inPattern)) && !afterPattern) {
        inPattern = true;
        pattern += c;
      } else {
        if (inPattern) afterPattern = true;
        (afterPattern ? suffix : prefix) += c;
      }
    }
  }
  if (pattern.isEmpty()) return QString();
  // Trailing commas scale by thousands; a comma inside the integer part groups.
  double v = std::fabs(Value);
  // Each trailing comma divides by 1000: 1234567 under "0.0," gives 1234.6.
  while (pattern.endsWith(u',')) {
    pattern.chop(1);
    v /= 1000.0;
  }
  // The % may sit anywhere outside the pattern; it multiplies by 100 and stays in the text, so
  // 0.256 under 0% gives 26%.
  const bool percent = prefix.contains(u'%') || suffix.contains(u'%');
  if (percent) v *= 100.0;
  const qsizetype dot = pattern.indexOf(u'.');
  const QString intPart = dot < 0 ? pattern : pattern.left(dot);
  const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
  const bool group = intPart.contains(u',');
  int minInt = 0;
  for (const QChar c : intPart)
    if (c == u'0') ++minInt;
  // A 0 forces a decimal digit, while #, ? and 0 each allow one: under 0.0#, 1.5 shows as 1.5 and
  // 1.25 as 1.25.
  int minFrac = 0, maxFrac = 0;
  for (const QChar c : fracPart) {
    if (c == u'0') ++minFrac;
    if (c == u'0' || c == u'#' || c == u'?') ++maxFrac;
  }
  QString number = QString::number(v, 'f', maxFrac);
  QString integer = number, frac;
  if (const qsizetype p = number.indexOf(u'.'); p >= 0) {
    integer = number.left(p);
    frac = number.mid(p + 1);
  }
  while (frac.size() > minFrac && frac.endsWith(u'0')) frac.chop(1);
  // A pattern with no 0 before the point leaves no integer digit for values under one: 0.5 under
  // #.## gives ".5".
  if (integer == u"0"_s && minInt == 0) integer.clear();
  while (integer.size() < minInt) integer.prepend(u'0');
  if (group)
    for (qsizetype p = integer.size() - 3; p > 0; p -= 3) integer.insert(p, u',');
  QString text = integer;
  if (!frac.isEmpty() || dot >= 0) text += u'.' + frac;
  // A trailing point with no decimals after it is removed, so 2 under #.## shows as "2".
  if (text.endsWith(u'.') && maxFrac > 0 && frac.isEmpty()) text.chop(1);
  if (text.endsWith(u'.') && fracPart.isEmpty()) text.chop(1);
  bool anyDigit = false;
  for (const QChar c : text)
    if (c.isDigit() && c != u'0') anyDigit = true;
  // A minus is added only when the negative section is not in use and some nonzero digit shows, so
  // -0.004 under 0.00 prints 0.00, not -0.00.
  const QString sign = (Value < 0 && !NegativeSection && anyDigit) ? u"-"_s : QString();
  return prefix + sign + text + suffix;
}

// The sections of a format code, split at semicolons outside quotes.
QStringList FormatSections(const QString &Code) {
  QStringList sections;
  QString current;
  bool quoted = false;
  for (qsizetype i = 0; i < Code.size(); ++i) {
    const QChar c = Code.at(i);
    if (c == u'"') quoted = !quoted;
    // An escape is copied with its next character, so \" does not toggle quoting and \; does not
    // split.
    if (c == u'\\' && i + 1 < Code.size()) {
      current += c;
      current += Code.at(++i);
      continue;
    }
    if (c == u';' && !quoted) {
      sections.append(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last piece is always appended, so "0;" gives two sections, the second empty.
  sections.append(current);
  return sections;
}

} // namespace

QString FormatGeneralNumber(double Value) {
  if (std::isnan(Value)) return u"#NUM!"_s;
  if (std::isinf(Value)) return u"#NUM!"_s;
  if (Value == 0) return u"0"_s;
  const double magnitude = std::fabs(Value);
  // Very large or very small magnitudes use 15-significant-digit scientific form, upper-cased:
  // 1e20 gives 1E+20.
  if (magnitude >= 1e15 || magnitude < 1e-9) return QString::number(Value, 'g', 15).toUpper();
  // Fifteen significant digits, as the spreadsheet keeps them.
  const int intDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
  const int leading = magnitude < 1 ? -static_cast<int>(std::floor(std::log10(magnitude))) - 1 : 0;
  return TrimmedFixed(Value, qBound(0, 15 - intDigits + leading, 20));
}

QString FormatSheetNumber(double Value, const QString &FormatCode, bool Date1904) {
  const QString code = FormatCode.trimmed();
  if (code.isEmpty() || code.compare(u"General"_s, Qt::CaseInsensitive) == 0 || code == u"@"_s || std::isnan(Value) ||
      std::isinf(Value))
    return FormatGeneralNumber(Value);
  const QStringList sections = FormatSections(code);
  // The first section for positive numbers and zero, the second (if any) for negative ones.
  const bool useNegative = Value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty();
  const QString section = useNegative ? sections.at(1) : sections.at(0);
  if (section.compare(u"General"_s, Qt::CaseInsensitive) == 0) return FormatGeneralNumber(Value);
  const QList<TFormatToken> tokens = TokenizeSection(section);
  // Date sections get the raw value, so a negative value falls back to General inside FormatDate.
  if (IsDateSection(tokens)) return FormatDate(Value, tokens, Date1904);
  const QString digits = FormatDigits(Value, section, useNegative);
  // A text-only section such as "\"none\"" has no digit pattern and falls back to General.
  return digits.isEmpty() ? FormatGeneralNumber(Value) : digits;
}

// Empty for ids not listed, among them 5–8, 11–13, 23–26, 41–44, 48 and any above 58.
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
  case 52:
  // Ids 27, 36, 50, 52 and 57 share this year-month form, and the next group of ids shares the
  // month-day form.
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
  // 38 and 40 are 37 and 39 with the negatives in red: the colour does not change the text.
  case 37:
  // The space after the first #,##0 stays in the text, so positives end with a space and negatives
  // show in parentheses with no minus.
  case 38: return u"#,##0 ;(#,##0)"_s;
  case 39:
  case 40: return u"#,##0.00;(#,##0.00)"_s;
  // 47 adds tenths of a second to 45; a name's cell never needs them.
  case 45:
  case 47: return u"mm:ss"_s;
  case 46: return u"[h]:mm:ss"_s;
  case 49: return u"@"_s;
  default: return QString();
  }
}

} // namespace Names
