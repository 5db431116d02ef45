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
  explicit TRef(gpointer AObject) : Object(AObject) {}
  ~TRef() {
    if (Object) g_object_unref(Object);
  }
  TRef(const TRef &) = delete;
  TRef &operator=(const TRef &) = delete;
};

bool SameAsciiNoCase(const char *A, const std::string &B) {
  std::size_t i = 0;
  for (; A[i] != '\0'; ++i) {
    if (i >= B.size()) return false;
    const unsigned char a = static_cast<unsigned char>(A[i]);
    const unsigned char b = static_cast<unsigned char>(B[i]);
    const auto Lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    if (Lower(a) != Lower(b)) return false;
  }
  return i == B.size();
}

// The child of Dir named Name: the exact name first, else the first whose
// name differs only in the letter case of ASCII letters. A new reference.
GsfInput *ChildNamed(GsfInfile *Dir, const std::string &Name) {
  if (GsfInput *Exact = gsf_infile_child_by_name(Dir, Name.c_str())) return Exact;
  const int Count = gsf_infile_num_children(Dir);
  for (int i = 0; i < Count; ++i) {
    const char *ChildName = gsf_infile_name_by_index(Dir, i);
    if (ChildName && SameAsciiNoCase(ChildName, Name)) return gsf_infile_child_by_index(Dir, i);
  }
  return nullptr;
}

// Why a container cannot be read, in the operator's words: the library's
// own message (English) is dropped with its error.
std::string Refusal(GError *Err, const char *Text) {
  if (Err) g_error_free(Err);
  return Text;
}

std::vector<std::string> SplitPath(const std::string &Name) {
  std::vector<std::string> Parts;
  std::string Part;
  for (char c : Name) {
    if (c == '/' || c == '\\') {
      if (!Part.empty()) Parts.push_back(Part);
      Part.clear();
    } else {
      Part += c;
    }
  }
  if (!Part.empty()) Parts.push_back(Part);
  return Parts;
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
    const std::vector<std::string> Parts = SplitPath(Name);
    if (Parts.empty() || !Zip) return nullptr;
    GsfInput *Current = nullptr;
    GsfInfile *Dir = Zip;
    for (std::size_t i = 0; i < Parts.size(); ++i) {
      GsfInput *Child = ChildNamed(Dir, Parts[i]);
      if (Current) g_object_unref(Current);
      Current = Child;
      if (!Current) return nullptr;
      if (i + 1 < Parts.size()) {
        if (!GSF_IS_INFILE(Current)) {
          g_object_unref(Current);
          return nullptr;
        }
        Dir = GSF_INFILE(Current);
      }
    }
    // A folder is not a member.
    if (GSF_IS_INFILE(Current) && gsf_infile_num_children(GSF_INFILE(Current)) > 0) {
      g_object_unref(Current);
      return nullptr;
    }
    return Current;
  }
};

TZipPackage::TZipPackage(const char *Path) : FImpl(std::make_unique<TImpl>()) {
  InitGsfOnce();
  GError *Err = nullptr;
  FImpl->Source = gsf_input_stdio_new(Path, &Err);
  if (!FImpl->Source) {
    FError = Refusal(Err, "文件无法打开");
    return;
  }
  Open();
}

TZipPackage::TZipPackage(const void *Data, std::size_t Size) : FImpl(std::make_unique<TImpl>()) {
  InitGsfOnce();
  FImpl->Source = gsf_input_memory_new(static_cast<const guint8 *>(Data), static_cast<gsf_off_t>(Size), FALSE);
  if (!FImpl->Source) {
    FError = "内容无法读取";
    return;
  }
  Open();
}

void TZipPackage::Open() {
  GError *Err = nullptr;
  FImpl->Zip = gsf_infile_zip_new(FImpl->Source, &Err);
  if (!FImpl->Zip) FError = Refusal(Err, "不是有效的 ZIP 压缩包");
}

TZipPackage::~TZipPackage() = default;

bool TZipPackage::IsOpen() const { return FImpl->Zip != nullptr; }

bool TZipPackage::Has(const std::string &Name) const {
  GsfInput *Member = FImpl->Open(Name);
  if (!Member) return false;
  g_object_unref(Member);
  return true;
}

std::int64_t TZipPackage::Size(const std::string &Name) const {
  GsfInput *Member = FImpl->Open(Name);
  if (!Member) return -1;
  TRef Hold(Member);
  return static_cast<std::int64_t>(gsf_input_size(Member));
}

bool TZipPackage::Read(const std::string &Name, const TSink &Sink, std::string &Error) const {
  GsfInput *Member = FImpl->Open(Name);
  if (!Member) {
    Error = "压缩包中没有 " + Name;
    return false;
  }
  TRef Hold(Member);
  constexpr std::size_t Piece = 64 * 1024;
  while (true) {
    const gsf_off_t Left = gsf_input_remaining(Member);
    if (Left <= 0) return true;
    const std::size_t n = Left < static_cast<gsf_off_t>(Piece) ? static_cast<std::size_t>(Left) : Piece;
    const guint8 *Data = gsf_input_read(Member, n, nullptr);
    if (!Data) {
      Error = Name + " 无法读取（压缩内容已损坏）";
      return false;
    }
    if (!Sink(reinterpret_cast<const char *>(Data), n)) return true;
  }
}

std::int64_t TMemoryPackage::Size(const std::string &Name) const {
  const auto It = Members.find(Name);
  return It == Members.end() ? -1 : static_cast<std::int64_t>(It->second.size());
}

bool TMemoryPackage::Read(const std::string &Name, const TSink &Sink, std::string &Error) const {
  const auto It = Members.find(Name);
  if (It == Members.end()) {
    Error = "压缩包中没有 " + Name;
    return false;
  }
  constexpr std::size_t Piece = 4096;
  for (std::size_t At = 0; At < It->second.size(); At += Piece)
    if (!Sink(It->second.data() + At, std::min(Piece, It->second.size() - At))) break;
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
  InitGsfOnce();
  GError *Err = nullptr;
  FImpl->Source = gsf_input_stdio_new(Path, &Err);
  if (!FImpl->Source) {
    FError = Refusal(Err, "文件无法打开");
    return;
  }
  Open();
}

TCompoundStream::TCompoundStream(const void *Data, std::size_t Size) : FImpl(std::make_unique<TImpl>()) {
  InitGsfOnce();
  FImpl->Source = gsf_input_memory_new(static_cast<const guint8 *>(Data), static_cast<gsf_off_t>(Size), FALSE);
  if (!FImpl->Source) {
    FError = "内容无法读取";
    return;
  }
  Open();
}

void TCompoundStream::Open() {
  GError *Err = nullptr;
  FImpl->Ole = gsf_infile_msole_new(FImpl->Source, &Err);
  if (!FImpl->Ole) {
    FError = Refusal(Err, "文件结构已损坏");
    return;
  }
  for (const char *Name : {"Workbook", "WORKBOOK", "workbook", "Book", "BOOK", "book"}) {
    FImpl->Stream = gsf_infile_child_by_name(FImpl->Ole, Name);
    if (FImpl->Stream && GSF_IS_INFILE(FImpl->Stream) && gsf_infile_num_children(GSF_INFILE(FImpl->Stream)) >= 0) {
      // A storage of that name, not a stream.
      g_object_unref(FImpl->Stream);
      FImpl->Stream = nullptr;
    }
    if (FImpl->Stream) {
      FBook = Name[0] == 'B' || Name[0] == 'b';
      return;
    }
  }
  FError = "文件中没有工作簿数据";
}

TCompoundStream::~TCompoundStream() = default;

bool TCompoundStream::IsOpen() const { return FImpl->Stream != nullptr; }

std::int64_t TCompoundStream::Size() const {
  return FImpl->Stream ? static_cast<std::int64_t>(gsf_input_size(FImpl->Stream)) : 0;
}

bool TCompoundStream::ReadAt(std::int64_t At, char *Into, std::size_t Count) const {
  if (!FImpl->Stream || At < 0 || Count == 0) return Count == 0;
  if (gsf_input_seek(FImpl->Stream, static_cast<gsf_off_t>(At), G_SEEK_SET)) return false;
  return gsf_input_read(FImpl->Stream, Count, reinterpret_cast<guint8 *>(Into)) != nullptr;
}

TCompoundKind ProbeCompoundFile(const char *Path) {
  InitGsfOnce();
  GError *Err = nullptr;
  GsfInput *Source = gsf_input_stdio_new(Path, &Err);
  if (!Source) {
    if (Err) g_error_free(Err);
    return TCompoundKind::NotCompound;
  }
  TRef HoldSource(Source);
  static const guint8 Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const guint8 *Head = gsf_input_size(Source) >= 8 ? gsf_input_read(Source, 8, nullptr) : nullptr;
  bool Signed = Head != nullptr;
  for (int i = 0; Signed && i < 8; ++i) Signed = Head[i] == Signature[i];
  if (!Signed) return TCompoundKind::NotCompound;
  gsf_input_seek(Source, 0, G_SEEK_SET);
  GsfInfile *Ole = gsf_infile_msole_new(Source, &Err);
  if (!Ole) {
    if (Err) g_error_free(Err);
    return TCompoundKind::Damaged;
  }
  TRef HoldOle(Ole);
  const auto Holds = [Ole](const char *Name) {
    GsfInput *Child = gsf_infile_child_by_name(Ole, Name);
    if (!Child) return false;
    g_object_unref(Child);
    return true;
  };
  if (Holds("EncryptedPackage") || Holds("EncryptionInfo")) return TCompoundKind::Encrypted;
  if (Holds("Workbook") || Holds("Book") || Holds("WORKBOOK") || Holds("BOOK")) return TCompoundKind::Workbook;
  return TCompoundKind::Other;
}

} // namespace Names
