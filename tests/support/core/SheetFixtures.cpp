/*
 * Builds spreadsheet files for the import tests: a small ZIP writer using raw deflate,
 * OpenDocument spreadsheet parts on top of it, and BIFF record streams, plus a peak-memory probe
 * read from /proc. WriteZipTo serves both WriteZip and ZipBytes and takes parts made of a head, a
 * block repeated Repeat times and a tail, so a large entry is written without being held whole.
 * BuildBiffStream writes the global records first, then one substream per sheet, patching each
 * sheet's start into its BOUNDSHEET.
 */
#include "SheetFixtures.h"

#include <QFile>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {
// Appends the low Bytes bytes of Value, least significant first: 0x1234 with 2 bytes gives 34 12.
void PutLe(QByteArray &Out, quint64 Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.append(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// Deflates In into the raw stream of Z; Z_FULL_FLUSH leaves the stream where
// a repeated piece deflates to the same bytes every time.
QByteArray Deflate(z_stream &Z, const QByteArray &In, int Flush) {
  QByteArray out;
  Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
  Z.avail_in = static_cast<uInt>(In.size());
  char buffer[65536];
  int rc = Z_OK;
  do {
    Z.next_out = reinterpret_cast<Bytef *>(buffer);
    Z.avail_out = sizeof buffer;
    rc = deflate(&Z, Flush);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - Z.avail_out));
  } while (Z.avail_out == 0 || (Flush == Z_FINISH && rc != Z_STREAM_END));
  return out;
}

uLong Crc(const QByteArray &B) {
  return crc32(0, reinterpret_cast<const Bytef *>(B.constData()), static_cast<uInt>(B.size()));
}

// Writes the archive through Put.
template <class TFunc> bool WriteZipTo(const QList<TZipPart> &Parts, TFunc &&Put) {
  QByteArray central;
  qint64 at = 0;
  const auto write = [&](const QByteArray &B) {
    at += B.size();
    return Put(B);
  };
  for (const TZipPart &part : Parts) {
    // Entries of 4 GiB or more are refused, since the sizes go into four-byte fields.
    if (part.Size() >= (qint64(1) << 32)) return false;
    z_stream z{};
    // Window bits of -15 give a raw deflate stream with no zlib header or trailer, as ZIP entries
    // hold.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const QByteArray h = Deflate(z, part.Head, Z_FULL_FLUSH);
    // The block is compressed only once; its compressed bytes are written Repeat times below.
    const QByteArray b = part.Repeat > 0 ? Deflate(z, part.Block, Z_FULL_FLUSH) : QByteArray();
    const QByteArray t = Deflate(z, part.Tail, Z_FINISH);
    deflateEnd(&z);
    uLong c = Crc(part.Head);
    const uLong cBlock = Crc(part.Block);
    // The entry's CRC is combined from the pieces' CRCs without building the data: head, then the
    // block Repeat times, then tail.
    for (qint64 i = 0; i < part.Repeat; ++i) c = crc32_combine(c, cBlock, part.Block.size());
    c = crc32_combine(c, Crc(part.Tail), part.Tail.size());
    // Example: head 10 bytes, block 50 bytes repeated 3 times, tail 5 bytes give 10 + 150 + 5 =
    // 165 packed bytes.
    const qint64 packed = h.size() + b.size() * part.Repeat + t.size();
    const qint64 localAt = at;
    QByteArray local;
    PutLe(local, 0x04034b50, 4);
    PutLe(local, 20, 2); // version needed
    PutLe(local, 0, 2);  // flags
    PutLe(local, 8, 2);  // deflated
    PutLe(local, 0, 4);  // time and date
    PutLe(local, c, 4);
    PutLe(local, quint64(packed), 4);
    PutLe(local, quint64(part.Size()), 4);
    PutLe(local, quint64(part.Name.size()), 2);
    PutLe(local, 0, 2);
    if (!write(local + part.Name) || !write(h)) return false;
    for (qint64 i = 0; i < part.Repeat; ++i)
      if (!write(b)) return false;
    if (!write(t)) return false;
    PutLe(central, 0x02014b50, 4);
    PutLe(central, 20, 2);
    // The 26 bytes after the local header's signature, from version needed through name and extra
    // lengths, are copied into the central record.
    central.append(local.mid(4, 26));
    PutLe(central, 0, 2); // comment
    PutLe(central, 0, 2); // disk
    PutLe(central, 0, 2); // internal attributes
    PutLe(central, 0, 4); // external attributes
    PutLe(central, quint64(localAt), 4);
    central.append(part.Name);
  }
  // The end record holds the entry count twice, the central directory's size and its offset, which
  // is at, the bytes written before it.
  QByteArray end;
  PutLe(end, 0x06054b50, 4);
  PutLe(end, 0, 4);
  PutLe(end, quint64(Parts.size()), 2);
  PutLe(end, quint64(Parts.size()), 2);
  PutLe(end, quint64(central.size()), 4);
  PutLe(end, quint64(at), 4);
  PutLe(end, 0, 2);
  return write(central + end);
}
} // namespace

bool WriteZip(const QString &Path, const QList<TZipPart> &Parts) {
  QFile file(Path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write or a failed flush makes the result false; a partly written file stays on disk.
  return WriteZipTo(Parts, [&file](const QByteArray &B) { return file.write(B) == B.size(); }) && file.flush();
}

QByteArray ZipBytes(const QList<TZipPart> &Parts) {
  QByteArray out;
  WriteZipTo(Parts, [&out](const QByteArray &B) {
    out += B;
    return true;
  });
  return out;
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
  // The mimetype part comes first and holds only the type text; no part here has a repeated block.
  QList<TZipPart> parts{{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", {}, 0, {}},
                        {"content.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + KOdsNs +
                             "><office:automatic-styles>" + Styles +
                             "</office:automatic-styles><office:body><office:spreadsheet>" + Tables +
                             "</office:spreadsheet></office:body></office:document-content>",
                         {},
                         0,
                         {}}};
  // settings.xml is added only when an active table name is given; Active, Tables and Styles go in
  // as raw XML, unescaped.
  if (!Active.isEmpty())
    parts.append({"settings.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings " + KOdsNs +
                      "><office:settings><config:config-item-set config:name=\"ooo:view-settings\"><config:config-item "
                      "config:name=\"ActiveTable\" config:type=\"string\">" +
                      Active +
                      "</config:config-item></config:config-item-set></office:settings></office:document-settings>",
                  {},
                  0,
                  {}});
  return parts;
}

QByteArray OdsRow(const QStringList &Cells) {
  QByteArray row = "<table:table-row>";
  for (const QString &c : Cells)
    row += c.isEmpty() ? QByteArray("<table:table-cell/>")
                       : "<table:table-cell office:value-type=\"string\"><text:p>" + c.toHtmlEscaped().toUtf8() +
                             "</text:p></table:table-cell>";
  return row + "</table:table-row>";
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

// Writes one byte per character when every character fits in a byte, else two for all: "Ab" gives
// length 2, flag 0, then 41 62. Short takes a one-byte length instead of two.
QByteArray BiffString(const QString &Text, bool Short) {
  bool wide = false;
  for (const QChar c : Text) wide = wide || c.unicode() > 0xFF;
  QByteArray out = Short ? QByteArray(1, static_cast<char>(Text.size())) : Le16(quint16(Text.size()));
  out.append(wide ? '\x01' : '\x00');
  for (const QChar c : Text) out += wide ? Le16(c.unicode()) : QByteArray(1, static_cast<char>(c.unicode()));
  return out;
}

QByteArray BiffNumber(quint16 Row, quint16 Col, double Value, quint16 Xf) {
  QByteArray bits(8, '\0');
  std::memcpy(bits.data(), &Value, 8);
  return BiffRecord(0x0203, Le16(Row) + Le16(Col) + Le16(Xf) + bits);
}

QByteArray BiffRk(quint16 Row, quint16 Col, qint32 Value, quint16 Xf) {
  // The integer is shifted up two bits with 2 or-ed in: 5 becomes 22.
  return BiffRecord(0x027E, Le16(Row) + Le16(Col) + Le16(Xf) + Le32((quint32(Value) << 2) | 2));
}

QByteArray BiffLabel(quint16 Row, quint16 Col, const QString &Text, quint16 Xf) {
  return BiffRecord(0x0204, Le16(Row) + Le16(Col) + Le16(Xf) + BiffString(Text));
}

QByteArray BiffInsert(QByteArray Stream, const QByteArray &Extra, bool InGlobals) {
  // Walks the records by their length fields. With InGlobals the insert point is just after the
  // first BOF, otherwise just before the first WINDOW2. BOUNDSHEET offsets in the globals at or
  // past that point then grow by Extra's size. An empty array means no insert point was found.
  qsizetype pos = 0, insert = -1;
  int bofs = 0;
  QList<qsizetype> boundSheets;
  while (pos + 4 <= Stream.size()) {
    const quint16 type = quint16(quint8(Stream[pos]) | (quint8(Stream[pos + 1]) << 8));
    const int len = quint8(Stream[pos + 2]) | (quint8(Stream[pos + 3]) << 8);
    if (type == 0x0809 && ++bofs == 1 && InGlobals) insert = pos + 4 + len;
    if (type == 0x0085 && bofs == 1) boundSheets.append(pos + 4);
    if (type == 0x023E && !InGlobals && insert < 0) insert = pos; // before WINDOW2 of the sheet
    pos += 4 + len;
  }
  if (insert < 0) return QByteArray();
  Stream.insert(insert, Extra);
  for (qsizetype at : boundSheets) {
    if (at >= insert) at += Extra.size(); // the record itself moved
    quint32 offset = 0;
    std::memcpy(&offset, Stream.constData() + at, 4);
    if (offset >= quint32(insert)) offset += quint32(Extra.size());
    std::memcpy(Stream.data() + at, &offset, 4);
  }
  return Stream;
}

QByteArray BuildBiffStream(const TBiffBook &Book) {
  const QByteArray bof =
      BiffRecord(0x0809, Le16(0x0600) + Le16(0x0005) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x06));
  QByteArray globals = bof + BiffRecord(0x0042, Le16(1200)) +
                       BiffRecord(0x003D, Le16(0) + Le16(0) + Le16(0x3000) + Le16(0x2000) + Le16(0x38) +
                                              Le16(quint16(Book.ActiveTab)) + Le16(0) + Le16(1) + Le16(600));
  // A font, the formats, 16 style XFs and the cell XFs (only their format ids matter here).
  globals += BiffRecord(0x0031, Le16(200) + Le16(0) + Le16(0x7FFF) + Le16(400) + Le16(0) + QByteArray(4, '\0') +
                                    BiffString(QStringLiteral("Arial"), true));
  for (const auto &[Id, Code] : Book.Formats) globals += BiffRecord(0x041E, Le16(Id) + BiffString(Code));
  const auto xf = [](quint16 Format, bool Style) {
    return BiffRecord(0x00E0, Le16(0) + Le16(Format) + Le16(Style ? 0xFFF5 : 0x0001) + QByteArray(14, '\0'));
  };
  // Sixteen XFs come first, the first 15 with the style value and the 16th without; each of
  // Book.XfFormats adds one more, so the first of them has index 16.
  for (int i = 0; i < 16; ++i) globals += xf(0, i < 15);
  for (const quint16 format : Book.XfFormats) globals += xf(format, false);
  // The sheets' BOUNDSHEETs, their positions filled in below.
  QList<qsizetype> positions;
  for (const TBiffSheet &sheet : Book.Sheets) {
    // The offset field's position, just past the record's four-byte header, filled in once the
    // sheet's start is known.
    positions.append(globals.size() + 4);
    globals += BiffRecord(0x0085, Le32(0) + QByteArray(1, static_cast<char>(sheet.State)) + QByteArray(1, '\0') +
                                      BiffString(sheet.Name, true));
  }
  if (!Book.SharedStrings.isEmpty()) {
    QByteArray sst = Le32(quint32(Book.SharedStrings.size())) + Le32(quint32(Book.SharedStrings.size()));
    for (const QString &s : Book.SharedStrings) sst += BiffString(s);
    globals += BiffRecord(0x00FC, sst);
  }
  globals += BiffRecord(0x000A, {});
  QByteArray stream = globals;
  for (qsizetype i = 0; i < Book.Sheets.size(); ++i) {
    // Each sheet's substream starts at the current stream size, which is patched into its
    // BOUNDSHEET before the sheet is appended.
    const quint32 at = quint32(stream.size());
    std::memcpy(stream.data() + positions.at(i), &at, 4);
    stream += BiffRecord(0x0809, Le16(0x0600) + Le16(0x0010) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x06)) +
              Book.Sheets.at(i).Cells +
              BiffRecord(0x023E, Le16(0x06B6) + Le16(0) + Le16(0) + Le16(0x40) + Le16(0) + Le16(0) + Le32(0)) +
              BiffRecord(0x000A, {});
  }
  return stream;
}

// ------------------------------------------------------------------ memory

namespace {
// The number after Name in /proc/self/status (kilobytes for these memory fields), or -1 when no
// line starts with Name.
qint64 StatusField(const char *Name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(Name, 0) == 0) return std::stoll(line.substr(std::strlen(Name)));
  return -1;
}
} // namespace

TPeakMemory::TPeakMemory() {
  // Writing 5 to clear_refs resets the process's peak resident size, so VmHWM counts from here;
  // the base is the resident size just after.
  std::ofstream("/proc/self/clear_refs") << "5";
  FBase = StatusField("VmRSS:");
}

// Example: base 100000 kB and peak 160000 kB give (160000 - 100000) / 1024 = 58 MB, rounded down.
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
