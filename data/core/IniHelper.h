#pragma once
// The settings file Config.ini in the working directory.
//
// Every call works out the path again, opens the file, reads or writes one
// value and releases the file, so an edit made with a text editor is seen by
// the next read. The file follows the Windows profile-file rules (see
// ProfileFile.h); its encoding is kept (TextCodec.h), and a new file is
// UTF-8 without byte-order mark with CRLF line ends.
#include <QList>
#include <QPair>
#include <QString>

namespace Data {
// The working directory's Config.ini, worked out on every call.
QString IniPath();
} // namespace Data

// Longest value a read returns, in UTF-16 code units; longer values are cut.
constexpr int IniMaxValueLength = 2047;

namespace Data {
// The stored text of Key in Section, at most IniMaxValueLength characters.
// Default (trailing spaces removed, also cut to that length) when the file,
// the section or the key is missing. Empty text when the file exists but
// cannot be read (for example when Config.ini is a folder), or is no regular
// file: a symbolic link is never followed, a FIFO never opened.
QString ReadIniString(const QString &Section, const QString &Key, const QString &Default);
// Whether the file holds Key in Section (false too when it cannot be read).
bool IniKeyExists(const QString &Section, const QString &Key);
// The stored integer: decimal with an optional sign, or hexadecimal after a
// "$", "0x" or "0X" prefix (see TryStrToInt). Default when missing, empty or
// not an integer; -1 when the file exists but cannot be read.
int ReadIniInteger(const QString &Section, const QString &Key, int Default);
// "True" is true and "False" is false (exactly these spellings); any other
// value is read as an integer, true unless 0; a value that is neither gives
// Default, as does a missing key or a file that exists but cannot be read.
bool ReadIniBool(const QString &Section, const QString &Key, bool Default);
// Writes Value as the text of Key in Section, creating the file, the section
// and the key as needed; every other line keeps its bytes. The new file is
// written beside the old one and renamed over it, so the old file stays
// whole until the new one is complete. False when the file or its folder
// cannot be written, or Config.ini is no regular file (a symbolic link is
// never followed, so no file outside the folder is written); the old file is
// then untouched.
[[nodiscard]] bool WriteIniString(const QString &Section, const QString &Key, const QString &Value);
// Writes Values (key, text) into Section in their order, as that many
// WriteIniString calls would, but reading and replacing the file once (the
// settings window saves all its keys on every change). False (and the file
// untouched) when the file or its folder cannot be written.
[[nodiscard]] bool WriteIniStrings(const QString &Section, const QList<QPair<QString, QString>> &Values);

// Integer text: an optional '+' or '-', then decimal digits, or a "$", "0x"
// or "0X" prefix and hexadecimal digits. Decimal values must lie within the
// 32-bit signed range; hexadecimal values may use all 32 bits and are taken
// as two's complement ("$FFFFFFFF" is -1). Nothing else is allowed, not even
// blanks. False when Text is no such integer.
bool TryStrToInt(const QString &Text, int *Value);
} // namespace Data
