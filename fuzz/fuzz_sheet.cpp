// Spreadsheet text the import reads: CSV files of any bytes split into rows
// that agree with the name column's guess, and numbers shown through any
// number format code without a crash or an endless loop.
#include "AppError.h"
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
    TTextEncoding enc;
    const QString text = Data::DecodeText(bytes, &enc);
    Names::TSheetTable table;
    try {
      table = Names::ParseCsvText(text);
    } catch (const EAppError &) {
      // A NUL, or a row of more columns than a sheet has.
      FUZZ_CHECK(text.contains(QChar(0)) || text.size() > 16384);
      return 0;
    }
    const int columns = Names::SheetColumnCount(table);
    for (int r = 0; r < table.RowCount(); ++r)
      for (const Names::TSheetTable::TCell &cell : table.RowCells(r)) {
        FUZZ_CHECK(cell.Column < columns);
        FUZZ_CHECK(!cell.Text.isEmpty() && !cell.Text.contains(QChar(0)));
        FUZZ_CHECK(Names::TitleLength(cell.Text.toString()) <= Names::MaxTitleLength + 1);
      }
    // Rows that are empty at the end are left out.
    if (table.RowCount() > 0) FUZZ_CHECK(!table.RowCells(table.RowCount() - 1).isEmpty());
    const Names::TNameColumnGuess guess = Names::GuessNameColumn(table);
    FUZZ_CHECK(guess.Column >= 0 && (table.IsEmpty() || guess.Column < qMax(1, columns)));
    const QStringList texts = Names::SheetColumnTexts(table, guess.Column, guess.HasCaption ? 1 : 0);
    FUZZ_CHECK(texts.size() == qMax(0, table.RowCount() - (guess.HasCaption ? 1 : 0)));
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
