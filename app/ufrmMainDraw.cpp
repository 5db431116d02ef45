// The stage's draw: appearance from the settings, the SPACE steps, the roll,
// recording the rounds, the music, the results and the reset.
#include "ufrmMain.h"

#include "Absences.h"
#include "AppError.h"
#include "ColorPaint.h"
#include "DrawEngine.h"
#include "DrawLog.h"
#include "FontHelper.h"
#include "IniHelper.h"
#include "MessageHelper.h"
#include "LuckyApplication.h"
#include "ShellHelper.h"
#include "SqliteHelper.h"
#include "StageText.h"
#include "StretchImage.h"
#include "ufrmAbsent.h"

#include <QAction>
#include <QAudioOutput>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {
bool GMusicEnabled = true;
const QString KMain = QStringLiteral("Main");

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

void TFrmMain::SetMusicEnabled(bool on) { GMusicEnabled = on; }

// ------------------------------------------------------------------ appearance

void TFrmMain::ApplyTitle(QLabel *label, const QString &prefix, const QString &defaultText, int designedTop) {
  const QString text = Data::ReadIniString(KMain, prefix, defaultText);
  const int top = Data::ReadIniInteger(KMain, prefix + QStringLiteral("Top"), 0);
  const int bottom = Data::ReadIniInteger(KMain, prefix + QStringLiteral("Bottom"), 0);
  const int left = Data::ReadIniInteger(KMain, prefix + QStringLiteral("Left"), 0);
  const int right = Data::ReadIniInteger(KMain, prefix + QStringLiteral("Right"), 0);
  const QString family = Data::ReadIniString(KMain, prefix + QStringLiteral("Font"), QStringLiteral("Tahoma"));
  const int defaultSize = prefix == QLatin1String("MainTitle") ? 35 : 25;
  const int size =
      Stage::StageFontSize(Data::ReadIniInteger(KMain, prefix + QStringLiteral("FontSize"), defaultSize), defaultSize);
  const QString colorText = Data::ReadIniString(KMain, prefix + QStringLiteral("FontColor"),
                                                prefix == QLatin1String("MainTitle") ? QStringLiteral("clWhite")
                                                                                     : QStringLiteral("clYellow"));
  const QColor color =
      Data::ColorToQColor(Data::StringToColor(colorText)); // refuses an unknown colour before anything changes
  label->setText(text);
  QFont f = label->font();
  Common::SetFontFamily(f, family);
  label->setFont(f);
  label->setProperty("designPointSize", size);
  SetLabelColor(label, color);
  // Sizes and margins are design pixels of the 1920 x 1080 stage.
  label->setProperty("designedTop", designedTop);
  label->setProperty("designMargins", QList<QVariant>{top, bottom, left, right});
  PlaceTitle(label);
  label->show();
}

void TFrmMain::PlaceTitle(QLabel *label) {
  ApplyFontScale(label);
  label->adjustSize();
  const QList<QVariant> m = label->property("designMargins").toList();
  const QPoint p =
      Stage::TitlePlace(ScreenWidth(), label->width(), label->property("designedTop").toInt(), m.value(0).toInt(),
                        m.value(1).toInt(), m.value(2).toInt(), m.value(3).toInt(), FScale);
  PlaceControl(label, p.x(), p.y());
}

void TFrmMain::ApplyStageSettings() {
  // The central text is always visible, whatever fails below.
  lblLucky->show();
  // 1. Background. A picture that cannot be read keeps the last background;
  // the operator is told once per file, after the rest has been applied.
  QString backgroundError;
  const QString bg = Data::ReadIniString(KMain, QStringLiteral("BackgroundPic"), QString());
  if (!bg.isEmpty()) {
    const QString path = QDir(FBaseDir).filePath(QStringLiteral("背景图片/") + bg);
    const QFileInfo fi(path);
    if (fi.isFile()) {
      // The same unchanged file is not decoded again (the settings window
      // applies the stage on every keystroke).
      const QString stamp = fi.absoluteFilePath() + QLatin1Char('|') + QString::number(fi.size()) + QLatin1Char('|') +
                            QString::number(fi.lastModified().toMSecsSinceEpoch());
      if (stamp != FBackgroundStamp) {
        FBackgroundStamp = stamp;
        try {
          imgBg->setPicture(LoadPicture(path));
        } catch (const std::exception &) {
          backgroundError = QStringLiteral("背景图片无法读取，仍使用原来的背景：") + fi.fileName();
        }
      }
    }
  }
  // 2. Main title, 3. subtitle.
  ApplyTitle(lblMainTitle, QStringLiteral("MainTitle"), QStringLiteral("Zorvane抽奖软件"), 65);
  ApplyTitle(lblSubTitle, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式"), 123);
  // 4. Central text.
  const QString family = Data::ReadIniString(KMain, QStringLiteral("LuckyFont"), QStringLiteral("Tahoma"));
  const int size = Stage::StageFontSize(Data::ReadIniInteger(KMain, QStringLiteral("LuckyFontSize"), 35), 35);
  const QColor color = Data::ColorToQColor(
      Data::StringToColor(Data::ReadIniString(KMain, QStringLiteral("LuckyFontColor"), QStringLiteral("clYellow"))));
  QFont f = lblLucky->font();
  Common::SetFontFamily(f, family);
  lblLucky->setFont(f);
  FLuckyFontSize = size;
  lblLucky->setFont(NamesFont());
  SetLabelColor(lblLucky, color);
  if (FMachine.State() == dsShowingResults) {
    // The scrolling results take the new font at once, from where they are.
    lblLucky->adjustSize();
    PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, lblLucky->y());
  } else if (!FShownNames.isEmpty()) {
    FRollWidest = 0;
    ShowNamePage(FNamePage);
  } else {
    SetLabelText(lblLucky, lblLucky->text());
  }
  // 5. The no-repeat option of the draw (each roll reads it again as well).
  FNotAllowRepeat = Data::ReadIniBool(KMain, QStringLiteral("NotAllowRepeat"), true);
  // Told once: the same unchanged file is not tried again.
  if (!backgroundError.isEmpty()) throw EAppError(backgroundError);
}

int TFrmMain::NamesFontSize() const { return qMax(1, qRound(FLuckyFontSize * FScale)); }

// ------------------------------------------------------------------ central text

QFont TFrmMain::NamesFont() const {
  QFont f = lblLucky->font();
  f.setPointSizeF(NamesFontSize());
  return f;
}

void TFrmMain::SetCentralText(const QString &text) {
  tmrNamePage->stop();
  FShownNames.clear();
  FNamePage = 0;
  FNamesLayout = Stage::TNamesLayout();
  static_cast<TStageText *>(lblLucky)->SetColumns(1, 0);
  lblLucky->setFont(NamesFont());
  lblLucky->setText(text);
  lblLucky->adjustSize();
}

void TFrmMain::ShowCentralLine(const QString &text, bool designedPlace) {
  SetCentralText(text);
  if (designedPlace) {
    if (TAnchor *a = FindAnchor(lblLucky)) ApplyAnchor(*a);
    return;
  }
  const QRect area = NamesArea();
  const QRect r = Stage::PlaceNamesBlock(lblLucky->size(), area, height() / 2);
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, r.y());
}

void TFrmMain::ShowNamePage(int page) {
  // Lays the names out to fit the stage area: the configured size while they
  // fit, then smaller (down to a size legible from the back of a hall) in more
  // columns, and pages only for rounds too large even then. During a roll the
  // size only shrinks, so the names do not jump between ticks.
  const QFont base = NamesFont();
  const QFontMetrics fm(base);
  int widest = FRollWidest;
  for (const QString &n : FShownNames) widest = qMax(widest, fm.horizontalAdvance(n));
  FRollWidest = widest;
  const int maxPt = NamesFontSize();
  const int minPt = qMin(maxPt, qMax(1, qRound(Stage::MinNameFontSize * FScale)));
  const QRect area = NamesArea();
  auto cellAt = [&](int pt) {
    QFont f = base;
    f.setPointSizeF(pt);
    const QFontMetrics m(f);
    // Widths scale with the size; a little slack covers hinting.
    const int w = int(std::ceil(double(widest) * pt / maxPt * 1.04)) + m.height(); // a gap of about one line height
    return QSize(w, TStageText::LineHeightOf(f));
  };
  FNamesLayout = Stage::LayOutNames(int(FShownNames.size()), area.size(), maxPt, minPt, cellAt);
  const int pages = qMax(1, FNamesLayout.Pages);
  FNamePage = qBound(0, page, pages - 1);
  const QStringList shown =
      FNamesLayout.PerPage > 0 ? FShownNames.mid(FNamePage * FNamesLayout.PerPage, FNamesLayout.PerPage) : FShownNames;
  auto *text = static_cast<TStageText *>(lblLucky);
  QFont f = base;
  f.setPointSizeF(FNamesLayout.PointSize > 0 ? FNamesLayout.PointSize : maxPt);
  lblLucky->setFont(f);
  text->SetColumns(FNamesLayout.Columns, FNamesLayout.Cell.width());
  lblLucky->setText(DisplayText(Stage::RollText(shown)));
  lblLucky->adjustSize();
  if (lblLucky->height() > area.height()) lblLucky->resize(lblLucky->width(), area.height());
  const QRect r = Stage::PlaceNamesBlock(lblLucky->size(), area, height() / 2 + qRound(100 * FScale));
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, r.y());
}

void TFrmMain::tmrNamePageTimer() {
  if (FShownNames.isEmpty() || FNamesLayout.Pages <= 1) {
    tmrNamePage->stop();
    return;
  }
  ShowNamePage((FNamePage + 1) % FNamesLayout.Pages);
}

// ------------------------------------------------------------------ the draw

void TFrmMain::LoadCurrentPrize() { LoadPrize(false); }

void TFrmMain::LoadPrize(bool AfterRound) {
  const TDrawState before = FMachine.State();
  TPrizeRow prize;
  bool found = false;
  bool redraw = false;
  int redrawCount = 0;
  try {
    // Without the key the draw goes from the bottom, as the prize list shows it.
    FPrizeSort = Data::ReadIniString(KMain, QStringLiteral("PrizeSort"), QStringLiteral("desc"));
    const QString order = Stage::PrizeSortKeyword(FPrizeSort); // refuses anything but asc/desc
    // Absent winners' places are drawn again before any regular round; a
    // redraw whose prize is gone or full meanwhile is dropped.
    for (TRedrawPlan plan = FMachine.PendingRedraw(); plan.Count > 0; plan = FMachine.PendingRedraw()) {
      if (Stage::LoadPrizeById(plan.PrizeId, prize) && prize.AllNum > prize.HadNum) {
        found = redraw = true;
        redrawCount = plan.Count;
        break;
      }
      FMachine.DropPendingRedraw();
    }
    if (!found) found = Stage::LoadNextPrize(order, prize);
  } catch (...) {
    // No prize is left "ready" that was not loaded just now: the next SPACE loads again.
    FMachine.LoadFailed();
    throw;
  }
  tmrResultsQuestion->stop();
  if (before == dsShowingResults) {
    // Back from the results to the draw.
    tmrLucky->stop();
    lblMainTitle->show();
    lblSubTitle->show();
    ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  }
  FMachine.PrizeLoaded(found, redraw);
  if (found) {
    FPrizeId = prize.Id;
    FTitle = prize.Title;
    FPrizeTitle = prize.PrizeTitle;
    FPicName = prize.PicName;
    FAllNum = prize.AllNum;
    FHadNum = prize.HadNum;
    FPerNum = prize.PerNum;
    TRoundPlan plan = Stage::PlanRound(FAllNum, FHadNum, FPerNum);
    // A redraw draws exactly the absent winners' places.
    if (redraw) plan.ThisNum = qMin(redrawCount, plan.LeftNum);
    FLeftNum = plan.LeftNum;
    FThisNum = plan.ThisNum;
    FRoundTotal = plan.RoundTotal;
    FRoundNo = plan.RoundNo;
    // After a round the winners stay beside the prize they won until the next roll.
    if (!AfterRound || FShownPrizeId == FPrizeId) ShowPrize();
    SetLabelText(lblCurrentPrize, redraw ? Stage::RedrawStatusLine(FTitle, FThisNum)
                                         : Stage::StatusLine(FTitle, plan, FHadNum, FAllNum));
    PlaceControl(lblCurrentPrize, (width() - lblCurrentPrize->width()) / 2, lblCurrentPrize->y());
    lblMainTitle->show();
    lblSubTitle->show();
    lblCurrentPrize->show();
    UpdateResultsMenu();
    // The candidates are made ready while the operator announces the prize,
    // so the SPACE that starts the roll does not wait for them.
    QTimer::singleShot(0, this, [this] {
      if (FMachine.Busy() || FMachine.State() != dsReady) return;
      TDrawMachine::TBusyScope busy(FMachine);
      RunGuarded([this] { FPool->ForRoll(Data::ReadIniBool(KMain, QStringLiteral("NotAllowRepeat"), true)); });
    });
    return;
  }
  FThisNum = 0;
  SetLabelText(lblCurrentPrize, QStringLiteral("全部奖项已抽取完毕"));
  PlaceControl(lblCurrentPrize, (width() - lblCurrentPrize->width()) / 2, lblCurrentPrize->y());
  UpdateResultsMenu();
  // The last winners are seen with their prize for a moment before the question.
  if (AfterRound)
    tmrResultsQuestion->start();
  else
    AskShowResults();
}

void TFrmMain::ShowPrize() {
  FShownPrizeId = FPrizeId;
  SetLabelText(lblPrizeTitle, DisplayText(Stage::PrizeDescription(FTitle, FPrizeTitle)));
  // A picture that cannot be read leaves the box empty; the operator sees a
  // notice (once per file), the audience the right prize.
  const QString pic = QDir::current().filePath(QStringLiteral("奖品图片/") + FPicName);
  if (FPicName.isEmpty() || !QFileInfo(pic).isFile()) {
    imgPrizePic->clearPicture();
    return;
  }
  try {
    imgPrizePic->setPicture(LoadPicture(pic));
  } catch (const std::exception &) {
    imgPrizePic->clearPicture();
    ShowNotice(QStringLiteral("奖品图片无法读取：") + QFileInfo(pic).fileName());
  }
}

void TFrmMain::AskShowResults() {
  tmrPreview->stop();
  tmrResultsQuestion->stop();
  FShownPrizeId.clear();
  SetLabelText(lblPrizeTitle, QString());
  imgPrizePic->clearPicture();
  if (Common::AskConfirm(QStringLiteral("已经抽奖完毕，是否显示所有抽奖结果？"))) {
    FMachine.ResultsShown(false);
    ShowAllResults();
  }
}

void TFrmMain::UpdateResultsMenu() {
  // The results can be reached whenever somebody has won, and so can the
  // absent winners (not while names roll: those are not recorded yet).
  const TDrawState state = FMachine.State();
  const bool winners = Stage::HasWinners();
  NShowLuckyName->setEnabled(state == dsAllDrawn || state == dsShowingResults || winners);
  NRedrawAbsent->setEnabled(winners && state != dsRolling);
}

void TFrmMain::DrawKey() { DrawInput(TDrawInput::DrawKey); }

void TFrmMain::DrawInput(TDrawInput Input) {
  const bool asksWinners = Input == TDrawInput::MenuResults || Input == TDrawInput::MenuAbsent;
  const TDrawStep step = FMachine.Step(Input, asksWinners && !FMachine.Busy() && Stage::HasWinners());
  ShowBlackScreen(FMachine.Black());
  if (step == TDrawStep::None || step == TDrawStep::ShowBlack || step == TDrawStep::HideBlack) return;
  // One action at a time: a press that comes while an action or a tick runs is ignored.
  TDrawMachine::TBusyScope busy(FMachine);
  // Each action uses one database connection for all its statements.
  TDbSession session;
  switch (step) {
  case TDrawStep::LoadPrize: LoadCurrentPrize(); break;
  case TDrawStep::StartRoll: StartRoll(); break;
  case TDrawStep::StopRoll: StopRoll(); break;
  case TDrawStep::AskResults: AskShowResults(); break;
  case TDrawStep::ShowResults:
    // Places remain, but somebody has won: the results are shown now, and
    // the next draw key goes back to the draw.
    tmrPreview->stop();
    tmrResultsQuestion->stop();
    FMachine.ResultsShown(true);
    ShowAllResults();
    break;
  case TDrawStep::AskAbsent: AskAbsentWinners(); break;
  case TDrawStep::Reset: ResetDraw(); break;
  case TDrawStep::None:
  case TDrawStep::ShowBlack:
  case TDrawStep::HideBlack: break;
  }
}

void TFrmMain::ShowBlackScreen(bool On) {
  if (!FBlackCover) {
    if (!On) return;
    FBlackCover = new QWidget(this);
    FBlackCover->setObjectName(QStringLiteral("blackScreen"));
    FBlackCover->setAutoFillBackground(true);
    QPalette pal = FBlackCover->palette();
    pal.setColor(QPalette::Window, Qt::black);
    FBlackCover->setPalette(pal);
    FBlackCover->installEventFilter(this); // a double-click still switches full screen
  }
  FBlackCover->setGeometry(rect());
  FBlackCover->setVisible(On);
  if (On) FBlackCover->raise();
}

bool TFrmMain::IsBlackedOut() const { return FBlackCover && FBlackCover->isVisible(); }

void TFrmMain::StartRoll() {
  // The no-repeat option is in force from the next roll on.
  FNotAllowRepeat = Data::ReadIniBool(KMain, QStringLiteral("NotAllowRepeat"), true);
  LoadCandidates();
  if (FCandidates.isEmpty()) {
    // Nobody to draw: say so, and neither roll nor play.
    const bool nobodyAtAll = Stage::NameCount() == 0;
    ShowCentralLine(nobodyAtAll ? QStringLiteral("抽奖名单为空，请先设置名单")
                                : QStringLiteral("所有人员都已中奖，没有可以抽取的人员"));
    UpdateResultsMenu();
    return;
  }
  if (FShownPrizeId != FPrizeId) ShowPrize();
  FMachine.RollStarted();
  NRedrawAbsent->setEnabled(false);
  FPicked.clear();
  FPickedAt.clear();
  FRollTicked = false;
  FRollWidest = 0;
  tmrNamePage->stop();
  PlayStartMusic();
  tmrPreview->start();
}

void TFrmMain::StopRoll() {
  // A stop before the roll has shown its first names records nobody: it is
  // ignored, and the roll goes on.
  if (!FRollTicked) return;
  tmrPreview->stop();
  PlayEndMusic();
  // When the round cannot be written (the database is locked, say), the
  // error is shown and the names stay on screen, still to be recorded: the
  // next SPACE tries the same round again.
  SaveRound();
  const bool redraw = FMachine.IsRedrawRound();
  FMachine.RoundRecorded(int(FPicked.size()));
  FLastRoundWinners = FPicked;
  WriteDrawLog({redraw ? Stage::DrawLogEvent::Redraw : Stage::DrawLogEvent::Round, FTitle, FPrizeTitle,
                redraw ? QString() : Stage::DrawLogRound(FRoundNo, FRoundTotal), FPicked});
  Q_EMIT resultsChanged();
  // Every winner is seen: a round too large for one screen turns its pages.
  if (FNamesLayout.Pages > 1) tmrNamePage->start();
  LoadPrize(true);
}

void TFrmMain::LoadCandidates() { FCandidates = FPool->ForRoll(FNotAllowRepeat); }

void TFrmMain::tmrPreviewTimer() {
  if (FMachine.Busy()) return;
  TDrawMachine::TBusyScope busy(FMachine);
  FPicked.clear();
  FPickedAt.clear();
  FRollTicked = true;
  if (FCandidates.isEmpty() || FAllNum - FHadNum == 0) {
    tmrPreview->stop();
    return;
  }
  if (FCandidates.size() < FThisNum) FThisNum = FCandidates.size();
  FPickedAt = TPicker::Shared().Pick(FThisNum, FCandidates.size());
  FPicked.reserve(int(FPickedAt.size()));
  for (int i : FPickedAt) FPicked.append(FCandidates.at(i));
  FShownNames = FPicked;
  ShowNamePage(0);
}

void TFrmMain::SaveRound() {
  // The winners of the round and the prize's count are written together or
  // not at all; the database refuses places beyond the prize's number and,
  // without repeats, a participant who has already won.
  FPool->RecordRound(FPrizeId, FPicked, FNotAllowRepeat, FPickedAt);
}

void TFrmMain::WriteDrawLog(const Stage::TDrawLogEntry &Entry) {
  // Written after the database has committed; a log that cannot be written
  // never stops the draw: the operator sees a notice.
  QString error;
  if (!Stage::TDrawLog(FBaseDir).Append(Entry, &error)) ShowNotice(QStringLiteral("抽奖记录无法写入：") + error);
}

// ------------------------------------------------------------------ results

void TFrmMain::ShowAllResults() {
  SetCentralText(DisplayText(Stage::BuildResultsText(lblMainTitle->text())));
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
  FScrollCarry += 60.0 * FScale * double(qBound(qint64(0), ms, qint64(1000))) / 1000.0;
  const int step = int(std::floor(FScrollCarry));
  if (step <= 0) return;
  FScrollCarry -= step;
  int top = lblLucky->y() - step;
  if (top < -lblLucky->height()) top = height();
  PlaceControl(lblLucky, lblLucky->x(), top);
}

void TFrmMain::NOpenPrizeTaskClick() { DrawInput(TDrawInput::MenuStart); }
void TFrmMain::NShowLuckyNameClick() { DrawInput(TDrawInput::MenuResults); }
void TFrmMain::NPrizeAgainClick() { DrawInput(TDrawInput::MenuReset); }
void TFrmMain::NRedrawAbsentClick() { DrawInput(TDrawInput::MenuAbsent); }
void TFrmMain::NOpenDrawLogClick() {
  Common::ShellOpen(QFileInfo(Stage::TDrawLog(FBaseDir).FilePath()).absolutePath());
}

void TFrmMain::ResetDraw() {
  if (!Common::AskConfirm(QStringLiteral("执行此操作将清除所有中奖数据，且不能恢复！是否继续执行？"),
                          TConfirmDefault::No))
    return;
  tmrLucky->stop();
  tmrPreview->stop();
  tmrResultsQuestion->stop();
  FPicked.clear();
  FPickedAt.clear();
  FLastRoundWinners.clear();
  lblMainTitle->show();
  lblSubTitle->show();
  ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  Stage::ResetResults(); // results and absences in one transaction
  FMachine.ResultsCleared();
  WriteDrawLog({Stage::DrawLogEvent::Reset, QString(), QString(), QString(), {}});
  Q_EMIT resultsChanged();
  Common::ShowInfo(QStringLiteral("已经清空所有中奖数据，请重新抽奖！"));
  LoadCurrentPrize();
  lblCurrentPrize->show();
}

void TFrmMain::AskAbsentWinners() {
  const QList<TWinner> winners = Stage::LoadWinners();
  const QStringList absent = TFrmAbsent::AskAbsent(this, FLastRoundWinners, winners);
  if (absent.isEmpty()) return;
  // They lose the prize and the prize's count drops, in one transaction.
  const QList<TRedraw> redraws = Stage::MarkAbsent(absent);
  // One log entry per prize, one line per absent winner, in the order ticked.
  QHash<QString, const TWinner *> byTitle;
  for (const TWinner &w : winners) byTitle.insert(w.Title, &w);
  QStringList prizes;
  QHash<QString, Stage::TDrawLogEntry> entries;
  for (const QString &t : absent) {
    const TWinner *w = byTitle.value(t);
    if (!w) continue;
    if (!entries.contains(w->PrizeId)) {
      prizes << w->PrizeId;
      entries.insert(w->PrizeId, {Stage::DrawLogEvent::Absent, w->PrizeLevel, w->Gift, {}, {}});
    }
    entries[w->PrizeId].Names << t;
  }
  for (const QString &id : prizes) WriteDrawLog(entries.value(id));
  QList<TRedrawPlan> plans;
  for (const TRedraw &r : redraws) plans << TRedrawPlan{r.PrizeId, r.Count};
  FMachine.AddRedraws(plans);
  for (const QString &t : absent) FLastRoundWinners.removeAll(t);
  Q_EMIT resultsChanged();
  // The absent leave the screen; the stage announces their redraw.
  tmrNamePage->stop();
  if (FMachine.State() != dsShowingResults) ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  LoadCurrentPrize();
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
    ShowNotice(QStringLiteral("找不到音乐文件：") + QFileInfo(path).fileName());
    return;
  }
  if (!GMusicEnabled) return;
  if (!MediaPlayer1) {
    MediaPlayer1 = new QMediaPlayer(this);
    FAudio = new QAudioOutput(this);
    MediaPlayer1->setAudioOutput(FAudio);
    connect(MediaPlayer1, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia)
        RunGuarded([this] { MediaPlayer1Notify(); });
      else if (s == QMediaPlayer::InvalidMedia)
        ShowNotice(QStringLiteral("无法播放音乐文件：") + QFileInfo(FMusicFile).fileName());
    });
    connect(MediaPlayer1, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &) {
      ShowNotice(QStringLiteral("无法播放音乐文件：") + QFileInfo(FMusicFile).fileName());
    });
  }
  MediaPlayer1->stop();
  MediaPlayer1->setSource(QUrl::fromLocalFile(path));
  MediaPlayer1->setPosition(0);
  MediaPlayer1->play();
}

void TFrmMain::MediaPlayer1Notify() {
  if (FMachine.State() == dsRolling && FMusicFile.endsWith(QStringLiteral("Start/worldcup.mp3")))
    PlayStartMusic();
  else if (FMachine.State() == dsShowingResults && FMusicFile.endsWith(QStringLiteral("背景音乐1.mp3")))
    PlayBackgroundMusic();
}

void TFrmMain::ShowNotice(const QString &text) {
  if (FMusicWarned.contains(text)) return;
  FMusicWarned << text;
  SetLabelText(lblNotice, text);
  lblNotice->show();
  lblNotice->raise();
  // A black screen stays black: the notice waits beneath it.
  if (IsBlackedOut()) FBlackCover->raise();
  FNoticeTimer->start();
}
