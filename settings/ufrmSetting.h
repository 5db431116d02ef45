#pragma once
// The settings window "系统设置": the look of the draw stage (background
// picture, titles, fonts, sizes, colours, margins), saved to Config.ini on
// every change once loaded, and applied to the stage after every save.
#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorBox;
class TDigitEdit;
class TUpDown;

class TFrmSetting : public QDialog {
  Q_OBJECT
public:
  // A top-level window owned by the stage (it stays above it), modeless;
  // closing it only hides it.
  explicit TFrmSetting(QWidget *Stage = nullptr);

  static constexpr int DesignWidth = 560;
  static constexpr int DesignHeight = 580;

  // Called after every successful save; the stage sets it to its
  // ApplyStageSettings. An error it raises is reported like any save error.
  std::function<void()> OnApplied;

  // True once a load has completed; never cleared.
  bool Loaded() const { return FLoaded; }
  // Reads Config.ini into the controls (see FormShow).
  void LoadSettings();
  // Writes all twenty keys (and the stage's screen when another one was
  // chosen), shows the success line and applies the stage;
  // refused while the chosen background is larger than 200 KB. When
  // Config.ini cannot be written the message line shows the failure and the
  // stage is not applied.
  void SaveSettings();

private:
  // Group "背景图片".
  QGroupBox *grpBackground = nullptr;
  QComboBox *cbbBackgroundPicList = nullptr;
  QLabel *lblFileSize = nullptr;
  QPushButton *btnBrowseBackgroundPic = nullptr;
  QPushButton *btnRefreshBackgroundPicList = nullptr;
  QPushButton *btnOpenBackgroundFolder = nullptr;
  QLabel *lblPicWarning = nullptr;
  // Group "主标题区".
  QGroupBox *grpMainTitle = nullptr;
  QLineEdit *edtMainTitle = nullptr;
  QComboBox *cbbMainTitleFont = nullptr;
  QComboBox *cbbMainTitleFontSize = nullptr;
  TColorBox *clrbxMainTitleFontColor = nullptr;
  TDigitEdit *edtMainTitleTop = nullptr, *edtMainTitleBottom = nullptr, *edtMainTitleLeft = nullptr,
             *edtMainTitleRight = nullptr;
  TUpDown *udMainTitleTop = nullptr, *udMainTitleBottom = nullptr, *udMainTitleLeft = nullptr,
          *udMainTitleRight = nullptr;
  // Group "副标题区".
  QGroupBox *grpSubTitle = nullptr;
  QLineEdit *edtSubTitle = nullptr;
  QComboBox *cbbSubTitleFont = nullptr;
  QComboBox *cbbSubTitleFontSize = nullptr;
  TColorBox *clrbxSubTitleFontColor = nullptr;
  TDigitEdit *edtSubTitleTop = nullptr, *edtSubTitleBottom = nullptr, *edtSubTitleLeft = nullptr,
             *edtSubTitleRight = nullptr;
  TUpDown *udSubTitleTop = nullptr, *udSubTitleBottom = nullptr, *udSubTitleLeft = nullptr, *udSubTitleRight = nullptr;
  // Group "抽奖显示区".
  QGroupBox *grpLucky = nullptr;
  QComboBox *cbbLuckyFont = nullptr;
  QComboBox *cbbLuckyFontSize = nullptr;
  TColorBox *clrbxLuckyFontColor = nullptr;
  // Group "抽奖音乐": the three music files (Settings::MusicFiles), each
  // with what there is and a button that picks another one.
  QGroupBox *grpMusic = nullptr;
  QLabel *lblRollMusic = nullptr, *lblStopMusic = nullptr, *lblResultMusic = nullptr;
  QPushButton *btnRollMusic = nullptr, *btnStopMusic = nullptr, *btnResultMusic = nullptr;
  // "显示屏": the screen the stage shows on (with two or more screens; the
  // operator's windows open on another one). Each entry holds the screen's
  // name as its data.
  QComboBox *cbbStageScreen = nullptr;
  // Bottom line.
  QLabel *lblMsg = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnCancel = nullptr;

public:
  // The font names offered in the font lists: the installed families, plus
  // "宋体" and "Tahoma", which the stage maps to installed look-alikes.
  static QStringList FontNames();

public Q_SLOTS:
  // Shows the window (or brings it to the front).
  void ShowWindow();
  void FormShow();
  void ContentChange();
  void cbbBackgroundPicListSelect(int Index);
  void btnSaveClick();
  void btnCancelClick();
  void btnRefreshBackgroundPicListClick();
  void btnOpenBackgroundFolderClick();
  // "浏览…": a picture from anywhere becomes a background: copied into the
  // background folder (a different file of its name there keeps its own),
  // selected and saved. Refused above 200 KB.
  void btnBrowseBackgroundPicClick();
  // A music file from anywhere replaces the music file Index of
  // Settings::MusicFiles (copied through a temporary file and renamed).
  void btnChooseMusicClick(int Index);

protected:
  void showEvent(QShowEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

private:
  void BuildControls();
  QGroupBox *BuildTitleGroup(const QString &Caption, const QString &TextLabel, QLineEdit *&Edit, QComboBox *&Font,
                             QComboBox *&Size, TColorBox *&Color, TDigitEdit *(&Margins)[4], TUpDown *(&UpDowns)[4]);
  void ShowPicSize();
  // The music group's lines as the files are now.
  void ShowMusicFiles();
  // Lists the screens in "显示屏" and selects the stage's.
  void LoadStageScreens();
  // The value of StageScreen a save writes.
  QString StageScreenValue(const QString &Saved) const;
  // Sets a list's selection without it counting as a change.
  void SelectSilently(QComboBox *Combo, const QString &Text);
  // Why the titles' margins as the controls hold them cannot be saved (a
  // title would push the names off the stage or leave its top edge); empty
  // when they can. With Limit true the margins are set to their limits
  // instead (a Config.ini edited by hand), and the text says what changed.
  QString CheckTitleMargins(bool Limit);

  bool FLoaded = false;
  bool FSelecting = false;
  bool FLoading = false;           // LoadSettings is filling the controls
  bool FStageScreenPicked = false; // the operator picked the stage's screen since the window loaded
};
