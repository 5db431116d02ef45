#pragma once
// Replacing a file without ever leaving it empty or half written.
#include <QByteArray>
#include <QString>

namespace Data {
// Writes Bytes to a temporary file beside Path, flushes it, checks every
// step for errors (a full disk shows only when buffered data is flushed),
// syncs it to the disk and renames it over Path. On any error the old file
// keeps its bytes, the temporary file is removed, Error (when given) says why
// and the result is false. Path must be a regular file or not exist yet.
[[nodiscard]] bool WriteFileSafely(const QString &Path, const QByteArray &Bytes, QString *Error = nullptr);
} // namespace Data
