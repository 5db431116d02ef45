#include "EventLock.h"

#include <QDir>

TEventLock::TEventLock() : FLock(QDir::current().filePath(QStringLiteral("Kalvandra.lock"))) {
  // Only a lock whose process has ended is stale, however old it is.
  FLock.setStaleLockTime(0);
}

bool TEventLock::TryLock(QString *Message) {
  if (FLock.tryLock(0) || FLock.error() != QLockFile::LockFailedError) return true;
  qint64 pid = 0;
  QString host, app;
  FLock.getLockInfo(&pid, &host, &app);
  if (Message)
    *Message =
        QStringLiteral("这个活动文件夹已经由另一个抽奖程序打开（进程 %1）：\n%2\n\n同一个活动只能由一个抽奖程序抽奖，"
                       "否则中奖结果会互相覆盖。请切换到已经打开的抽奖程序，或者先关闭它。")
            .arg(pid)
            .arg(QDir::toNativeSeparators(QDir::currentPath()));
  return false;
}
