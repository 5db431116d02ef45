/*
 * Implements the text codecs declared in the header: one-shot detection, decoding and encoding of
 * whole buffers, plus the streaming sniffer and decoder used for files read piece by piece.
 * DetectTextEncoding looks for a byte-order mark, then tests for valid UTF-8 and falls back to
 * GB18030. DecodeText skips the mark of the detected encoding and passes the rest to
 * DecodeTextBody, while EncodeText puts the mark before EncodeTextBody's bytes. TTextDecoder keeps
 * the bytes of an unfinished character between Decode calls, so pieces may be cut anywhere, and
 * Finish must follow the last piece to flush them. GB18030 characters are looked up in tables that
 * are filled once, on first use, from Qt's converter.
 */
#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *const Gb18030Name = "GB18030";

// Returns false when Bytes is shorter than Mark, so an empty buffer matches no mark.
bool StartsWith(const QByteArray &Bytes, std::initializer_list<unsigned char> Mark) {
  if (Bytes.size() < static_cast<qsizetype>(Mark.size())) return false;
  qsizetype i = 0;
  for (unsigned char c : Mark)
    if (static_cast<unsigned char>(Bytes[i++]) != c) return false;
  return true;
}

bool IsValidUtf8(const QByteArray &Bytes) {
  // Only the error flag matters here, and the decoded text is thrown away.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString ignored = decoder.decode(Bytes);
  return !decoder.hasError();
}

} // namespace

TTextEncoding Data::DetectTextEncoding(const QByteArray &Bytes) {
  // The three marks are tested in this order. Without a mark, empty input counts as valid UTF-8
  // and so is Utf8. For example, 41 42 is Utf8, and a lone C4 fails validation and is Gb18030.
  if (StartsWith(Bytes, {0xEF, 0xBB, 0xBF})) return TTextEncoding::Utf8Bom;
  if (StartsWith(Bytes, {0xFF, 0xFE})) return TTextEncoding::Utf16LE;
  if (StartsWith(Bytes, {0xFE, 0xFF})) return TTextEncoding::Utf16BE;
  return IsValidUtf8(Bytes) ? TTextEncoding::Utf8 : TTextEncoding::Gb18030;
}

// DecodeText uses the size of this result as the number of leading bytes to skip: 3, 2 or 0.
QByteArray Data::ByteOrderMark(TTextEncoding Encoding) {
  switch (Encoding) {
  case TTextEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF", 3);
  case TTextEncoding::Utf16LE: return QByteArray("\xFF\xFE", 2);
  case TTextEncoding::Utf16BE: return QByteArray("\xFE\xFF", 2);
  case TTextEncoding::Utf8:
  case TTextEncoding::Gb18030: break;
  }
  return {};
}

int Data::CodeUnitSize(TTextEncoding Encoding) {
  return (Encoding == TTextEncoding::Utf16LE || Encoding == TTextEncoding::Utf16BE) ? 2 : 1;
}

QString Data::TextEncodingName(TTextEncoding Encoding) {
  switch (Encoding) {
  case TTextEncoding::Utf8: return QStringLiteral("UTF-8");
  case TTextEncoding::Utf8Bom: return QStringLiteral("UTF-8 BOM");
  case TTextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
  case TTextEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
  case TTextEncoding::Gb18030: return QStringLiteral("GB18030");
  }
  return {};
}

namespace {
// UTF-16 with every invalid unit (a surrogate without its partner, a last odd
// byte) turned into U+FFFD, so that the characters after it are kept as they
// are. (Qt's decoder pairs a lone high surrogate with whatever unit follows.)
QString DecodeUtf16(const QByteArray &Body, bool BigEndian) {
  const auto *b = reinterpret_cast<const uchar *>(Body.constData());
  // Whole units only; an odd last byte is left out of n and handled after the loop.
  const qsizetype n = Body.size() / 2;
  const auto unit = [&](qsizetype I) -> char16_t {
    // Little endian puts the second byte high, so bytes 41 00 give 0x0041, and big endian gives
    // 0x4100.
    return BigEndian ? char16_t((b[2 * I] << 8) | b[2 * I + 1]) : char16_t((b[2 * I + 1] << 8) | b[2 * I]);
  };
  QString out;
  out.reserve(n + 1);
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = unit(i);
    // A high surrogate is paired only when the next unit is a low one. For D800 0041, the D800
    // becomes U+FFFD and 0041 is read on the next pass as 'A'.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(unit(i + 1))) {
      out += QChar(u);
      out += QChar(unit(++i));
    } else if (QChar::isSurrogate(u)) {
      out += QChar(QChar::ReplacementCharacter);
    } else {
      out += QChar(u);
    }
  }
  if (Body.size() % 2) out += QChar(QChar::ReplacementCharacter);
  return out;
}
} // namespace

QString Data::DecodeTextBody(const QByteArray &Body, TTextEncoding Encoding) {
  // Stateless: each call stands alone. ConvertInitialBom keeps a U+FEFF at the
  // start of Body as a character; the mark itself has been cut off already.
  const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
  switch (Encoding) {
  case TTextEncoding::Utf8:
  case TTextEncoding::Utf8Bom: {
    QStringDecoder d(QStringConverter::Utf8, flags);
    return d.decode(Body);
  }
  case TTextEncoding::Utf16LE: return DecodeUtf16(Body, false);
  case TTextEncoding::Utf16BE: return DecodeUtf16(Body, true);
  case TTextEncoding::Gb18030: {
    QStringDecoder d(Gb18030Name, flags);
    if (!d.isValid()) return QString::fromLatin1(Body); // no converter in this Qt build
    return d.decode(Body);
  }
  }
  return {};
}

QString Data::DecodeText(const QByteArray &Bytes, TTextEncoding *Detected) {
  const TTextEncoding encoding = Data::DetectTextEncoding(Bytes);
  if (Detected) *Detected = encoding;
  // mid skips the 0, 2 or 3 mark bytes before decoding the body.
  return Data::DecodeTextBody(Bytes.mid(Data::ByteOrderMark(encoding).size()), encoding);
}

QByteArray Data::EncodeTextBody(const QString &Text, TTextEncoding Encoding) {
  const auto flags = QStringConverter::Flag::Stateless;
  switch (Encoding) {
  case TTextEncoding::Utf8:
  // No mark here even for Utf8Bom; EncodeText adds it.
  case TTextEncoding::Utf8Bom: return Text.toUtf8();
  case TTextEncoding::Utf16LE: {
    QStringEncoder e(QStringConverter::Utf16LE, flags);
    return e.encode(Text);
  }
  case TTextEncoding::Utf16BE: {
    QStringEncoder e(QStringConverter::Utf16BE, flags);
    return e.encode(Text);
  }
  case TTextEncoding::Gb18030: {
    QStringEncoder e(Gb18030Name, flags);
    if (!e.isValid()) return Text.toUtf8(); // no converter in this Qt build
    return e.encode(Text);
  }
  }
  return {};
}

QByteArray Data::EncodeText(const QString &Text, TTextEncoding Encoding) {
  // Byte encodings without a mark get an empty prefix, so the result equals the body.
  return Data::ByteOrderMark(Encoding) + Data::EncodeTextBody(Text, Encoding);
}

// ------------------------------------------------------------ the import's guess

namespace {
// The range of the first continuation byte after a lead byte, and how many
// continuation bytes follow it (0: the byte starts no sequence).
int Utf8Lead(unsigned char B, unsigned char &Low, unsigned char &High) {
  Low = 0x80;
  High = 0xBF;
  // C0 and C1 are not accepted, since they could only start overlong two-byte forms.
  if (B >= 0xC2 && B <= 0xDF) return 1;
  if (B == 0xE0) {
    // After E0 the next byte must be A0 or higher, which rules out overlong three-byte forms.
    Low = 0xA0;
    return 2;
  }
  if ((B >= 0xE1 && B <= 0xEC) || B == 0xEE || B == 0xEF) return 2;
  if (B == 0xED) {
    // After ED the next byte must be 9F or lower, which rules out the surrogate range.
    High = 0x9F;
    return 2;
  }
  if (B == 0xF0) {
    // After F0 the next byte must be 90 or higher (no overlong four-byte forms). After F4 the
    // limit of 8F keeps code points at or below U+10FFFF.
    Low = 0x90;
    return 3;
  }
  if (B >= 0xF1 && B <= 0xF3) return 3;
  if (B == 0xF4) {
    High = 0x8F;
    return 3;
  }
  // A continuation byte 80–BF, C0, C1 or F5–FF cannot lead a sequence.
  return 0;
}

constexpr qsizetype KSniffHead = qsizetype(64) * 1024;
} // namespace

void Data::TTextSniffer::Feed(const char *Data, qsizetype Size) {
  // Only the first KSniffHead bytes (64 KiB) are kept for Encoding(); the UTF-8 counts below cover
  // every byte fed.
  if (FHead.size() < KSniffHead) FHead.append(Data, qMin(Size, KSniffHead - FHead.size()));
  FBytes += Size;
  const auto *p = reinterpret_cast<const unsigned char *>(Data);
  for (qsizetype i = 0; i < Size; ++i) {
    const unsigned char b = p[i];
    // FNeed, FLow and FHigh persist between Feed calls, so a sequence split across two pieces is
    // counted once as valid.
    if (FNeed > 0) {
      if (b >= FLow && b <= FHigh) {
        FLow = 0x80;
        FHigh = 0xBF;
        if (--FNeed == 0) ++FMultiByte;
        continue;
      }
      // The byte that broke the sequence is not dropped: it falls through and is tested as a
      // possible lead byte.
      ++FBroken; // the sequence ends early; b starts anew
      FNeed = 0;
    }
    if (b < 0x80) continue;
    FNeed = Utf8Lead(b, FLow, FHigh);
    // A stray continuation byte or an invalid lead counts as one broken sequence.
    if (FNeed == 0) ++FBroken;
  }
}

TTextEncoding Data::TTextSniffer::Encoding() const {
  // With no mark in the first three bytes, DetectTextEncoding returns Utf8 or Gb18030, and both
  // mean "no mark" here.
  const TTextEncoding marked = DetectTextEncoding(FHead.left(3));
  if (marked != TTextEncoding::Utf8 && marked != TTextEncoding::Gb18030) return marked;
  // UTF-16 without a mark: Latin text has a zero in every other byte.
  qsizetype zeroEven = 0, zeroOdd = 0;
  for (qsizetype i = 0; i < FHead.size(); ++i)
    if (FHead.at(i) == '\0') ++(i % 2 ? zeroOdd : zeroEven);
  const qsizetype half = FHead.size() / 2;
  // Needs at least 4 bytes. For a 100-byte head, half is 50, so LE needs at least 13 odd zeros and
  // at most 3 even ones.
  if (half >= 2) {
    if (zeroOdd * 4 >= half && zeroEven * 16 <= half) return TTextEncoding::Utf16LE;
    if (zeroEven * 4 >= half && zeroOdd * 16 <= half) return TTextEncoding::Utf16BE;
  }
  // A sequence still open at the end of the data counts as one more broken sequence.
  const qint64 broken = FBroken + (FNeed > 0 ? 1 : 0);
  // Chinese text in GBK makes a valid UTF-8 sequence now and then, but less
  // than once for every two invalid ones.
  if (broken == 0 || broken * 4 <= FMultiByte) return TTextEncoding::Utf8;
  return TTextEncoding::Gb18030;
}

Data::TTextDecoder::TTextDecoder(TTextEncoding Encoding) : FEncoding(Encoding) {
  switch (Encoding) {
  case TTextEncoding::Utf8:
  // Utf8 also drops a leading UTF-8 mark. Gb18030 leaves FMarkBytes empty, so Decode never checks
  // for a mark.
  case TTextEncoding::Utf8Bom: FMarkBytes = ByteOrderMark(TTextEncoding::Utf8Bom); break;
  case TTextEncoding::Utf16LE:
  case TTextEncoding::Utf16BE: FMarkBytes = ByteOrderMark(Encoding); break;
  case TTextEncoding::Gb18030: break;
  }
}

Data::TTextDecoder::~TTextDecoder() = default;

void Data::TTextDecoder::Decode(const char *Data, qsizetype Size, QString &Out) {
  auto *p = reinterpret_cast<const unsigned char *>(Data);
  // The mark: only bytes at the very start that match it are dropped; the
  // first byte that differs ends the check and is decoded with the rest.
  while (FSeen < FMarkBytes.size() && Size > 0) {
    // With mark EF BB BF, a piece EF BB followed by a piece 41 proceeds like this: the first piece
    // returns with no output and FSeen at 2. On the second piece, 41 differs, so EF BB is decoded
    // as text and 41 follows it.
    if (p[0] != static_cast<unsigned char>(FMarkBytes.at(FSeen))) {
      // Bytes of a mark begun but not finished are text after all.
      const QByteArray begun = FMarkBytes.left(FSeen);
      // Setting FSeen first keeps the recursive call from checking the mark again.
      FSeen = FMarkBytes.size();
      Decode(begun.constData(), begun.size(), Out);
      break;
    }
    ++FSeen;
    ++p;
    --Size;
  }
  // The whole piece was a prefix of the mark; the outcome waits for the next piece or for Finish.
  if (FSeen < FMarkBytes.size()) return;
  // From here on FSeen only has to stay at or above the mark size.
  FSeen += Size;
  switch (FEncoding) {
  case TTextEncoding::Utf8:
  case TTextEncoding::Utf8Bom: DecodeUtf8(p, Size, Out); break;
  case TTextEncoding::Utf16LE:
  case TTextEncoding::Utf16BE: DecodeUtf16(p, Size, Out); break;
  case TTextEncoding::Gb18030: DecodeGb18030(p, Size, Out); break;
  }
}

void Data::TTextDecoder::Finish(QString &Out) {
  // Covers input that ended inside a possible mark, for example a file that is just EF BB. Those
  // bytes are text and go through the decoder before the flush below.
  if (FSeen > 0 && FSeen < FMarkBytes.size()) {
    const QByteArray begun = FMarkBytes.left(FSeen);
    FSeen = FMarkBytes.size();
    Decode(begun.constData(), begun.size(), Out);
  }
  switch (FEncoding) {
  case TTextEncoding::Utf8:
  case TTextEncoding::Utf8Bom:
    if (FNeed > 0) {
      Out += QChar(QChar::ReplacementCharacter);
      ++FReplaced;
      FNeed = 0;
    }
    break;
  case TTextEncoding::Utf16LE:
  case TTextEncoding::Utf16BE:
    if (FHighSurrogate || FOddByte >= 0) {
      if (FHighSurrogate) Out += QChar(QChar::ReplacementCharacter);
      if (FOddByte >= 0) Out += QChar(QChar::ReplacementCharacter);
      FReplaced += (FHighSurrogate ? 1 : 0) + (FOddByte >= 0 ? 1 : 0);
      FHighSurrogate = 0;
      FOddByte = -1;
    }
    break;
  case TTextEncoding::Gb18030:
    // This is a loop because re-reading the held bytes can start a new character. For the bytes 81
    // 30 81 at the end, 81 gives U+FFFD, 30 gives '0', and the last 81 begins again and becomes a
    // second U+FFFD.
    while (FFirst || FSecond || FThird) {
      // An unfinished character: its first byte is an error, the others are read again.
      const unsigned char second = FSecond, third = FThird;
      FFirst = FSecond = FThird = 0;
      Out += QChar(QChar::ReplacementCharacter);
      ++FReplaced;
      if (second) StepGb18030(second, Out);
      if (third) StepGb18030(third, Out);
    }
    break;
  }
}

void Data::TTextDecoder::DecodeUtf8(const unsigned char *P, qsizetype N, QString &Out) {
  Out.reserve(Out.size() + N);
  // Code points above 0xFFFF are written as a surrogate pair.
  const auto put = [&Out](char32_t C) {
    if (C > 0xFFFF) {
      Out += QChar(QChar::highSurrogate(C));
      Out += QChar(QChar::lowSurrogate(C));
    } else {
      Out += QChar(static_cast<char16_t>(C));
    }
  };
  for (qsizetype i = 0; i < N; ++i) {
    const unsigned char b = P[i];
    if (FNeed > 0) {
      if (b >= FLow && b <= FHigh) {
        // Each continuation byte adds its low 6 bits. FLow and FHigh return to 80–BF, since only
        // the first continuation byte has a narrower range.
        FCode = (FCode << 6) | (b & 0x3F);
        FLow = 0x80;
        FHigh = 0xBF;
        if (--FNeed == 0) put(FCode);
        continue;
      }
      Out += QChar(QChar::ReplacementCharacter); // the sequence ends early; b starts anew
      ++FReplaced;
      FNeed = 0;
    }
    if (b < 0x80) {
      Out += QChar(static_cast<char16_t>(b));
      continue;
    }
    FNeed = Utf8Lead(b, FLow, FHigh);
    if (FNeed == 0) {
      Out += QChar(QChar::ReplacementCharacter);
      ++FReplaced;
    } else {
      // Keeps the lead byte's payload bits: 5, 4 or 3 of them. For E4 B8 AD the steps give 0x4,
      // then 0x138, then 0x4E2D.
      FCode = b & (FNeed == 1 ? 0x1F : FNeed == 2 ? 0x0F : 0x07);
    }
  }
}

void Data::TTextDecoder::DecodeUtf16(const unsigned char *P, qsizetype N, QString &Out) {
  const bool bigEndian = FEncoding == TTextEncoding::Utf16BE;
  Out.reserve(Out.size() + N / 2 + 1);
  qsizetype i = 0;
  const auto unit = [&](unsigned char A, unsigned char B) {
    return bigEndian ? static_cast<char16_t>((A << 8) | B) : static_cast<char16_t>((B << 8) | A);
  };
  const auto put = [&](char16_t U) {
    // A high surrogate waits in FHighSurrogate, across pieces if needed, until the next unit shows
    // whether it is paired.
    if (FHighSurrogate) {
      if (QChar::isLowSurrogate(U)) {
        Out += QChar(FHighSurrogate);
        Out += QChar(U);
        FHighSurrogate = 0;
        return;
      }
      // An unpaired high surrogate becomes U+FFFD, and U is then read on its own.
      Out += QChar(QChar::ReplacementCharacter);
      ++FReplaced;
      FHighSurrogate = 0;
    }
    if (QChar::isHighSurrogate(U)) {
      FHighSurrogate = U;
    } else if (QChar::isLowSurrogate(U)) {
      Out += QChar(QChar::ReplacementCharacter);
      ++FReplaced;
    } else {
      Out += QChar(U);
    }
  };
  // An odd byte left from the previous piece is joined with this piece's first byte to form a
  // unit.
  if (FOddByte >= 0 && N > 0) {
    put(unit(static_cast<unsigned char>(FOddByte), P[0]));
    FOddByte = -1;
    i = 1;
  }
  for (; i + 1 < N; i += 2) put(unit(P[i], P[i + 1]));
  // A trailing odd byte is held for the next piece, or becomes U+FFFD in Finish.
  if (i < N) FOddByte = P[i];
}

// ------------------------------------------------------------------------ GB18030

namespace {
// The code points of the two-byte sequences (190 per lead byte) and of the
// four-byte sequences of the basic plane, as this Qt build's converter
// decodes them one by one (0: no character).
struct TGb18030Tables {
  // 126 lead bytes (81–FE), each with 190 trail bytes (40–7E and 80–FE).
  static constexpr int TwoBytes = 126 * 190;
  static constexpr int FourBytes = 39420;
  char16_t Two[TwoBytes] = {};
  char16_t Four[FourBytes] = {};
  TGb18030Tables() {
    QStringDecoder decoder(Gb18030Name, QStringConverter::Flag::Stateless);
    // Without a converter the tables stay all zero, so every two- and four-byte sequence decodes
    // as an error.
    if (!decoder.isValid()) return;
    const auto one = [&decoder](const char *Bytes, int Size) -> char16_t {
      const QString text = decoder.decode(QByteArrayView(Bytes, Size));
      // An entry is kept only when the bytes give exactly one UTF-16 unit that is not U+FFFD.
      return (text.size() == 1 && text.at(0) != QChar(QChar::ReplacementCharacter)) ? text.at(0).unicode() : 0;
    };
    for (int i = 0; i < TwoBytes; ++i) {
      const int trail = i % 190;
      const char bytes[2] = {static_cast<char>(0x81 + i / 190),
                             static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail)};
      Two[i] = one(bytes, 2);
    }
    for (int i = 0; i < FourBytes; ++i) {
      // The index is split in mixed radix 126×10×126×10, and each digit is offset into its byte
      // range: 81–FE, 30–39, 81–FE, 30–39.
      const char bytes[4] = {static_cast<char>(0x81 + i / 12600), static_cast<char>(0x30 + i / 1260 % 10),
                             static_cast<char>(0x81 + i / 10 % 126), static_cast<char>(0x30 + i % 10)};
      Four[i] = one(bytes, 4);
    }
  }
};

const TGb18030Tables &Gb18030Tables() {
  // A function-local static, so the tables are built once, on the first GB18030 byte.
  static const TGb18030Tables Tables;
  return Tables;
}

} // namespace

void Data::TTextDecoder::DecodeGb18030(const unsigned char *P, qsizetype N, QString &Out) {
  Out.reserve(Out.size() + N);
  for (qsizetype i = 0; i < N; ++i) StepGb18030(P[i], Out);
}

void Data::TTextDecoder::StepGb18030(unsigned char B, QString &Out) {
  const TGb18030Tables &tables = Gb18030Tables();
  const auto error = [&] {
    Out += QChar(QChar::ReplacementCharacter);
    ++FReplaced;
  };
  const auto put = [&Out](char32_t C) {
    if (QChar::requiresSurrogates(C)) {
      Out += QChar(QChar::highSurrogate(C));
      Out += QChar(QChar::lowSurrogate(C));
    } else {
      Out += QChar(static_cast<char16_t>(C));
    }
  };
  if (FThird) {
    const unsigned char first = FFirst, second = FSecond, third = FThird;
    FFirst = FSecond = FThird = 0;
    // A fourth byte must be 30–39.
    if (B < 0x30 || B > 0x39) {
      // The first byte is an error; the others are read again.
      error();
      StepGb18030(second, Out);
      StepGb18030(third, Out);
      StepGb18030(B, Out);
      return;
    }
    // Inverts the table's index layout; for example, 90 30 81 30 gives 189000.
    const qint64 pointer =
        qint64(first - 0x81) * 12600 + qint64(second - 0x30) * 1260 + qint64(third - 0x81) * 10 + (B - 0x30);
    if (pointer < TGb18030Tables::FourBytes && tables.Four[pointer])
      put(tables.Four[pointer]);
    else if (pointer >= 189000 && pointer <= 1237575)
      put(char32_t(0x10000 + pointer - 189000));
    else
      error();
    return;
  }
  if (FSecond) {
    // A third byte must be 81–FE; a two-byte prefix of a four-byte character then waits for its
    // last byte.
    if (B >= 0x81 && B <= 0xFE) {
      FThird = B;
      return;
    }
    const unsigned char second = FSecond;
    FFirst = FSecond = 0;
    error();
    StepGb18030(second, Out);
    StepGb18030(B, Out);
    return;
  }
  if (FFirst) {
    // A second byte of 30–39 marks a four-byte character.
    if (B >= 0x30 && B <= 0x39) {
      FSecond = B;
      return;
    }
    const unsigned char lead = FFirst;
    FFirst = 0;
    if ((B >= 0x40 && B <= 0x7E) || (B >= 0x80 && B <= 0xFE)) {
      // 81 40 gives 0 and 81 80 gives 63, matching the table's trail order.
      const int pointer = (lead - 0x81) * 190 + (B - (B < 0x7F ? 0x40 : 0x41));
      if (tables.Two[pointer]) {
        put(tables.Two[pointer]);
        return;
      }
    }
    error();
    // An ASCII trail is not swallowed: it follows the U+FFFD as its own character.
    if (B < 0x80) put(B); // an ASCII byte after a lead byte is itself
    return;
  }
  if (B < 0x80)
    put(B);
  else if (B == 0x80 || B == 0xFF)
    error();
  else
    FFirst = B;
}
