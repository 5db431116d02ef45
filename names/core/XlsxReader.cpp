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
// Caps on the sheets, cell formats and number formats kept. Number format codes longer than
// KMaxFormatCode characters are not kept.
constexpr int KMaxSheets = 10000;
constexpr int KMaxCellFormats = 100000;
constexpr int KMaxNumberFormats = 10000;
constexpr int KMaxFormatCode = 255;

// A part's name from a relationship's target, relative to the part that
// holds the relationship (BaseDir: "xl/"), or from the package root when it
// starts with "/".
QString ResolvePart(const QString &BaseDir, const QString &Target) {
  // For example, BaseDir "xl/" with "worksheets/../sharedStrings.xml" gives
  // "xl/sharedStrings.xml", and "/xl/styles.xml" gives "xl/styles.xml". A ".." at the root is
  // dropped rather than climbing out.
  QString path = Target.startsWith(u'/') ? Target.mid(1) : BaseDir + Target;
  QStringList out;
  for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (part == u"."_s) continue;
    if (part == u".."_s) {
      if (!out.isEmpty()) out.removeLast();
      continue;
    }
    out.append(part);
  }
  return out.join(u'/');
}

// "xl/workbook.xml" gives "xl/", and a name with no slash gives an empty string.
QString DirOf(const QString &Part) {
  const qsizetype slash = Part.lastIndexOf(u'/');
  return slash < 0 ? QString() : Part.left(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A part at the root, such as "book.xml",
// gives "_rels/book.xml.rels".
QString RelsOf(const QString &Part) {
  const qsizetype slash = Part.lastIndexOf(u'/');
  return DirOf(Part) + u"_rels/"_s + Part.mid(slash + 1) + u".rels"_s;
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
  // Letters count in base 26 with no zero, in either case. "AB12" gives 1 * 26 + 2 = 28, returned
  // as 27 from zero. Reading stops at the first non-letter, and the early return keeps a long run
  // of letters from overflowing.
  int col = 0;
  qsizetype i = 0;
  for (; i < Ref.size(); ++i) {
    const char16_t c = Ref.at(i).unicode();
    if (c >= u'A' && c <= u'Z')
      col = col * 26 + (c - u'A' + 1);
    else if (c >= u'a' && c <= u'z')
      col = col * 26 + (c - u'a' + 1);
    else
      break;
    if (col > SheetMaxColumns) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

// The package, parts, meter, builder, file name and options used here come from TPackageReader.
class TXlsxReader : TPackageReader {
public:
  using TPackageReader::TPackageReader;

  TSheetBook Read() {
    CheckOpen();
    // The workbook part, through the package's relationships.
    QString workbook;
    // The workbook part is the target of the root officeDocument relationship. The usual path is
    // used when the root relationships are absent or name none.
    if (FPackage.Has("_rels/.rels"))
      for (const TRelationship &r : ReadRelationships(u"_rels/.rels"_s))
        if (r.Type.endsWith(u"/officeDocument"_s)) {
          workbook = ResolvePart(QString(), r.Target);
          break;
        }
    if (workbook.isEmpty()) workbook = u"xl/workbook.xml"_s;
    if (!FPackage.Has(workbook.toStdString())) {
      // A zip archive, but no spreadsheet inside: a Word or OpenDocument file, or a damaged one.
      if (FPackage.Has("word/document.xml") || FPackage.Has("ppt/presentation.xml") || FPackage.Has("content.xml"))
        RaiseMislabelled(FFileName, XlsxKindName, u"其他种类的文档"_s,
                         u"请在 Excel 或 WPS 中另存为 .xlsx 工作簿后再导入。"_s);
      RaiseDamaged(FFileName, u"没有工作簿内容"_s);
    }
    // ReadWorkbook also sets FDate1904 and FActiveTab, which are used below.
    QList<TXlsxSheet> sheets = ReadWorkbook(workbook);
    QString strings, styles;
    const QString baseDir = DirOf(workbook);
    QHash<QString, TRelationship> rels;
    if (FPackage.Has(RelsOf(workbook).toStdString()))
      for (const TRelationship &r : ReadRelationships(RelsOf(workbook))) {
        // Targets are stored already resolved against the workbook's folder. A repeated Id keeps
        // the last one, and so does a repeated strings or styles relationship.
        rels.insert(r.Id, {r.Id, r.Type, ResolvePart(baseDir, r.Target)});
        if (r.Type.endsWith(u"/sharedStrings"_s))
          strings = ResolvePart(baseDir, r.Target);
        else if (r.Type.endsWith(u"/styles"_s))
          styles = ResolvePart(baseDir, r.Target);
      }
    // The worksheets, with their parts; chart sheets and sheets without a part are left out.
    TSheetBook book;
    book.Kind = TNameFileKind::Xlsx;
    QStringList parts;
    // FActiveTab indexes every sheet the workbook lists. It is moved to the sheet's place among
    // the kept worksheets, and parts stays parallel to book.Sheets.
    for (int i = 0; i < sheets.size(); ++i) {
      const auto it = rels.constFind(sheets.at(i).RelId);
      if (it == rels.cend() || !it->Type.endsWith(u"/worksheet"_s)) continue;
      if (i == FActiveTab) book.ActiveSheet = static_cast<int>(book.Sheets.size());
      book.Sheets.append({sheets.at(i).Name, sheets.at(i).Hidden});
      parts.append(it->Target);
    }
    // A workbook whose relationships name no sheet: its usual first sheet.
    if (book.Sheets.isEmpty() && FPackage.Has((baseDir + u"worksheets/sheet1.xml"_s).toStdString())) {
      book.Sheets.append({sheets.isEmpty() ? u"Sheet1"_s : sheets.first().Name, false});
      parts.append(baseDir + u"worksheets/sheet1.xml"_s);
    }
    if (book.Sheets.isEmpty()) RaiseDamaged(FFileName, u"没有工作表"_s);
    book.Sheet = ChooseSheet(book.Sheets, book.ActiveSheet, FOptions.Sheet);
    const QString sheet = parts.at(book.Sheet);
    // Strings and styles named but not there: none (a cell that needs a string says so).
    if (!strings.isEmpty() && !FPackage.Has(strings.toStdString())) strings.clear();
    if (!styles.isEmpty() && !FPackage.Has(styles.toStdString())) styles.clear();
    if (!FPackage.Has(sheet.toStdString()))
      RaiseDamaged(FFileName, u"找不到工作表“%1”"_s.arg(book.Sheets.at(book.Sheet).Name));
    // Every part to read is within its bounds before any is unpacked.
    for (const QString &part : {strings, styles, sheet})
      if (!part.isEmpty()) FParts.Check(part);
    // The meter counts against FParts.Declared(), after all three parts have been checked.
    FMeter.SetTotal(FParts.Declared());
    // Strings and styles are read before the sheet, because its cells look up FStrings and
    // FXfFormats.
    if (!strings.isEmpty()) ReadSharedStrings(strings);
    if (!styles.isEmpty()) ReadStyles(styles);
    ReadSheet(sheet);
    book.Table = FBuilder.Take();
    return book;
  }

private:
  template <class TFunc> void ParsePart(const QString &Part, TFunc &&Body) { FParts.Parse(Part, Body); }

  QList<TRelationship> ReadRelationships(const QString &Part) {
    QList<TRelationship> out;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Relationships past KMaxRelationships are skipped, though the part is still read to its
        // end.
        if (Xml.name() != u"Relationship"_s || out.size() >= KMaxRelationships) continue;
        const QXmlStreamAttributes a = Xml.attributes();
        // External targets name nothing inside the package, so they are not listed.
        if (a.value(u"TargetMode"_s).compare(u"External"_s, Qt::CaseInsensitive) == 0) continue;
        out.append({a.value(u"Id"_s).toString(), a.value(u"Type"_s).toString(), a.value(u"Target"_s).toString()});
      }
    });
    return out;
  }

  // Reads the date system, the sheets and the sheet the workbook opens on.
  QList<TXlsxSheet> ReadWorkbook(const QString &Part) {
    QList<TXlsxSheet> sheets;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (Xml.name() == u"workbookPr"_s) {
          const auto v = Xml.attributes().value(u"date1904"_s);
          FDate1904 = v == u"1"_s || v.compare(u"true"_s, Qt::CaseInsensitive) == 0;
        } else if (Xml.name() == u"workbookView"_s && !FHasView) {
          FHasView = true;
          const QStringView tab = Xml.attributes().value(u"activeTab"_s);
          FActiveTab = tab.isEmpty() ? 0 : tab.toInt();
        } else if (Xml.name() == u"sheet"_s && sheets.size() < KMaxSheets) {
          TXlsxSheet sheet;
          for (const QXmlStreamAttribute &a : Xml.attributes()) {
            // The relationship id is the namespaced "id" attribute, while name and state are taken
            // only without a namespace.
            if (a.name() == u"id"_s && !a.namespaceUri().isEmpty()) sheet.RelId = a.value().toString();
            if (a.name() == u"name"_s && a.namespaceUri().isEmpty()) sheet.Name = CleanTitle(a.value());
            if (a.name() == u"state"_s && a.namespaceUri().isEmpty())
              sheet.Hidden = a.value() == u"hidden"_s || a.value() == u"veryHidden"_s;
          }
          sheets.append(sheet);
        }
      }
    });
    return sheets;
  }

  void ReadSharedStrings(const QString &Part) {
    // Each <si> is one string: the text of its <t> elements, those of the
    // phonetic guides (<rPh>) left out.
    TTitleBuilder current(FOptions.Limits.CellLength);
    // phonetic counts open <rPh> elements, so a <t> inside one is not taken.
    int phonetic = 0;
    bool inText = false, inItem = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
          if (Xml.name() == u"si"_s) {
            inItem = true;
            current.Clear();
          } else if (Xml.name() == u"rPh"_s) {
            ++phonetic;
          } else if (Xml.name() == u"t"_s) {
            inText = inItem && phonetic == 0;
          }
          break;
        case QXmlStreamReader::EndElement:
          if (Xml.name() == u"si"_s) {
            // The count limit is checked as each <si> closes. Its index in FStrings is the number
            // a t="s" cell gives.
            if (FStrings.size() >= FOptions.Limits.SharedStrings)
              RaiseBeyondBound(FFileName,
                               u"的共享字符串超过 %1"_s.arg(CountInWords(FOptions.Limits.SharedStrings, u"个"_s)));
            FStrings.append(FBuilder.AddText(current.Take()));
            inItem = false;
          } else if (Xml.name() == u"rPh"_s) {
            --phonetic;
          } else if (Xml.name() == u"t"_s) {
            inText = false;
          }
          break;
        case QXmlStreamReader::Characters:
          if (inText) current.Append(Xml.text());
          break;
        default: break;
        }
      }
    });
  }

  void ReadStyles(const QString &Part) {
    // inCellXfs keeps the <xf> elements of <cellXfs> apart from those of other lists. A cell's s
    // attribute indexes the list in that order.
    bool inCellXfs = false;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        const auto token = Xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
          if (Xml.name() == u"numFmt"_s) {
            const QStringView code = Xml.attributes().value(u"formatCode"_s);
            if (FCustomFormats.size() < KMaxNumberFormats && code.size() <= KMaxFormatCode)
              FCustomFormats.insert(Xml.attributes().value(u"numFmtId"_s).toInt(), code.toString());
          } else if (Xml.name() == u"cellXfs"_s) {
            inCellXfs = true;
          } else if (Xml.name() == u"xf"_s && inCellXfs && FXfFormats.size() < KMaxCellFormats) {
            FXfFormats.append(Xml.attributes().value(u"numFmtId"_s).toInt());
          }
        } else if (token == QXmlStreamReader::EndElement && Xml.name() == u"cellXfs"_s) {
          inCellXfs = false;
        }
      }
    });
  }

  QString FormatCode(int Style) {
    // A style outside the list gives an empty format code.
    if (Style < 0 || Style >= FXfFormats.size()) return QString();
    const int id = FXfFormats.at(Style);
    const auto it = FCustomFormats.constFind(id);
    return it != FCustomFormats.cend() ? it.value() : BuiltInNumberFormat(id);
  }

  // Stores the cell read (its type, style, value and inline text).
  void AddCell(int Row, int Col, const QString &Type, int Style, const QString &Value, const QString &Inline,
               bool HasInline) {
    if (Type == u"s"_s) {
      if (Value.isEmpty()) return; // a cell with a style only
      bool ok = false;
      const int i = Value.toInt(&ok);
      // An index that is not a number, or that lies past the strings read, stops the reading as
      // damaged.
      if (!ok || i < 0 || i >= FStrings.size()) RaiseDamaged(FFileName, u"共享字符串编号错误"_s);
      FBuilder.AddCell(Row, Col, FStrings.at(i));
      return;
    }
    QString text;
    if (Type == u"inlineStr"_s)
      text = HasInline ? Inline : Value;
    else if (Type == u"str"_s || Type == u"e"_s || Type == u"d"_s)
      text = Value;
    else if (Type == u"b"_s)
      text = Value == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
    else if (!Value.isEmpty()) {
      // A number (with or without t="n").
      bool ok = false;
      const double number = Value.toDouble(&ok);
      // A value that does not parse as a double is kept as written. A cell with no type and no
      // value is stored with empty text.
      text = ok ? FormatSheetNumber(number, FormatCode(Style), FDate1904) : Value;
    }
    FBuilder.AddCell(Row, Col, text);
  }

  void ReadSheet(const QString &Part) {
    const int limit = FOptions.Limits.CellLength;
    // The cell being read.
    int rowIndex = -1, col = -1, style = -1;
    bool inRow = false;
    QString type;
    TTitleBuilder value(limit), inlineText(limit);
    bool inValue = false, inInline = false, hasInline = false, inCell = false;
    int phonetic = 0;
    ParsePart(Part, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement: {
          const QStringView name = Xml.name();
          if (name == u"row"_s) {
            bool ok = false;
            const int r = Xml.attributes().value(u"r"_s).toInt(&ok);
            const int index = ok ? r - 1 : rowIndex + 1;
            // A row without r follows the one before it. For example, r="5" gives index 4. Rows
            // must rise strictly and stay below SheetMaxRows.
            if (index <= rowIndex || index >= SheetMaxRows) RaiseDamaged(FFileName, u"行号错误"_s);
            rowIndex = index;
            inRow = true;
            col = -1;
          } else if (name == u"c"_s) {
            if (!inRow) RaiseDamaged(FFileName, u"单元格不在行内"_s);
            const QXmlStreamAttributes a = Xml.attributes();
            const QStringView ref = a.value(u"r"_s);
            // A cell without r follows the previous cell of its row. col is reset to -1 at each
            // row, so the first such cell is column 0.
            const int c = ref.isEmpty() ? col + 1 : ColumnOfRef(ref);
            if (c < 0 || c >= SheetMaxColumns) RaiseDamaged(FFileName, u"单元格位置错误"_s);
            col = c;
            bool ok = false;
            style = a.value(u"s"_s).toInt(&ok);
            // A missing or unreadable style is taken as style 0.
            if (!ok) style = 0;
            type = a.value(u"t"_s).toString();
            value.Clear();
            inlineText.Clear();
            hasInline = false;
            inCell = true;
          } else if ((name == u"v"_s && inCell) || (name == u"t"_s && inInline && phonetic == 0)) {
            // A cell's value, or the text of an inline string (not of its phonetic run).
            inValue = true;
          } else if (name == u"is"_s && inCell) {
            inInline = true;
            hasInline = true;
          } else if (name == u"rPh"_s) {
            ++phonetic;
          }
          break;
        }
        case QXmlStreamReader::EndElement: {
          const QStringView name = Xml.name();
          if (name == u"c"_s && inCell) {
            // The cell is stored at its end tag, once all its <v> and <is> text has been gathered.
            AddCell(rowIndex, col, type, style, value.Take(), inlineText.Take(), hasInline);
            inCell = false;
          } else if (name == u"v"_s || name == u"t"_s) {
            inValue = false;
          } else if (name == u"is"_s) {
            inInline = false;
          } else if (name == u"rPh"_s) {
            --phonetic;
          } else if (name == u"row"_s) {
            inRow = false;
          }
          break;
        }
        case QXmlStreamReader::Characters:
          // Text goes to the inline builder inside <is>, otherwise to the value.
          if (inValue) (inInline ? inlineText : value).Append(Xml.text());
          break;
        default: break;
        }
      }
    });
  }

  QList<TSheetTableBuilder::TTextRef> FStrings;
  QList<int> FXfFormats;
  QHash<int, QString> FCustomFormats;
  bool FDate1904 = false;
  bool FHasView = false;
  int FActiveTab = 0; // among the workbook's sheets
};

} // namespace

TSheetBook ReadXlsxFile(const QString &FileName, const TSheetReadOptions &Options) {
  // The file is checked to be a zip before it is opened as a package.
  CheckZipWorkbookFile(FileName, XlsxKindName, u"请在 Excel 或 WPS 中打开它，另存为 .xlsx 工作簿后再导入。"_s);
  const TZipPackage package(QFile::encodeName(FileName).constData());
  // package lives on this function's stack for as long as Read runs.
  return TXlsxReader(package, FileName, Options).Read();
}

TSheetBook ReadXlsxPackage(const TPackage &Package, const QString &Shown, const TSheetReadOptions &Options) {
  return TXlsxReader(Package, Shown, Options).Read();
}

TSheetBook ReadXlsxBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options) {
  // A workbook held in memory is read the same way as a file, through a zip package over its
  // bytes.
  const TZipPackage package(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  return TXlsxReader(package, Shown, Options).Read();
}

} // namespace Names
