// Participant text files: any bytes decode; the lines hold no line break and
// nothing after a NUL.
#include "FuzzSupport.h"
#include "NameImportHelper.h"
#include "TextCodec.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  TextEncoding enc;
  const QString text = Data::DecodeText(bytes, &enc);
  const QStringList lines = Names::SplitNameLines(text);
  for (const QString &l : lines) {
    FUZZ_CHECK(!l.contains(QLatin1Char('\n')));
    FUZZ_CHECK(!l.contains(QLatin1Char('\r')));
    FUZZ_CHECK(!l.contains(QChar(0)));
    const QString t = Names::TrimNameLine(l);
    FUZZ_CHECK(t.isEmpty() || (t.front().unicode() > 32 && t.back().unicode() > 32));
  }
  return 0;
}
