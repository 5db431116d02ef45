#pragma once
// The OLE2 compound-document container of an Excel 97-2003 workbook. Kept
// free of Qt headers: the container library's headers clash with Qt's
// keywords.
#include <cstddef>
#include <string>

namespace Names {

// Writes Data as the stream "Workbook" of a new compound file at Path (UTF-8
// on POSIX). False with a reason in Error when the file cannot be written.
[[nodiscard]] bool WriteOleWorkbook(const char *Path, const char *Data, std::size_t Size, std::string &Error);

} // namespace Names
