// Config.ini reader and writer: any bytes parse; a value written reads back.
#include "FuzzSupport.h"
#include "ProfileFile.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  TProfileDocument doc = TProfileDocument::FromBytes(bytes);
  QString v;
  doc.Lookup(QStringLiteral("Main"), QStringLiteral("MainTitle"), &v);
  doc.Lookup(QStringLiteral("main"), QStringLiteral("subtitlebottom"), &v);
  // A plain value written into whatever the file holds reads back unchanged,
  // and the file still parses.
  const QString value = QStringLiteral("抽奖 Party 2027");
  doc.SetValue(QStringLiteral("Main"), QStringLiteral("FuzzKey"), value);
  const QByteArray written = doc.ToBytes();
  TProfileDocument again = TProfileDocument::FromBytes(written);
  QString read;
  FUZZ_CHECK(again.Lookup(QStringLiteral("MAIN"), QStringLiteral("fuzzkey"), &read));
  FUZZ_CHECK(read == value);
  return 0;
}
