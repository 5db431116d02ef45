/*
 * Reads workbook containers through libgsf: zip packages, byte maps that stand in for packages,
 * the workbook stream of an OLE2 compound file, and a quick probe of what a compound file holds.
 * Both container classes keep one order. A constructor builds the byte source from a file or from
 * memory the caller owns, then Open() layers the container reader on it and keeps the first
 * refusal in FError. Each TImpl owns its references and drops them innermost first. Zip members
 * are looked up folder by folder, with a fallback to names that differ only in ASCII case.
 */
#include "PackageReadHelper.h"

#include "GsfSupport.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Names {

namespace {
// Releases a GObject reference when it goes out of scope.
struct TRef {
  gpointer Object = nullptr;
  explicit TRef(gpointer Held) : Object(Held) {}
  ~TRef() {
    if (Object) g_object_unref(Object);
  }
  // Copying is deleted so one reference is never released twice.
  TRef(const TRef &) = delete;
  TRef &operator=(const TRef &) = delete;
};

// True when A and B have the same length and each pair of characters matches after folding A–Z to
// a–z; every other byte, UTF-8 ones included, must match exactly, so "Workbook.XML" equals
// "workbook.xml".
bool SameAsciiNoCase(const char *A, const std::string &B) {
  std::size_t i = 0;
  for (; A[i] != '\0'; ++i) {
    // B ran out first: A is longer.
    if (i >= B.size()) return false;
    const unsigned char a = static_cast<unsigned char>(A[i]);
    const unsigned char b = static_cast<unsigned char>(B[i]);
    const auto lower = [](unsigned char C) { return (C >= 'A' && C <= 'Z') ? static_cast<unsigned char>(C + 32) : C; };
    if (lower(a) != lower(b)) return false;
  }
  // Equal only when A also ended at the end of B, so "ab" does not match "abc".
  return i == B.size();
}

// The child of Dir named Name: the exact name first, else the first whose
// name differs only in the letter case of ASCII letters. A new reference.
GsfInput *ChildNamed(GsfInfile *Dir, const std::string &Name) {
  if (GsfInput *exact = gsf_infile_child_by_name(Dir, Name.c_str())) return exact;
  const int count = gsf_infile_num_children(Dir);
  for (int i = 0; i < count; ++i) {
    const char *childName = gsf_infile_name_by_index(Dir, i);
    if (childName && SameAsciiNoCase(childName, Name)) return gsf_infile_child_by_index(Dir, i);
  }
  return nullptr;
}

// Why a container cannot be read, in the operator's words: the library's
// own message (English) is dropped with its error.
std::string Refusal(GError *Err, const char *Text) {
  if (Err) g_error_free(Err);
  return Text;
}

// The bytes a package is read from: a file, or memory the caller keeps alive
// while the package is read. Null, with the refusal in Error, when they
// cannot be reached.
GsfInput *FileSource(const char *Path, std::string &Error) {
  InitGsfOnce();
  GError *err = nullptr;
  GsfInput *source = gsf_input_stdio_new(Path, &err);
  if (!source) Error = Refusal(err, "文件无法打开");
  return source;
}

GsfInput *MemorySource(const void *Data, std::size_t Size, std::string &Error) {
  InitGsfOnce();
  // FALSE tells the library not to free Data when the input goes, which is why the caller keeps it
  // alive.
  GsfInput *source = gsf_input_memory_new(static_cast<const guint8 *>(Data), static_cast<gsf_off_t>(Size), FALSE);
  if (!source) Error = "内容无法读取";
  return source;
}

// Splits a member name at '/' or '\\' and drops empty pieces, so "/xl//worksheets\\sheet1.xml"
// gives xl, worksheets, sheet1.xml.
std::vector<std::string> SplitPath(const std::string &Name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : Name) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}
} // namespace

struct TZipPackage::TImpl {
  GsfInput *Source = nullptr;
  GsfInfile *Zip = nullptr;
  ~TImpl() {
    if (Zip) g_object_unref(Zip);
    if (Source) g_object_unref(Source);
  }
  // The member at Name, a new reference, or null.
  GsfInput *Open(const std::string &Name) const {
    const std::vector<std::string> parts = SplitPath(Name);
    if (parts.empty() || !Zip) return nullptr;
    GsfInput *current = nullptr;
    GsfInfile *dir = Zip;
    // Walks one level per piece. The previous level is released only after its child has been
    // taken from it, because dir points into current.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      GsfInput *child = ChildNamed(dir, parts[i]);
      if (current) g_object_unref(current);
      current = child;
      if (!current) return nullptr;
      if (i + 1 < parts.size()) {
        // Only a directory can hold the next piece; a file in the middle of the path ends the
        // search.
        if (!GSF_IS_INFILE(current)) {
          g_object_unref(current);
          return nullptr;
        }
        dir = GSF_INFILE(current);
      }
    }
    // A folder is not a member.
    if (GSF_IS_INFILE(current) && gsf_infile_num_children(GSF_INFILE(current)) > 0) {
      g_object_unref(current);
      return nullptr;
    }
    return current;
  }
};

TZipPackage::TZipPackage(const char *Path) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Source = FileSource(Path, FError);
  // Open() runs only when the source exists; otherwise FError already holds the refusal and
  // IsOpen() stays false.
  if (FImpl->Source) Open();
}

TZipPackage::TZipPackage(const void *Data, std::size_t Size) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Source = MemorySource(Data, Size, FError);
  if (FImpl->Source) Open();
}

void TZipPackage::Open() {
  GError *err = nullptr;
  FImpl->Zip = gsf_infile_zip_new(FImpl->Source, &err);
  if (!FImpl->Zip) FError = Refusal(err, "不是有效的 ZIP 压缩包");
}

TZipPackage::~TZipPackage() = default;

bool TZipPackage::IsOpen() const { return FImpl->Zip != nullptr; }

// Opens the member only to learn that it exists, then drops the reference.
bool TZipPackage::Has(const std::string &Name) const {
  GsfInput *member = FImpl->Open(Name);
  if (!member) return false;
  g_object_unref(member);
  return true;
}

// -1 for a missing member or a folder with children; otherwise the size libgsf reports for the
// member.
std::int64_t TZipPackage::Size(const std::string &Name) const {
  GsfInput *member = FImpl->Open(Name);
  if (!member) return -1;
  TRef hold(member);
  return static_cast<std::int64_t>(gsf_input_size(member));
}

bool TZipPackage::Read(const std::string &Name, const TSink &Sink, std::string &Error) const {
  GsfInput *member = FImpl->Open(Name);
  if (!member) {
    Error = "压缩包中没有 " + Name;
    return false;
  }
  TRef hold(member);
  // At most 64 KiB per call, so a member of 150 KiB reaches Sink as 64, 64 and 22 KiB.
  constexpr std::size_t Piece = std::size_t(64) * 1024;
  while (true) {
    const gsf_off_t left = gsf_input_remaining(member);
    // Nothing left: the whole member has reached Sink.
    if (left <= 0) return true;
    const std::size_t n = left < static_cast<gsf_off_t>(Piece) ? static_cast<std::size_t>(left) : Piece;
    // With no buffer given, the library hands back its own buffer, so Sink must copy any bytes it
    // keeps.
    const guint8 *data = gsf_input_read(member, n, nullptr);
    if (!data) {
      Error = Name + " 无法读取（压缩内容已损坏）";
      return false;
    }
    // Sink stopping early counts as success, not as an error.
    if (!Sink(reinterpret_cast<const char *>(data), n)) return true;
  }
}

// An exact, case-sensitive lookup in Members, unlike the zip package.
std::int64_t TMemoryPackage::Size(const std::string &Name) const {
  const auto it = Members.find(Name);
  return it == Members.end() ? -1 : static_cast<std::int64_t>(it->second.size());
}

bool TMemoryPackage::Read(const std::string &Name, const TSink &Sink, std::string &Error) const {
  const auto it = Members.find(Name);
  if (it == Members.end()) {
    Error = "压缩包中没有 " + Name;
    return false;
  }
  // Pieces of 4096 bytes; an empty member never calls Sink and still returns true.
  constexpr std::size_t Piece = 4096;
  for (std::size_t at = 0; at < it->second.size(); at += Piece)
    if (!Sink(it->second.data() + at, std::min(Piece, it->second.size() - at))) break;
  return true;
}

struct TCompoundStream::TImpl {
  GsfInput *Source = nullptr;
  GsfInfile *Ole = nullptr;
  GsfInput *Stream = nullptr;
  ~TImpl() {
    if (Stream) g_object_unref(Stream);
    if (Ole) g_object_unref(Ole);
    if (Source) g_object_unref(Source);
  }
};

TCompoundStream::TCompoundStream(const char *Path) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Source = FileSource(Path, FError);
  if (FImpl->Source) Open();
}

TCompoundStream::TCompoundStream(const void *Data, std::size_t Size) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Source = MemorySource(Data, Size, FError);
  if (FImpl->Source) Open();
}

void TCompoundStream::Open() {
  GError *err = nullptr;
  FImpl->Ole = gsf_infile_msole_new(FImpl->Source, &err);
  if (!FImpl->Ole) {
    FError = Refusal(err, "文件结构已损坏");
    return;
  }
  // Tries the spellings in order and keeps the first that is a stream, so a file holding both
  // Workbook and Book is read through Workbook. A name starting with B sets FBook.
  for (const char *name : {"Workbook", "WORKBOOK", "workbook", "Book", "BOOK", "book"}) {
    FImpl->Stream = gsf_infile_child_by_name(FImpl->Ole, name);
    if (FImpl->Stream && GSF_IS_INFILE(FImpl->Stream) && gsf_infile_num_children(GSF_INFILE(FImpl->Stream)) >= 0) {
      // A storage of that name, not a stream.
      g_object_unref(FImpl->Stream);
      FImpl->Stream = nullptr;
    }
    if (FImpl->Stream) {
      FBook = name[0] == 'B' || name[0] == 'b';
      return;
    }
  }
  FError = "文件中没有工作簿数据";
}

TCompoundStream::~TCompoundStream() = default;

bool TCompoundStream::IsOpen() const { return FImpl->Stream != nullptr; }

// 0, not -1, when no workbook stream was found.
std::int64_t TCompoundStream::Size() const {
  return FImpl->Stream ? static_cast<std::int64_t>(gsf_input_size(FImpl->Stream)) : 0;
}

bool TCompoundStream::ReadAt(std::int64_t At, char *Into, std::size_t Count) const {
  // With no stream or a negative At, only a zero-byte request succeeds. A zero-byte request always
  // succeeds without touching the stream.
  if (!FImpl->Stream || At < 0 || Count == 0) return Count == 0;
  // gsf_input_seek returns true when it fails.
  if (gsf_input_seek(FImpl->Stream, static_cast<gsf_off_t>(At), G_SEEK_SET)) return false;
  return gsf_input_read(FImpl->Stream, Count, reinterpret_cast<guint8 *>(Into)) != nullptr;
}

// Classifies a file in three steps. A file that cannot be opened, or one without the eight-byte
// signature, is NotCompound. A signed file the compound reader rejects is Damaged. Otherwise the
// root entries decide, and the encryption entries are checked before the workbook names.
TCompoundKind ProbeCompoundFile(const char *Path) {
  InitGsfOnce();
  GError *err = nullptr;
  GsfInput *source = gsf_input_stdio_new(Path, &err);
  if (!source) {
    if (err) g_error_free(err);
    return TCompoundKind::NotCompound;
  }
  TRef holdSource(source);
  static const guint8 Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A file shorter than eight bytes is not read and counts as unsigned.
  const guint8 *head = gsf_input_size(source) >= 8 ? gsf_input_read(source, 8, nullptr) : nullptr;
  bool isSigned = head != nullptr;
  for (int i = 0; isSigned && i < 8; ++i) isSigned = head[i] == Signature[i];
  if (!isSigned) return TCompoundKind::NotCompound;
  // Rewinds so the compound reader starts at the header the check just consumed.
  gsf_input_seek(source, 0, G_SEEK_SET);
  GsfInfile *ole = gsf_infile_msole_new(source, &err);
  if (!ole) {
    if (err) g_error_free(err);
    return TCompoundKind::Damaged;
  }
  TRef holdOle(ole);
  const auto holds = [ole](const char *Name) {
    GsfInput *child = gsf_infile_child_by_name(ole, Name);
    if (!child) return false;
    g_object_unref(child);
    return true;
  };
  // Either entry alone marks the file Encrypted.
  if (holds("EncryptedPackage") || holds("EncryptionInfo")) return TCompoundKind::Encrypted;
  // Four case-sensitive spellings are tried here, not the six of TCompoundStream::Open.
  if (holds("Workbook") || holds("Book") || holds("WORKBOOK") || holds("BOOK")) return TCompoundKind::Workbook;
  return TCompoundKind::Other;
}

} // namespace Names
