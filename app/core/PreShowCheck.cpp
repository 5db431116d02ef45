#include "PreShowCheck.h"

#include "DrawLog.h"
#include "IniHelper.h"
#include "RecordHelper.h"
#include "SqliteHelper.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {
const QString KMusic = QStringLiteral("抽奖音乐");

// The music the show plays, with what each is for.
struct TMusic {
  const char16_t *SubPath;
  const char16_t *Use;
};
constexpr TMusic KMusicFiles[] = {
    {u"Start/worldcup.mp3", u"滚动名单时"}, {u"end/end.mp3", u"停止时"}, {u"背景音乐1.mp3", u"显示抽奖结果时"}};

bool CanWriteFolder(const QString &Folder) {
  const QFileInfo info(Folder);
  return info.isDir() && info.isWritable();
}
} // namespace

QString Stage::ReadOnlyEventText() { return QStringLiteral("这个活动文件夹不能写入：抽奖结果将无法保存"); }

bool Stage::CanSaveResults(const QString &Folder) {
  if (!CanWriteFolder(Folder)) return false;
  try {
    // A row written back unchanged, never committed: the rollback journal
    // is made and the file locked for writing, as a round needs. A prize's
    // row when there is one: its page is not the file's first, whose
    // rollback would make this connection read the file anew, which the
    // draw's candidates and seal would take for another program's write.
    // Else the file's own version number, whatever tables the file has (an
    // older one that could not be brought up to date lacks some).
    TDbTransaction tx;
    bool written = false;
    if (Data::HasTable(tx.Db(), QStringLiteral("tb_Prize"))) {
      tx.Db().ExecSQL(
          QStringLiteral(" update tb_Prize set Sort = Sort where id = (select min(id) from tb_Prize) \r\n"));
      written = tx.Db().Changes() > 0;
    }
    if (!written) {
      const qint64 version = tx.Db().GetTable(QStringLiteral("PRAGMA user_version"))->FieldAsInteger(0);
      tx.Db().ExecSQL(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
    }
  } catch (const ESQLiteException &error) {
    const int code = error.Code() & 0xFF;
    return code != SQLITE_READONLY && code != SQLITE_CANTOPEN && code != SQLITE_PERM;
  }
  return true;
}

QList<TShowFinding> Stage::PreShowFindings(const QString &Folder, const TPictureCheck &Picture) {
  QList<TShowFinding> out;
  const QDir dir(Folder);
  TDbSession session;
  if (!CanSaveResults(Folder))
    out.append({ReadOnlyEventText(),
                QStringLiteral("把活动文件夹复制到可以写入的位置（例如“文档”），再用“切换活动文件夹...”打开它。")});
  // Who and what is drawn.
  const QList<QStringList> prizes = Records::PrizeRows();
  const int names = int(Data::Query(QStringLiteral(" select count(*) from tb_Name \r\n"))->FieldAsInteger(0));
  if (prizes.isEmpty())
    out.append({QStringLiteral("还没有设置奖项"), QStringLiteral("右键单击舞台，选择“第一步：设置奖项”。")});
  if (names == 0)
    out.append({QStringLiteral("还没有设置名单"), QStringLiteral("右键单击舞台，选择“第二步：设置名单”。")});
  qint64 open = 0;
  for (const QStringList &p : prizes) open += qMax(0, p.value(pcAllNum).toInt() - p.value(pcHadNum).toInt());
  const bool noRepeat = Data::ReadIniBool(QStringLiteral("Main"), QStringLiteral("NotAllowRepeat"), true);
  const int candidates =
      noRepeat ? int(Data::Query(QStringLiteral(" select count(*) from tb_Name where PrizeID is null or PrizeID = ''"))
                         ->FieldAsInteger(0))
               : names;
  if (names > 0 && open > candidates)
    out.append({QStringLiteral("还要抽取 %1 个名额，但只有 %2 人可以中奖").arg(open).arg(candidates),
                QStringLiteral("减少奖项的名额，或在名单中加入更多人员。")});
  // What the audience sees and hears.
  for (const TMusic &m : KMusicFiles) {
    const QFileInfo info(dir.filePath(KMusic + u'/' + QString::fromUtf16(m.SubPath)));
    if (!info.isFile() || info.size() == 0)
      out.append(
          {QStringLiteral("找不到%1播放的音乐：%2").arg(QString::fromUtf16(m.Use), QString::fromUtf16(m.SubPath)),
           QStringLiteral("在“系统设置”中选择音乐文件，或把 MP3 文件放到活动文件夹的“抽奖音乐”中。")});
  }
  for (const QStringList &p : prizes) {
    const QString pic = p.value(pcPicName);
    if (pic.isEmpty()) continue;
    const QString path = dir.filePath(QStringLiteral("奖品图片/") + pic);
    const QString why =
        QFileInfo(path).isFile() ? (Picture ? Picture(path, false) : QString()) : QStringLiteral("文件不存在");
    if (!why.isEmpty())
      out.append({QStringLiteral("奖项“%1”的图片不能好好显示（%2）：%3").arg(p.value(pcTitle), why, pic),
                  QStringLiteral("在“第一步：设置奖项”中为这个奖项另选一张图片。")});
  }
  const QString background = Data::ReadIniString(QStringLiteral("Main"), QStringLiteral("BackgroundPic"), QString());
  if (!background.isEmpty()) {
    const QString path = dir.filePath(QStringLiteral("背景图片/") + background);
    const QString why =
        QFileInfo(path).isFile() ? (Picture ? Picture(path, true) : QString()) : QStringLiteral("文件不存在");
    if (!why.isEmpty())
      out.append({QStringLiteral("舞台背景不能好好显示（%1）：%2").arg(why, background),
                  QStringLiteral("在“系统设置”中另选一张横向（16:9 左右）的背景图片。")});
  }
  // What the event keeps.
  const QFileInfo log(TDrawLog(Folder).FilePath());
  if (log.isSymLink() || (log.exists() ? (!log.isFile() || !log.isWritable()) : !CanWriteFolder(Folder)))
    out.append({QStringLiteral("抽奖记录 %1 不能写入").arg(TDrawLog::FileName()),
                QStringLiteral("检查活动文件夹和这个文件的写入权限；它不能是文件夹或链接。")});
  return out;
}
