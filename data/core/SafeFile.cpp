#include "SafeFile.h"

#include <QFileInfo>
#include <QSaveFile>

bool Data::WriteFileSafely(const QString &Path, const QByteArray &Bytes, QString *Error) {
  const auto fail = [Error](const QString &Why) {
    if (Error) *Error = Why;
    return false;
  };
  const QFileInfo info(Path);
  if (info.exists() && !info.isFile()) return fail(QStringLiteral("不是普通文件：") + info.fileName());
  QSaveFile save(Path);
  save.setDirectWriteFallback(false);
  if (!save.open(QIODevice::WriteOnly)) return fail(save.errorString());
  if (save.write(Bytes) != Bytes.size() || !save.flush() || save.error() != QFileDevice::NoError) {
    const QString why = save.errorString();
    save.cancelWriting();
    return fail(why);
  }
  // commit() syncs the new file to the disk before it renames it.
  if (!save.commit()) return fail(save.errorString());
  return true;
}
