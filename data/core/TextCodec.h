#pragma once
// Text file encodings: detection, decoding and encoding.
//
// Detection rule shared by the settings file and the participant import:
// a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without one, bytes
// that are valid UTF-8 (plain ASCII included) are UTF-8, and anything else is
// read as GB18030 (a superset of the Chinese Windows code page GBK).
#include <QByteArray>
#include <QString>

enum class TextEncoding {
  Utf8,    // UTF-8 without byte-order mark
  Utf8Bom, // UTF-8 with byte-order mark EF BB BF
  Utf16LE, // UTF-16 little endian with byte-order mark FF FE
  Utf16BE, // UTF-16 big endian with byte-order mark FE FF
  Gb18030  // GB18030 (GBK, GB2312), no byte-order mark
};

namespace Data {
// The encoding of Bytes by the rule above. Empty input is UTF-8.
TextEncoding DetectTextEncoding(const QByteArray &Bytes);
// The byte-order mark written at the start of a file in Encoding (empty for
// UTF-8 without mark and for GB18030).
QByteArray ByteOrderMark(TextEncoding Encoding);
// Bytes of one character unit of Encoding, used to find line ends: 1 for the
// byte encodings, 2 for UTF-16.
int CodeUnitSize(TextEncoding Encoding);
// A short name such as "UTF-16LE" for messages and tests.
QString TextEncodingName(TextEncoding Encoding);

// Detects the encoding, drops the byte-order mark and decodes the rest.
// Bytes that are invalid in the detected encoding become U+FFFD; NUL
// characters are kept as ordinary characters.
QString DecodeText(const QByteArray &Bytes, TextEncoding *Detected = nullptr);
// Decodes Body (no byte-order mark) in the given encoding.
QString DecodeTextBody(const QByteArray &Body, TextEncoding Encoding);
// Encodes Text, preceded by the encoding's byte-order mark when it has one.
QByteArray EncodeText(const QString &Text, TextEncoding Encoding);
// Encodes Text without any byte-order mark.
QByteArray EncodeTextBody(const QString &Text, TextEncoding Encoding);
} // namespace Data
