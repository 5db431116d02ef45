#pragma once
// Reading the containers of the workbooks a participant list comes in: the
// zip package of an Excel 2007+ workbook (.xlsx) and the OLE2 compound file
// of an Excel 97-2003 workbook or of an encrypted Excel 2007+ workbook.
// Kept free of Qt headers: the container library's headers clash with Qt's
// keywords.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Names {

// A package of named members (parts), opened for reading.
class TPackage {
public:
  virtual ~TPackage() = default;
  virtual bool IsOpen() const = 0;
  const std::string &Error() const { return FError; }
  // True when the package holds the member Name ("xl/workbook.xml": folders
  // separated by '/'; the letter case of the ASCII letters is not looked at).
  virtual bool Has(const std::string &Name) const = 0;
  // The size of the member once unpacked, as the package declares it; -1
  // when there is no such member. (A zip member is never read beyond it.)
  virtual std::int64_t Size(const std::string &Name) const = 0;
  // Hands the member's bytes to Sink in pieces, in order; Sink returns false
  // to stop early. False, with a reason in Error, when the member is missing
  // or cannot be read whole (a damaged archive).
  using TSink = std::function<bool(const char *Data, std::size_t Size)>;
  virtual bool Read(const std::string &Name, const TSink &Sink, std::string &Error) const = 0;

protected:
  std::string FError;
};

// A zip package: an .xlsx, an .ods.
class TZipPackage : public TPackage {
public:
  // Opens the file at Path (UTF-8 on POSIX); IsOpen() tells whether it is a
  // zip archive that could be read, Error() why not.
  explicit TZipPackage(const char *Path);
  // Opens the zip archive in Data (which must outlive the package).
  TZipPackage(const void *Data, std::size_t Size);
  ~TZipPackage() override;
  TZipPackage(const TZipPackage &) = delete;
  TZipPackage &operator=(const TZipPackage &) = delete;

  bool IsOpen() const override;
  bool Has(const std::string &Name) const override;
  std::int64_t Size(const std::string &Name) const override;
  bool Read(const std::string &Name, const TSink &Sink, std::string &Error) const override;

private:
  void Open();
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A package whose members are given as bytes (tests and fuzz targets).
class TMemoryPackage : public TPackage {
public:
  std::map<std::string, std::string> Members;
  bool IsOpen() const override { return true; }
  bool Has(const std::string &Name) const override { return Members.count(Name) > 0; }
  std::int64_t Size(const std::string &Name) const override;
  bool Read(const std::string &Name, const TSink &Sink, std::string &Error) const override;
};

// The workbook stream ("Workbook", or "Book" of Excel 5.0/95) of an OLE2
// compound file, read at any place.
class TCompoundStream {
public:
  // Opens the file at Path, or the compound file in Data (which must outlive
  // the stream). IsOpen() tells whether a workbook stream was found.
  explicit TCompoundStream(const char *Path);
  TCompoundStream(const void *Data, std::size_t Size);
  ~TCompoundStream();
  TCompoundStream(const TCompoundStream &) = delete;
  TCompoundStream &operator=(const TCompoundStream &) = delete;
  bool IsOpen() const;
  const std::string &Error() const { return FError; }
  // True when the stream is "Book" (Excel 5.0/95).
  bool IsBook() const { return FBook; }
  std::int64_t Size() const;
  // Reads Count bytes at At into Into; false when they cannot be read.
  bool ReadAt(std::int64_t At, char *Into, std::size_t Count) const;

private:
  void Open();
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FError;
  bool FBook = false;
};

// What an OLE2 compound file holds, as far as a participant import cares.
enum class TCompoundKind {
  NotCompound, // no compound-file signature
  Damaged,     // the signature, but the container cannot be read
  Encrypted,   // "EncryptionInfo" and "EncryptedPackage": an Excel 2007+ workbook with a password
  Workbook,    // a "Workbook" or "Book" stream: an Excel 97-2003 (or older) workbook
  Other        // another kind of compound document (Word, PowerPoint, ...)
};
TCompoundKind ProbeCompoundFile(const char *Path);

} // namespace Names
