#include "SheetFixtures.h"

#include <QFile>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {
void PutLe(QByteArray &Out, quint64 Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.append(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// Deflates In into the raw stream of Z; Z_FULL_FLUSH leaves the stream where
// a repeated piece deflates to the same bytes every time.
QByteArray Deflate(z_stream &Z, const QByteArray &In, int Flush) {
  QByteArray Out;
  Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
  Z.avail_in = static_cast<uInt>(In.size());
  char Buffer[65536];
  int Rc = Z_OK;
  do {
    Z.next_out = reinterpret_cast<Bytef *>(Buffer);
    Z.avail_out = sizeof Buffer;
    Rc = deflate(&Z, Flush);
    Out.append(Buffer, static_cast<qsizetype>(sizeof Buffer - Z.avail_out));
  } while (Z.avail_out == 0 || (Flush == Z_FINISH && Rc != Z_STREAM_END));
  return Out;
}

uLong Crc(const QByteArray &b) {
  return crc32(0, reinterpret_cast<const Bytef *>(b.constData()), static_cast<uInt>(b.size()));
}

// Writes the archive through Put.
template <class F> bool WriteZipTo(const QList<TZipPart> &Parts, F &&Put) {
  QByteArray Central;
  qint64 At = 0;
  const auto Write = [&](const QByteArray &b) {
    At += b.size();
    return Put(b);
  };
  for (const TZipPart &Part : Parts) {
    if (Part.Size() >= (qint64(1) << 32)) return false;
    z_stream Z{};
    if (deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const QByteArray H = Deflate(Z, Part.Head, Z_FULL_FLUSH);
    const QByteArray B = Part.Repeat > 0 ? Deflate(Z, Part.Block, Z_FULL_FLUSH) : QByteArray();
    const QByteArray T = Deflate(Z, Part.Tail, Z_FINISH);
    deflateEnd(&Z);
    uLong C = Crc(Part.Head);
    const uLong CBlock = Crc(Part.Block);
    for (qint64 i = 0; i < Part.Repeat; ++i) C = crc32_combine(C, CBlock, Part.Block.size());
    C = crc32_combine(C, Crc(Part.Tail), Part.Tail.size());
    const qint64 Packed = H.size() + B.size() * Part.Repeat + T.size();
    const qint64 LocalAt = At;
    QByteArray Local;
    PutLe(Local, 0x04034b50, 4);
    PutLe(Local, 20, 2); // version needed
    PutLe(Local, 0, 2);  // flags
    PutLe(Local, 8, 2);  // deflated
    PutLe(Local, 0, 4);  // time and date
    PutLe(Local, C, 4);
    PutLe(Local, quint64(Packed), 4);
    PutLe(Local, quint64(Part.Size()), 4);
    PutLe(Local, quint64(Part.Name.size()), 2);
    PutLe(Local, 0, 2);
    if (!Write(Local + Part.Name) || !Write(H)) return false;
    for (qint64 i = 0; i < Part.Repeat; ++i)
      if (!Write(B)) return false;
    if (!Write(T)) return false;
    PutLe(Central, 0x02014b50, 4);
    PutLe(Central, 20, 2);
    Central.append(Local.mid(4, 26));
    PutLe(Central, 0, 2); // comment
    PutLe(Central, 0, 2); // disk
    PutLe(Central, 0, 2); // internal attributes
    PutLe(Central, 0, 4); // external attributes
    PutLe(Central, quint64(LocalAt), 4);
    Central.append(Part.Name);
  }
  QByteArray End;
  PutLe(End, 0x06054b50, 4);
  PutLe(End, 0, 4);
  PutLe(End, quint64(Parts.size()), 2);
  PutLe(End, quint64(Parts.size()), 2);
  PutLe(End, quint64(Central.size()), 4);
  PutLe(End, quint64(At), 4);
  PutLe(End, 0, 2);
  return Write(Central + End);
}
} // namespace

bool WriteZip(const QString &Path, const QList<TZipPart> &Parts) {
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return WriteZipTo(Parts, [&File](const QByteArray &b) { return File.write(b) == b.size(); }) && File.flush();
}

QByteArray ZipBytes(const QList<TZipPart> &Parts) {
  QByteArray Out;
  WriteZipTo(Parts, [&Out](const QByteArray &b) {
    Out += b;
    return true;
  });
  return Out;
}

// ------------------------------------------------------------------ .ods

namespace {
const QByteArray KOdsNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\"";
} // namespace

QList<TZipPart> OdsParts(const QByteArray &Tables, const QByteArray &Styles, const QByteArray &Active) {
  QList<TZipPart> Parts{{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", {}, 0, {}},
                        {"content.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + KOdsNs +
                             "><office:automatic-styles>" + Styles +
                             "</office:automatic-styles><office:body><office:spreadsheet>" + Tables +
                             "</office:spreadsheet></office:body></office:document-content>",
                         {},
                         0,
                         {}}};
  if (!Active.isEmpty())
    Parts.append({"settings.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings " + KOdsNs +
                      "><office:settings><config:config-item-set config:name=\"ooo:view-settings\"><config:config-item "
                      "config:name=\"ActiveTable\" config:type=\"string\">" +
                      Active +
                      "</config:config-item></config:config-item-set></office:settings></office:document-settings>",
                  {},
                  0,
                  {}});
  return Parts;
}

QByteArray OdsRow(const QStringList &Cells) {
  QByteArray Row = "<table:table-row>";
  for (const QString &c : Cells)
    Row += c.isEmpty() ? QByteArray("<table:table-cell/>")
                       : "<table:table-cell office:value-type=\"string\"><text:p>" + c.toHtmlEscaped().toUtf8() +
                             "</text:p></table:table-cell>";
  return Row + "</table:table-row>";
}

// ------------------------------------------------------------------ BIFF records

QByteArray Le16(quint16 Value) {
  QByteArray b;
  PutLe(b, Value, 2);
  return b;
}

QByteArray Le32(quint32 Value) {
  QByteArray b;
  PutLe(b, Value, 4);
  return b;
}

QByteArray BiffRecord(quint16 Type, const QByteArray &Data) { return Le16(Type) + Le16(quint16(Data.size())) + Data; }

QByteArray BiffString(const QString &Text, bool Short) {
  bool Wide = false;
  for (const QChar c : Text) Wide = Wide || c.unicode() > 0xFF;
  QByteArray Out = Short ? QByteArray(1, static_cast<char>(Text.size())) : Le16(quint16(Text.size()));
  Out.append(Wide ? '\x01' : '\x00');
  for (const QChar c : Text) Out += Wide ? Le16(c.unicode()) : QByteArray(1, static_cast<char>(c.unicode()));
  return Out;
}

QByteArray BiffNumber(quint16 Row, quint16 Col, double Value, quint16 Xf) {
  QByteArray Bits(8, '\0');
  std::memcpy(Bits.data(), &Value, 8);
  return BiffRecord(0x0203, Le16(Row) + Le16(Col) + Le16(Xf) + Bits);
}

QByteArray BiffRk(quint16 Row, quint16 Col, qint32 Value, quint16 Xf) {
  return BiffRecord(0x027E, Le16(Row) + Le16(Col) + Le16(Xf) + Le32((quint32(Value) << 2) | 2));
}

QByteArray BiffLabel(quint16 Row, quint16 Col, const QString &Text, quint16 Xf) {
  return BiffRecord(0x0204, Le16(Row) + Le16(Col) + Le16(Xf) + BiffString(Text));
}

QByteArray BiffInsert(QByteArray Stream, const QByteArray &Extra, bool InGlobals) {
  qsizetype Pos = 0, Insert = -1;
  int Bofs = 0;
  QList<qsizetype> BoundSheets;
  while (Pos + 4 <= Stream.size()) {
    const quint16 Type = quint16(quint8(Stream[Pos]) | (quint8(Stream[Pos + 1]) << 8));
    const int Len = quint8(Stream[Pos + 2]) | (quint8(Stream[Pos + 3]) << 8);
    if (Type == 0x0809 && ++Bofs == 1 && InGlobals) Insert = Pos + 4 + Len;
    if (Type == 0x0085 && Bofs == 1) BoundSheets.append(Pos + 4);
    if (Type == 0x023E && !InGlobals && Insert < 0) Insert = Pos; // before WINDOW2 of the sheet
    Pos += 4 + Len;
  }
  if (Insert < 0) return QByteArray();
  Stream.insert(Insert, Extra);
  for (qsizetype At : BoundSheets) {
    if (At >= Insert) At += Extra.size(); // the record itself moved
    quint32 Offset = 0;
    std::memcpy(&Offset, Stream.constData() + At, 4);
    if (Offset >= quint32(Insert)) Offset += quint32(Extra.size());
    std::memcpy(Stream.data() + At, &Offset, 4);
  }
  return Stream;
}

QByteArray BuildBiffStream(const TBiffBook &Book) {
  const QByteArray Bof =
      BiffRecord(0x0809, Le16(0x0600) + Le16(0x0005) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x06));
  QByteArray Globals = Bof + BiffRecord(0x0042, Le16(1200)) +
                       BiffRecord(0x003D, Le16(0) + Le16(0) + Le16(0x3000) + Le16(0x2000) + Le16(0x38) +
                                              Le16(quint16(Book.ActiveTab)) + Le16(0) + Le16(1) + Le16(600));
  // A font, the formats, 16 style XFs and the cell XFs (only their format ids matter here).
  Globals += BiffRecord(0x0031, Le16(200) + Le16(0) + Le16(0x7FFF) + Le16(400) + Le16(0) + QByteArray(4, '\0') +
                                    BiffString(QStringLiteral("Arial"), true));
  for (const auto &[Id, Code] : Book.Formats) Globals += BiffRecord(0x041E, Le16(Id) + BiffString(Code));
  const auto Xf = [](quint16 Format, bool Style) {
    return BiffRecord(0x00E0, Le16(0) + Le16(Format) + Le16(Style ? 0xFFF5 : 0x0001) + QByteArray(14, '\0'));
  };
  for (int i = 0; i < 16; ++i) Globals += Xf(0, i < 15);
  for (const quint16 Format : Book.XfFormats) Globals += Xf(Format, false);
  // The sheets' BOUNDSHEETs, their positions filled in below.
  QList<qsizetype> Positions;
  for (const TBiffSheet &Sheet : Book.Sheets) {
    Positions.append(Globals.size() + 4);
    Globals += BiffRecord(0x0085, Le32(0) + QByteArray(1, static_cast<char>(Sheet.State)) + QByteArray(1, '\0') +
                                      BiffString(Sheet.Name, true));
  }
  if (!Book.SharedStrings.isEmpty()) {
    QByteArray Sst = Le32(quint32(Book.SharedStrings.size())) + Le32(quint32(Book.SharedStrings.size()));
    for (const QString &s : Book.SharedStrings) Sst += BiffString(s);
    Globals += BiffRecord(0x00FC, Sst);
  }
  Globals += BiffRecord(0x000A, {});
  QByteArray Stream = Globals;
  for (qsizetype i = 0; i < Book.Sheets.size(); ++i) {
    const quint32 At = quint32(Stream.size());
    std::memcpy(Stream.data() + Positions.at(i), &At, 4);
    Stream += BiffRecord(0x0809, Le16(0x0600) + Le16(0x0010) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x06)) +
              Book.Sheets.at(i).Cells +
              BiffRecord(0x023E, Le16(0x06B6) + Le16(0) + Le16(0) + Le16(0x40) + Le16(0) + Le16(0) + Le32(0)) +
              BiffRecord(0x000A, {});
  }
  return Stream;
}

// ------------------------------------------------------------------ memory

namespace {
qint64 StatusField(const char *Name) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(Name, 0) == 0) return std::stoll(Line.substr(std::strlen(Name)));
  return -1;
}
} // namespace

TPeakMemory::TPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  FBase = StatusField("VmRSS:");
}

qint64 TPeakMemory::RiseMb() const { return (StatusField("VmHWM:") - FBase) / 1024; }

bool TPeakMemory::Measured() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}
