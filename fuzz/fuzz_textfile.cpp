// Participant text files: any bytes decode (with the import's guess of the
// encoding, piece by piece alike at once); the lines hold no line break, no
// NUL (a NUL is an error naming its line) and no blank at either end.
#include "AppError.h"
#include "FuzzSupport.h"
#include "NameImportHelper.h"
#include "TextCodec.h"
#include "TitleText.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  Data::TTextSniffer sniffer;
  sniffer.Feed(bytes.constData(), bytes.size());
  const TTextEncoding enc = sniffer.Encoding();
  // Decoded at once and in pieces of seven bytes: the same text.
  QString whole, pieces;
  Data::TTextDecoder one(enc), many(enc);
  one.Decode(bytes.constData(), bytes.size(), whole);
  one.Finish(whole);
  for (qsizetype at = 0; at < bytes.size(); at += 7)
    many.Decode(bytes.constData() + at, qMin<qsizetype>(7, bytes.size() - at), pieces);
  many.Finish(pieces);
  FUZZ_CHECK(whole == pieces);
  FUZZ_CHECK(one.Replaced() == many.Replaced());
  QStringList lines;
  try {
    lines = Names::SplitNameLines(whole);
  } catch (const EAppError &) {
    FUZZ_CHECK(whole.contains(QChar(0)));
    return 0;
  }
  FUZZ_CHECK(!whole.contains(QChar(0)));
  for (const QString &l : lines) {
    FUZZ_CHECK(!l.contains(QLatin1Char('\n')));
    FUZZ_CHECK(!l.contains(QLatin1Char('\r')));
    FUZZ_CHECK(Names::CleanTitle(l) == l);
  }
  return 0;
}
