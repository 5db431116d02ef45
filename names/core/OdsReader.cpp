// The reader of OpenDocument spreadsheets (.ods): a zip package whose
// content.xml holds every sheet, read within the same bounds as an .xlsx. A
// cell's text is the text it shows (its <text:p> paragraphs); repeated rows
// and cells are kept sparse.
#include "SheetReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include "AppError.h"
#include "PackageReadHelper.h"
#include "SheetReadSupport.h"

namespace Names {

using namespace Qt::Literals::StringLiterals;

namespace {

// Named in the messages about the file's kind.
const QString KOdsKindName = u"OpenDocument 表格（.ods）"_s;
// Elements and attributes are matched by these namespace URIs, not by prefix, so any prefix the
// file uses works.
const QString KTableNs = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s;
const QString KTextNs = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s;
const QString KOfficeNs = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s;
const QString KStyleNs = u"urn:oasis:names:tc:opendocument:xmlns:style:1.0"_s;
const QString KConfigNs = u"urn:oasis:names:tc:opendocument:xmlns:config:1.0"_s;

// Sheets past this count are not listed; ReadCells still counts their tables.
constexpr int KMaxSheets = 10000;

// A repeat count of an attribute: at least 1.
qint64 Repeats(const QXmlStreamAttributes &A, const QString &Name) {
  bool ok = false;
  const qint64 n = A.value(KTableNs, Name).toLongLong(&ok);
  // A missing, non-numeric, zero or negative count gives 1; e.g. "3" gives 3, "0" gives 1.
  return ok && n > 1 ? n : 1;
}

class TOdsReader : TPackageReader {
public:
  using TPackageReader::TPackageReader;

  // Checks the package, lists the sheets, chooses one and reads only its cells, parsing
  // content.xml once for the list and once for the cells.
  TSheetBook Read() {
    CheckOpen();
    // A package without content.xml is told apart by its parts: an .xlsx workbook, a Word or
    // PowerPoint document, or else a damaged file.
    if (!FPackage.Has("content.xml")) {
      if (FPackage.Has("xl/workbook.xml"))
        RaiseMislabelled(FFileName, KOdsKindName, XlsxKindName, u"请把文件的扩展名改为 .xlsx 后再导入。"_s);
      if (FPackage.Has("word/document.xml") || FPackage.Has("ppt/presentation.xml"))
        RaiseMislabelled(FFileName, KOdsKindName, u"其他种类的文档"_s,
                         u"请在 WPS、LibreOffice 或 Excel 中另存为 .ods 或 .xlsx 工作簿后再导入。"_s);
      RaiseDamaged(FFileName, u"没有表格内容"_s);
    }
    const bool hasSettings = FPackage.Has("settings.xml");
    // content.xml is read twice: for its sheets, then for the cells of one.
    FMeter.SetTotal(2 * FParts.Check(u"content.xml"_s) + (hasSettings ? FParts.Check(u"settings.xml"_s) : 0));
    // Without settings.xml there is no active name to look for.
    const QString active = hasSettings ? ReadActiveName() : QString();
    TSheetBook book;
    book.Kind = TNameFileKind::Ods;
    ListSheets(book.Sheets);
    if (book.Sheets.isEmpty()) RaiseDamaged(FFileName, u"没有工作表"_s);
    for (int i = 0; i < book.Sheets.size(); ++i)
      if (book.ActiveSheet < 0 && book.Sheets.at(i).Name == active) book.ActiveSheet = i;
    // The sheet to read is chosen from the list, the active index and the sheet asked for in the
    // options.
    book.Sheet = ChooseSheet(book.Sheets, book.ActiveSheet, FOptions.Sheet);
    ReadCells(book.Sheet);
    book.Table = FBuilder.Take();
    return book;
  }

private:
  // The name of the sheet the document opens on (settings.xml, "ActiveTable").
  QString ReadActiveName() {
    QString name;
    bool inItem = false;
    FParts.Parse(u"settings.xml"_s, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
          // Each start element sets inItem anew, so only text directly inside the item counts, and
          // only while no name has been found: the first ActiveTable item wins.
          inItem = Xml.name() == u"config-item"_s && Xml.attributes().value(KConfigNs, u"name"_s) == u"ActiveTable"_s &&
                   name.isEmpty();
          break;
        case QXmlStreamReader::Characters:
          // The name stops growing once it reaches 1000 units, checked before each piece.
          if (inItem && name.size() < 1000) name += Xml.text();
          break;
        case QXmlStreamReader::EndElement: inItem = false; break;
        default: break;
        }
      }
    });
    return CleanTitle(name);
  }

  // The sheets in order, hidden ones marked (their table style says
  // table:display="false").
  void ListSheets(QList<TSheetInfo> &Sheets) {
    QSet<QString> hiddenStyles;
    QString style; // the table style being read
    int depth = 0; // of tables
    FParts.Parse(u"content.xml"_s, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        const auto token = Xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
          const QXmlStreamAttributes a = Xml.attributes();
          if (Xml.name() == u"style"_s && Xml.namespaceUri() == KStyleNs) {
            // Only a style of family table is remembered; any other style clears it, so its
            // table-properties are not taken.
            style = a.value(KStyleNs, u"family"_s) == u"table"_s ? a.value(KStyleNs, u"name"_s).toString() : QString();
          } else if (Xml.name() == u"table-properties"_s && !style.isEmpty() &&
                     a.value(KTableNs, u"display"_s) == u"false"_s) {
            // A style hides a sheet only when it appears before the table that names it.
            hiddenStyles.insert(style);
          } else if (Xml.name() == u"table"_s && Xml.namespaceUri() == KTableNs) {
            // Only top-level tables are sheets; depth is counted for every table, even past
            // KMaxSheets, so nested tables never count.
            if (depth++ == 0 && Sheets.size() < KMaxSheets)
              Sheets.append({CleanTitle(a.value(KTableNs, u"name"_s)),
                             hiddenStyles.contains(a.value(KTableNs, u"style-name"_s).toString())});
          }
        } else if (token == QXmlStreamReader::EndElement) {
          if (Xml.name() == u"table"_s && Xml.namespaceUri() == KTableNs) --depth;
          // Once its style ends, a later table-properties is not given to it.
          if (Xml.name() == u"style"_s && Xml.namespaceUri() == KStyleNs) style.clear();
        }
      }
    });
  }

  // The text a cell shows when it has no paragraph: its value.
  static QString ValueText(const QXmlStreamAttributes &A) {
    const QStringView type = A.value(KOfficeNs, u"value-type"_s);
    // Number types are formatted as a general number; a value that does not parse gives an empty
    // text.
    if (type == u"float"_s || type == u"percentage"_s || type == u"currency"_s) {
      bool ok = false;
      const double v = A.value(KOfficeNs, u"value"_s).toDouble(&ok);
      return ok ? FormatGeneralNumber(v) : QString();
    }
    // Dates and times keep the attribute text as written.
    if (type == u"date"_s) return A.value(KOfficeNs, u"date-value"_s).toString();
    if (type == u"time"_s) return A.value(KOfficeNs, u"time-value"_s).toString();
    if (type == u"boolean"_s) return A.value(KOfficeNs, u"boolean-value"_s) == u"true"_s ? u"TRUE"_s : u"FALSE"_s;
    if (type == u"string"_s) return A.value(KOfficeNs, u"string-value"_s).toString();
    // Any other or missing value type shows nothing.
    return QString();
  }

  void ReadCells(int Sheet) {
    const int limit = FOptions.Limits.CellLength;
    // table counts top-level tables as ListSheets does, so the index Sheet names the same sheet.
    int table = -1, depth = 0; // the sheet being read, and the depth of tables
    bool inSheet = false;      // inside the sheet to read
    qint64 row = 0, col = 0;   // the place of the row and cell being read
    qint64 rowRepeat = 1, colRepeat = 1;
    bool inCell = false, hasParagraph = false;
    int paragraphs = 0; // <text:p> of the cell
    int ignored = 0;    // depth inside notes (office:annotation)
    // The cell text is bounded by the cell length limit of the options.
    TTitleBuilder text(limit);
    QString value; // the cell's value, for a cell without paragraphs
    QList<QPair<int, TSheetTableBuilder::TTextRef>> rowCells;
    FParts.Parse(u"content.xml"_s, [&](QXmlStreamReader &Xml) {
      while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement: {
          const QStringView name = Xml.name();
          const QStringView ns = Xml.namespaceUri();
          if (ns == KTableNs && name == u"table"_s) {
            if (depth++ == 0) {
              ++table;
              // Each top-level table starts its rows at 0; only the chosen one is read.
              inSheet = table == Sheet;
              row = 0;
            }
            break;
          }
          // Elements of other sheets, and of tables nested inside the chosen one, are skipped.
          if (!inSheet || depth != 1) break;
          // Everything inside a note raises ignored and is skipped, its end elements included.
          if (ignored > 0 || (ns == KOfficeNs && name == u"annotation"_s)) {
            ++ignored;
          } else if (ns == KTableNs && name == u"table-row"_s) {
            rowRepeat = Repeats(Xml.attributes(), u"number-rows-repeated"_s);
            col = 0;
            rowCells.clear();
          } else if (ns == KTableNs && (name == u"table-cell"_s || name == u"covered-table-cell"_s)) {
            const QXmlStreamAttributes a = Xml.attributes();
            colRepeat = Repeats(a, u"number-columns-repeated"_s);
            inCell = true;
            hasParagraph = false;
            paragraphs = 0;
            text.Clear();
            // Kept for a cell that turns out to have no paragraph.
            value = ValueText(a);
          } else if (inCell && ns == KTextNs) {
            if (name == u"p"_s || name == u"h"_s) {
              // Example: paragraphs "a" and "b" give "a\nb".
              if (paragraphs++ > 0) text.Append(u"\n");
              hasParagraph = true;
            } else if (name == u"s"_s || name == u"tab"_s || name == u"line-break"_s) {
              // A run of spaces, a tab or a line break inside a paragraph each give one space.
              text.Append(u" ");
            }
          }
          break;
        }
        case QXmlStreamReader::EndElement: {
          const QStringView name = Xml.name();
          const QStringView ns = Xml.namespaceUri();
          if (ns == KTableNs && name == u"table"_s) {
            // Leaving the top-level table ends the sheet; an inner table's end only lowers depth.
            if (--depth == 0) inSheet = false;
            break;
          }
          if (!inSheet || depth != 1) break;
          if (ignored > 0) {
            --ignored;
          } else if (ns == KTableNs && (name == u"table-cell"_s || name == u"covered-table-cell"_s) && inCell) {
            inCell = false;
            // Without a paragraph the cell shows its value.
            if (!hasParagraph) text.Append(value);
            // The text is stored once and referenced by every column it repeats over; an empty
            // text adds no cells but still moves col on.
            const TSheetTableBuilder::TTextRef ref = FBuilder.AddText(text.Take());
            for (qint64 k = 0; ref.Length > 0 && k < colRepeat && col + k < SheetMaxColumns; ++k)
              rowCells.append({static_cast<int>(col + k), ref});
            // Example: a cell repeated 3 times at column 2 fills columns 2, 3 and 4, and col
            // becomes 5; both are clipped at SheetMaxColumns.
            col = qMin<qint64>(col + colRepeat, SheetMaxColumns);
          } else if (ns == KTableNs && name == u"table-row"_s) {
            // A row repeated is its cells again on each row; an empty one costs nothing.
            for (qint64 k = 0; !rowCells.isEmpty() && k < rowRepeat && row + k < SheetMaxRows; ++k)
              for (const auto &cell : rowCells) FBuilder.AddCell(static_cast<int>(row + k), cell.first, cell.second);
            // Rows past SheetMaxRows add nothing, and row stays at the limit.
            row = qMin<qint64>(row + rowRepeat, SheetMaxRows);
            rowCells.clear();
          }
          break;
        }
        case QXmlStreamReader::Characters:
          // Text outside paragraphs, such as white space between cell elements, is not taken.
          if (inCell && ignored == 0 && paragraphs > 0) text.Append(Xml.text());
          break;
        default: break;
        }
      }
    });
  }
};

} // namespace

TSheetBook ReadOdsFile(const QString &FileName, const TSheetReadOptions &Options) {
  // The file is first checked as a zip workbook, with advice on saving it again, before any
  // package is opened.
  CheckZipWorkbookFile(FileName, KOdsKindName,
                       u"请在 WPS、LibreOffice 或 Excel 中打开它，另存为 .ods 或 .xlsx 工作簿后再导入。"_s);
  // The path is encoded the way QFile encodes file names for the system, for the zip library.
  const TZipPackage package(QFile::encodeName(FileName).constData());
  return TOdsReader(package, FileName, Options).Read();
}

TSheetBook ReadOdsBytes(const QByteArray &Bytes, const QString &Shown, const TSheetReadOptions &Options) {
  // The package reads from Bytes, which lives until Read() returns; Shown names the file in
  // messages.
  const TZipPackage package(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
  return TOdsReader(package, Shown, Options).Read();
}

TSheetBook ReadOdsPackage(const TPackage &Package, const QString &Shown, const TSheetReadOptions &Options) {
  // Reads a package already open; Shown names it in messages.
  return TOdsReader(Package, Shown, Options).Read();
}

} // namespace Names
