#include "IniHelper.h"

#include "AppError.h"
#include "ProfileFile.h"
#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum class TReadStatus { Found, Missing, Failed };

// Reads the raw (trimmed, unquoted, uncapped) value of Key in Section.
TReadStatus ReadIniValue(const QString &Section, const QString &Key, QString *Value) {
  // Only a regular file is read: a symbolic link, folder, FIFO or device
  // never is (a FIFO would block).
  std::optional<QByteArray> bytes;
  try {
    bytes = Data::ReadRegularFile(Data::IniPath());
  } catch (const EAppError &) {
    // A settings file that cannot be read is answered by each reader's own
    // rule (the default, or the value that says "unreadable"); the reason is
    // not shown.
    return TReadStatus::Failed;
  }
  if (!bytes) return TReadStatus::Missing;
  return TProfileDocument::FromBytes(*bytes).Lookup(Section, Key, Value) ? TReadStatus::Found : TReadStatus::Missing;
}

QString StripTrailingSpaces(QString Text) {
  qsizetype end = Text.size();
  while (end > 0 && Text[end - 1] == u' ') --end;
  Text.truncate(end);
  return Text;
}

int DigitValue(QChar C, int Base) {
  const char16_t u = C.unicode();
  int d = -1;
  if (u >= u'0' && u <= u'9')
    d = u - u'0';
  else if (u >= u'a' && u <= u'f')
    d = u - u'a' + 10;
  else if (u >= u'A' && u <= u'F')
    d = u - u'A' + 10;
  return d < Base ? d : -1;
}

} // namespace

QString Data::IniPath() { return QDir::current().filePath(QStringLiteral("Config.ini")); }

bool Data::TryStrToInt(const QString &Text, int *Value) {
  qsizetype i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) {
    negative = Text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < Text.size() && Text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= Text.size()) return false;
  // Decimal: magnitude up to 2^31 (the minimum needs it); hexadecimal: 32 bits.
  const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  quint64 magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int d = DigitValue(Text[i], base);
    if (d < 0) return false;
    magnitude = magnitude * static_cast<quint64>(base) + static_cast<quint64>(d);
    if (magnitude > limit) return false;
  }
  const quint32 bits = static_cast<quint32>(negative ? (~magnitude + 1) : magnitude);
  if (Value) *Value = static_cast<int>(bits);
  return true;
}

QString Data::ReadIniString(const QString &Section, const QString &Key, const QString &Default) {
  QString value;
  switch (ReadIniValue(Section, Key, &value)) {
  case TReadStatus::Found: return value.left(IniMaxValueLength);
  case TReadStatus::Missing: return StripTrailingSpaces(Default).left(IniMaxValueLength);
  case TReadStatus::Failed: break;
  }
  return QString();
}

bool Data::IniKeyExists(const QString &Section, const QString &Key) {
  QString value;
  return ReadIniValue(Section, Key, &value) == TReadStatus::Found;
}

int Data::ReadIniInteger(const QString &Section, const QString &Key, int Default) {
  QString value;
  switch (ReadIniValue(Section, Key, &value)) {
  case TReadStatus::Found: {
    int result = 0;
    return Data::TryStrToInt(value.left(IniMaxValueLength), &result) ? result : Default;
  }
  case TReadStatus::Missing: return Default;
  case TReadStatus::Failed: break;
  }
  return -1;
}

bool Data::ReadIniBool(const QString &Section, const QString &Key, bool Default) {
  QString value;
  switch (ReadIniValue(Section, Key, &value)) {
  case TReadStatus::Found: {
    value = value.left(IniMaxValueLength);
    if (value == QLatin1String("True")) return true;
    if (value == QLatin1String("False")) return false;
    int result = 0;
    return Data::TryStrToInt(value, &result) ? result != 0 : Default;
  }
  case TReadStatus::Missing: return Default;
  case TReadStatus::Failed: break;
  }
  // A file that cannot be read gives what the caller would have without it:
  // an option never switches itself off because its file is unreadable.
  return Default;
}

bool Data::WriteIniString(const QString &Section, const QString &Key, const QString &Value) {
  return Data::WriteIniStrings(Section, {{Key, Value}});
}

bool Data::WriteIniStrings(const QString &Section, const QList<QPair<QString, QString>> &Values) {
  const QString path = Data::IniPath();
  TProfileDocument doc;
  // A symbolic link is never followed: the settings are never written to a
  // file outside the event folder.
  // The settings file's writers answer with false, and their callers say the
  // failure in their own words: the reason of a refusal is not shown.
  try {
    if (const std::optional<QByteArray> bytes = Data::ReadRegularFile(path)) {
      if (!QFileInfo(path).isWritable()) return false;
      doc = TProfileDocument::FromBytes(*bytes);
    }
    for (const auto &kv : Values) doc.SetValue(Section, kv.first, kv.second);
    // A temporary file in the same folder, flushed, checked, synced and renamed over Config.ini.
    Data::WriteFileSafely(path, doc.ToBytes());
  } catch (const EAppError &) {
    return false;
  }
  return true;
}
