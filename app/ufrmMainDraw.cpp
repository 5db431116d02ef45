// The stage's draw: appearance from the settings, the SPACE steps, the roll,
// recording the rounds, the music, the results and the reset.
#include "ufrmMain.h"

#include "AppError.h"
#include "ColorHelper.h"
#include "DrawEngine.h"
#include "FontHelper.h"
#include "IniHelper.h"
#include "MessageHelper.h"
#include "SqliteHelper.h"
#include "StretchImage.h"

#include <QAction>
#include <QAudioOutput>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {
bool g_musicEnabled = true;
const QString kMain = QStringLiteral("Main");

// Labels break lines at "\n"; the stage's texts use "\r\n" and "\r".
QString DisplayText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  return text;
}

void SetLabelColor(QLabel *label, const QColor &color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

QPixmap LoadPicture(const QString &path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage img = reader.read();
  if (img.isNull())
    throw EAppError(QStringLiteral("图片无法读取（%1）：%2").arg(reader.errorString(), QDir::toNativeSeparators(path)));
  return QPixmap::fromImage(img);
}

// Runs the rest of a scope when it ends (also when an error leaves it).
template <typename F> struct TFinally {
  F f;
  ~TFinally() { f(); }
};
template <typename F> TFinally<F> Finally(F f) { return TFinally<F>{f}; }
} // namespace

void TFrmMain::SetMusicEnabled(bool on) { g_musicEnabled = on; }

// ------------------------------------------------------------------ appearance

void TFrmMain::ApplyTitle(QLabel *label, const QString &prefix, const QString &defaultText, int designedTop) {
  const QString text = ReadIniString(kMain, prefix, defaultText);
  const int top = ReadIniInteger(kMain, prefix + QStringLiteral("Top"), 0);
  const int bottom = ReadIniInteger(kMain, prefix + QStringLiteral("Bottom"), 0);
  const int left = ReadIniInteger(kMain, prefix + QStringLiteral("Left"), 0);
  const int right = ReadIniInteger(kMain, prefix + QStringLiteral("Right"), 0);
  const QString family = ReadIniString(kMain, prefix + QStringLiteral("Font"), QStringLiteral("Tahoma"));
  const int size = ReadIniInteger(kMain, prefix + QStringLiteral("FontSize"), prefix == QLatin1String("MainTitle") ? 35 : 25);
  const QString colorText = ReadIniString(kMain, prefix + QStringLiteral("FontColor"),
                                          prefix == QLatin1String("MainTitle") ? QStringLiteral("clWhite") : QStringLiteral("clYellow"));
  label->setText(text);
  QFont f = label->font();
  SetFontFamily(f, family);
  if (size > 0) f.setPointSize(size);
  label->setFont(f);
  SetLabelColor(label, ColorToQColor(StringToColor(colorText)));
  label->adjustSize();
  const int x = (ScreenWidth() - label->width()) / 2 + left - right;
  const int y = designedTop + top - bottom;
  PlaceControl(label, x, y);
  label->show();
}

void TFrmMain::ApplyStageSettings() {
  // 1. Background.
  const QString bg = ReadIniString(kMain, QStringLiteral("BackgroundPic"), QString());
  if (!bg.isEmpty()) {
    const QString path = QDir(FBaseDir).filePath(QStringLiteral("背景图片/") + bg);
    const QFileInfo fi(path);
    if (fi.isFile()) {
      // The same unchanged file is not decoded again (the settings window
      // applies the stage on every keystroke).
      const QString stamp = fi.absoluteFilePath() + QLatin1Char('|') + QString::number(fi.size()) + QLatin1Char('|') +
                            QString::number(fi.lastModified().toMSecsSinceEpoch());
      if (stamp != FBackgroundStamp) {
        imgBg->setPicture(LoadPicture(path));
        FBackgroundStamp = stamp;
      }
    }
  }
  // 2. Main title, 3. subtitle.
  ApplyTitle(lblMainTitle, QStringLiteral("MainTitle"), QStringLiteral("Zorvane抽奖软件"), 65);
  ApplyTitle(lblSubTitle, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式"), 123);
  // 4. Central text.
  const QString family = ReadIniString(kMain, QStringLiteral("LuckyFont"), QStringLiteral("Tahoma"));
  const int size = ReadIniInteger(kMain, QStringLiteral("LuckyFontSize"), 35);
  const QColor color = ColorToQColor(StringToColor(ReadIniString(kMain, QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow"))));
  QFont f = lblLucky->font();
  SetFontFamily(f, family);
  if (size > 0) f.setPointSize(size);
  lblLucky->setFont(f);
  SetLabelColor(lblLucky, color);
  if (FDrawState != dsShowingResults) SetLabelText(lblLucky, lblLucky->text());
  lblLucky->show();
  // 5. The no-repeat option of the draw.
  FNotAllowRepeat = ReadIniBool(kMain, QStringLiteral("NotAllowRepeat"), true);
}

// ------------------------------------------------------------------ the draw

void TFrmMain::LoadCurrentPrize() {
  FPrizeSort = ReadIniString(kMain, QStringLiteral("PrizeSort"), QStringLiteral("asc"));
  const QString order = PrizeSortKeyword(FPrizeSort); // refuses anything but asc/desc
  TPrizeRow prize;
  if (LoadNextPrize(order, prize)) {
    FDrawState = dsReady;
    NShowLuckyName->setEnabled(false);
    FPrizeId = prize.Id;
    FTitle = prize.Title;
    FPrizeTitle = prize.PrizeTitle;
    FAllNum = prize.AllNum;
    FHadNum = prize.HadNum;
    FPerNum = prize.PerNum;
    const TRoundPlan plan = PlanRound(FAllNum, FHadNum, FPerNum);
    FLeftNum = plan.LeftNum;
    FThisNum = plan.ThisNum;
    FRoundTotal = plan.RoundTotal;
    FRoundNo = plan.RoundNo;
    const QString pic = QDir::current().filePath(QStringLiteral("奖品图片/") + prize.PicName);
    if (!prize.PicName.isEmpty() && QFileInfo(pic).isFile()) imgPrizePic->setPicture(LoadPicture(pic));
    else imgPrizePic->clearPicture();
    SetLabelText(lblPrizeTitle, DisplayText(PrizeDescription(FTitle, FPrizeTitle)));
    SetLabelText(lblCurrentPrize, StatusLine(FTitle, plan, FHadNum, FAllNum));
    PlaceControl(lblCurrentPrize, (width() - lblCurrentPrize->width()) / 2, lblCurrentPrize->y());
    lblMainTitle->show();
    lblSubTitle->show();
    lblCurrentPrize->show();
    return;
  }
  FDrawState = dsAllDrawn;
  NShowLuckyName->setEnabled(true);
  FThisNum = 0;
  SetLabelText(lblPrizeTitle, QString());
  imgPrizePic->clearPicture();
  if (AskConfirm(QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？"))) {
    FDrawState = dsShowingResults;
    ShowAllResults();
  }
}

void TFrmMain::DrawKey() {
  // One action at a time: a press that comes while an action or a tick runs is ignored.
  if (FBusy) return;
  FBusy = true;
  const auto done = Finally([this] { FBusy = false; });
  // Each action uses one database connection for all its statements.
  switch (FDrawState) {
  case dsReady: {
    FDrawState = dsRolling;
    PlayStartMusic();
    FPicked.clear();
    FRollTicked = false;
    try {
      LoadCandidates();
    } catch (...) {
      FDrawState = dsReady;
      throw;
    }
    tmrPreview->start();
    break;
  }
  case dsRolling: {
    // A stop before the roll has shown its first names records nobody: it is
    // ignored, and the roll goes on.
    if (!FRollTicked) return;
    tmrPreview->stop();
    PlayEndMusic();
    TDbSession session;
    // When the round cannot be written (the database is locked, say), the
    // error is shown and the names stay on screen, still to be recorded: the
    // next SPACE tries the same round again.
    SaveRound();
    FDrawState = dsReady;
    LoadCurrentPrize();
    break;
  }
  case dsShowingResults:
    tmrPreview->stop();
    if (AskConfirm(QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？"))) ShowAllResults();
    break;
  case dsIdle:
  case dsAllDrawn: {
    TDbSession session;
    LoadCurrentPrize();
    break;
  }
  }
}

void TFrmMain::LoadCandidates() {
  FCandidates = ::LoadCandidates(FNotAllowRepeat);
}

void TFrmMain::tmrPreviewTimer() {
  if (FBusy) return;
  FBusy = true;
  const auto done = Finally([this] { FBusy = false; });
  FPicked.clear();
  FRollTicked = true;
  if (FCandidates.isEmpty() || FAllNum - FHadNum == 0) {
    tmrPreview->stop();
    return;
  }
  if (FCandidates.size() < FThisNum) FThisNum = FCandidates.size();
  const std::vector<int> picks = TPicker::Shared().Pick(FThisNum, FCandidates.size());
  FPicked.reserve(int(picks.size()));
  for (int i : picks) FPicked.append(FCandidates.at(i));
  lblLucky->setText(DisplayText(RollText(FPicked)));
  lblLucky->adjustSize();
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, (height() - lblLucky->height()) / 2 + 100);
}

void TFrmMain::SaveRound() {
  // The winners of the round and the prize's count are written together or not at all.
  RecordRound(FPrizeId, FPicked);
}

// ------------------------------------------------------------------ results

void TFrmMain::ShowAllResults() {
  const QString text = BuildResultsText(lblMainTitle->text());
  lblLucky->setText(DisplayText(text));
  lblLucky->adjustSize();
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, lblLucky->y());
  lblMainTitle->hide();
  lblSubTitle->hide();
  lblCurrentPrize->hide();
  if (!FScrollClock) FScrollClock = new QElapsedTimer;
  FScrollClock->start();
  FScrollCarry = 0;
  tmrLucky->start();
  PlayBackgroundMusic();
}

void TFrmMain::tmrLuckyTimer() {
  // About 60 pixels a second, however often the timer fires.
  const qint64 ms = FScrollClock ? FScrollClock->restart() : 16;
  FScrollCarry += 60.0 * double(qBound(qint64(0), ms, qint64(1000))) / 1000.0;
  const int step = int(std::floor(FScrollCarry));
  if (step <= 0) return;
  FScrollCarry -= step;
  int top = lblLucky->y() - step;
  if (top < -lblLucky->height()) top = height();
  PlaceControl(lblLucky, lblLucky->x(), top);
}

void TFrmMain::NOpenPrizeTaskClick() {
  if (FBusy) return;
  TDbSession session;
  LoadCurrentPrize();
}

void TFrmMain::NShowLuckyNameClick() {
  if (FBusy) return;
  TDbSession session;
  LoadCurrentPrize();
}

void TFrmMain::NPrizeAgainClick() {
  if (FBusy) return;
  if (!AskConfirm(QStringLiteral("执行此操作将清除所有中奖数据，且不能恢复！是否继续执行？"))) return;
  TDbSession session;
  tmrLucky->stop();
  tmrPreview->stop();
  FPicked.clear();
  lblLucky->setText(QStringLiteral("请按空格键开始抽奖"));
  lblLucky->adjustSize();
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, (height() - lblLucky->height()) / 2);
  ResetResults(); // both statements in one transaction
  ShowInfo(QStringLiteral("已经清空所有中奖数据，请重新抽奖！"));
  LoadCurrentPrize();
  lblCurrentPrize->show();
}

// ------------------------------------------------------------------ music

void TFrmMain::PlayStartMusic() { PlayMusic(QStringLiteral("Start/worldcup.mp3")); }
void TFrmMain::PlayEndMusic() { PlayMusic(QStringLiteral("end/end.mp3")); }
void TFrmMain::PlayBackgroundMusic() { PlayMusic(QStringLiteral("背景音乐1.mp3")); }

void TFrmMain::PlayMusic(const QString &subPath) {
  // Music is decoration: a missing or unplayable file never stops the draw.
  // The operator sees a small notice on the stage, once per file per run.
  const QString path = QDir(FBaseDir).filePath(QStringLiteral("抽奖音乐/") + subPath);
  FMusicRequests << subPath;
  FMusicFile = path;
  if (!QFileInfo(path).isFile()) {
    if (MediaPlayer1) MediaPlayer1->stop();
    ShowNotice(QStringLiteral("找不到音乐文件：") + QDir::toNativeSeparators(path));
    return;
  }
  if (!g_musicEnabled) return;
  if (!MediaPlayer1) {
    MediaPlayer1 = new QMediaPlayer(this);
    FAudio = new QAudioOutput(this);
    MediaPlayer1->setAudioOutput(FAudio);
    connect(MediaPlayer1, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia) MediaPlayer1Notify();
      else if (s == QMediaPlayer::InvalidMedia)
        ShowNotice(QStringLiteral("无法播放音乐文件：") + QDir::toNativeSeparators(FMusicFile));
    });
    connect(MediaPlayer1, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &) {
      ShowNotice(QStringLiteral("无法播放音乐文件：") + QDir::toNativeSeparators(FMusicFile));
    });
  }
  MediaPlayer1->stop();
  MediaPlayer1->setSource(QUrl::fromLocalFile(path));
  MediaPlayer1->setPosition(0);
  MediaPlayer1->play();
}

void TFrmMain::MediaPlayer1Notify() {
  if (FDrawState == dsRolling && FMusicFile.endsWith(QStringLiteral("Start/worldcup.mp3"))) PlayStartMusic();
  else if (FDrawState == dsShowingResults && FMusicFile.endsWith(QStringLiteral("背景音乐1.mp3"))) PlayBackgroundMusic();
}

void TFrmMain::ShowNotice(const QString &text) {
  if (FMusicWarned.contains(text)) return;
  FMusicWarned << text;
  SetLabelText(lblNotice, text);
  lblNotice->show();
  lblNotice->raise();
  FNoticeTimer->start();
}
