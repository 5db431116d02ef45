#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *const Gb18030Name = "GB18030";

bool StartsWith(const QByteArray &Bytes, std::initializer_list<unsigned char> Mark) {
  if (Bytes.size() < static_cast<qsizetype>(Mark.size())) return false;
  qsizetype i = 0;
  for (unsigned char c : Mark)
    if (static_cast<unsigned char>(Bytes[i++]) != c) return false;
  return true;
}

bool IsValidUtf8(const QByteArray &Bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString ignored = decoder.decode(Bytes);
  return !decoder.hasError();
}

} // namespace

TextEncoding Data::DetectTextEncoding(const QByteArray &Bytes) {
  if (StartsWith(Bytes, {0xEF, 0xBB, 0xBF})) return TextEncoding::Utf8Bom;
  if (StartsWith(Bytes, {0xFF, 0xFE})) return TextEncoding::Utf16LE;
  if (StartsWith(Bytes, {0xFE, 0xFF})) return TextEncoding::Utf16BE;
  return IsValidUtf8(Bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
}

QByteArray Data::ByteOrderMark(TextEncoding Encoding) {
  switch (Encoding) {
  case TextEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF", 3);
  case TextEncoding::Utf16LE: return QByteArray("\xFF\xFE", 2);
  case TextEncoding::Utf16BE: return QByteArray("\xFE\xFF", 2);
  case TextEncoding::Utf8:
  case TextEncoding::Gb18030: break;
  }
  return {};
}

int Data::CodeUnitSize(TextEncoding Encoding) {
  return (Encoding == TextEncoding::Utf16LE || Encoding == TextEncoding::Utf16BE) ? 2 : 1;
}

QString Data::TextEncodingName(TextEncoding Encoding) {
  switch (Encoding) {
  case TextEncoding::Utf8: return QStringLiteral("UTF-8");
  case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8 BOM");
  case TextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
  case TextEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
  case TextEncoding::Gb18030: return QStringLiteral("GB18030");
  }
  return {};
}

namespace {
// UTF-16 with every invalid unit (a surrogate without its partner, a last odd
// byte) turned into U+FFFD, so that the characters after it are kept as they
// are. (Qt's decoder pairs a lone high surrogate with whatever unit follows.)
QString DecodeUtf16(const QByteArray &Body, bool BigEndian) {
  const auto *b = reinterpret_cast<const uchar *>(Body.constData());
  const qsizetype n = Body.size() / 2;
  const auto unit = [&](qsizetype i) -> char16_t {
    return BigEndian ? char16_t((b[2 * i] << 8) | b[2 * i + 1]) : char16_t((b[2 * i + 1] << 8) | b[2 * i]);
  };
  QString out;
  out.reserve(n + 1);
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = unit(i);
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

QString Data::DecodeTextBody(const QByteArray &Body, TextEncoding Encoding) {
  // Stateless: each call stands alone. ConvertInitialBom keeps a U+FEFF at the
  // start of Body as a character; the mark itself has been cut off already.
  const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
  switch (Encoding) {
  case TextEncoding::Utf8:
  case TextEncoding::Utf8Bom: {
    QStringDecoder d(QStringConverter::Utf8, flags);
    return d.decode(Body);
  }
  case TextEncoding::Utf16LE: return DecodeUtf16(Body, false);
  case TextEncoding::Utf16BE: return DecodeUtf16(Body, true);
  case TextEncoding::Gb18030: {
    QStringDecoder d(Gb18030Name, flags);
    if (!d.isValid()) return QString::fromLatin1(Body); // no converter in this Qt build
    return d.decode(Body);
  }
  }
  return {};
}

QString Data::DecodeText(const QByteArray &Bytes, TextEncoding *Detected) {
  const TextEncoding encoding = Data::DetectTextEncoding(Bytes);
  if (Detected) *Detected = encoding;
  return Data::DecodeTextBody(Bytes.mid(Data::ByteOrderMark(encoding).size()), encoding);
}

QByteArray Data::EncodeTextBody(const QString &Text, TextEncoding Encoding) {
  const auto flags = QStringConverter::Flag::Stateless;
  switch (Encoding) {
  case TextEncoding::Utf8:
  case TextEncoding::Utf8Bom: return Text.toUtf8();
  case TextEncoding::Utf16LE: {
    QStringEncoder e(QStringConverter::Utf16LE, flags);
    return e.encode(Text);
  }
  case TextEncoding::Utf16BE: {
    QStringEncoder e(QStringConverter::Utf16BE, flags);
    return e.encode(Text);
  }
  case TextEncoding::Gb18030: {
    QStringEncoder e(Gb18030Name, flags);
    if (!e.isValid()) return Text.toUtf8(); // no converter in this Qt build
    return e.encode(Text);
  }
  }
  return {};
}

QByteArray Data::EncodeText(const QString &Text, TextEncoding Encoding) {
  return Data::ByteOrderMark(Encoding) + Data::EncodeTextBody(Text, Encoding);
}
