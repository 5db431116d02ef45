#pragma once
// Text file encodings: detection, decoding and encoding.
//
// Detection rule shared by the settings file and the participant import:
// a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without one, bytes
// that are valid UTF-8 (plain ASCII included) are UTF-8, and anything else is
// read as GB18030 (a superset of the Chinese Windows code page GBK).
#include <QByteArray>
#include <QString>

enum class TTextEncoding {
  Utf8,    // UTF-8 without byte-order mark
  Utf8Bom, // UTF-8 with byte-order mark EF BB BF
  Utf16LE, // UTF-16 little endian with byte-order mark FF FE
  Utf16BE, // UTF-16 big endian with byte-order mark FE FF
  Gb18030  // GB18030 (GBK, GB2312), no byte-order mark
};

namespace Data {
// The encoding of Bytes by the rule above. Empty input is UTF-8.
TTextEncoding DetectTextEncoding(const QByteArray &Bytes);
// The byte-order mark written at the start of a file in Encoding (empty for
// UTF-8 without mark and for GB18030).
QByteArray ByteOrderMark(TTextEncoding Encoding);
// Bytes of one character unit of Encoding, used to find line ends: 1 for the
// byte encodings, 2 for UTF-16.
int CodeUnitSize(TTextEncoding Encoding);
// A short name such as "UTF-16LE" for messages and tests.
QString TextEncodingName(TTextEncoding Encoding);

// Detects the encoding, drops the byte-order mark and decodes the rest.
// Bytes that are invalid in the detected encoding become U+FFFD; NUL
// characters are kept as ordinary characters.
QString DecodeText(const QByteArray &Bytes, TTextEncoding *Detected = nullptr);
// Decodes Body (no byte-order mark) in the given encoding.
QString DecodeTextBody(const QByteArray &Body, TTextEncoding Encoding);
// Encodes Text, preceded by the encoding's byte-order mark when it has one.
QByteArray EncodeText(const QString &Text, TTextEncoding Encoding);
// Encodes Text without any byte-order mark.
QByteArray EncodeTextBody(const QString &Text, TTextEncoding Encoding);

// The participant import's choice of encoding, made from the bytes of a whole
// file fed piece by piece. Unlike DetectTextEncoding it forgives a few broken
// bytes: a byte-order mark decides; else bytes with a zero in most of their
// odd (even) places and hardly any in the others are UTF-16LE (UTF-16BE)
// without a mark; else text that is valid UTF-8, or that has at least four
// valid UTF-8 sequences of more than one byte for every invalid one, is
// UTF-8 (the broken bytes become U+FFFD); anything else is GB18030.
class TTextSniffer {
public:
  void Feed(const char *Data, qsizetype Size);
  TTextEncoding Encoding() const;
  // The byte sequences that are not UTF-8 (each counted once).
  qint64 BrokenUtf8() const { return FBroken; }

private:
  qint64 FBytes = 0;
  QByteArray FHead;      // the first bytes, for the mark and the zeros of UTF-16
  qint64 FMultiByte = 0; // valid UTF-8 sequences of more than one byte
  qint64 FBroken = 0;    // invalid UTF-8 sequences
  int FNeed = 0;         // continuation bytes the current sequence still needs
  unsigned char FLow = 0x80, FHigh = 0xBF;
};

// Decodes text in one encoding piece by piece: a character split between two
// pieces is kept whole, and the text is the same however it is cut; bytes
// that are invalid in the encoding become U+FFFD and are counted (GB18030 as
// the WHATWG Encoding Standard decodes it). The encoding's byte-order mark
// at the very start is dropped (a UTF-8 mark also when Encoding is Utf8).
class TTextDecoder {
public:
  explicit TTextDecoder(TTextEncoding Encoding);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder &) = delete;
  TTextDecoder &operator=(const TTextDecoder &) = delete;
  // Appends the characters of the next piece to Out.
  void Decode(const char *Data, qsizetype Size, QString &Out);
  // Ends the text: an unfinished character becomes U+FFFD.
  void Finish(QString &Out);
  // The invalid byte sequences replaced so far.
  qint64 Replaced() const { return FReplaced; }
  TTextEncoding Encoding() const { return FEncoding; }

private:
  void DecodeUtf8(const unsigned char *P, qsizetype N, QString &Out);
  void DecodeUtf16(const unsigned char *P, qsizetype N, QString &Out);
  TTextEncoding FEncoding;
  qint64 FReplaced = 0;
  qint64 FSeen = 0; // bytes seen, for the mark
  QByteArray FMarkBytes;
  // UTF-8
  int FNeed = 0;
  char32_t FCode = 0;
  unsigned char FLow = 0x80, FHigh = 0xBF;
  // UTF-16
  int FOddByte = -1;
  char16_t FHighSurrogate = 0;
  // GB18030: the bytes of a character begun
  unsigned char FFirst = 0, FSecond = 0, FThird = 0;
  void DecodeGb18030(const unsigned char *P, qsizetype N, QString &Out);
  void StepGb18030(unsigned char Byte, QString &Out);
};
} // namespace Data
