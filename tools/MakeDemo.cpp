// Fills a folder with a small ready event: prizes, a few hundred participants,
// prize pictures, a stage background and Config.ini. The installed program's
// music is copied in wherever a music file is missing (in a build folder the
// run script copies the music of the source tree). An existing database in
// the folder is never touched.
#include "EventFolder.h"
#include "IniHelper.h"
#include "LuckyVersion.h"
#include "SqliteHelper.h"
#include "StageArt.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cstdio>

namespace {
struct TDemoPrize {
  const char *Title;
  int All, Per;
  const char *Gift;
  const char *Pic;
  QColor Color;
};

QStringList ChineseNames(int Count) {
  const QString surnames = QStringLiteral(
      "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭"
      "陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
  const QString given = QStringLiteral(
      "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彩春菊兰凤洁梅琳素云莲真环雪荣爱妹霞香月莺媛"
      "艳瑞凡佳嘉琼勤珍贞莉桂娣叶璧璐娅琦晶妍茜秋珊莎锦黛青倩婷姣婉娴瑾颖露瑶怡婵雁蓓纨仪荷丹蓉眉君琴蕊薇菁梦岚苑婕馨瑗"
      "琰韵融园艺咏卿聪澜纯毓悦昭冰爽琬茗羽希宁欣飘育滢馥筠柔竹霭凝晓欢霄枫芸菲寒伊亚宜可姬舒影荔枝思丽");
  QRandomGenerator rng(2027);
  QStringList names;
  QSet<QString> seen;
  while (names.size() < Count) {
    QString n = surnames.at(rng.bounded(surnames.size()));
    n += given.at(rng.bounded(given.size()));
    if (rng.bounded(3) != 0) n += given.at(rng.bounded(given.size()));
    if (seen.contains(n)) continue;
    seen.insert(n);
    names << n;
  }
  return names;
}
} // namespace

int main(int argc, char **argv) {
  // Only pictures are drawn: no window is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // One folder; --help and --version answer, any other option is refused (no folder is made of it).
  const QStringList arguments = QCoreApplication::arguments();
  const char *usage = "usage: ZorvaneDemo EVENT_FOLDER\n"
                      "Fills EVENT_FOLDER (made when missing) with a small event ready to draw.\n";
  const QString first = arguments.value(1);
  if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
    fputs(usage, stdout);
    return 0;
  }
  if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
    printf("ZorvaneDemo %s\n", AppVersion);
    return 0;
  }
  if (arguments.size() != 2 || first.isEmpty() || first.startsWith(u'-')) {
    fputs(usage, stderr);
    return 2;
  }
  QDir dir(first);
  if (!dir.mkpath(QStringLiteral(".")) || !QDir::setCurrent(dir.absolutePath())) {
    fprintf(stderr, "cannot use the folder %s\n", qPrintable(first));
    return 1;
  }
  for (const char *sub : {"奖品图片", "背景图片", "抽奖音乐/Start", "抽奖音乐/end"})
    QDir().mkpath(QString::fromUtf8(sub));
  // The number copied says nothing here: a music file that is there stays the event's own.
  Stage::AddInstalledMusic(QDir::currentPath());
  if (QFile::exists(DbFileName)) {
    fprintf(stderr, "%s already holds a database; nothing changed\n", qPrintable(first));
    return 0;
  }
  const TDemoPrize prizes[] = {
      {"特等奖", 1, 1, "笔记本电脑", "laptop.png", QColor(0xC6, 0x28, 0x28)},
      {"一等奖", 3, 3, "智能手机", "phone.png", QColor(0x1E, 0x6F, 0xC8)},
      {"二等奖", 5, 5, "平板电脑", "tablet.png", QColor(0x2E, 0x7D, 0x32)},
      {"三等奖", 10, 5, "蓝牙耳机", "earbuds.png", QColor(0x6A, 0x1B, 0x9A)},
      {"幸运奖", 30, 10, "新年红包", "redpacket.png", QColor(0xE6, 0x51, 0x00)},
  };
  try {
    TDbTransaction tx;
    TSQLiteStatement insPrize(tx.Db(),
                              QStringLiteral("insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort) "
                                             "values(?,?,0,?,?,?,?)"));
    int sort = 1;
    for (const TDemoPrize &pr : prizes) {
      insPrize.Exec(
          {QString::fromUtf8(pr.Title), pr.All, pr.Per, QString::fromUtf8(pr.Gift), QString::fromUtf8(pr.Pic), sort++});
      Stage::PrizePicture(QString::fromUtf8(pr.Gift), pr.Color)
          .save(QStringLiteral("奖品图片/") + QString::fromUtf8(pr.Pic));
    }
    TSQLiteStatement insName(tx.Db(), QStringLiteral("insert into tb_Name(Title) values(?)"));
    for (const QString &n : ChineseNames(300)) insName.Exec({n});
    tx.Commit();
  } catch (const std::exception &e) {
    fprintf(stderr, "cannot create the demo database: %s\n", e.what());
    return 1;
  }
  // A stage background under the 200 KB limit.
  const QPixmap bg = Stage::DefaultBackground(QSize(1600, 900));
  for (int quality = 85; quality >= 40; quality -= 15) {
    QFile::remove(QStringLiteral("背景图片/demo-stage.jpg"));
    bg.save(QStringLiteral("背景图片/demo-stage.jpg"), "JPG", quality);
    if (QFileInfo(QStringLiteral("背景图片/demo-stage.jpg")).size() <= qint64(200) * 1024) break;
  }
  const QString m = QStringLiteral("Main");
  bool written = Data::WriteIniString(m, QStringLiteral("BackgroundPic"), QStringLiteral("demo-stage.jpg"));
  written &= Data::WriteIniString(m, QStringLiteral("MainTitle"), QStringLiteral("Zorvane 2027 年会"));
  written &= Data::WriteIniString(m, QStringLiteral("SubTitle"), QStringLiteral("幸运大抽奖"));
  written &= Data::WriteIniString(m, QStringLiteral("PrizeSort"), QStringLiteral("desc"));
  written &= Data::WriteIniString(m, QStringLiteral("NotAllowRepeat"), QStringLiteral("True"));
  if (!written) fprintf(stderr, "Config.ini could not be written in %s\n", qPrintable(dir.absolutePath()));
  printf("demo event ready in %s\n", qPrintable(dir.absolutePath()));
  return 0;
}
