#include "SheetReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>

#include <cmath>
#include <string>

#include "AppError.h"
#include "LibraryText.h"
#include "PackageReadHelper.h"
#include "TextCodec.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// Columns and rows a worksheet can have.
constexpr int KMaxColumns = 16384;
constexpr int KMaxRows = 1048576;

QString Shown(const QString &FileName) { return QDir::toNativeSeparators(FileName); }

// ------------------------------------------------------------- the operator's messages

const QString KResaveAdvice = u"请在 Excel 或 WPS 中打开它，另存为新的工作簿后再导入。"_s;

[[noreturn]] void Damaged(const QString &FileName, const QString &Detail = QString()) {
  throw EAppError(u"工作簿已损坏，不能导入：%1"_s.arg(Shown(FileName)) +
                      (Detail.isEmpty() ? QString() : u"（%1）"_s.arg(Detail)),
                  KResaveAdvice);
}

[[noreturn]] void Protected(const QString &FileName) {
  throw EAppError(u"工作簿设有密码，不能导入：%1"_s.arg(Shown(FileName)),
                  u"请在 Excel 或 WPS 中打开它，取消密码保护并保存后再导入。"_s);
}

[[noreturn]] void Mislabelled(const QString &FileName, const QString &Expected, const QString &Found,
                              const QString &Advice) {
  throw EAppError(u"文件内容与扩展名不符，不能导入：%1 不是%2，而是%3"_s.arg(Shown(FileName), Expected, Found), Advice);
}

const QString KXlsxKind = u"Excel 工作簿（.xlsx）"_s;
const QString KXlsKind = u"Excel 97-2003 工作簿（.xls）"_s;

// Checked before any library opens the file: opening a named pipe waits for
// a writer forever, and a folder or a device means nothing here.
void CheckRegularFile(const QString &FileName) {
  const QFileInfo Info(FileName);
  if (!Info.exists()) throw EAppError(u"名单文件不存在：%1"_s.arg(Shown(FileName)));
  if (!Info.isFile()) throw EAppError(u"名单文件无法读取（不是普通文件）：%1"_s.arg(Shown(FileName)));
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(Shown(FileName), File.errorString()));
}

// The first bytes of the file.
QByteArray FileHead(const QString &FileName, int Size) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(Shown(FileName), File.errorString()));
  return File.read(Size);
}

bool IsZipHead(const QByteArray &Head) { return Head.startsWith(QByteArrayLiteral("PK\x03\x04")); }

// What a file that is no workbook of the kind named looks like, in words.
QString DescribeOther(const QString &FileName, const QByteArray &Head) {
  if (Head.isEmpty()) return u"一个空文件"_s;
  if (IsZipHead(Head)) return u"其他种类的压缩文件"_s;
  const TCompoundKind Kind = ProbeCompoundFile(QFile::encodeName(FileName).constData());
  if (Kind == TCompoundKind::Other) return u"其他种类的 Office 文档"_s;
  if (Kind != TCompoundKind::NotCompound) return u"已损坏的 Office 文档"_s;
  const QByteArray Lower = Head.left(512).toLower();
  if (Lower.contains("<html") || Lower.contains("<table") || Lower.contains("<!doctype html"))
    return u"网页文件（HTML）"_s;
  if (Lower.contains("<?xml")) return u"XML 文件"_s;
  return u"文本或其他文件"_s;
}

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

// ------------------------------------------------------------------------- kinds

TNameFileKind NameFileKindOf(const QString &FileName) {
  const QString Suffix = QFileInfo(FileName).suffix().toLower();
  if (Suffix == u"txt"_s) return TNameFileKind::Text;
  if (Suffix == u"xlsx"_s) return TNameFileKind::Xlsx;
  if (Suffix == u"xls"_s) return TNameFileKind::Xls;
  if (Suffix == u"csv"_s) return TNameFileKind::Csv;
  return TNameFileKind::Unknown;
}

QString NameFileFilter() {
  return u"名单文件(*.txt *.xlsx *.xls *.csv);;文本文件(*.txt);;Excel工作簿(*.xlsx);;"
         u"Excel 97-2003 工作簿(*.xls);;CSV文件(*.csv)"_s;
}

TSheetRows ReadSheetFile(const QString &FileName) {
  switch (NameFileKindOf(FileName)) {
  case TNameFileKind::Xlsx: return ReadXlsxFile(FileName);
  case TNameFileKind::Xls: return ReadXlsFile(FileName);
  case TNameFileKind::Csv: return ReadCsvFile(FileName);
  case TNameFileKind::Text:
  case TNameFileKind::Unknown: break;
  }
  throw EAppError(u"不能读取这种文件：%1"_s.arg(Shown(FileName)));
}

namespace {

void DropTrailingEmptyRows(TSheetRows &Rows) {
  while (!Rows.isEmpty()) {
    bool Empty = true;
    for (const QString &Cell : Rows.last())
      if (!Cell.isEmpty()) {
        Empty = false;
        break;
      }
    if (!Empty) break;
    Rows.removeLast();
  }
}

// --------------------------------------------------------------------------- xlsx

// A part's name from a relationship's target, relative to the part that
// holds the relationship (BaseDir: "xl/"), or from the package root when it
// starts with "/".
QString ResolvePart(const QString &BaseDir, const QString &Target) {
  QString Path = Target.startsWith(u'/') ? Target.mid(1) : BaseDir + Target;
  QStringList Out;
  for (const QString &Part : Path.split(u'/', Qt::SkipEmptyParts)) {
    if (Part == u"."_s) continue;
    if (Part == u".."_s) {
      if (!Out.isEmpty()) Out.removeLast();
      continue;
    }
    Out.append(Part);
  }
  return Out.join(u'/');
}

QString DirOf(const QString &Part) {
  const qsizetype Slash = Part.lastIndexOf(u'/');
  return Slash < 0 ? QString() : Part.left(Slash + 1);
}

QString RelsOf(const QString &Part) {
  const qsizetype Slash = Part.lastIndexOf(u'/');
  return DirOf(Part) + u"_rels/"_s + Part.mid(Slash + 1) + u".rels"_s;
}

struct TRelationship {
  QString Id, Type, Target;
};

class TXlsxReader {
public:
  explicit TXlsxReader(const QString &FileName)
      : FFileName(FileName), FPackage(QFile::encodeName(FileName).constData()) {}

  TSheetRows Read() {
    if (!FPackage.IsOpen()) Damaged(FFileName, QString::fromStdString(FPackage.Error()));
    // The workbook part, through the package's relationships.
    QString Workbook;
    if (FPackage.Has("_rels/.rels"))
      for (const TRelationship &r : ReadRelationships(u"_rels/.rels"_s))
        if (r.Type.endsWith(u"/officeDocument"_s)) {
          Workbook = ResolvePart(QString(), r.Target);
          break;
        }
    if (Workbook.isEmpty()) Workbook = u"xl/workbook.xml"_s;
    if (!FPackage.Has(Workbook.toStdString())) {
      // A zip archive, but no spreadsheet inside: a Word or OpenDocument file, or a damaged one.
      if (FPackage.Has("word/document.xml") || FPackage.Has("ppt/presentation.xml") || FPackage.Has("content.xml"))
        Mislabelled(FFileName, KXlsxKind, u"其他种类的文档"_s, u"请在 Excel 或 WPS 中另存为 .xlsx 工作簿后再导入。"_s);
      Damaged(FFileName, u"没有工作簿内容"_s);
    }
    const QString FirstSheetId = ReadWorkbook(Workbook);
    QString Sheet, Strings, Styles;
    const QString BaseDir = DirOf(Workbook);
    if (FPackage.Has(RelsOf(Workbook).toStdString()))
      for (const TRelationship &r : ReadRelationships(RelsOf(Workbook))) {
        const QString Part = ResolvePart(BaseDir, r.Target);
        if (r.Id == FirstSheetId && !FirstSheetId.isEmpty())
          Sheet = Part;
        else if (r.Type.endsWith(u"/sharedStrings"_s))
          Strings = Part;
        else if (r.Type.endsWith(u"/styles"_s))
          Styles = Part;
      }
    if (Sheet.isEmpty()) Sheet = BaseDir + u"worksheets/sheet1.xml"_s;
    if (Strings.isEmpty() && FPackage.Has((BaseDir + u"sharedStrings.xml"_s).toStdString()))
      Strings = BaseDir + u"sharedStrings.xml"_s;
    if (Styles.isEmpty() && FPackage.Has((BaseDir + u"styles.xml"_s).toStdString())) Styles = BaseDir + u"styles.xml"_s;
    if (!Strings.isEmpty()) ReadSharedStrings(Strings);
    if (!Styles.isEmpty()) ReadStyles(Styles);
    if (!FPackage.Has(Sheet.toStdString())) Damaged(FFileName, u"找不到第一张工作表"_s);
    return ReadSheet(Sheet);
  }

private:
  // Runs Body over the part's XML as it is read; a reading or XML error is damage.
  template <class F> void ParsePart(const QString &Part, F &&Body) {
    QXmlStreamReader Xml;
    std::string Error;
    bool Stopped = false;
    const bool Ok = FPackage.Read(
        Part.toStdString(),
        [&](const char *Data, std::size_t Size) {
          Xml.addData(QByteArray(Data, static_cast<qsizetype>(Size)));
          Body(Xml);
          if (Xml.hasError() && Xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            Stopped = true;
            return false;
          }
          return true;
        },
        Error);
    if (!Ok) Damaged(FFileName, QString::fromStdString(Error));
    if (!Stopped) Body(Xml);
    if (Xml.hasError()) Damaged(FFileName, u"%1：%2"_s.arg(Part, Names::XmlErrorText(Xml)));
  }

  QList<TRelationship> ReadRelationships(const QString &Part) {
    QList<TRelationship> Out;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (Xml.name() != u"Relationship"_s) continue;
        const QXmlStreamAttributes a = Xml.attributes();
        if (a.value(u"TargetMode"_s).compare(u"External"_s, Qt::CaseInsensitive) == 0) continue;
        Out.append({a.value(u"Id"_s).toString(), a.value(u"Type"_s).toString(), a.value(u"Target"_s).toString()});
      }
    });
    return Out;
  }

  // Reads the date system and gives the relationship id of the first sheet.
  QString ReadWorkbook(const QString &Part) {
    QString First;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (Xml.name() == u"workbookPr"_s) {
          const auto v = Xml.attributes().value(u"date1904"_s);
          FDate1904 = v == u"1"_s || v.compare(u"true"_s, Qt::CaseInsensitive) == 0;
        } else if (Xml.name() == u"sheet"_s && First.isEmpty()) {
          for (const QXmlStreamAttribute &a : Xml.attributes())
            if (a.name() == u"id"_s && !a.namespaceUri().isEmpty()) First = a.value().toString();
        }
      }
    });
    return First;
  }

  void ReadSharedStrings(const QString &Part) {
    // Each <si> is one string: the text of its <t> elements, those of the
    // phonetic guides (<rPh>) left out.
    QString Current;
    int Phonetic = 0;
    bool InText = false, InItem = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
          if (Xml.name() == u"si"_s) {
            InItem = true;
            Current.clear();
          } else if (Xml.name() == u"rPh"_s) {
            ++Phonetic;
          } else if (Xml.name() == u"t"_s) {
            InText = InItem && Phonetic == 0;
          }
          break;
        case QXmlStreamReader::EndElement:
          if (Xml.name() == u"si"_s) {
            FStrings.append(Current);
            InItem = false;
          } else if (Xml.name() == u"rPh"_s) {
            --Phonetic;
          } else if (Xml.name() == u"t"_s) {
            InText = false;
          }
          break;
        case QXmlStreamReader::Characters:
          if (InText) Current += Xml.text();
          break;
        default: break;
        }
      }
    });
  }

  void ReadStyles(const QString &Part) {
    QHash<int, QString> Custom;
    bool InCellXfs = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        const auto Token = Xml.readNext();
        if (Token == QXmlStreamReader::StartElement) {
          if (Xml.name() == u"numFmt"_s) {
            Custom.insert(Xml.attributes().value(u"numFmtId"_s).toInt(),
                          Xml.attributes().value(u"formatCode"_s).toString());
          } else if (Xml.name() == u"cellXfs"_s) {
            InCellXfs = true;
          } else if (Xml.name() == u"xf"_s && InCellXfs) {
            FXfFormats.append(Xml.attributes().value(u"numFmtId"_s).toInt());
          }
        } else if (Token == QXmlStreamReader::EndElement && Xml.name() == u"cellXfs"_s) {
          InCellXfs = false;
        }
      }
    });
    for (qsizetype i = 0; i < FXfFormats.size(); ++i) {
      const int Id = FXfFormats.at(i);
      FXfCodes.append(Custom.contains(Id) ? Custom.value(Id) : BuiltInNumberFormat(Id));
    }
  }

  // The column of a cell reference such as "AB12", or -1.
  static int ColumnOfRef(QStringView Ref) {
    int Col = 0;
    qsizetype i = 0;
    for (; i < Ref.size(); ++i) {
      const char16_t c = Ref.at(i).unicode();
      if (c >= u'A' && c <= u'Z')
        Col = Col * 26 + (c - u'A' + 1);
      else if (c >= u'a' && c <= u'z')
        Col = Col * 26 + (c - u'a' + 1);
      else
        break;
      if (Col > KMaxColumns) return -1;
    }
    return i == 0 ? -1 : Col - 1;
  }

  QString CellText(const QString &Type, int Style, const QString &Value, const QString &Inline, bool HasInline) {
    if (Type == u"s"_s && Value.trimmed().isEmpty()) return QString(); // a cell with a style only
    if (Type == u"s"_s) {
      bool Ok = false;
      const int i = Value.trimmed().toInt(&Ok);
      if (!Ok || i < 0 || i >= FStrings.size()) Damaged(FFileName, u"共享字符串编号错误"_s);
      return FStrings.at(i);
    }
    if (Type == u"inlineStr"_s) return HasInline ? Inline : Value;
    if (Type == u"str"_s || Type == u"e"_s || Type == u"d"_s) return Value;
    if (Type == u"b"_s) return Value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
    // A number (with or without t="n").
    if (Value.isEmpty()) return QString();
    bool Ok = false;
    const double Number = Value.trimmed().toDouble(&Ok);
    if (!Ok) return Value;
    const QString Code = Style >= 0 && Style < FXfCodes.size() ? FXfCodes.at(Style) : QString();
    return FormatSheetNumber(Number, Code, FDate1904);
  }

  TSheetRows ReadSheet(const QString &Part) {
    TSheetRows Rows;
    // The cell being read.
    int RowIndex = -1, Col = -1, Style = -1;
    QString Type, Value, Inline;
    bool InValue = false, InInline = false, HasInline = false, InCell = false;
    int Phonetic = 0;
    QStringList *Row = nullptr;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement: {
          const QStringView Name = Xml.name();
          if (Name == u"row"_s) {
            bool Ok = false;
            const int r = Xml.attributes().value(u"r"_s).toInt(&Ok);
            const int Index = Ok ? r - 1 : RowIndex + 1;
            if (Index <= RowIndex || Index >= KMaxRows) Damaged(FFileName, u"行号错误"_s);
            RowIndex = Index;
            while (Rows.size() <= RowIndex) Rows.append(QStringList());
            Row = &Rows[RowIndex];
            Col = -1;
          } else if (Name == u"c"_s) {
            if (!Row) Damaged(FFileName, u"单元格不在行内"_s);
            const QXmlStreamAttributes a = Xml.attributes();
            const QStringView Ref = a.value(u"r"_s);
            const int c = Ref.isEmpty() ? Col + 1 : ColumnOfRef(Ref);
            if (c < 0 || c >= KMaxColumns) Damaged(FFileName, u"单元格位置错误"_s);
            Col = c;
            bool Ok = false;
            Style = a.value(u"s"_s).toInt(&Ok);
            if (!Ok) Style = 0;
            Type = a.value(u"t"_s).toString();
            Value.clear();
            Inline.clear();
            HasInline = false;
            InCell = true;
          } else if (Name == u"v"_s && InCell) {
            InValue = true;
          } else if (Name == u"is"_s && InCell) {
            InInline = true;
            HasInline = true;
          } else if (Name == u"rPh"_s) {
            ++Phonetic;
          } else if (Name == u"t"_s && InInline && Phonetic == 0) {
            InValue = true;
          }
          break;
        }
        case QXmlStreamReader::EndElement: {
          const QStringView Name = Xml.name();
          if (Name == u"c"_s && InCell) {
            const QString Text = CellText(Type, Style, Value, Inline, HasInline);
            if (!Text.isEmpty()) {
              while (Row->size() <= Col) Row->append(QString());
              (*Row)[Col] = Text;
            }
            InCell = false;
          } else if (Name == u"v"_s || Name == u"t"_s) {
            InValue = false;
          } else if (Name == u"is"_s) {
            InInline = false;
          } else if (Name == u"rPh"_s) {
            --Phonetic;
          } else if (Name == u"row"_s) {
            Row = nullptr;
          }
          break;
        }
        case QXmlStreamReader::Characters:
          if (InValue) (InInline ? Inline : Value) += Xml.text();
          break;
        default: break;
        }
      }
    });
    DropTrailingEmptyRows(Rows);
    return Rows;
  }

  QString FFileName;
  TZipPackage FPackage;
  QStringList FStrings;
  QList<int> FXfFormats;
  QStringList FXfCodes;
  bool FDate1904 = false;
};

} // namespace

TSheetRows ReadXlsxFile(const QString &FileName) {
  CheckRegularFile(FileName);
  const QByteArray Head = FileHead(FileName, 4096);
  if (!IsZipHead(Head)) {
    switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
    case TCompoundKind::Encrypted: Protected(FileName);
    case TCompoundKind::Workbook: Mislabelled(FileName, KXlsxKind, KXlsKind, u"请把文件的扩展名改为 .xls 后再导入。"_s);
    case TCompoundKind::Damaged: Damaged(FileName);
    case TCompoundKind::Other:
    case TCompoundKind::NotCompound: break;
    }
    if (Head.isEmpty()) Damaged(FileName, u"文件是空的"_s);
    Mislabelled(FileName, KXlsxKind, DescribeOther(FileName, Head),
                u"请在 Excel 或 WPS 中打开它，另存为 .xlsx 工作簿后再导入。"_s);
  }
  return TXlsxReader(FileName).Read();
}

// ---------------------------------------------------------------------------- xls

namespace {
struct TFreeXlHandle {
  const void *Handle = nullptr;
  ~TFreeXlHandle() {
    if (Handle) freexl_close(Handle);
  }
};
} // namespace

TSheetRows ReadXlsFile(const QString &FileName) {
  CheckRegularFile(FileName);
  const QByteArray Head = FileHead(FileName, 4096);
  switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
  case TCompoundKind::Encrypted: Protected(FileName);
  case TCompoundKind::Damaged: Damaged(FileName);
  case TCompoundKind::Workbook: break;
  case TCompoundKind::Other:
  case TCompoundKind::NotCompound:
    if (Head.isEmpty()) Damaged(FileName, u"文件是空的"_s);
    if (IsZipHead(Head)) {
      TZipPackage Package(QFile::encodeName(FileName).constData());
      if (Package.IsOpen() && Package.Has("xl/workbook.xml"))
        Mislabelled(FileName, KXlsKind, KXlsxKind, u"请把文件的扩展名改为 .xlsx 后再导入。"_s);
    }
    Mislabelled(FileName, KXlsKind, DescribeOther(FileName, Head),
                u"请在 Excel 或 WPS 中打开它，另存为 Excel 工作簿后再导入。"_s);
  }
  TFreeXlHandle Xl;
  const int Rc = freexl_open(QFile::encodeName(FileName).constData(), &Xl.Handle);
  unsigned int Password = 0;
  if (Xl.Handle && freexl_get_info(Xl.Handle, FREEXL_BIFF_PASSWORD, &Password) == FREEXL_OK &&
      Password == FREEXL_BIFF_OBFUSCATED)
    Protected(FileName);
  if (Rc != FREEXL_OK) Damaged(FileName, u"FreeXL %1"_s.arg(Rc));
  unsigned int Sheets = 0;
  if (freexl_get_info(Xl.Handle, FREEXL_BIFF_SHEET_COUNT, &Sheets) != FREEXL_OK || Sheets == 0)
    Damaged(FileName, u"没有工作表"_s);
  if (freexl_select_active_worksheet(Xl.Handle, 0) != FREEXL_OK) Damaged(FileName, u"第一张工作表不能读取"_s);
  unsigned int RowCount = 0;
  unsigned short ColCount = 0;
  if (freexl_worksheet_dimensions(Xl.Handle, &RowCount, &ColCount) != FREEXL_OK)
    Damaged(FileName, u"工作表大小不能读取"_s);
  TSheetRows Rows;
  Rows.reserve(static_cast<qsizetype>(RowCount));
  for (unsigned int r = 0; r < RowCount; ++r) {
    QStringList Row;
    for (unsigned short c = 0; c < ColCount; ++c) {
      FreeXL_CellValue Cell{};
      if (freexl_get_cell_value(Xl.Handle, r, c, &Cell) != FREEXL_OK)
        Damaged(FileName, u"单元格 %1%2 不能读取"_s.arg(SheetColumnName(c)).arg(r + 1));
      QString Text;
      switch (Cell.type) {
      case FREEXL_CELL_INT: Text = QString::number(Cell.value.int_value); break;
      case FREEXL_CELL_DOUBLE: Text = FormatGeneralNumber(Cell.value.double_value); break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME: Text = Cell.value.text_value ? QString::fromUtf8(Cell.value.text_value) : QString(); break;
      default: break;
      }
      if (!Text.isEmpty()) {
        while (Row.size() < c) Row.append(QString());
        Row.append(Text);
      }
    }
    Rows.append(Row);
  }
  DropTrailingEmptyRows(Rows);
  return Rows;
}

// ---------------------------------------------------------------------------- csv

TSheetRows ReadCsvFile(const QString &FileName) {
  CheckRegularFile(FileName);
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EAppError(u"名单文件无法打开：%1（%2）"_s.arg(Shown(FileName), File.errorString()));
  return ParseCsvText(Data::DecodeText(File.readAll()));
}

TSheetRows ParseCsvText(const QString &Text) {
  qsizetype End = Text.indexOf(QChar(u'\0'));
  if (End < 0) End = Text.size();
  const QChar *p = Text.constData();
  // The separator: the one a first line "sep=;" names (as Excel writes it),
  // else the comma, unless the first record has none outside quotes.
  QChar Separator = u',';
  qsizetype Start = 0;
  if (End >= 5 && Text.startsWith(u"sep="_s, Qt::CaseInsensitive) && (End == 5 || p[5] == u'\r' || p[5] == u'\n')) {
    Separator = p[4];
    Start = 5;
    if (Start < End && p[Start] == u'\r') ++Start;
    if (Start < End && p[Start] == u'\n') ++Start;
  } else {
    int Commas = 0, Semicolons = 0, Tabs = 0;
    bool Quoted = false;
    for (qsizetype i = 0; i < End; ++i) {
      const QChar c = p[i];
      if (c == u'"')
        Quoted = !Quoted;
      else if (!Quoted && (c == u'\r' || c == u'\n'))
        break;
      else if (!Quoted && c == u',')
        ++Commas;
      else if (!Quoted && c == u';')
        ++Semicolons;
      else if (!Quoted && c == u'\t')
        ++Tabs;
    }
    if (Commas == 0 && (Semicolons > 0 || Tabs > 0)) Separator = Tabs >= Semicolons ? u'\t' : u';';
  }
  TSheetRows Rows;
  QStringList Row;
  QString Field;
  bool Quoted = false;    // inside a quoted field
  bool WasQuoted = false; // the field began with a quote
  bool AnyInRecord = false;
  qsizetype i = Start;
  const auto EndField = [&] {
    Row.append(Field);
    Field.clear();
    WasQuoted = false;
  };
  const auto EndRecord = [&] {
    EndField();
    Rows.append(Row);
    Row.clear();
    AnyInRecord = false;
  };
  while (i < End) {
    const QChar c = p[i];
    if (Quoted) {
      if (c == u'"') {
        if (i + 1 < End && p[i + 1] == u'"') {
          Field += u'"';
          i += 2;
          continue;
        }
        Quoted = false;
      } else {
        Field += c;
      }
      ++i;
      continue;
    }
    if (c == u'"' && Field.isEmpty() && !WasQuoted) {
      Quoted = true;
      WasQuoted = true;
      AnyInRecord = true;
    } else if (c == Separator) {
      EndField();
      AnyInRecord = true;
    } else if (c == u'\r' || c == u'\n') {
      EndRecord();
      if (c == u'\r' && i + 1 < End && p[i + 1] == u'\n') ++i;
    } else {
      Field += c; // a quote inside an unquoted field, or text after a closing quote, is kept
      AnyInRecord = true;
    }
    ++i;
  }
  if (AnyInRecord || !Field.isEmpty() || Quoted) EndRecord();
  // A record of one empty field is an empty row: no cells.
  for (QStringList &r : Rows)
    if (r.size() == 1 && r.first().isEmpty()) r.clear();
  DropTrailingEmptyRows(Rows);
  return Rows;
}

// ------------------------------------------------------------------ the name column

int SheetColumnCount(const TSheetRows &Rows) {
  qsizetype Count = 0;
  for (const QStringList &Row : Rows) Count = qMax(Count, Row.size());
  return static_cast<int>(Count);
}

QString SheetColumnName(int Column) {
  QString Name;
  int n = Column + 1;
  while (n > 0) {
    const int r = (n - 1) % 26;
    Name.prepend(QChar(static_cast<char16_t>(u'A' + r)));
    n = (n - 1) / 26;
  }
  return Name;
}

int NameCaptionRank(const QString &Caption) {
  // Best first: this program's own export, then names, then numbers.
  static const QStringList Captions{u"抽奖显示内容"_s, u"姓名"_s,     u"名字"_s,     u"员工姓名"_s, u"职工姓名"_s,
                                    u"人员姓名"_s,     u"学生姓名"_s, u"中文名"_s,   u"中文姓名"_s, u"参与人"_s,
                                    u"参会人"_s,       u"参会人员"_s, u"名单"_s,     u"name"_s,     u"fullname"_s,
                                    u"employeename"_s, u"号码"_s,     u"抽奖号码"_s, u"工号"_s,     u"员工号"_s,
                                    u"员工编号"_s,     u"职工号"_s,   u"学号"_s,     u"编号"_s,     u"id"_s};
  QString Key;
  for (const QChar c : Caption)
    if (!c.isSpace() && c.unicode() > 32) Key += (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
  while (Key.startsWith(u'*')) Key.remove(0, 1);
  while (Key.endsWith(u':') || Key.endsWith(u'：') || Key.endsWith(u'*')) Key.chop(1);
  // A note in brackets at the end: "姓名（必填）", "Name (required)".
  if (Key.endsWith(u'）') || Key.endsWith(u')')) {
    const qsizetype Open = qMax(Key.lastIndexOf(u'（'), Key.lastIndexOf(u'('));
    if (Open > 0) Key.truncate(Open);
  }
  return static_cast<int>(Captions.indexOf(Key));
}

TNameColumnGuess GuessNameColumn(const TSheetRows &Rows) {
  TNameColumnGuess Guess;
  if (Rows.isEmpty()) return Guess;
  int BestRank = -1;
  const QStringList &First = Rows.first();
  for (qsizetype c = 0; c < First.size(); ++c) {
    const int Rank = NameCaptionRank(First.at(c));
    if (Rank >= 0 && (BestRank < 0 || Rank < BestRank)) {
      BestRank = Rank;
      Guess.Column = static_cast<int>(c);
    }
  }
  if (BestRank >= 0) {
    Guess.HasCaption = true;
    return Guess;
  }
  const int Cols = SheetColumnCount(Rows);
  for (int c = 0; c < Cols; ++c)
    for (const QStringList &Row : Rows)
      if (c < Row.size() && !Row.at(c).trimmed().isEmpty()) {
        Guess.Column = c;
        return Guess;
      }
  return Guess;
}

QStringList SheetColumnTexts(const TSheetRows &Rows, int Column, bool SkipFirstRow) {
  QStringList Texts;
  Texts.reserve(Rows.size());
  for (qsizetype r = SkipFirstRow ? 1 : 0; r < Rows.size(); ++r) {
    const QStringList &Row = Rows.at(r);
    Texts.append(Column >= 0 && Column < Row.size() ? Row.at(Column) : QString());
  }
  return Texts;
}

} // namespace Names
