// The .xlsx and .ods readers fed any bytes, by the first byte modulo 4: a
// whole .xlsx zip archive (0), the XML of an .xlsx's parts separated by 0x01
// bytes (1: the workbook, the shared strings, the styles and two sheets), a
// whole .ods archive (2), or the XML of an .ods's parts (3: content.xml and
// settings.xml); the first byte divided by 4 picks the sheet. A read either
// raises EAppError or gives a table whose cells are titles within their
// bounds; small bounds make the bounds' own paths run too.
#include "AppError.h"
#include "FuzzSupport.h"
#include "FuzzSheetCheck.h"
#include "PackageReadHelper.h"
#include "SheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  if (Size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
  const Names::TSheetReadOptions options = FuzzReadOptions(static_cast<unsigned char>(Data[0] / 4));
  const QList<QByteArray> parts = bytes.split('\x01');
  try {
    Names::TSheetBook book;
    switch (Data[0] % 4) {
    case 0: book = Names::ReadXlsxBytes(bytes, QStringLiteral("fuzz.xlsx"), options); break;
    case 1: {
      static const char *const Names[] = {"xl/workbook.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                          "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
      Names::TMemoryPackage package;
      package.Members["_rels/.rels"] =
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/></Relationships>";
      package.Members["xl/_rels/workbook.xml.rels"] =
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "styles\" Target=\"styles.xml\"/></Relationships>";
      for (qsizetype i = 0; i < parts.size() && i < 5; ++i) package.Members[Names[i]] = parts[i].toStdString();
      book = Names::ReadXlsxPackage(package, QStringLiteral("fuzz.xlsx"), options);
      break;
    }
    case 2: book = Names::ReadOdsBytes(bytes, QStringLiteral("fuzz.ods"), options); break;
    default: {
      Names::TMemoryPackage package;
      package.Members["content.xml"] = parts[0].toStdString();
      if (parts.size() > 1) package.Members["settings.xml"] = parts[1].toStdString();
      book = Names::ReadOdsPackage(package, QStringLiteral("fuzz.ods"), options);
      break;
    }
    }
    CheckFuzzBook(book, options);
  } catch (const EAppError &) {}
  return 0;
}
