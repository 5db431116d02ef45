// The .xls writer fed arbitrary cell texts: the workbook stream it writes reads
// back (with a small BIFF8 reader) with the same cells.
#include "ExcelHelper.h"
#include "FuzzSupport.h"

#include <QMap>
#include <QPair>
#include <cstring>

namespace {
quint16 U16(const QByteArray &B, qsizetype At) { return quint16(quint8(B[At]) | (quint8(B[At + 1]) << 8)); }
quint32 U32(const QByteArray &B, qsizetype At) { return quint32(U16(B, At)) | (quint32(U16(B, At + 2)) << 16); }

struct TRecord {
  quint16 Type;
  QByteArray Data;
};

std::vector<TRecord> Records(const QByteArray &S) {
  std::vector<TRecord> out;
  qsizetype at = 0;
  while (at + 4 <= S.size()) {
    const quint16 type = U16(S, at), len = U16(S, at + 2);
    FUZZ_CHECK(at + 4 + len <= S.size());
    out.push_back({type, S.mid(at + 4, len)});
    at += 4 + len;
    if (type == 0x000A && out.size() > 1 && out.front().Type == 0x0809) {
      // EOF of a substream: go on with the next one.
    }
  }
  return out;
}

// Reads the shared strings of an SST record and its CONTINUE records.
QStringList ReadSst(const std::vector<TRecord> &Recs, size_t SstIndex) {
  // Gather the SST data and the CONTINUE pieces, remembering piece boundaries.
  std::vector<QByteArray> pieces{Recs[SstIndex].Data};
  for (size_t i = SstIndex + 1; i < Recs.size() && Recs[i].Type == 0x003C; ++i) pieces.push_back(Recs[i].Data);
  size_t piece = 0;
  qsizetype at = 8;
  const quint32 unique = U32(pieces[0], 4);
  auto need = [&](qsizetype N) {
    if (at + N > pieces[piece].size() && at == pieces[piece].size()) {
      ++piece;
      FUZZ_CHECK(piece < pieces.size());
      at = 0;
    }
    FUZZ_CHECK(at + N <= pieces[piece].size());
  };
  QStringList strings;
  for (quint32 i = 0; i < unique; ++i) {
    need(3);
    const quint16 cch = U16(pieces[piece], at);
    quint8 flags = quint8(pieces[piece][at + 2]);
    at += 3;
    qsizetype rich = 0, ext = 0;
    if (flags & 0x08) {
      need(2);
      rich = U16(pieces[piece], at);
      at += 2;
    }
    if (flags & 0x04) {
      need(4);
      ext = U32(pieces[piece], at);
      at += 4;
    }
    QString text;
    int left = cch;
    while (left > 0) {
      if (at == pieces[piece].size()) { // characters go on in a CONTINUE record with a new flags byte
        ++piece;
        FUZZ_CHECK(piece < pieces.size());
        at = 0;
        flags = quint8(pieces[piece][0]);
        at = 1;
      }
      const int width = (flags & 1) ? 2 : 1;
      const int fit = int(qMin<qsizetype>(left, (pieces[piece].size() - at) / width));
      FUZZ_CHECK(fit > 0);
      for (int c = 0; c < fit; ++c)
        text += width == 2 ? QChar(U16(pieces[piece], at + qsizetype(2) * c))
                           : QChar(static_cast<char16_t>(static_cast<quint8>(pieces[piece][at + c])));
      at += qsizetype(fit) * width;
      left -= fit;
    }
    at += rich * 4 + ext;
    strings << text;
  }
  return strings;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *Data, size_t Size) {
  // Cells are separated by 0x01 bytes, three to a row, the first three are captions.
  QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)).split('\x01');
  while (parts.size() % 3 != 0 || parts.size() < 3) parts.append(QByteArray());
  Names::TExportSheet sheet;
  for (int i = 0; i < 3; ++i) sheet.Captions << QString::fromUtf8(parts[i]);
  for (qsizetype i = 3; i < parts.size(); ++i) sheet.Cells.push_back(QString::fromUtf8(parts[i]));
  sheet.WideColumns = 2;
  const QByteArray stream = Names::BuildXlsWorkbookStream(sheet);
  const std::vector<TRecord> recs = Records(stream);
  FUZZ_CHECK(!recs.empty() && recs.front().Type == 0x0809);
  QStringList sst;
  QMap<QPair<int, int>, QString> cells;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].Type == 0x00FC) sst = ReadSst(recs, i);
    if (recs[i].Type == 0x00FD) {
      const QByteArray &d = recs[i].Data;
      FUZZ_CHECK(d.size() == 10);
      const quint32 index = U32(d, 6);
      FUZZ_CHECK(index < quint32(sst.size()));
      cells.insert({U16(d, 0), U16(d, 2)}, sst[int(index)]);
    }
  }
  // Cut to 32,767 characters, never inside a surrogate pair.
  auto expect = [](const QString &S) {
    qsizetype n = qMin<qsizetype>(S.size(), 32767);
    if (n == 32767 && S.size() > n && S.at(n - 1).isHighSurrogate()) --n;
    return S.left(n);
  };
  for (int c = 0; c < 3; ++c) {
    const QString want = expect(sheet.Captions[c]);
    FUZZ_CHECK(cells.value({0, c}) == want);
  }
  for (int r = 0; r < sheet.RowCount() && r < 65535; ++r)
    for (int c = 0; c < 3; ++c) FUZZ_CHECK(cells.value({r + 1, c}) == expect(sheet.Cell(r, c)));
  return 0;
}
