// Colour text: any text either fails or converts; a colour's own text converts back to it.
#include "ColorPaint.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
  qint64 value = 0;
  if (Data::TryStringToColor(text, &value)) {
    const QString back = Data::ColorToString(value);
    qint64 again = -1;
    FUZZ_CHECK(Data::TryStringToColor(back, &again));
    FUZZ_CHECK((again & 0xFFFFFFFF) == (value & 0xFFFFFFFF));
    (void)Data::ColorToQColor(value);
  }
  return 0;
}
