// Spreadsheet text the import reads: CSV files of any bytes split into rows
// that agree with the name column's guess, and numbers shown through any
// number format code without a crash or an endless loop.
#include "FuzzSupport.h"
#include "SheetReader.h"
#include "TextCodec.h"

#include <QStringList>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  if (Size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
  if (Data[0] % 2 == 0) {
    // A .csv file's bytes.
    TextEncoding enc;
    const Names::TSheetRows rows = Names::ParseCsvText(Data::DecodeText(bytes, &enc));
    const int columns = Names::SheetColumnCount(rows);
    for (const QStringList &row : rows) {
      FUZZ_CHECK(row.size() <= columns);
      for (const QString &cell : row) FUZZ_CHECK(!cell.contains(QChar(0)));
    }
    // Rows that are empty at the end are left out.
    if (!rows.isEmpty()) {
      bool lastHasText = false;
      for (const QString &cell : rows.last()) lastHasText = lastHasText || !cell.isEmpty();
      FUZZ_CHECK(lastHasText);
    }
    const Names::TNameColumnGuess guess = Names::GuessNameColumn(rows);
    FUZZ_CHECK(guess.Column >= 0 && (rows.isEmpty() || guess.Column < qMax(1, columns)));
    const QStringList texts = Names::SheetColumnTexts(rows, guess.Column, guess.HasCaption);
    FUZZ_CHECK(texts.size() == rows.size() - (guess.HasCaption && !rows.isEmpty() ? 1 : 0));
    return 0;
  }
  // A number and a number format code.
  if (bytes.size() < qsizetype(sizeof(double))) return 0;
  double value = 0;
  std::memcpy(&value, bytes.constData(), sizeof value);
  const QString code = QString::fromUtf8(bytes.mid(sizeof value));
  const QString shown = Names::FormatSheetNumber(value, code, (Data[0] & 2) != 0);
  FUZZ_CHECK(shown.size() < 4096 + 4 * code.size());
  (void)Names::FormatGeneralNumber(value);
  return 0;
}
