// The stage's draw: appearance from the settings, the SPACE steps, the roll,
// recording the rounds, the music, the results and the reset.
#include "ufrmMain.h"

#include "Absences.h"
#include "AppError.h"
#include "ColorPaint.h"
#include "DrawController.h"
#include "PreShowWindow.h"
#include "ScreenHelper.h"
#include "DrawLog.h"
#include "FontHelper.h"
#include "IniHelper.h"
#include "MessageHelper.h"
#include "LuckyApplication.h"
#include "RecordHelper.h"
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
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtMath>
#include <cmath>

namespace {
bool GMusicEnabled = true;
const QString KMain = QStringLiteral("Main");

// Labels break lines at "\n"; the stage's texts use "\r\n" and "\r".
QString DisplayText(QString Text) {
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QChar(u'\r'), QChar(u'\n'));
  return Text;
}

void SetLabelColor(QLabel *Label, const QColor &Color) {
  QPalette pal = Label->palette();
  pal.setColor(QPalette::WindowText, Color);
  Label->setPalette(pal);
}

QPixmap LoadPicture(const QString &Path) {
  QImageReader reader(Path);
  reader.setAutoTransform(true);
  const QImage img = reader.read();
  if (img.isNull())
    throw EAppError(QStringLiteral("图片无法读取（%1）：%2").arg(reader.errorString(), QDir::toNativeSeparators(Path)));
  return QPixmap::fromImage(img);
}

} // namespace

void TFrmMain::SetMusicEnabled(bool On) { GMusicEnabled = On; }

// ------------------------------------------------------------------ appearance

void TFrmMain::ApplyTitle(QLabel *Label, const QString &Prefix, const QString &DefaultText, int DesignedTop) {
  const QString text = Data::ReadIniString(KMain, Prefix, DefaultText);
  const int top = Data::ReadIniInteger(KMain, Prefix + QStringLiteral("Top"), 0);
  const int bottom = Data::ReadIniInteger(KMain, Prefix + QStringLiteral("Bottom"), 0);
  const int left = Data::ReadIniInteger(KMain, Prefix + QStringLiteral("Left"), 0);
  const int right = Data::ReadIniInteger(KMain, Prefix + QStringLiteral("Right"), 0);
  const QString family = Data::ReadIniString(KMain, Prefix + QStringLiteral("Font"), QStringLiteral("Tahoma"));
  const int defaultSize = Prefix == QLatin1String("MainTitle") ? 35 : 25;
  const int size =
      Stage::StageFontSize(Data::ReadIniInteger(KMain, Prefix + QStringLiteral("FontSize"), defaultSize), defaultSize);
  const QString colorText = Data::ReadIniString(KMain, Prefix + QStringLiteral("FontColor"),
                                                Prefix == QLatin1String("MainTitle") ? QStringLiteral("clWhite")
                                                                                     : QStringLiteral("clYellow"));
  const QColor color =
      Data::ColorToQColor(Data::StringToColor(colorText)); // refuses an unknown colour before anything changes
  Label->setText(text);
  QFont f = Label->font();
  Common::SetFontFamily(f, family);
  Label->setFont(f);
  Label->setProperty("designPointSize", size);
  SetLabelColor(Label, color);
  // Sizes and margins are design pixels of the 1920 x 1080 stage.
  Label->setProperty("designedTop", DesignedTop);
  // Margins edited by hand never push the names off the stage: the title
  // stays on it and ends in its upper half.
  Label->setText(text);
  ApplyFontScale(Label);
  Label->adjustSize();
  const Stage::TTitleMargins m =
      Stage::ClampTitleMargins({top, bottom, left, right}, DesignedTop, qCeil(Label->height() / FScale));
  Label->setProperty("designMargins", QList<QVariant>{m.Top, m.Bottom, m.Left, m.Right});
  PlaceTitle(Label);
  Label->show();
}

void TFrmMain::PlaceTitle(QLabel *Label) {
  ApplyFontScale(Label);
  Label->adjustSize();
  const QList<QVariant> m = Label->property("designMargins").toList();
  const QPoint p =
      Stage::TitlePlace(ScreenWidth(), Label->width(), Label->property("designedTop").toInt(), m.value(0).toInt(),
                        m.value(1).toInt(), m.value(2).toInt(), m.value(3).toInt(), FScale);
  int y = p.y();
  // The titles stack: the subtitle starts under the main title's real
  // height, whatever the sizes and margins.
  if (Label == lblSubTitle && !lblMainTitle->text().isEmpty())
    y = qMax(y, lblMainTitle->geometry().bottom() + 1 + qRound(4 * FScale));
  // ... and never ends below the upper half, where the names' area begins.
  y = qMin(y, qMax(0, qFloor(Stage::MaxTitleBottom * FScale) - Label->height()));
  PlaceControl(Label, p.x(), y);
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
          imgBg->SetPicture(LoadPicture(path));
        } catch (const std::exception &) {
          backgroundError = QStringLiteral("背景图片无法读取，仍使用原来的背景：") + fi.fileName();
        }
      }
    }
  }
  // 2. Main title, 3. subtitle.
  ApplyTitle(lblMainTitle, QStringLiteral("MainTitle"), QStringLiteral("Zorvane抽奖软件"), Stage::MainTitleDesignedTop);
  ApplyTitle(lblSubTitle, QStringLiteral("SubTitle"), QStringLiteral("抽奖仪式"), Stage::SubTitleDesignedTop);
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
  if (FDraw->State() == dsShowingResults) {
    // The scrolling results take the new font at once, from where they are.
    lblLucky->adjustSize();
    PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, lblLucky->y());
  } else if (!FShownNames.isEmpty()) {
    FRollWidest = 0;
    ShowNamePage(FNamePage);
  } else {
    SetLabelText(lblLucky, lblLucky->text());
  }
  // 5. The draw's options (each roll reads them again as well).
  FDraw->ReadOptions();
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

void TFrmMain::SetCentralText(const QString &Text) {
  tmrNamePage->stop();
  static_cast<TStageText *>(lblLucky)->SetCredits(0);
  lblCongrats->hide();
  FWinnersScale = 1;
  FShownNames.clear();
  FNamePage = 0;
  FNamesLayout = Stage::TNamesLayout();
  static_cast<TStageText *>(lblLucky)->SetColumns(1, 0);
  lblLucky->setFont(NamesFont());
  lblLucky->setText(Text);
  lblLucky->adjustSize();
}

void TFrmMain::ShowCentralLine(const QString &Text, bool DesignedPlace) {
  SetCentralText(Text);
  if (DesignedPlace) {
    if (TAnchor *a = FindAnchor(lblLucky)) ApplyAnchor(*a);
    return;
  }
  const QRect area = NamesArea();
  const QRect r = Stage::PlaceNamesBlock(lblLucky->size(), area, height() / 2);
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, r.y());
}

void TFrmMain::ShowNamePage(int Page) {
  // Lays the names out to fit the stage area: the configured size while they
  // fit, then smaller (down to a size legible from the back of a hall) in more
  // columns, and pages only for rounds too large even then. During a roll the
  // size only shrinks, so the names do not jump between ticks.
  const QFont base = NamesFont();
  const QFontMetrics fm(base);
  int widest = FRollWidest;
  for (const QString &n : FShownNames) widest = qMax(widest, fm.horizontalAdvance(n));
  FRollWidest = widest;
  // A small round of winners is shown larger (see ShowWinners); a roll and
  // a large round keep the configured size as their largest.
  const int maxPt = qMax(NamesFontSize(), qRound(NamesFontSize() * FWinnersScale));
  const int minPt = qMin(maxPt, qMax(1, qRound(Stage::MinNameFontSize * FScale)));
  const QRect area = NamesArea();
  auto cellAt = [&](int Pt) {
    QFont f = base;
    f.setPointSizeF(Pt);
    const QFontMetrics m(f);
    // Widths scale with the size; a little slack covers hinting.
    const int w = int(std::ceil(double(widest) * Pt / maxPt * 1.04)) + m.height(); // a gap of about one line height
    return QSize(w, TStageText::LineHeightOf(f));
  };
  FNamesLayout = Stage::LayOutNames(int(FShownNames.size()), area.size(), maxPt, minPt, cellAt);
  const int pages = qMax(1, FNamesLayout.Pages);
  FNamePage = qBound(0, Page, pages - 1);
  // The draw counts the pages of the winners on screen, so each is seen.
  if (FDraw->State() != dsRolling) FDraw->SetPages(pages);
  const QStringList shown = FNamesLayout.PerPage > 0
                                ? FShownNames.mid(qsizetype(FNamePage) * FNamesLayout.PerPage, FNamesLayout.PerPage)
                                : FShownNames;
  auto *text = static_cast<TStageText *>(lblLucky);
  QFont f = base;
  f.setPointSizeF(FNamesLayout.PointSize > 0 ? FNamesLayout.PointSize : maxPt);
  lblLucky->setFont(f);
  text->SetColumns(FNamesLayout.Columns, FNamesLayout.Cell.width());
  text->SetLines(DisplayText(Stage::RollText(shown)));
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
  DrawInput(TDrawInput::PageTimer);
}

// ------------------------------------------------------------------ the draw

TDrawState TFrmMain::DrawState() const { return FDraw->State(); }
const TDrawMachine &TFrmMain::Machine() const { return FDraw->Machine(); }
bool TFrmMain::NotAllowRepeat() const { return FDraw->NotAllowRepeat(); }
int TFrmMain::ThisNum() const { return FDraw->Plan().ThisNum; }
QString TFrmMain::CurrentPrizeId() const { return FDraw->Prize().Id; }
QStringList TFrmMain::Candidates() const { return FDraw->Candidates().Names(); }
QStringList TFrmMain::Picked() const { return FDraw->Frame(); }

void TFrmMain::DrawKey() { DrawInput(TDrawInput::DrawKey); }

void TFrmMain::DrawInput(TDrawInput Input) {
  const TDrawState before = FDraw->State();
  const TDrawOutcome out = FDraw->Input(Input);
  ShowBlackScreen(FDraw->Black());
  ShowOutcome(Input, out, before);
}

void TFrmMain::ShowOutcome(TDrawInput Input, const TDrawOutcome &Out, TDrawState Before) {
  if (Before == dsShowingResults && Out.Step == TDrawStep::LoadPrize) {
    // Back from the results to the draw.
    tmrLucky->stop();
    lblMainTitle->show();
    lblSubTitle->show();
    ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  }
  switch (Out.Step) {
  case TDrawStep::None:
    if (!Out.Message.isEmpty()) {
      ShowCentralLine(Out.Message);
      UpdateResultsMenu();
    }
    break;
  case TDrawStep::ShowBlack:
  case TDrawStep::HideBlack: break;
  case TDrawStep::FullScreen: ToggleFullScreen(); break;
  case TDrawStep::Open: OpenFromMenu(Input); break;
  case TDrawStep::LoadPrize: ShowLoad(Out.Load, false); break;
  case TDrawStep::StartRoll: StartRoll(); break;
  case TDrawStep::StopRoll: StopRoll(Out); break;
  case TDrawStep::Frame:
    FWinnersScale = 1;
    lblCongrats->hide();
    FShownNames = FDraw->Frame();
    ShowNamePage(0);
    break;
  case TDrawStep::NextPage:
    ShowNamePage(FDraw->Page());
    ShowStatus();
    break;
  case TDrawStep::ShowResults:
    tmrPreview->stop();
    tmrNamePage->stop();
    ShowAllResults();
    break;
  case TDrawStep::AskAbsent: AskAbsentWinners(); break;
  case TDrawStep::Reset: ResetDraw(); break;
  case TDrawStep::Announce: ShowAnnouncement(); break;
  }
  if (!Out.LogError.isEmpty()) ShowLogError(Out.LogError);
  if (Out.Step != TDrawStep::Frame) ShowSealPanel();
}

void TFrmMain::ShowLoad(TLoadResult Load, bool AfterRound) {
  switch (Load) {
  case TLoadResult::None: return;
  case TLoadResult::Round:
    // After a round the winners stay beside the prize they won until the next
    // roll; otherwise the round is announced at once.
    if (!AfterRound)
      ShowAnnouncement();
    else if (FShownPrizeId == FDraw->Prize().Id)
      ShowPrize();
    lblMainTitle->show();
    lblSubTitle->show();
    break;
  case TLoadResult::AllDrawn:
    // The last winners stay with their prize; the next draw key shows the results.
    if (!AfterRound) {
      FShownPrizeId.clear();
      SetLabelText(lblPrizeTitle, QString());
      imgPrizePic->ClearPicture();
    }
    break;
  case TLoadResult::NoPrizes:
    ShowCentralLine(QStringLiteral("还没有设置奖项：请右键单击舞台，选择“第一步：设置奖项”"));
    break;
  }
  ShowStatus();
  lblCurrentPrize->show();
  UpdateResultsMenu();
  if (Load == TLoadResult::Round)
    // The candidates are made ready while the operator announces the prize,
    // so the draw key that starts the roll does not wait for them.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { FDraw->PrepareCandidates(); }); });
}

void TFrmMain::ShowWinners() {
  // The winners drawn at the stop are what the stage shows, every one of them:
  // a round too large for one screen shows its pages, each for a while.
  const TPrizeRow &prize = FDraw->WinnersPrize();
  const int count = int(FDraw->Winners().size());
  // The fewer the winners and the higher their prize stands in the list, the
  // larger the moment: the configured size is the smallest a small round gets.
  int rank = 0;
  const QList<QStringList> prizes = Records::PrizeRows();
  for (int i = 0; i < prizes.size(); ++i)
    if (prizes.at(i).value(pcId) == prize.Id) rank = i;
  const double bySize = count <= 1 ? 2.6 : count <= 3 ? 2.0 : count <= 6 ? 1.4 : 1.0;
  FWinnersScale = qMax(1.0, bySize * qMax(0.7, 1.0 - 0.08 * rank));
  SetLabelText(lblCongrats, prize.PrizeTitle.isEmpty()
                                ? QStringLiteral("恭喜以下获奖者荣获 %1").arg(prize.Title)
                                : QStringLiteral("恭喜以下获奖者荣获 %1（%2）").arg(prize.Title, prize.PrizeTitle));
  lblCongrats->hide();
  const QRect area = NamesArea();
  PlaceControl(lblCongrats, (width() - lblCongrats->width()) / 2, area.top());
  lblCongrats->show();
  FShownNames = FDraw->Winners();
  ShowNamePage(0);
}

void TFrmMain::ShowAnnouncement() {
  // The prize about to be drawn takes the centre of the stage, large enough
  // to read from the back of the hall; its picture stands beside it.
  ShowPrize();
  tmrNamePage->stop();
  FShownNames.clear();
  lblCongrats->hide();
  ShowCentralLine(FDraw->Announcement());
  const QRect area = NamesArea();
  QFont f = NamesFont();
  double pt = NamesFontSize() * 1.6;
  for (; pt > NamesFontSize(); pt -= 1) {
    f.setPointSizeF(pt);
    if (QFontMetrics(f).horizontalAdvance(lblLucky->text()) <= area.width()) break;
  }
  f.setPointSizeF(pt);
  lblLucky->setFont(f);
  lblLucky->adjustSize();
  const QRect r = Stage::PlaceNamesBlock(lblLucky->size(), area, height() / 2);
  PlaceControl(lblLucky, (width() - lblLucky->width()) / 2, r.y());
  ShowStatus();
}

void TFrmMain::ShowStatus() {
  SetLabelText(lblCurrentPrize, FDraw->StatusLine());
  PlaceControl(lblCurrentPrize, (width() - lblCurrentPrize->width()) / 2, lblCurrentPrize->y());
}

void TFrmMain::ShowPrize() {
  const TPrizeRow &prize = FDraw->Prize();
  FShownPrizeId = prize.Id;
  SetLabelText(lblPrizeTitle, DisplayText(Stage::PrizeDescription(prize.Title, prize.PrizeTitle)));
  // A picture that cannot be read leaves the box empty; the operator sees a
  // notice (once per file), the audience the right prize.
  const QString pic = QDir::current().filePath(QStringLiteral("奖品图片/") + prize.PicName);
  if (prize.PicName.isEmpty() || !QFileInfo(pic).isFile()) {
    imgPrizePic->ClearPicture();
    return;
  }
  try {
    imgPrizePic->SetPicture(LoadPicture(pic));
  } catch (const std::exception &) {
    imgPrizePic->ClearPicture();
    ShowNotice(QStringLiteral("奖品图片无法读取：") + QFileInfo(pic).fileName());
  }
}

void TFrmMain::UpdateResultsMenu() {
  // Each item is enabled when the draw would act on it now (nothing but
  // full screen while names roll); the items that need a winner follow the
  // database.
  const bool winners = FDraw->State() != dsRolling && Stage::HasWinners();
  const QList<QPair<QAction *, TDrawInput>> items{{NPrize, TDrawInput::MenuPrizes},
                                                  {NName, TDrawInput::MenuNames},
                                                  {NOpenPrizeTask, TDrawInput::MenuStart},
                                                  {NShowLuckyName, TDrawInput::MenuResults},
                                                  {NExportLucky, TDrawInput::MenuExport},
                                                  {NRedrawAbsent, TDrawInput::MenuAbsent},
                                                  {NPrizeAgain, TDrawInput::MenuReset},
                                                  {NSetting, TDrawInput::MenuSettings},
                                                  {NOpenEventFolder, TDrawInput::MenuOpenFolder},
                                                  {NOpenDrawLog, TDrawInput::MenuOpenLog},
                                                  {NSwitchEvent, TDrawInput::MenuSwitchEvent},
                                                  {NCloseAll, TDrawInput::MenuClose},
                                                  {NAbout, TDrawInput::MenuAbout},
                                                  {NPreShowCheck, TDrawInput::MenuPreShowCheck},
                                                  {NSeal, TDrawInput::MenuSeal},
                                                  {NWitness, TDrawInput::MenuWitness},
                                                  {NReveal, TDrawInput::MenuReveal}};
  for (const auto &item : items) item.first->setEnabled(FDraw->Peek(item.second) != TDrawStep::None);
  NShowLuckyName->setEnabled(NShowLuckyName->isEnabled() &&
                             (winners || FDraw->State() == dsAllDrawn || FDraw->State() == dsShowingResults));
  NRedrawAbsent->setEnabled(NRedrawAbsent->isEnabled() && winners);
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
  FWinnersScale = 1;
  lblCongrats->hide();
  // An edited prize rolls with its new numbers: the status line shows them.
  if (FShownPrizeId != FDraw->Prize().Id) ShowPrize();
  ShowStatus();
  UpdateResultsMenu();
  FRollWidest = 0;
  tmrNamePage->stop();
  PlayStartMusic();
  tmrPreview->start();
}

void TFrmMain::StopRoll(const TDrawOutcome &Out) {
  tmrPreview->stop();
  PlayEndMusic();
  ShowWinners();
  Q_EMIT ResultsChanged();
  ShowLoad(Out.Load, true);
  if (FNamesLayout.Pages > 1) tmrNamePage->start();
  // The hint of the next page appears once the page on screen has been seen.
  QTimer::singleShot(TDrawController::RevealMs() + 20, this, [this] { RunGuarded([this] { ShowStatus(); }); });
}

void TFrmMain::tmrPreviewTimer() { DrawInput(TDrawInput::Tick); }

void TFrmMain::ShowLogError(const QString &Error) { ShowNotice(QStringLiteral("抽奖记录无法写入：") + Error); }

// ------------------------------------------------------------------ results

void TFrmMain::ShowAllResults() {
  // The credits take the whole stage: no prize stands beside them.
  FShownPrizeId.clear();
  SetLabelText(lblPrizeTitle, QString());
  imgPrizePic->ClearPicture();
  SetCentralText(DisplayText(Stage::BuildResultsText(lblMainTitle->text())));
  // Closing credits: headings that stand out, names in as many columns as the stage holds.
  static_cast<TStageText *>(lblLucky)->SetCredits(qMax(1, StageFrame().width() * 9 / 10));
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
  const qint64 ms = FScrollClock ? FScrollClock->restart() : 16;
  // About 60 pixels a second, faster for long credits: the whole scroll takes
  // at most about two minutes, whatever the number of winners.
  const double speed = qMax(60.0 * FScale, double(lblLucky->height() + height()) / 110.0);
  FScrollCarry += speed * double(qBound(qint64(0), ms, qint64(1000))) / 1000.0;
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
void TFrmMain::NOpenDrawLogClick() { DrawInput(TDrawInput::MenuOpenLog); }

void TFrmMain::ResetDraw() {
  // Nothing else happens on the stage while the question is open.
  const auto busy = FDraw->Busy();
  if (!Common::AskConfirm(QStringLiteral("执行此操作将清除所有中奖数据，且不能恢复！是否继续执行？"),
                          TConfirmDefault::No))
    return;
  tmrLucky->stop();
  tmrPreview->stop();
  tmrNamePage->stop();
  lblMainTitle->show();
  lblSubTitle->show();
  ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  const TDrawOutcome out = FDraw->ResetResults();
  if (!out.LogError.isEmpty()) ShowLogError(out.LogError);
  Q_EMIT ResultsChanged();
  Common::ShowInfo(QStringLiteral("已经清空所有中奖数据，请重新抽奖！"));
  ShowLoad(out.Load, false);
}

void TFrmMain::AskAbsentWinners() {
  const auto busy = FDraw->Busy();
  const QList<TWinner> winners = Stage::LoadWinners();
  const QStringList absent = TFrmAbsent::AskAbsent(this, FDraw->Winners(), winners);
  if (absent.isEmpty()) return;
  const TDrawOutcome out = FDraw->MarkAbsent(absent);
  if (!out.LogError.isEmpty()) ShowLogError(out.LogError);
  Q_EMIT ResultsChanged();
  // The absent leave the screen; the stage announces their redraw.
  tmrNamePage->stop();
  if (FDraw->State() != dsShowingResults) {
    FShownNames.clear();
    ShowCentralLine(QStringLiteral("请按空格键开始抽奖"));
  }
  ShowLoad(out.Load, false);
}

// ------------------------------------------------------------------ music

void TFrmMain::PlayStartMusic() { PlayMusic(QStringLiteral("Start/worldcup.mp3")); }
void TFrmMain::PlayEndMusic() { PlayMusic(QStringLiteral("end/end.mp3")); }
void TFrmMain::PlayBackgroundMusic() { PlayMusic(QStringLiteral("背景音乐1.mp3")); }

void TFrmMain::PlayMusic(const QString &SubPath) {
  // Music is decoration: a missing or unplayable file never stops the draw.
  // The operator sees a small notice on the stage, once per file per run.
  const QString path = QDir(FBaseDir).filePath(QStringLiteral("抽奖音乐/") + SubPath);
  FMusicRequests << SubPath;
  FMusicFile = path;
  if (!QFileInfo(path).isFile()) {
    if (FMediaPlayer) FMediaPlayer->stop();
    ShowNotice(QStringLiteral("找不到音乐文件：") + QFileInfo(path).fileName());
    return;
  }
  if (!GMusicEnabled) return;
  if (!FMediaPlayer) {
    FMediaPlayer = new QMediaPlayer(this);
    FAudio = new QAudioOutput(this);
    FMediaPlayer->setAudioOutput(FAudio);
    connect(FMediaPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus S) {
      if (S == QMediaPlayer::EndOfMedia)
        RunGuarded([this] { MediaPlayer1Notify(); });
      else if (S == QMediaPlayer::InvalidMedia)
        ShowNotice(QStringLiteral("无法播放音乐文件：") + QFileInfo(FMusicFile).fileName());
    });
    connect(FMediaPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &) {
      ShowNotice(QStringLiteral("无法播放音乐文件：") + QFileInfo(FMusicFile).fileName());
    });
  }
  FMediaPlayer->stop();
  FMediaPlayer->setSource(QUrl::fromLocalFile(path));
  FMediaPlayer->setPosition(0);
  FMediaPlayer->play();
}

void TFrmMain::MediaPlayer1Notify() {
  if (FDraw->State() == dsRolling && FMusicFile.endsWith(QStringLiteral("Start/worldcup.mp3")))
    PlayStartMusic();
  else if (FDraw->State() == dsShowingResults && FMusicFile.endsWith(QStringLiteral("背景音乐1.mp3")))
    PlayBackgroundMusic();
}

void TFrmMain::ShowNotice(const QString &Text) {
  if (FMusicWarned.contains(Text)) return;
  FMusicWarned << Text;
  // The audience sees a small mark, no sentence; it stays for the operator.
  SetLabelText(lblNotice, QStringLiteral("●"));
  lblNotice->setToolTip(FMusicWarned.join(u'\n'));
  lblNotice->show();
  lblNotice->raise();
  // A black screen stays black: the mark waits beneath it.
  if (IsBlackedOut()) FBlackCover->raise();
  if (Common::HasOperatorScreen()) {
    if (!FOperatorNotice) {
      FOperatorNotice = new QLabel(this, Qt::Tool | Qt::WindowStaysOnTopHint);
      FOperatorNotice->setObjectName(QStringLiteral("operatorNotice"));
      FOperatorNotice->setWindowTitle(QStringLiteral("演出中的问题"));
      FOperatorNotice->setMargin(12);
    }
    FOperatorNotice->setText(FMusicWarned.join(u'\n'));
    FOperatorNotice->adjustSize();
    Common::OpenOnOperatorScreen(FOperatorNotice, false);
    FOperatorNotice->show();
  }
}

void TFrmMain::ShowPreShowCheck() {
  const auto busy = FDraw->Busy();
  const QScreen *s = FullScreenTarget();
  const QString where =
      s ? QStringLiteral("%1（%2 × %3）").arg(s->name()).arg(s->size().width()).arg(s->size().height())
        : QStringLiteral("未知");
  Stage::ShowPreShowCheck(this, FMusicWarned, where);
}

void TFrmMain::OfferPreShowCheck() {
  if (FPreShowOffered) return;
  FPreShowOffered = true;
  // Offered without a box over the stage: the operator's mark (and, with two
  // screens, the operator's window) says where to look.
  const int problems = int(Stage::PreShowLines(FMusicWarned, QString()).size()) - 1;
  if (problems > 0)
    ShowNotice(QStringLiteral("演出前检查发现 %1 个问题：请右键单击舞台，选择“演出前检查”").arg(problems));
}
