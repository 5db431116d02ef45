#pragma once
// The draw stage: the window the audience sees, and the operator's pop-up menu.
#include <QIcon>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include "DrawMachine.h"
#include "StageLayout.h"

class QAction;
class QAudioOutput;
class QElapsedTimer;
class QLabel;
class QMediaPlayer;
class QMenu;
class QTimer;
class TStretchImage;
class TStageText;
class TStageSeal;
class TDrawController;
struct TDrawOutcome;
enum class TLoadResult;

class TFrmMain : public QWidget {
  Q_OBJECT
public:
  explicit TFrmMain(QWidget *Parent = nullptr);
  ~TFrmMain() override;

  static constexpr int DesignWidth = 856;
  static constexpr int DesignHeight = 462;

private:
  // Controls, from the back to the front.
  TStretchImage *imgBottom = nullptr;
  TStretchImage *imgBg = nullptr;
  QLabel *lblLucky = nullptr;
  QLabel *lblPrizeTitle = nullptr;
  TStretchImage *imgPrizePic = nullptr;
  QLabel *lblMainTitle = nullptr;
  QLabel *lblSubTitle = nullptr;
  QLabel *lblCurrentPrize = nullptr;
  QLabel *lblTime = nullptr;
  QLabel *lblCongrats = nullptr; // the line above the winners: the prize they won

  QMenu *pmMain = nullptr;
  QAction *NPrize = nullptr, *NName = nullptr, *NOpenPrizeTask = nullptr, *NShowLuckyName = nullptr,
          *NExportLucky = nullptr, *NPrizeAgain = nullptr, *NFullWindow = nullptr, *NSetting = nullptr,
          *NCloseAll = nullptr;
  // The event folder: shown in the file manager, or another one opened (the program restarts there).
  QAction *NOpenEventFolder = nullptr, *NSwitchEvent = nullptr;
  // Absent winners' places drawn again; the folder holding the draw log.
  QAction *NRedrawAbsent = nullptr, *NOpenDrawLog = nullptr;
  // The sealed draw: seal and show the commitment, a witness's input, the seed made public (StageSeal.cpp).
  QAction *NSeal = nullptr, *NWitness = nullptr, *NReveal = nullptr;
  // The About box: the program's name and version.
  QAction *NAbout = nullptr;
  QAction *NPreShowCheck = nullptr; // what would go wrong at the show

  QTimer *tmrTime = nullptr;
  QTimer *tmrClearMemory = nullptr;
  QTimer *tmrPreview = nullptr;
  QTimer *tmrLucky = nullptr;
  QTimer *tmrNamePage = nullptr; // turns the pages of a very large round
  // A small mark in the corner that the operator knows: something went wrong
  // (music, a picture, the log). The sentences are in the pre-show check and,
  // with two screens, on the operator's screen; never on the stage.
  QLabel *lblNotice = nullptr;

public:
  TStageSeal *SealPanel() const { return FSealPanel; }

  // The shared 20 x 20 button icons of the setup windows.
  const QList<QIcon> &imgButton() const { return FButtonIcons; }

  TDrawState DrawState() const;
  // The draw: its state table, the round loaded, the winners.
  const TDrawController &Draw() const { return *FDraw; }
  const TDrawMachine &Machine() const;
  // Whether the stage is blacked out.
  bool IsBlackedOut() const;
  bool IsFullScreenMode() const { return FFullScreen; }
  QString BaseDir() const { return FBaseDir; }

  void ToggleFullScreen();
  // With two or more screens the stage is on the screen chosen in the
  // settings (StageScreen in Config.ini; the primary when none is chosen or
  // it is gone). On its first show it opens full screen there, unless it was
  // placed explicitly; later calls move it there in its current mode. Nothing
  // with one screen.
  void OpenOnStageScreen();
  void MoveToStageScreen();
  // The screen full screen mode fills: the chosen one with two or more
  // screens, else the stage's own.
  QScreen *FullScreenTarget() const;
  // Reads Config.ini and applies the look of the stage.
  void ApplyStageSettings();
  // Builds the results text and starts it scrolling.
  void ShowAllResults();
  bool NotAllowRepeat() const;
  int ThisNum() const;
  QString CurrentPrizeId() const;
  QStringList Candidates() const;
  // The names on screen: the roll's last frame, or the winners after a stop.
  QStringList Picked() const;
  // The music files asked for so far (for the operator's notice and tests).
  QStringList MusicRequests() const { return FMusicRequests; }
  // What the mark in the corner stands for (lblNotice).
  QStringList Notices() const { return FMusicWarned; }
  // Whether music is really played (tests switch it off).
  static void SetMusicEnabled(bool On);
  // Sets a label's text, sizes it to the text and keeps it in its anchored place.
  void SetLabelText(QLabel *Label, const QString &Text);
  // Moves a control to an explicit place; later resizes keep it there by its anchors.
  void PlaceControl(QWidget *Control, int Left, int Top);
  // Width of the screen the stage is on (the titles are centred on it).
  int ScreenWidth() const;
  // Whether the slide-in animation runs when the window is first shown.
  static void SetSlideInEnabled(bool On);
  // Whether going full screen offers the pre-show check (tests switch it off).
  static void SetPreShowOfferEnabled(bool On);
  // The stage's uniform scale: its sizes are designed at 1920 x 1080.
  double StageScale() const { return FScale; }
  // The area the names of a round are shown in: between the titles and the
  // status line, clear of the prize picture's column on either side.
  QRect NamesArea() const;
  // Pages of the winners on screen (rounds too large for one screen).
  int NamePages() const { return FNamesLayout.Pages; }
  int NamePage() const { return FNamePage; }
  const Stage::TNamesLayout &NamesLayout() const { return FNamesLayout; }
  // The prize whose description and picture the stage shows.
  QString ShownPrizeId() const { return FShownPrizeId; }

public Q_SLOTS:
  void NPrizeClick();
  void NNameClick();
  void NOpenPrizeTaskClick();
  void NShowLuckyNameClick();
  void NExportLuckyClick();
  void NPrizeAgainClick();
  void NFullWindowClick();
  void NSettingClick();
  void NCloseAllClick();
  void NOpenEventFolderClick();
  void NSwitchEventClick();
  void NRedrawAbsentClick();
  void NOpenDrawLogClick();
  void NSealClick();
  void NWitnessClick();
  void NRevealClick();
  void NAboutClick();
  void NPreShowCheckClick();
  void imgBgDblClick();
  void tmrTimeTimer();
  void tmrClearMemoryTimer();
  void tmrPreviewTimer();
  void tmrLuckyTimer();
  void tmrNamePageTimer();

Q_SIGNALS:
  // The setup windows connect here; the stage only asks for them.
  void ShowPrizeWindow();
  void ShowNameWindow();
  void ShowSettingWindow();
  void ExportWinners();
  // The stage has painted its first frame.
  void FirstFramePainted();
  // A round was written to the database, or every result was cleared: lists
  // that show drawn counts or winners are stale.
  void ResultsChanged();

protected:
  void keyPressEvent(QKeyEvent *Event) override;
  void keyReleaseEvent(QKeyEvent *Event) override;
  // Whether a key-down is a fresh press, not the repeat of a held key.
  bool IsFreshPress(const QKeyEvent &Event) const;
  void resizeEvent(QResizeEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;
  // Reports the first painted frame once.
  void NotePainted();
  void showEvent(QShowEvent *Event) override;
  void contextMenuEvent(QContextMenuEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void FormKeyDown(int Key);
  // The draw key's step (SPACE, PageDown, Right arrow).
  virtual void DrawKey();
  // Passes an input to the draw and shows what it did.
  void DrawInput(TDrawInput Input);
  void ShowOutcome(TDrawInput Input, const TDrawOutcome &Out, TDrawState Before);
  void OpenFromMenu(TDrawInput Input);
  void ShowBlackScreen(bool On);
  void AskAbsentWinners();
  void ResetDraw();
  // A draw log that cannot be written is a notice, never a stop.
  void ShowLogError(const QString &Error);
  // The seal's panel after every input (StageSeal.cpp); its menu items.
  void ShowSealPanel();
  void SealMenu(TDrawInput Input);
  void StartRoll();
  void StopRoll(const TDrawOutcome &Out);
  // Shows what a load found. After a round the winners stay with the prize
  // they won: the next prize's description and picture wait for the next roll.
  void ShowLoad(TLoadResult Load, bool AfterRound);
  void ShowPrize();
  void ShowAnnouncement();
  // The winners of the round just drawn, as large as their number and their
  // prize call for, under a line of congratulation.
  void ShowWinners();
  void ShowStatus();
  void UpdateResultsMenu();
  void SwitchEvent();
  void ShowPreShowCheck();
  // The first time the stage goes full screen, the pre-show check is offered
  // (by the operator's mark) when it finds a problem.
  void OfferPreShowCheck();
  // The central text: one centred line (a prompt), or the names of a round.
  void ShowCentralLine(const QString &Text, bool DesignedPlace = false);
  // One column of text at the configured size, no names or pages kept.
  void SetCentralText(const QString &Text);
  QFont NamesFont() const; // the central text's font at the configured size, scaled
  void ShowNamePage(int Page);
  void UpdateScale();
  void ApplyFontScale(QLabel *Label);
  void PlaceTitle(QLabel *Label);
  void PlacePrizeDescription();
  int NamesFontSize() const; // the configured size of the names, scaled
  void PlayStartMusic();
  void PlayEndMusic();
  void PlayBackgroundMusic();
  void PlayMusic(const QString &SubPath);
  void MediaPlayer1Notify();
  void ShowNotice(const QString &Text);
  void ApplyTitle(QLabel *Label, const QString &Prefix, const QString &DefaultText, int DesignedTop);

  TDrawController *FDraw = nullptr; // every decision of the draw
  TStageSeal *FSealPanel = nullptr; // the commitment or the seed, in a corner
  QString FBaseDir;
  QString FShownPrizeId;
  double FScale = 1.0;
  int FLuckyFontSize = 35;  // configured size of the central text, in design points
  int FRollWidest = 0;      // widest name of this roll at the configured size
  QStringList FShownNames;  // the names of the last roll or stop
  double FWinnersScale = 1; // how much larger than the configured size the winners may be
  int FNamePage = 0;
  Stage::TNamesLayout FNamesLayout;
  int FLastReleaseKey = 0;
  quint64 FLastReleaseTime = 0;
  QMediaPlayer *FMediaPlayer = nullptr;
  QAudioOutput *FAudio = nullptr;
  QString FBackgroundStamp; // path, size and time of the background last decoded
  QString FMusicFile;
  QStringList FMusicRequests;
  QStringList FMusicWarned;
  QLabel *FOperatorNotice = nullptr; // the sentences on the operator's screen (two screens)
  bool FPreShowOffered = false;
  QWidget *FBlackCover = nullptr; // the black screen
  QElapsedTimer *FScrollClock = nullptr;
  double FScrollCarry = 0;

private:
  struct TAnchor {
    QWidget *Control;
    bool Left, Top, Right, Bottom;
    QPointF Ref; // per axis: edge distance, or the centre as a fraction of the client size
  };
  void FormCreate();
  void FormShow();
  void BuildControls();
  void BuildMenu();
  void AddAnchor(QWidget *Control, QRect Designed, bool Left, bool Top, bool Right, bool Bottom);
  void RememberPlace(TAnchor &A);
  void ApplyAnchor(const TAnchor &A);
  QRect StageFrame() const;
  TAnchor *FindAnchor(QWidget *Control);
  void SlideIn();

  QList<TAnchor> FAnchors;
  QList<QIcon> FButtonIcons;
  bool FFullScreen = false;
  bool FShownOnce = false;
  bool FPaintedOnce = false;
  QSize FLayoutSize{DesignWidth, DesignHeight};
};
