// Config.ini reader and writer: any bytes parse; a value written reads back.
#include "FuzzSupport.h"
#include "ProfileFile.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  TProfileDocument doc = TProfileDocument::fromBytes(bytes);
  QString v;
  doc.lookup(QStringLiteral("Main"), QStringLiteral("MainTitle"), &v);
  doc.lookup(QStringLiteral("main"), QStringLiteral("subtitlebottom"), &v);
  // A plain value written into whatever the file holds reads back unchanged,
  // and the file still parses.
  const QString value = QStringLiteral("抽奖 Party 2027");
  doc.setValue(QStringLiteral("Main"), QStringLiteral("FuzzKey"), value);
  const QByteArray written = doc.toBytes();
  TProfileDocument again = TProfileDocument::fromBytes(written);
  QString read;
  FUZZ_CHECK(again.lookup(QStringLiteral("MAIN"), QStringLiteral("fuzzkey"), &read));
  FUZZ_CHECK(read == value);
  return 0;
}
