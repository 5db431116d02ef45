// The .xls reader fed any bytes: as a whole compound file (even first byte),
// or as the workbook stream alone, its BIFF records (odd first byte). A read
// either raises EAppError or gives a table whose cells are titles within
// their bounds; small bounds make the bounds' own paths run too. The first
// byte divided by 2 picks the sheet.
#include "AppError.h"
#include "FuzzSupport.h"
#include "FuzzSheetCheck.h"
#include "SheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  if (Size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
  const Names::TSheetReadOptions options = FuzzReadOptions(static_cast<unsigned char>(Data[0] / 2));
  try {
    const Names::TSheetBook book = Data[0] % 2 == 0
                                       ? Names::ReadXlsBytes(bytes, QStringLiteral("fuzz.xls"), options)
                                       : Names::ReadXlsStreamBytes(bytes, QStringLiteral("fuzz.xls"), options);
    CheckFuzzBook(book, options);
  } catch (const EAppError &) {}
  return 0;
}
