// The reader of Excel 2007+ workbooks (.xlsx): a zip package of XML parts,
// read as it is unpacked, each part within its bounds.
#include "SheetReader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <string>

#include "AppError.h"
#include "PackageReadHelper.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// What the reader keeps of the workbook's own lists at most; the rest is not looked at.
constexpr int KMaxRelationships = 10000;
constexpr int KMaxSheets = 10000;
constexpr int KMaxCellFormats = 100000;
constexpr int KMaxNumberFormats = 10000;
constexpr int KMaxFormatCode = 255;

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

// A sheet as the workbook part lists it.
struct TXlsxSheet {
  QString Name, RelId;
  bool Hidden = false;
};

// The column of a cell reference such as "AB12", or -1.
int ColumnOfRef(QStringView Ref) {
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
    if (Col > SheetMaxColumns) return -1;
  }
  return i == 0 ? -1 : Col - 1;
}

class TXlsxReader {
public:
  TXlsxReader(const TPackage &Package, const QString &FileName, const TSheetReadOptions &Options)
      : FFileName(FileName), FPackage(Package), FOptions(Options), FMeter(Options),
        FParts(Package, FileName, Options.Limits, FMeter), FBuilder(Options.Limits, FileName) {}

  TSheetBook Read() {
    if (!FPackage.IsOpen()) RaiseDamaged(FFileName, QString::fromStdString(FPackage.Error()));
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
        RaiseMislabelled(FFileName, XlsxKindName, u"其他种类的文档"_s,
                         u"请在 Excel 或 WPS 中另存为 .xlsx 工作簿后再导入。"_s);
      RaiseDamaged(FFileName, u"没有工作簿内容"_s);
    }
    QList<TXlsxSheet> Sheets = ReadWorkbook(Workbook);
    QString Strings, Styles;
    const QString BaseDir = DirOf(Workbook);
    QHash<QString, TRelationship> Rels;
    if (FPackage.Has(RelsOf(Workbook).toStdString()))
      for (const TRelationship &r : ReadRelationships(RelsOf(Workbook))) {
        Rels.insert(r.Id, {r.Id, r.Type, ResolvePart(BaseDir, r.Target)});
        if (r.Type.endsWith(u"/sharedStrings"_s))
          Strings = ResolvePart(BaseDir, r.Target);
        else if (r.Type.endsWith(u"/styles"_s))
          Styles = ResolvePart(BaseDir, r.Target);
      }
    // The worksheets, with their parts; chart sheets and sheets without a part are left out.
    TSheetBook Book;
    Book.Kind = TNameFileKind::Xlsx;
    QStringList Parts;
    for (int i = 0; i < Sheets.size(); ++i) {
      const auto It = Rels.constFind(Sheets.at(i).RelId);
      if (It == Rels.cend() || !It->Type.endsWith(u"/worksheet"_s)) continue;
      if (i == FActiveTab) Book.ActiveSheet = static_cast<int>(Book.Sheets.size());
      Book.Sheets.append({Sheets.at(i).Name, Sheets.at(i).Hidden});
      Parts.append(It->Target);
    }
    // A workbook whose relationships name no sheet: its usual first sheet.
    if (Book.Sheets.isEmpty() && FPackage.Has((BaseDir + u"worksheets/sheet1.xml"_s).toStdString())) {
      Book.Sheets.append({Sheets.isEmpty() ? u"Sheet1"_s : Sheets.first().Name, false});
      Parts.append(BaseDir + u"worksheets/sheet1.xml"_s);
    }
    if (Book.Sheets.isEmpty()) RaiseDamaged(FFileName, u"没有工作表"_s);
    Book.Sheet = ChooseSheet(Book.Sheets, Book.ActiveSheet, FOptions.Sheet);
    const QString Sheet = Parts.at(Book.Sheet);
    // Strings and styles named but not there: none (a cell that needs a string says so).
    if (!Strings.isEmpty() && !FPackage.Has(Strings.toStdString())) Strings.clear();
    if (!Styles.isEmpty() && !FPackage.Has(Styles.toStdString())) Styles.clear();
    if (!FPackage.Has(Sheet.toStdString()))
      RaiseDamaged(FFileName, u"找不到工作表“%1”"_s.arg(Book.Sheets.at(Book.Sheet).Name));
    // Every part to read is within its bounds before any is unpacked.
    for (const QString &Part : {Strings, Styles, Sheet})
      if (!Part.isEmpty()) FParts.Check(Part);
    FMeter.SetTotal(FParts.Declared());
    if (!Strings.isEmpty()) ReadSharedStrings(Strings);
    if (!Styles.isEmpty()) ReadStyles(Styles);
    ReadSheet(Sheet);
    Book.Table = FBuilder.Take();
    return Book;
  }

private:
  template <class F> void ParsePart(const QString &Part, F &&Body) { FParts.Parse(Part, Body); }

  QList<TRelationship> ReadRelationships(const QString &Part) {
    QList<TRelationship> Out;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (Xml.name() != u"Relationship"_s || Out.size() >= KMaxRelationships) continue;
        const QXmlStreamAttributes a = Xml.attributes();
        if (a.value(u"TargetMode"_s).compare(u"External"_s, Qt::CaseInsensitive) == 0) continue;
        Out.append({a.value(u"Id"_s).toString(), a.value(u"Type"_s).toString(), a.value(u"Target"_s).toString()});
      }
    });
    return Out;
  }

  // Reads the date system, the sheets and the sheet the workbook opens on.
  QList<TXlsxSheet> ReadWorkbook(const QString &Part) {
    QList<TXlsxSheet> Sheets;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (Xml.name() == u"workbookPr"_s) {
          const auto v = Xml.attributes().value(u"date1904"_s);
          FDate1904 = v == u"1"_s || v.compare(u"true"_s, Qt::CaseInsensitive) == 0;
        } else if (Xml.name() == u"workbookView"_s && !FHasView) {
          FHasView = true;
          const QStringView Tab = Xml.attributes().value(u"activeTab"_s);
          FActiveTab = Tab.isEmpty() ? 0 : Tab.toInt();
        } else if (Xml.name() == u"sheet"_s && Sheets.size() < KMaxSheets) {
          TXlsxSheet Sheet;
          for (const QXmlStreamAttribute &a : Xml.attributes()) {
            if (a.name() == u"id"_s && !a.namespaceUri().isEmpty()) Sheet.RelId = a.value().toString();
            if (a.name() == u"name"_s && a.namespaceUri().isEmpty()) Sheet.Name = CleanTitle(a.value());
            if (a.name() == u"state"_s && a.namespaceUri().isEmpty())
              Sheet.Hidden = a.value() == u"hidden"_s || a.value() == u"veryHidden"_s;
          }
          Sheets.append(Sheet);
        }
      }
    });
    return Sheets;
  }

  void ReadSharedStrings(const QString &Part) {
    // Each <si> is one string: the text of its <t> elements, those of the
    // phonetic guides (<rPh>) left out.
    TTitleBuilder Current(FOptions.Limits.CellLength);
    int Phonetic = 0;
    bool InText = false, InItem = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
          if (Xml.name() == u"si"_s) {
            InItem = true;
            Current.Clear();
          } else if (Xml.name() == u"rPh"_s) {
            ++Phonetic;
          } else if (Xml.name() == u"t"_s) {
            InText = InItem && Phonetic == 0;
          }
          break;
        case QXmlStreamReader::EndElement:
          if (Xml.name() == u"si"_s) {
            if (FStrings.size() >= FOptions.Limits.SharedStrings)
              RaiseBeyondBound(FFileName,
                               u"的共享字符串超过 %1"_s.arg(CountInWords(FOptions.Limits.SharedStrings, u"个"_s)));
            FStrings.append(FBuilder.AddText(Current.Take()));
            InItem = false;
          } else if (Xml.name() == u"rPh"_s) {
            --Phonetic;
          } else if (Xml.name() == u"t"_s) {
            InText = false;
          }
          break;
        case QXmlStreamReader::Characters:
          if (InText) Current.Append(Xml.text());
          break;
        default: break;
        }
      }
    });
  }

  void ReadStyles(const QString &Part) {
    bool InCellXfs = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        const auto Token = Xml.readNext();
        if (Token == QXmlStreamReader::StartElement) {
          if (Xml.name() == u"numFmt"_s) {
            const QStringView Code = Xml.attributes().value(u"formatCode"_s);
            if (FCustomFormats.size() < KMaxNumberFormats && Code.size() <= KMaxFormatCode)
              FCustomFormats.insert(Xml.attributes().value(u"numFmtId"_s).toInt(), Code.toString());
          } else if (Xml.name() == u"cellXfs"_s) {
            InCellXfs = true;
          } else if (Xml.name() == u"xf"_s && InCellXfs && FXfFormats.size() < KMaxCellFormats) {
            FXfFormats.append(Xml.attributes().value(u"numFmtId"_s).toInt());
          }
        } else if (Token == QXmlStreamReader::EndElement && Xml.name() == u"cellXfs"_s) {
          InCellXfs = false;
        }
      }
    });
  }

  QString FormatCode(int Style) {
    if (Style < 0 || Style >= FXfFormats.size()) return QString();
    const int Id = FXfFormats.at(Style);
    const auto It = FCustomFormats.constFind(Id);
    return It != FCustomFormats.cend() ? It.value() : BuiltInNumberFormat(Id);
  }

  // Stores the cell read (its type, style, value and inline text).
  void AddCell(int Row, int Col, const QString &Type, int Style, const QString &Value, const QString &Inline,
               bool HasInline) {
    if (Type == u"s"_s) {
      if (Value.isEmpty()) return; // a cell with a style only
      bool Ok = false;
      const int i = Value.toInt(&Ok);
      if (!Ok || i < 0 || i >= FStrings.size()) RaiseDamaged(FFileName, u"共享字符串编号错误"_s);
      FBuilder.AddCell(Row, Col, FStrings.at(i));
      return;
    }
    QString Text;
    if (Type == u"inlineStr"_s)
      Text = HasInline ? Inline : Value;
    else if (Type == u"str"_s || Type == u"e"_s || Type == u"d"_s)
      Text = Value;
    else if (Type == u"b"_s)
      Text = Value == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
    else if (!Value.isEmpty()) {
      // A number (with or without t="n").
      bool Ok = false;
      const double Number = Value.toDouble(&Ok);
      Text = Ok ? FormatSheetNumber(Number, FormatCode(Style), FDate1904) : Value;
    }
    FBuilder.AddCell(Row, Col, Text);
  }

  void ReadSheet(const QString &Part) {
    const int Limit = FOptions.Limits.CellLength;
    // The cell being read.
    int RowIndex = -1, Col = -1, Style = -1;
    bool InRow = false;
    QString Type;
    TTitleBuilder Value(Limit), Inline(Limit);
    bool InValue = false, InInline = false, HasInline = false, InCell = false;
    int Phonetic = 0;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement: {
          const QStringView Name = Xml.name();
          if (Name == u"row"_s) {
            bool Ok = false;
            const int r = Xml.attributes().value(u"r"_s).toInt(&Ok);
            const int Index = Ok ? r - 1 : RowIndex + 1;
            if (Index <= RowIndex || Index >= SheetMaxRows) RaiseDamaged(FFileName, u"行号错误"_s);
            RowIndex = Index;
            InRow = true;
            Col = -1;
          } else if (Name == u"c"_s) {
            if (!InRow) RaiseDamaged(FFileName, u"单元格不在行内"_s);
            const QXmlStreamAttributes a = Xml.attributes();
            const QStringView Ref = a.value(u"r"_s);
            const int c = Ref.isEmpty() ? Col + 1 : ColumnOfRef(Ref);
            if (c < 0 || c >= SheetMaxColumns) RaiseDamaged(FFileName, u"单元格位置错误"_s);
            Col = c;
            bool Ok = false;
            Style = a.value(u"s"_s).toInt(&Ok);
            if (!Ok) Style = 0;
            Type = a.value(u"t"_s).toString();
            Value.Clear();
            Inline.Clear();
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
            AddCell(RowIndex, Col, Type, Style, Value.Take(), Inline.Take(), HasInline);
            InCell = false;
          } else if (Name == u"v"_s || Name == u"t"_s) {
            InValue = false;
          } else if (Name == u"is"_s) {
            InInline = false;
          } else if (Name == u"rPh"_s) {
            --Phonetic;
          } else if (Name == u"row"_s) {
            InRow = false;
          }
          break;
        }
        case QXmlStreamReader::Characters:
          if (InValue) (InInline ? Inline : Value).Append(Xml.text());
          break;
        default: break;
        }
      }
    });
  }

  QString FFileName;
  const TPackage &FPackage;
  const TSheetReadOptions &FOptions;
  TReadMeter FMeter;
  TPartParser FParts;
  TSheetTableBuilder FBuilder;
  QList<TSheetTableBuilder::TTextRef> FStrings;
  QList<int> FXfFormats;
  QHash<int, QString> FCustomFormats;
  bool FDate1904 = false;
  bool FHasView = false;
  int FActiveTab = 0; // among the workbook's sheets
};

} // namespace

TSheetBook ReadXlsxFile(const QString &FileName, const TSheetReadOptions &Options) {
  CheckRegularFile(FileName);
  const QByteArray Head = FileHead(FileName, 4096);
  if (!IsZipHead(Head)) {
    switch (ProbeCompoundFile(QFile::encodeName(FileName).constData())) {
    case TCompoundKind::Encrypted: RaiseProtected(FileName);
    case TCompoundKind::Workbook:
      RaiseMislabelled(FileName, XlsxKindName, XlsKindName, u"请把文件的扩展名改为 .xls 后再导入。"_s);
    case TCompoundKind::Damaged: RaiseDamaged(FileName);
    case TCompoundKind::Other:
    case TCompoundKind::NotCompound: break;
    }
    if (Head.isEmpty()) RaiseDamaged(FileName, u"文件是空的"_s);
    RaiseMislabelled(FileName, XlsxKindName, DescribeOther(FileName, Head),
                     u"请在 Excel 或 WPS 中打开它，另存为 .xlsx 工作簿后再导入。"_s);
  }
  const TZipPackage Package(QFile::encodeName(FileName).constData());
  return TXlsxReader(Package, FileName, Options).Read();
}

TSheetBook ReadXlsxPackage(const TPackage &Package, const QString &Shown, const TSheetReadOptions &Options) {
  return TXlsxReader(Package, Shown, Options).Read();
}

TSheetBook ReadXlsxBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options) {
  const TZipPackage Package(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  return TXlsxReader(Package, Shown, Options).Read();
}

} // namespace Names
