#include "ufrmMain.h"
#include "Guard.h"

#include "ClearMemoryHelper.h"
#include "EventFolder.h"
#include "MessageHelper.h"
#include "ShellHelper.h"
#include "DrawController.h"
#include "DrawLog.h"
#include "PreShowWindow.h"
#include "ScreenHelper.h"
#include "Clock.h"
#include "FontHelper.h"
#include "LuckyApplication.h"
#include "LuckyIcons.h"
#include "StageArt.h"
#include "StageSeal.h"
#include "StageText.h"
#include "StretchImage.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
bool GSlideIn = true;
bool GOfferPreShowCheck = true;

template <typename TLabel = QLabel>
QLabel *MakeLabel(QWidget *Parent, const QString &Text, const QFont &Font, const QColor &Color) {
  auto *l = new TLabel(Text, Parent);
  l->setFont(Font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, Color);
  l->setPalette(pal);
  l->setAutoFillBackground(false);
  l->setFocusPolicy(Qt::NoFocus);
  l->setTextFormat(Qt::PlainText);
  l->setProperty("designPointSize", Font.pointSizeF());
  l->adjustSize();
  return l;
}
} // namespace

TFrmMain::TFrmMain(QWidget *Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("Zorvane抽奖软件  V1.2"));
  setFont(Common::MakeFont(QStringLiteral("Tahoma"), 9));
  resize(DesignWidth, DesignHeight);
  setFocusPolicy(Qt::StrongFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);
  FButtonIcons = Common::ButtonIcons();
  FDraw = new TDrawController;
  BuildControls();
  BuildMenu();
  FSealPanel = new TStageSeal(this);

  tmrTime = new QTimer(this);
  tmrTime->setObjectName(QStringLiteral("tmrTime"));
  tmrTime->setInterval(1000);
  connect(tmrTime, &QTimer::timeout, this, GuardedSlot(this, &TFrmMain::tmrTimeTimer));
  tmrClearMemory = new QTimer(this);
  tmrClearMemory->setObjectName(QStringLiteral("tmrClearMemory"));
  tmrClearMemory->setInterval(5000);
  connect(tmrClearMemory, &QTimer::timeout, this, GuardedSlot(this, &TFrmMain::tmrClearMemoryTimer));
  tmrPreview = new QTimer(this);
  tmrPreview->setObjectName(QStringLiteral("tmrPreview"));
  tmrPreview->setInterval(100);
  tmrLucky = new QTimer(this);
  tmrLucky->setObjectName(QStringLiteral("tmrLucky"));
  // The results scroll at a steady speed measured by the clock, whatever the
  // platform's timer resolution; the timer only sets the frame rate.
  tmrLucky->setInterval(16);
  connect(tmrPreview, &QTimer::timeout, this, GuardedSlot(this, &TFrmMain::tmrPreviewTimer));
  connect(tmrLucky, &QTimer::timeout, this, GuardedSlot(this, &TFrmMain::tmrLuckyTimer));
  tmrTime->start();
  tmrClearMemory->start();
  tmrNamePage = new QTimer(this);
  tmrNamePage->setObjectName(QStringLiteral("tmrNamePage"));
  tmrNamePage->setInterval(6000);
  connect(tmrNamePage, &QTimer::timeout, this, GuardedSlot(this, &TFrmMain::tmrNamePageTimer));
  FormCreate();
  UpdateScale();
}

TFrmMain::~TFrmMain() {
  delete FScrollClock;
  delete FDraw;
}

void TFrmMain::FormCreate() {
  QFont menuFont = pmMain->font();
  menuFont.setPointSize(11);
  pmMain->setFont(menuFont);
  FBaseDir = QDir::currentPath();
  FDraw->SetFolder(FBaseDir);
  // The caption names the event open: its folder.
  setWindowTitle(QStringLiteral("Zorvane抽奖软件  V1.2 - ") + Stage::EventName(FBaseDir));
  // Qt paints every widget double-buffered, so the rolling text never flickers.
}

void TFrmMain::BuildControls() {
  imgBottom = new TStretchImage(this);
  imgBottom->setObjectName(QStringLiteral("imgBottom"));
  imgBottom->SetPicture(Stage::DefaultBottomStrip(QSize(1920, 35)));
  imgBg = new TStretchImage(this);
  imgBg->setObjectName(QStringLiteral("imgBg"));
  imgBg->SetFill(TStretchImage::TFill::Cover); // a background keeps its proportions on any wall
  imgBg->SetPicture(Stage::DefaultBackground(QSize(1920, 1045)));

  lblLucky = MakeLabel<TStageText>(this, QStringLiteral("请按空格键开始抽奖"),
                                   Common::MakeFont(QStringLiteral("Tahoma"), 35, true), Qt::yellow);
  lblLucky->setObjectName(QStringLiteral("lblLucky"));
  lblLucky->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  lblLucky->hide();
  lblPrizeTitle = MakeLabel(this, QString(), Common::MakeFont(QStringLiteral("Tekton Pro"), 14), Qt::yellow);
  lblPrizeTitle->setObjectName(QStringLiteral("lblPrizeTitle"));
  lblPrizeTitle->setWordWrap(true); // a long title or gift wraps inside the picture's column
  imgPrizePic = new TStretchImage(this);
  imgPrizePic->setObjectName(QStringLiteral("imgPrizePic"));
  imgPrizePic->SetFill(TStretchImage::TFill::Fit); // the prize is never squashed
  lblMainTitle = MakeLabel(this, QStringLiteral("Zorvane抽奖软件 "),
                           Common::MakeFont(QStringLiteral("Tahoma"), 35, true), Qt::white);
  lblMainTitle->setObjectName(QStringLiteral("lblMainTitle"));
  lblMainTitle->hide();
  lblSubTitle =
      MakeLabel(this, QStringLiteral("抽奖仪式"), Common::MakeFont(QStringLiteral("Tahoma"), 25, true), Qt::yellow);
  lblSubTitle->setObjectName(QStringLiteral("lblSubTitle"));
  lblSubTitle->hide();
  // The status line stands above the bottom strip, large enough to read from the back of a hall.
  lblCurrentPrize =
      MakeLabel(this, QStringLiteral("Zorvane抽奖软件"), Common::MakeFont(QStringLiteral("Tahoma"), 20), Qt::yellow);
  lblCurrentPrize->setObjectName(QStringLiteral("lblCurrentPrize"));
  lblCongrats =
      MakeLabel(this, QString(), Common::MakeFont(QStringLiteral("Tahoma"), 24, true), QColor(0xFF, 0xE6, 0x8A));
  lblCongrats->setObjectName(QStringLiteral("lblCongrats"));
  lblCongrats->hide();
  lblTime = MakeLabel(this, QStringLiteral("00:00:00"), Common::MakeFont(QStringLiteral("Tahoma"), 12), Qt::white);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblNotice = MakeLabel(this, QString(), Common::MakeFont(QStringLiteral("Tahoma"), 9), QColor(0xFF, 0xE0, 0xA0));
  lblNotice->setObjectName(QStringLiteral("lblNotice"));
  lblNotice->hide();

  // Designed boxes of the 856 x 462 layout and the edges each control keeps.
  AddAnchor(lblLucky, QRect(210, 233, 432, 57), false, false, false, false);
  // The prize description is placed above the picture (PlacePrizeDescription).
  AddAnchor(imgPrizePic, QRect(610, 191, 230, 197), false, false, true, false);
  AddAnchor(lblMainTitle, QRect(280, 65, 302, 57), false, true, false, false);
  AddAnchor(lblSubTitle, QRect(360, 123, 136, 40), false, true, false, false);
  AddAnchor(lblCurrentPrize, QRect(368, 389, 120, 32), false, false, false, true);
  AddAnchor(lblTime, QRect(780, 436, 66, 19), false, false, true, true);
  AddAnchor(lblNotice, QRect(12, 440, 300, 16), true, false, false, true);

  // Double-clicks on these five switch full screen; the others do nothing.
  for (QWidget *w :
       {static_cast<QWidget *>(imgBg), static_cast<QWidget *>(lblLucky), static_cast<QWidget *>(imgPrizePic),
        static_cast<QWidget *>(lblMainTitle), static_cast<QWidget *>(lblSubTitle)})
    w->installEventFilter(this);
}

void TFrmMain::BuildMenu() {
  pmMain = new QMenu(this);
  pmMain->setObjectName(QStringLiteral("pmMain"));
  // Each item is named after its member.
  auto add = [this](const char *Name, const QString &Caption, int Icon, void (TFrmMain::*Slot)()) {
    QAction *a = pmMain->addAction(Stage::MenuIcon(Icon), Caption);
    a->setObjectName(QLatin1StringView(Name));
    connect(a, &QAction::triggered, this, GuardedSlot(this, Slot));
    return a;
  };
  NPrize = add("NPrize", QStringLiteral("第一步：设置奖项"), 0, &TFrmMain::NPrizeClick);
  NName = add("NName", QStringLiteral("第二步：设置名单 "), 1, &TFrmMain::NNameClick);
  NOpenPrizeTask = add("NOpenPrizeTask", QStringLiteral("第三步：开始抽奖"), 2, &TFrmMain::NOpenPrizeTaskClick);
  pmMain->addSeparator();
  NShowLuckyName = add("NShowLuckyName", QStringLiteral("显示中奖名单"), 3, &TFrmMain::NShowLuckyNameClick);
  NExportLucky = add("NExportLucky", QStringLiteral("导出中奖名单"), 2, &TFrmMain::NExportLuckyClick);
  NRedrawAbsent = add("NRedrawAbsent", QStringLiteral("补抽未到场人员…"), 3, &TFrmMain::NRedrawAbsentClick);
  NRedrawAbsent->setEnabled(false);
  NPrizeAgain = add("NPrizeAgain", QStringLiteral("重新开始抽奖"), 4, &TFrmMain::NPrizeAgainClick);
  pmMain->addSeparator();
  NFullWindow = add("NFullWindow", QStringLiteral("进入全屏显示 (&ESC)"), 5, &TFrmMain::NFullWindowClick);
  NSetting = add("NSetting", QStringLiteral("系统设置"), 6, &TFrmMain::NSettingClick);
  pmMain->addSeparator();
  NOpenEventFolder = add("NOpenEventFolder", QStringLiteral("打开活动文件夹"), 1, &TFrmMain::NOpenEventFolderClick);
  NOpenDrawLog = add("NOpenDrawLog", QStringLiteral("打开抽奖记录所在文件夹"), 1, &TFrmMain::NOpenDrawLogClick);
  NSwitchEvent = add("NSwitchEvent", QStringLiteral("切换活动文件夹..."), 4, &TFrmMain::NSwitchEventClick);
  pmMain->addSeparator();
  NSeal = add("NSeal", QStringLiteral("封存名单并公布承诺"), 6, &TFrmMain::NSealClick);
  NWitness = add("NWitness", QStringLiteral("输入见证数字…"), 6, &TFrmMain::NWitnessClick);
  NReveal = add("NReveal", QStringLiteral("公布验证信息"), 6, &TFrmMain::NRevealClick);
  pmMain->addSeparator();
  NPreShowCheck = add("NPreShowCheck", QStringLiteral("演出前检查"), 6, &TFrmMain::NPreShowCheckClick);
  NAbout = add("NAbout", QStringLiteral("关于"), 7, &TFrmMain::NAboutClick);
  NCloseAll = add("NCloseAll", QStringLiteral("退出程序"), 8, &TFrmMain::NCloseAllClick);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TFrmMain::NAboutClick() { DrawInput(TDrawInput::MenuAbout); }
void TFrmMain::NPreShowCheckClick() { DrawInput(TDrawInput::MenuPreShowCheck); }

void TFrmMain::AddAnchor(QWidget *Control, QRect Designed, bool Left, bool Top, bool Right, bool Bottom) {
  TAnchor a{Control, Left, Top, Right, Bottom, {}};
  if (!qobject_cast<QLabel *>(Control)) Control->resize(Designed.size());
  // Labels size themselves to their text; their designed box gives their place.
  const QSize sz = qobject_cast<QLabel *>(Control) ? Control->size() : Designed.size();
  int x = Designed.x(), y = Designed.y();
  if (!Left && !Right) x = qRound(Designed.x() + Designed.width() / 2.0 - sz.width() / 2.0);
  if (!Top && !Bottom) y = qRound(Designed.y() + Designed.height() / 2.0 - sz.height() / 2.0);
  if (Right && !Left) x = Designed.right() + 1 - sz.width();
  if (Bottom && !Top) y = Designed.bottom() + 1 - sz.height();
  Control->move(x, y);
  RememberPlace(a);
  FAnchors.append(a);
}

QRect TFrmMain::StageFrame() const {
  // The whole window, but on a wall wider than the design a centred part of
  // the design's proportions: the stage's parts keep their distances there.
  const int w = FLayoutSize.width();
  const int frameWidth = qMax(1, qMin(w, qRound(Stage::StageDesignWidth * FScale)));
  return QRect((w - frameWidth) / 2, 0, frameWidth, FLayoutSize.height());
}

void TFrmMain::RememberPlace(TAnchor &A) {
  const QRect frame = StageFrame();
  const QRect g = A.Control->geometry().translated(-frame.x(), 0);
  const qreal w = frame.width(), h = FLayoutSize.height();
  // Edge distances are kept in design pixels (1920 x 1080), centres as fractions.
  qreal rx, ry;
  if (A.Left)
    rx = g.x() / FScale;
  else if (A.Right)
    rx = (w - (g.x() + g.width())) / FScale;
  else
    rx = (g.x() + g.width() / 2.0) / w;
  if (A.Top)
    ry = g.y() / FScale;
  else if (A.Bottom)
    ry = (h - (g.y() + g.height())) / FScale;
  else
    ry = (g.y() + g.height() / 2.0) / h;
  A.Ref = QPointF(rx, ry);
}

void TFrmMain::ApplyAnchor(const TAnchor &A) {
  const QSize s = A.Control->size();
  const QRect frame = StageFrame();
  const qreal w = frame.width(), h = FLayoutSize.height();
  int x, y;
  if (A.Left)
    x = qRound(A.Ref.x() * FScale);
  else if (A.Right)
    x = qRound(w - A.Ref.x() * FScale - s.width());
  else
    x = qRound(A.Ref.x() * w - s.width() / 2.0);
  if (A.Top)
    y = qRound(A.Ref.y() * FScale);
  else if (A.Bottom)
    y = qRound(h - A.Ref.y() * FScale - s.height());
  else
    y = qRound(A.Ref.y() * h - s.height() / 2.0);
  A.Control->move(x + frame.x(), y);
}

TFrmMain::TAnchor *TFrmMain::FindAnchor(QWidget *Control) {
  for (TAnchor &a : FAnchors)
    if (a.Control == Control) return &a;
  return nullptr;
}

void TFrmMain::SetLabelText(QLabel *Label, const QString &Text) {
  Label->setText(Text);
  if (Label == lblPrizeTitle) {
    PlacePrizeDescription();
    return;
  }
  Label->adjustSize();
  if (TAnchor *a = FindAnchor(Label)) ApplyAnchor(*a);
}

void TFrmMain::PlacePrizeDescription() {
  // Wrapped to the picture's width, standing just above the picture.
  const int w = imgPrizePic->width() + qRound(7 * FScale);
  const int h = lblPrizeTitle->text().isEmpty() ? 0 : lblPrizeTitle->heightForWidth(w);
  lblPrizeTitle->resize(w, qMax(h, 1));
  lblPrizeTitle->move(imgPrizePic->x(), imgPrizePic->y() - lblPrizeTitle->height() - qRound(4 * FScale));
}

void TFrmMain::ApplyFontScale(QLabel *Label) {
  const QVariant pt = Label->property("designPointSize");
  if (!pt.isValid() || pt.toDouble() <= 0) return;
  QFont f = Label->font();
  f.setPointSizeF(pt.toDouble() * FScale);
  Label->setFont(f);
}

void TFrmMain::UpdateScale() {
  const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
  const double scale = Stage::StageScale(s ? s->geometry().size() : size());
  if (qFuzzyCompare(scale, FScale)) return;
  FScale = scale;
  imgPrizePic->resize(qRound(230 * FScale), qRound(197 * FScale));
  for (QLabel *l : {lblCurrentPrize, lblTime, lblNotice, lblPrizeTitle, lblCongrats}) {
    ApplyFontScale(l);
    if (l != lblPrizeTitle) l->adjustSize();
  }
  for (QLabel *l : {lblMainTitle, lblSubTitle})
    if (l->property("designedTop").isValid()) PlaceTitle(l);
  resizeEvent(nullptr);
  if (FDraw->State() == dsShowingResults) return;
  if (!FShownNames.isEmpty())
    ShowNamePage(FNamePage);
  else
    ShowCentralLine(lblLucky->text(), true);
}

void TFrmMain::PlaceControl(QWidget *Control, int Left, int Top) {
  Control->move(Left, Top);
  if (TAnchor *a = FindAnchor(Control)) RememberPlace(*a);
}

int TFrmMain::ScreenWidth() const {
  const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : width();
}

void TFrmMain::SetSlideInEnabled(bool On) { GSlideIn = On; }
void TFrmMain::SetPreShowOfferEnabled(bool On) { GOfferPreShowCheck = On; }

void TFrmMain::resizeEvent(QResizeEvent *Event) {
  if (Event) {
    QWidget::resizeEvent(Event);
    UpdateScale(); // a new screen may have another scale
  }
  const int w = width(), h = height();
  const int strip = qRound(35 * FScale);
  imgBottom->setGeometry(0, h - strip, w, strip);
  imgBg->setGeometry(0, 0, w, qMax(0, h - strip));
  // Controls keep their anchored edges; along a free axis their centre keeps
  // its relative place.
  FLayoutSize = size();
  for (const TAnchor &a : FAnchors) ApplyAnchor(a);
  PlacePrizeDescription();
  if (FBlackCover) FBlackCover->setGeometry(rect());
}

QRect TFrmMain::NamesArea() const {
  const int gap = qRound(10 * FScale);
  const int side = qMax(0, width() - imgPrizePic->x()) + gap;
  int top = lblMainTitle->geometry().bottom();
  if (!lblSubTitle->text().isEmpty()) top = qMax(top, lblSubTitle->geometry().bottom());
  // The names keep a clear gap below the titles, and below the congratulation.
  top += 2 * gap;
  if (lblCongrats->isVisible()) top = qMax(top, lblCongrats->geometry().bottom() + gap);
  const int bottom = lblCurrentPrize->y() - gap;
  return QRect(side, top, qMax(1, width() - 2 * side), qMax(1, bottom - top));
}

void TFrmMain::paintEvent(QPaintEvent *Event) {
  QWidget::paintEvent(Event);
  NotePainted();
}

void TFrmMain::NotePainted() {
  if (!FPaintedOnce) {
    FPaintedOnce = true;
    QTimer::singleShot(0, this, &TFrmMain::FirstFramePainted);
  }
}

void TFrmMain::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  if (!FShownOnce) {
    FShownOnce = true;
    FormShow();
  }
}

void TFrmMain::FormShow() {
  if (QWindow *win = windowHandle())
    connect(win, &QWindow::screenChanged, this, [this] { RunGuarded([this] { UpdateScale(); }); });
  OpenOnStageScreen();
  if (const QScreen *s = screen()) resize(s->size());
  tmrTimeTimer();
  SlideIn();
  setFocus();
  // A draw log that cannot be written is the operator's to know before the show.
  const QString why = Stage::LogWriteError([&] { Stage::TDrawLog(FBaseDir).CheckWritable(); });
  if (!why.isEmpty()) ShowLogError(why);
  ApplyStageSettings();
}

void TFrmMain::SlideIn() {
  if (!GSlideIn || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  // The stage slides down into view from the top edge over 1.5 s: a picture
  // of it moves down over a dark cover, which goes away at the end.
  auto *cover = new QWidget(this);
  cover->setGeometry(rect());
  cover->setAutoFillBackground(true);
  QPalette pal = cover->palette();
  pal.setColor(QPalette::Window, Qt::black);
  cover->setPalette(pal);
  auto *shot = new QLabel(cover);
  shot->setPixmap(grab());
  shot->setGeometry(0, -height(), width(), height());
  cover->raise();
  cover->show();
  auto *anim = new QPropertyAnimation(shot, "pos", cover);
  anim->setDuration(1500);
  anim->setStartValue(QPoint(0, -height()));
  anim->setEndValue(QPoint(0, 0));
  anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
  anim->start();
}

void TFrmMain::keyPressEvent(QKeyEvent *Event) {
  // A key held down repeats: only a fresh press acts on the stage.
  if (IsFreshPress(*Event)) {
    const int key = Event->key();
    RunGuarded([this, key] { FormKeyDown(key); });
  }
  QWidget::keyPressEvent(Event);
}

bool TFrmMain::IsFreshPress(const QKeyEvent &Event) const {
  if (Event.isAutoRepeat()) return false;
  // An X server's repeat is a release and a press with one timestamp. The
  // toolkit marks it as a repeat only when both are already queued, so while
  // the stage is busy (recording a round) a repeat can look like a fresh
  // press: a press at the very moment of the key's last release is a repeat.
  const quint64 t = Event.timestamp();
  return t == 0 || Event.key() != FLastReleaseKey || t < FLastReleaseTime || t - FLastReleaseTime > 5;
}

void TFrmMain::keyReleaseEvent(QKeyEvent *Event) {
  FLastReleaseKey = Event->key();
  FLastReleaseTime = Event->timestamp();
  QWidget::keyReleaseEvent(Event);
}

void TFrmMain::FormKeyDown(int Key) {
  // SPACE and a presenter remote's "next" keys draw; no key wipes, resets or exits.
  switch (Stage::StageKeyOf(Key)) {
  case TStageKey::Draw: DrawKey(); break;
  case TStageKey::Black: DrawInput(TDrawInput::BlackKey); break;
  case TStageKey::FullScreen: DrawInput(TDrawInput::FullScreenKey); break;
  case TStageKey::None: break;
  }
}

void TFrmMain::contextMenuEvent(QContextMenuEvent *Event) {
  // The items that need a winner follow the database as it is now (a program
  // started on an event with results, a reset from elsewhere). The menu opens
  // whatever the database says: an unreadable file keeps the items as they were.
  try {
    UpdateResultsMenu();
  } catch (const std::exception &) {}
  pmMain->popup(Event->globalPos());
}

bool TFrmMain::eventFilter(QObject *Watched, QEvent *Event) {
  // The background covers the window (nothing beneath it is painted): its
  // first paint is the stage's first frame.
  if (Event->type() == QEvent::Paint && Watched == imgBg) NotePainted();
  if (Event->type() == QEvent::MouseButtonDblClick) {
    RunGuarded([this] { imgBgDblClick(); });
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFrmMain::ToggleFullScreen() {
  if (!FFullScreen) {
    FFullScreen = true;
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (QScreen *s = FullScreenTarget()) {
      if (s != screen()) setScreen(s);
      setGeometry(s->geometry());
    }
    showFullScreen();
    NFullWindow->setText(QStringLiteral("退出全屏显示(&ESC)"));
    if (GOfferPreShowCheck) QTimer::singleShot(0, this, [this] { RunGuarded([this] { OfferPreShowCheck(); }); });
  } else {
    FFullScreen = false;
    setWindowFlag(Qt::FramelessWindowHint, false);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    showMaximized();
    NFullWindow->setText(QStringLiteral("进入全屏显示(&ESC)"));
  }
  activateWindow();
  setFocus();
}

void TFrmMain::tmrTimeTimer() { SetLabelText(lblTime, Common::Now().time().toString(QStringLiteral("HH:mm:ss"))); }

void TFrmMain::tmrClearMemoryTimer() { Stage::ClearMemory(); }

// Every menu item and click goes through the draw, which refuses what may not
// happen now (nothing but the draw key acts while names roll).
void TFrmMain::NPrizeClick() { DrawInput(TDrawInput::MenuPrizes); }
void TFrmMain::NNameClick() { DrawInput(TDrawInput::MenuNames); }
void TFrmMain::NExportLuckyClick() { DrawInput(TDrawInput::MenuExport); }
void TFrmMain::NFullWindowClick() { DrawInput(TDrawInput::MenuFullScreen); }
void TFrmMain::NSettingClick() { DrawInput(TDrawInput::MenuSettings); }
void TFrmMain::NCloseAllClick() { DrawInput(TDrawInput::MenuClose); }
void TFrmMain::imgBgDblClick() { DrawInput(TDrawInput::DoubleClick); }
void TFrmMain::NOpenEventFolderClick() { DrawInput(TDrawInput::MenuOpenFolder); }
void TFrmMain::NSwitchEventClick() { DrawInput(TDrawInput::MenuSwitchEvent); }

void TFrmMain::OpenFromMenu(TDrawInput Input) {
  switch (Input) {
  case TDrawInput::MenuPrizes: Q_EMIT ShowPrizeWindow(); break;
  case TDrawInput::MenuNames: Q_EMIT ShowNameWindow(); break;
  case TDrawInput::MenuExport: Q_EMIT ExportWinners(); break;
  case TDrawInput::MenuSettings: Q_EMIT ShowSettingWindow(); break;
  case TDrawInput::MenuOpenFolder: Common::ShellOpen(FBaseDir); break;
  case TDrawInput::MenuOpenLog:
    Common::ShellOpen(QFileInfo(Stage::TDrawLog(FBaseDir).FilePath()).absolutePath());
    break;
  case TDrawInput::MenuSwitchEvent: SwitchEvent(); break;
  case TDrawInput::MenuSeal:
  case TDrawInput::MenuWitness:
  case TDrawInput::MenuReveal: SealMenu(Input); break;
  case TDrawInput::MenuClose: close(); break;
  case TDrawInput::MenuAbout: Common::ShowAbout(); break;
  case TDrawInput::MenuPreShowCheck: ShowPreShowCheck(); break;
  default: break;
  }
}

void TFrmMain::SwitchEvent() {
  {
    const QString folder = Common::AskFolderName(this, QStringLiteral("选择活动文件夹"), FBaseDir);
    if (folder.isEmpty()) return;
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(FBaseDir).canonicalFilePath()) {
      Common::ShowInfo(QStringLiteral("这个活动文件夹已经打开：\n%1").arg(QDir::toNativeSeparators(path)));
      return;
    }
    if (!Common::AskConfirm(QStringLiteral("抽奖程序将关闭，并在这个活动文件夹中重新启动：\n%1\n\n是否继续？")
                                .arg(QDir::toNativeSeparators(path))))
      return;
    Stage::PrepareEventFolder(path);
    if (!Common::ShellStart(QCoreApplication::applicationFilePath(), {path})) {
      Common::ShowError(QStringLiteral("抽奖程序不能在这个活动文件夹中启动：\n%1").arg(QDir::toNativeSeparators(path)));
      return;
    }
    close();
  }
}
