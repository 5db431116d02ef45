#pragma once
// Reading the containers of the workbooks a participant list comes in: the
// zip package of an Excel 2007+ workbook (.xlsx) and the OLE2 compound file
// of an Excel 97-2003 workbook or of an encrypted Excel 2007+ workbook.
// Kept free of Qt headers: the container library's headers clash with Qt's
// keywords.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Names {

// A zip package opened for reading its members.
class TZipPackage {
public:
  // Opens the file at Path (UTF-8 on POSIX); IsOpen() tells whether it is a
  // zip archive that could be read, Error() why not.
  explicit TZipPackage(const char *Path);
  ~TZipPackage();
  TZipPackage(const TZipPackage &) = delete;
  TZipPackage &operator=(const TZipPackage &) = delete;

  bool IsOpen() const;
  const std::string &Error() const { return FError; }
  // True when the package holds the member Name ("xl/workbook.xml": folders
  // separated by '/'; the letter case of the ASCII letters is not looked at).
  bool Has(const std::string &Name) const;
  // Hands the member's bytes to Sink in pieces, in order; Sink returns false
  // to stop early. False, with a reason in Error, when the member is missing
  // or cannot be read whole (a damaged archive).
  using TSink = std::function<bool(const char *Data, std::size_t Size)>;
  bool Read(const std::string &Name, const TSink &Sink, std::string &Error) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FError;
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
