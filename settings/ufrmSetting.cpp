/*
 * Builds and runs the non-modal settings window that writes the stage's look to the Main section
 * of Config.ini. BuildControls lays out the groups once and wires every title, font, size, colour
 * and margin control to ContentChange, which saves at once, but only after FLoaded is set. Each
 * showing refreshes the music and background lists, and LoadSettings then refills every control
 * under FLoading and FSelecting, so those fills neither refuse margins nor count as an operator's
 * screen choice. SaveSettings checks the background size and the title margins, writes all keys in
 * one update, and then calls OnApplied so the stage takes the new look.
 */
#include "ufrmSetting.h"

#include "AppError.h"
#include "Clock.h"
#include "FontHelper.h"
#include "IniHelper.h"
#include "LuckyIcons.h"
#include "Guard.h"
#include "MessageHelper.h"
#include "SearchFileHelper.h"
#include "SettingControls.h"
#include "ScreenChoice.h"
#include "SettingHelper.h"
#include "SafeFile.h"
#include "ShellHelper.h"
#include "StageLayout.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
QLabel *MakeLabel(const QString &Text, QWidget *Parent) {
  auto *l = new QLabel(Text, Parent);
  // A fixed horizontal policy keeps the label at its text width, so the stretch goes to the field
  // beside it.
  l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  return l;
}

// The colour is set through the palette's WindowText role, which QLabel uses for its text.
void SetRed(QLabel *Label) {
  QPalette pal = Label->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  Label->setPalette(pal);
}

// The width comes from ContentsLength characters, not from the longest item. Long font or screen
// names therefore widen only the drop-down, not the window.
QComboBox *MakeList(QWidget *Parent, int ContentsLength) {
  auto *c = new QComboBox(Parent);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(ContentsLength);
  c->setMaxVisibleItems(20);
  return c;
}

// Restores a flag when the scope ends.
struct TFlagGuard {
  bool &Flag;
  bool Old;
  // The old value is saved and the flag is set true; the destructor restores the saved value
  // rather than false. This lets guards nest, for example SelectSilently inside LoadSettings's own
  // FSelecting block, and the flag is also reset when an exception unwinds the scope.
  explicit TFlagGuard(bool &Target) : Flag(Target), Old(Target) { Flag = true; }
  ~TFlagGuard() { Flag = Old; }
};
} // namespace

// Computed once per process, so fonts installed while the program runs appear only after a
// restart.
QStringList TFrmSetting::FontNames() {
  static const QStringList Names = [] {
    QStringList list;
    for (const QString &family : QFontDatabase::families())
      if (!QFontDatabase::isPrivateFamily(family)) list << family;
    // Tahoma, the window's own font, and 宋体, the default of all three font keys, are appended when
    // the font database lacks them, so their stored names still have an entry to select.
    for (const QString &alias : {QStringLiteral("Tahoma"), QStringLiteral("宋体")})
      if (!list.contains(alias)) list << alias;
    list.removeDuplicates();
    return list;
  }();
  return Names;
}

TFrmSetting::TFrmSetting(QWidget *Stage) : QDialog(Stage) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Non-modal, so the stage behind stays usable while settings are applied live.
  // CustomizeWindowHint with only these hints leaves the title bar without minimise and maximise
  // buttons.
  setModal(false);
  setWindowTitle(QStringLiteral("系统设置"));
  setFont(Common::MakeFont(QStringLiteral("Tahoma"), 9));
  BuildControls();
  resize(DesignWidth, DesignHeight);
}

// Returns the group and hands its controls back through the reference parameters. With an empty
// TextLabel only the font row is built, and Edit, Margins and UpDowns are left untouched; the
// caller's own null holders stay null. Column 0 holds labels, 1 the font, 3 the size and 5 the
// colour; the text edit and the margin line span columns 1 to 5.
QGroupBox *TFrmSetting::BuildTitleGroup(const QString &Caption, const QString &TextLabel, QLineEdit *&Edit,
                                        QComboBox *&Font, QComboBox *&Size, TColorBox *&Color,
                                        TDigitEdit *(&Margins)[4], TUpDown *(&UpDowns)[4]) {
  auto *group = new QGroupBox(Caption, this);
  auto *grid = new QGridLayout(group);
  grid->setContentsMargins(8, 4, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(5);
  // The same first column in every group, so the lists line up.
  grid->setColumnMinimumWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("区域内边距:")));
  int row = 0;
  if (!TextLabel.isEmpty()) {
    grid->addWidget(MakeLabel(TextLabel, group), row, 0);
    Edit = new QLineEdit(group);
    QFont bold = Edit->font();
    bold.setBold(true);
    Edit->setFont(bold);
    grid->addWidget(Edit, row, 1, 1, 5);
    ++row;
  }
  grid->addWidget(MakeLabel(QStringLiteral("字体:"), group), row, 0);
  Font = MakeList(group, 10);
  Font->addItems(FontNames());
  // No font or size is selected until LoadSettings selects the stored one.
  Font->setCurrentIndex(-1);
  grid->addWidget(Font, row, 1);
  grid->addWidget(MakeLabel(QStringLiteral("字号:"), group), row, 2);
  Size = MakeList(group, 3);
  Size->addItems(Settings::FontSizeItems());
  Size->setCurrentIndex(-1);
  grid->addWidget(Size, row, 3);
  grid->addWidget(MakeLabel(QStringLiteral("颜色:"), group), row, 4);
  Color = new TColorBox(group);
  Color->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Color->setMinimumContentsLength(10);
  grid->addWidget(Color, row, 5);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 2);
  ++row;
  // The central text area has no text of its own and no margins: only the font row is built for
  // it.
  if (TextLabel.isEmpty()) return group;

  grid->addWidget(MakeLabel(QStringLiteral("区域内边距:"), group), row, 0);
  auto *line = new QHBoxLayout;
  line->setSpacing(4);
  const QString sides[4] = {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"), QStringLiteral("右")};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) line->addSpacing(10);
    line->addWidget(MakeLabel(sides[i], group));
    Margins[i] = new TDigitEdit(group);
    // Room for four digits plus the frame.
    Margins[i]->setFixedWidth(Margins[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 14);
    // The up-down steps between 0 and 70; CheckTitleMargins may allow less than 70 for a given
    // title.
    UpDowns[i] = new TUpDown(Margins[i], 0, 70, group);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(Margins[i]);
    pair->addWidget(UpDowns[i]);
    line->addLayout(pair);
  }
  line->addStretch(1);
  grid->addLayout(line, row, 1, 1, 5);
  return group;
}

void TFrmSetting::BuildControls() {
  auto *top = new QVBoxLayout(this);
  top->setContentsMargins(8, 6, 8, 6);
  top->setSpacing(4);

  // Background picture.
  grpBackground = new QGroupBox(QStringLiteral("背景图片"), this);
  grpBackground->setObjectName(QStringLiteral("grpBackground"));
  auto *bg = new QGridLayout(grpBackground);
  bg->setContentsMargins(8, 4, 8, 4);
  bg->setHorizontalSpacing(6);
  bg->setVerticalSpacing(3);
  bg->addWidget(MakeLabel(QStringLiteral("背景图片:"), grpBackground), 0, 0);
  cbbBackgroundPicList = MakeList(grpBackground, 8);
  cbbBackgroundPicList->setObjectName(QStringLiteral("cbbBackgroundPicList"));
  bg->addWidget(cbbBackgroundPicList, 0, 1);
  lblFileSize = MakeLabel(QStringLiteral("0 KB"), grpBackground);
  lblFileSize->setObjectName(QStringLiteral("lblFileSize"));
  lblFileSize->setMinimumWidth(lblFileSize->fontMetrics().horizontalAdvance(QStringLiteral("0000 KB")));
  SetRed(lblFileSize);
  bg->addWidget(lblFileSize, 0, 2);
  btnRefreshBackgroundPicList = new QPushButton(Common::ButtonIcon(0), QStringLiteral("刷新图片列表"), grpBackground);
  btnRefreshBackgroundPicList->setObjectName(QStringLiteral("btnRefreshBackgroundPicList"));
  btnOpenBackgroundFolder = new QPushButton(Common::ButtonIcon(8), QStringLiteral("打开图片夹"), grpBackground);
  btnOpenBackgroundFolder->setObjectName(QStringLiteral("btnOpenBackgroundFolder"));
  btnBrowseBackgroundPic = new QPushButton(QStringLiteral("浏览…"), grpBackground);
  btnBrowseBackgroundPic->setObjectName(QStringLiteral("btnBrowseBackgroundPic"));
  btnBrowseBackgroundPic->setToolTip(QStringLiteral("选择任何地方的图片，复制到活动文件夹的【背景图片】中"));
  bg->addWidget(btnRefreshBackgroundPicList, 0, 3);
  bg->addWidget(btnOpenBackgroundFolder, 0, 4);
  lblPicWarning = new QLabel(QStringLiteral("背景图片不能大于 200 KB，否则程序会很占系统资源！"), grpBackground);
  lblPicWarning->setObjectName(QStringLiteral("lblPicWarning"));
  SetRed(lblPicWarning);
  bg->addWidget(lblPicWarning, 1, 0, 1, 3);
  bg->addWidget(btnBrowseBackgroundPic, 1, 3, 1, 2);
  bg->setColumnStretch(1, 1);
  top->addWidget(grpBackground);

  // The draw music.
  grpMusic = new QGroupBox(QStringLiteral("抽奖音乐"), this);
  grpMusic->setObjectName(QStringLiteral("grpMusic"));
  auto *music = new QGridLayout(grpMusic);
  music->setContentsMargins(8, 4, 8, 4);
  music->setHorizontalSpacing(6);
  music->setVerticalSpacing(3);
  music->setColumnMinimumWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("区域内边距:")));
  // Pointers to the members let one loop create and store all three rows. Each of these arrays
  // must stay as long as MusicFiles(), because the loop indexes them by position.
  QLabel **states[] = {&lblRollMusic, &lblStopMusic, &lblResultMusic};
  QPushButton **buttons[] = {&btnRollMusic, &btnStopMusic, &btnResultMusic};
  const char *names[] = {"RollMusic", "StopMusic", "ResultMusic"};
  for (int i = 0; i < Settings::MusicFiles().size(); ++i) {
    const Settings::TMusicFile &file = Settings::MusicFiles().at(i);
    music->addWidget(MakeLabel(file.Caption + QLatin1Char(':'), grpMusic), i, 0);
    *states[i] = new QLabel(grpMusic);
    (*states[i])->setObjectName(QStringLiteral("lbl") + QLatin1StringView(names[i]));
    (*states[i])->setToolTip(QStringLiteral("抽奖音乐/") + file.Name);
    music->addWidget(*states[i], i, 1);
    *buttons[i] = new QPushButton(QStringLiteral("选择…"), grpMusic);
    (*buttons[i])->setObjectName(QStringLiteral("btn") + QLatin1StringView(names[i]));
    (*buttons[i])->setToolTip(QStringLiteral("选择一个音乐文件，复制到活动文件夹，替换 抽奖音乐/") + file.Name);
    music->addWidget(*buttons[i], i, 2);
    // i is captured by value, so each button passes its own music entry; the handler runs through
    // RunGuarded like the others.
    connect(*buttons[i], &QPushButton::clicked, this, [this, i] { RunGuarded([this, i] { btnChooseMusicClick(i); }); });
  }
  music->setColumnStretch(1, 1);
  top->addWidget(grpMusic);

  // Titles and the central text.
  TDigitEdit *mainMargins[4] = {}, *subMargins[4] = {};
  TUpDown *mainUpDowns[4] = {}, *subUpDowns[4] = {};
  grpMainTitle = BuildTitleGroup(QStringLiteral("主标题区"), QStringLiteral("主标题:"), edtMainTitle, cbbMainTitleFont,
                                 cbbMainTitleFontSize, clrbxMainTitleFontColor, mainMargins, mainUpDowns);
  grpMainTitle->setObjectName(QStringLiteral("grpMainTitle"));
  grpSubTitle = BuildTitleGroup(QStringLiteral("副标题区"), QStringLiteral("副标题:"), edtSubTitle, cbbSubTitleFont,
                                cbbSubTitleFontSize, clrbxSubTitleFontColor, subMargins, subUpDowns);
  grpSubTitle->setObjectName(QStringLiteral("grpSubTitle"));
  // Throwaway holders for the central text group: without a text label BuildTitleGroup fills none
  // of them.
  QLineEdit *noEdit = nullptr;
  TDigitEdit *noMargins[4] = {};
  TUpDown *noUpDowns[4] = {};
  grpLucky = BuildTitleGroup(QStringLiteral("抽奖显示区"), QString(), noEdit, cbbLuckyFont, cbbLuckyFontSize,
                             clrbxLuckyFontColor, noMargins, noUpDowns);
  grpLucky->setObjectName(QStringLiteral("grpLucky"));
  // BuildTitleGroup fills the margin arrays in the order 上, 下, 左, 右, which is Top, Bottom, Left,
  // Right.
  edtMainTitleTop = mainMargins[0];
  edtMainTitleBottom = mainMargins[1];
  edtMainTitleLeft = mainMargins[2];
  edtMainTitleRight = mainMargins[3];
  udMainTitleTop = mainUpDowns[0];
  udMainTitleBottom = mainUpDowns[1];
  udMainTitleLeft = mainUpDowns[2];
  udMainTitleRight = mainUpDowns[3];
  edtSubTitleTop = subMargins[0];
  edtSubTitleBottom = subMargins[1];
  edtSubTitleLeft = subMargins[2];
  edtSubTitleRight = subMargins[3];
  udSubTitleTop = subUpDowns[0];
  udSubTitleBottom = subUpDowns[1];
  udSubTitleLeft = subUpDowns[2];
  udSubTitleRight = subUpDowns[3];
  // Every control of the three groups is named after its member.
  const QString sides[4] = {QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"),
                            QStringLiteral("Right")};
  for (int i = 0; i < 4; ++i) {
    mainMargins[i]->setObjectName(QStringLiteral("edtMainTitle") + sides[i]);
    mainUpDowns[i]->setObjectName(QStringLiteral("udMainTitle") + sides[i]);
    subMargins[i]->setObjectName(QStringLiteral("edtSubTitle") + sides[i]);
    subUpDowns[i]->setObjectName(QStringLiteral("udSubTitle") + sides[i]);
  }
  edtMainTitle->setObjectName(QStringLiteral("edtMainTitle"));
  cbbMainTitleFont->setObjectName(QStringLiteral("cbbMainTitleFont"));
  cbbMainTitleFontSize->setObjectName(QStringLiteral("cbbMainTitleFontSize"));
  clrbxMainTitleFontColor->setObjectName(QStringLiteral("clrbxMainTitleFontColor"));
  edtSubTitle->setObjectName(QStringLiteral("edtSubTitle"));
  cbbSubTitleFont->setObjectName(QStringLiteral("cbbSubTitleFont"));
  cbbSubTitleFontSize->setObjectName(QStringLiteral("cbbSubTitleFontSize"));
  clrbxSubTitleFontColor->setObjectName(QStringLiteral("clrbxSubTitleFontColor"));
  cbbLuckyFont->setObjectName(QStringLiteral("cbbLuckyFont"));
  cbbLuckyFontSize->setObjectName(QStringLiteral("cbbLuckyFontSize"));
  clrbxLuckyFontColor->setObjectName(QStringLiteral("clrbxLuckyFontColor"));
  top->addWidget(grpMainTitle);
  top->addWidget(grpSubTitle);
  top->addWidget(grpLucky);

  // The stage's screen.
  auto *screenLine = new QHBoxLayout;
  screenLine->setContentsMargins(8, 2, 8, 0);
  screenLine->setSpacing(6);
  auto *lblStageScreen = MakeLabel(QStringLiteral("显示屏:"), this);
  lblStageScreen->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("区域内边距:")));
  screenLine->addWidget(lblStageScreen);
  cbbStageScreen = MakeList(this, 16);
  cbbStageScreen->setObjectName(QStringLiteral("cbbStageScreen"));
  lblStageScreen->setBuddy(cbbStageScreen);
  // Only an operator's pick sets FStageScreenPicked; LoadStageScreens fills the list under
  // FSelecting. StageScreenValue uses this flag to decide whether a screen choice is saved at all.
  connect(cbbStageScreen, &QComboBox::currentIndexChanged, this, [this] {
    if (!FSelecting) FStageScreenPicked = true;
  });
  screenLine->addWidget(cbbStageScreen, 1);
  top->addLayout(screenLine);
  top->addStretch(1);

  // Message line and buttons.
  auto *bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  lblMsg = new QLabel(QString(), this);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  SetRed(lblMsg);
  // Wide enough that the success line "在 hh:mm:ss 保存成功！ " is never cut off.
  lblMsg->setMinimumWidth(lblMsg->fontMetrics().horizontalAdvance(QStringLiteral("在 00:00:00 保存成功！ ")) + 4);
  bottom->addWidget(lblMsg, 1);
  btnSave = new QPushButton(Common::ButtonIcon(11), QStringLiteral("应用"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel = new QPushButton(Common::ButtonIcon(2), QStringLiteral("关闭"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Enter applies the settings; Esc is swallowed in keyPressEvent.
  btnSave->setDefault(true);
  bottom->addWidget(btnSave);
  bottom->addWidget(btnCancel);
  top->addLayout(bottom);

  // Every change of a title, font, size, colour or margin control.
  for (QLineEdit *edit :
       {edtMainTitle, static_cast<QLineEdit *>(edtMainTitleTop), static_cast<QLineEdit *>(edtMainTitleBottom),
        static_cast<QLineEdit *>(edtMainTitleLeft), static_cast<QLineEdit *>(edtMainTitleRight), edtSubTitle,
        static_cast<QLineEdit *>(edtSubTitleTop), static_cast<QLineEdit *>(edtSubTitleBottom),
        static_cast<QLineEdit *>(edtSubTitleLeft), static_cast<QLineEdit *>(edtSubTitleRight)})
    connect(edit, &QLineEdit::textChanged, this, GuardedSlot(this, &TFrmSetting::ContentChange));
  // cbbStageScreen is in this list as well as having its own handler above. Changes made under
  // FSelecting, which are a load's selections, neither save nor mark a screen pick.
  for (QComboBox *combo : {cbbMainTitleFont, cbbMainTitleFontSize, cbbSubTitleFont, cbbSubTitleFontSize, cbbLuckyFont,
                           cbbLuckyFontSize, cbbStageScreen})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      if (!FSelecting) RunGuarded([this] { ContentChange(); });
    });
  for (TColorBox *color : {clrbxMainTitleFontColor, clrbxSubTitleFontColor, clrbxLuckyFontColor})
    connect(color, &TColorBox::ColorChanged, this, [this] {
      if (!FSelecting) RunGuarded([this] { ContentChange(); });
    });
  // activated fires only for the operator's choice, not for refills from ListFolderFiles, so
  // refreshing the list neither saves nor shows the size error.
  connect(cbbBackgroundPicList, &QComboBox::activated, this,
          GuardedSlot(this, &TFrmSetting::cbbBackgroundPicListSelect));
  connect(btnSave, &QPushButton::clicked, this, GuardedSlot(this, &TFrmSetting::btnSaveClick));
  connect(btnCancel, &QPushButton::clicked, this, GuardedSlot(this, &TFrmSetting::btnCancelClick));
  connect(btnRefreshBackgroundPicList, &QPushButton::clicked, this,
          GuardedSlot(this, &TFrmSetting::btnRefreshBackgroundPicListClick));
  connect(btnOpenBackgroundFolder, &QPushButton::clicked, this,
          GuardedSlot(this, &TFrmSetting::btnOpenBackgroundFolderClick));
  connect(btnBrowseBackgroundPic, &QPushButton::clicked, this,
          GuardedSlot(this, &TFrmSetting::btnBrowseBackgroundPicClick));
}

// ------------------------------------------------------------------ showing

void TFrmSetting::ShowWindow() {
  // show() alone leaves an already open window where it is; raise and activateWindow bring it to
  // the front.
  show();
  raise();
  activateWindow();
}

void TFrmSetting::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example when the window is restored
  // from minimised. Only the program's own show reloads the fields.
  if (!Event->spontaneous()) FormShow();
}

void TFrmSetting::keyPressEvent(QKeyEvent *Event) {
  // The window closes only through "关闭" or its title bar, not with Esc.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TFrmSetting::FormShow() {
  // A colour text that cannot be read ends the load; FLoaded keeps its value.
  RunGuarded([this] {
    // The music and background lists are refreshed before LoadSettings, so the stored background
    // can be selected from the current folder contents.
    ShowMusicFiles();
    Common::ListFolderFiles(Settings::BackgroundFolder(), cbbBackgroundPicList);
    LoadSettings();
  });
}

void TFrmSetting::SelectSilently(QComboBox *Combo, const QString &Text) {
  // The flag is held only for this selection, so the combo handlers ignore it and nothing is
  // saved.
  TFlagGuard guard(FSelecting);
  Common::SelectComboText(Combo, Text);
}

void TFrmSetting::ShowPicSize() {
  // Shows the size of the selected picture without checking the 200 KB rule or saving.
  lblFileSize->setText(Settings::PicSizeText(Settings::GetPicSizeKB(cbbBackgroundPicList->currentText())));
}

void TFrmSetting::LoadSettings() {
  // Held for the whole load, including the margin limiting at its end, so any save triggered by
  // the fills skips the margin refusal.
  TFlagGuard loading(FLoading);
  auto read = [](const QString &Key) {
    // A missing key reads as the window's own default from SettingKeys.
    return Data::ReadIniString(Settings::SettingSection, Key, Settings::SettingDefault(Key));
  };
  // 1. The size lists hold 15 to 70, with "15" selected.
  {
    TFlagGuard guard(FSelecting);
    const QStringList sizes = Settings::FontSizeItems();
    for (QComboBox *list : {cbbMainTitleFontSize, cbbSubTitleFontSize, cbbLuckyFontSize}) {
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
      // The size lists are rebuilt only when their items differ, and then "15" is preselected. A
      // stored size that is not listed, such as "80", therefore shows as 15.
      if (items != sizes) {
        list->clear();
        list->addItems(sizes);
      }
      Common::SelectComboText(list, QStringLiteral("15"));
    }
  }
  // 2. The background.
  SelectSilently(cbbBackgroundPicList, read(QStringLiteral("BackgroundPic")));
  ShowPicSize();
  // 3. The title groups and the central text. Text fields take the text as
  // read (a change saves once the window has loaded); lists keep their
  // selection when no entry is equal.
  auto loadTitle = [&](const QString &Prefix, QLineEdit *Edit, QComboBox *Font, QComboBox *Size, TColorBox *Color,
                       const QList<QLineEdit *> &Margins) {
    // Edit is null for the central text, which has no text of its own.
    if (Edit) Edit->setText(read(Prefix));
    SelectSilently(Font, read(Prefix + QStringLiteral("Font")));
    SelectSilently(Size, read(Prefix + QStringLiteral("FontSize")));
    {
      TFlagGuard guard(FSelecting);
      // SetColorText throws for a text that is no colour. The guards still reset FSelecting and
      // FLoading, but FLoaded stays as it was, so a first load that fails leaves the window from
      // saving.
      Color->SetColorText(read(Prefix + QStringLiteral("FontColor")));
    }
    const QString sides[4] = {QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"),
                              QStringLiteral("Right")};
    // Margins holds four fields for a title and none for the central text.
    for (int i = 0; i < Margins.size(); ++i) Margins[i]->setText(read(Prefix + sides[i]));
  };
  loadTitle(QStringLiteral("MainTitle"), edtMainTitle, cbbMainTitleFont, cbbMainTitleFontSize, clrbxMainTitleFontColor,
            {edtMainTitleTop, edtMainTitleBottom, edtMainTitleLeft, edtMainTitleRight});
  loadTitle(QStringLiteral("SubTitle"), edtSubTitle, cbbSubTitleFont, cbbSubTitleFontSize, clrbxSubTitleFontColor,
            {edtSubTitleTop, edtSubTitleBottom, edtSubTitleLeft, edtSubTitleRight});
  loadTitle(QStringLiteral("Lucky"), nullptr, cbbLuckyFont, cbbLuckyFontSize, clrbxLuckyFontColor, {});
  // Margins edited by hand beyond what the stage allows show at their limits
  // (the stage reads them so too); the next save writes them.
  const QString limited = CheckTitleMargins(true);
  // The limiting messages replace the message line only when something was limited; otherwise the
  // previous line stays.
  if (!limited.isEmpty()) lblMsg->setText(limited);
  LoadStageScreens();
  // 4.
  FLoaded = true;
}

namespace {
// The screens' names in the system's order, and the primary's index.
QStringList ScreenNames(int *Primary) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  QStringList names;
  for (const QScreen *s : screens) names << s->name();
  *Primary = static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen()));
  return names;
}
} // namespace

// Each item's data is the screen's system name, and the caption comes from Common::ScreenCaption.
// The selection is what ChooseScreens makes of the stored key and the primary screen.
// FStageScreenPicked is cleared so that only a later pick by the operator counts.
void TFrmSetting::LoadStageScreens() {
  TFlagGuard guard(FSelecting);
  FStageScreenPicked = false;
  cbbStageScreen->clear();
  for (const QScreen *s : QGuiApplication::screens())
    cbbStageScreen->addItem(Common::ScreenCaption(s->name(), s->size()), s->name());
  int primary = 0;
  const QStringList names = ScreenNames(&primary);
  cbbStageScreen->setCurrentIndex(
      Common::ChooseScreens(names, primary, Data::ReadIniString(Settings::SettingSection, StageScreenKey, QString()))
          .Stage);
}

// Uses the names listed at load time, not the current screens, so the current index still matches
// its item if screens were added or removed since.
QString TFrmSetting::StageScreenValue(const QString &Saved) const {
  // The screens as listed when the window loaded.
  QStringList names;
  for (int i = 0; i < cbbStageScreen->count(); ++i) names << cbbStageScreen->itemData(i).toString();
  return Common::StageScreenToSave(names, Saved, cbbStageScreen->currentIndex(), FStageScreenPicked);
}

// ------------------------------------------------------------------ saving

namespace {
// A title's height on the 1920 x 1080 stage (design pixels): its text in the
// font and size the stage gives it.
int TitleDesignHeight(const QString &Family, const QString &SizeText, int DefaultSize, const QString &Text) {
  int size = 0;
  // A size that is not a number falls back to the title's default: 35 for the main title, 25 for
  // the subtitle.
  if (!Data::TryStrToInt(SizeText, &size)) size = DefaultSize;
  QFont f = Common::MakeFont(QStringLiteral("Tahoma"), Stage::StageFontSize(size, DefaultSize), true);
  Common::SetFontFamily(f, Family);
  const QFontMetrics fm(f);
  // A box far larger than any text means only explicit line breaks add lines. An empty title is
  // measured as one space, so it still has one line's height.
  return fm
      .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                    Text.isEmpty() ? QStringLiteral(" ") : Text)
      .height();
}

// A margin field's value as the stage reads it: not a number reads as 0.
int MarginValue(const QLineEdit *Edit) {
  // The text is trimmed first, so " 12 " reads as 12 and "abc" reads as 0.
  int value = 0;
  return Data::TryStrToInt(Settings::TrimBlanks(Edit->text()), &value) ? value : 0;
}
} // namespace

// Only the main and sub titles are checked, and only their top and bottom margins; left and right
// go to ClampTitleMargins as 0. With Limit true, each changed margin is written into its field and
// the messages are joined by "；". With Limit false, the first refusal is returned and the fields
// are left as they are.
QString TFrmSetting::CheckTitleMargins(bool Limit) {
  struct TTitle {
    QString Caption;
    int DesignedTop, DefaultSize;
    QLineEdit *Text;
    QComboBox *Font, *Size;
    TDigitEdit *Top, *Bottom;
  };
  const TTitle titles[] = {
      {QStringLiteral("主标题区"), Stage::MainTitleDesignedTop, 35, edtMainTitle, cbbMainTitleFont,
       cbbMainTitleFontSize, edtMainTitleTop, edtMainTitleBottom},
      {QStringLiteral("副标题区"), Stage::SubTitleDesignedTop, 25, edtSubTitle, cbbSubTitleFont, cbbSubTitleFontSize,
       edtSubTitleTop, edtSubTitleBottom},
  };
  QStringList said;
  for (const TTitle &t : titles) {
    const QString text = Settings::TrimBlanks(t.Text->text());
    // An empty subtitle is not shown: it takes no room from the names.
    if (text.isEmpty() && t.Text == edtSubTitle) continue;
    const Stage::TTitleMargins typed{MarginValue(t.Top), MarginValue(t.Bottom), 0, 0};
    const int height = TitleDesignHeight(t.Font->currentText(), t.Size->currentText(), t.DefaultSize, text);
    const Stage::TTitleMargins limited = Stage::ClampTitleMargins(typed, t.DesignedTop, height);
    if (limited == typed) continue;
    // When the top margin was clamped, the field and the message concern the top; otherwise they
    // concern the bottom.
    const bool low = limited.Top != typed.Top;
    const int value = low ? limited.Top : limited.Bottom;
    if (Limit) {
      (low ? t.Top : t.Bottom)->setText(QString::number(value));
      said << QStringLiteral("%1的%2边距已改为 %3")
                  .arg(t.Caption, low ? QStringLiteral("上") : QStringLiteral("下"))
                  .arg(value);
      continue;
    }
    return low ? QStringLiteral("%1的上边距最大为 %2：标题再往下，抽奖显示区就太小，中奖名单会被挤出屏幕。")
                     .arg(t.Caption)
                     .arg(value)
               : QStringLiteral("%1的下边距最大为 %2：标题再往上，就移出屏幕了。").arg(t.Caption).arg(value);
  }
  return said.join(QStringLiteral("；"));
}

void TFrmSetting::ContentChange() {
  // Changes made before the first complete load do nothing, so building and filling the window
  // never writes Config.ini.
  if (FLoaded) SaveSettings();
}

void TFrmSetting::SaveSettings() {
  try {
    // 1. The background's size.
    const QString pic = cbbBackgroundPicList->currentText();
    const qint64 kb = Settings::GetPicSizeKB(pic);
    lblFileSize->setText(Settings::PicSizeText(kb));
    // A picture that is too large stops the save before the margins are checked, so nothing is
    // written and the message line keeps its old text.
    if (kb > Settings::MaxBackgroundPicKB) {
      Common::ShowError(Settings::PicTooLargeText());
      return;
    }
    // The names keep their area on the stage: margins that would push them
    // off are refused, and the window shows again what was saved. (A load
    // limits the margins it reads once it has read them all.)
    if (const QString refusal = FLoading ? QString() : CheckTitleMargins(false); !refusal.isEmpty()) {
      Common::ShowError(refusal);
      // FLoaded is cleared before reloading so that the reload's text fills do not save again.
      // LoadSettings sets it back only when it completes, and the fields then show what the file
      // holds.
      FLoaded = false;
      LoadSettings();
      return;
    }
    // 2. All twenty keys, in their order.
    QList<QPair<QString, QString>> values = {
        {QStringLiteral("BackgroundPic"), pic},
        {QStringLiteral("MainTitle"), Settings::TrimBlanks(edtMainTitle->text())},
        {QStringLiteral("MainTitleFont"), cbbMainTitleFont->currentText()},
        {QStringLiteral("MainTitleFontSize"), cbbMainTitleFontSize->currentText()},
        {QStringLiteral("MainTitleFontColor"), clrbxMainTitleFontColor->ColorText()},
        {QStringLiteral("MainTitleTop"), Settings::TrimBlanks(edtMainTitleTop->text())},
        {QStringLiteral("MainTitleBottom"), Settings::TrimBlanks(edtMainTitleBottom->text())},
        {QStringLiteral("MainTitleLeft"), Settings::TrimBlanks(edtMainTitleLeft->text())},
        {QStringLiteral("MainTitleRight"), Settings::TrimBlanks(edtMainTitleRight->text())},
        {QStringLiteral("SubTitle"), Settings::TrimBlanks(edtSubTitle->text())},
        {QStringLiteral("SubTitleFont"), cbbSubTitleFont->currentText()},
        {QStringLiteral("SubTitleFontSize"), cbbSubTitleFontSize->currentText()},
        {QStringLiteral("SubTitleFontColor"), clrbxSubTitleFontColor->ColorText()},
        {QStringLiteral("SubTitleTop"), Settings::TrimBlanks(edtSubTitleTop->text())},
        {QStringLiteral("SubTitleBottom"), Settings::TrimBlanks(edtSubTitleBottom->text())},
        {QStringLiteral("SubTitleLeft"), Settings::TrimBlanks(edtSubTitleLeft->text())},
        {QStringLiteral("SubTitleRight"), Settings::TrimBlanks(edtSubTitleRight->text())},
        {QStringLiteral("LuckyFont"), cbbLuckyFont->currentText()},
        {QStringLiteral("LuckyFontSize"), cbbLuckyFontSize->currentText()},
        {QStringLiteral("LuckyFontColor"), clrbxLuckyFontColor->ColorText()},
    };
    // The stage's screen only when another one was chosen: an empty value
    // keeps following the primary screen.
    const QString savedScreen = Data::ReadIniString(Settings::SettingSection, StageScreenKey, QString());
    // With the current selection, the saved screen value and the pick flag, StageScreenValue
    // decides what is written. An equal value adds nothing to the update.
    const QString stageScreen = StageScreenValue(savedScreen);
    if (stageScreen != savedScreen) values.append({StageScreenKey, stageScreen});
    // One update of the file. When it cannot be written nothing was saved:
    // the message line says so and the stage keeps its look.
    if (!Data::WriteIniStrings(Settings::SettingSection, values)) {
      lblMsg->setText(Settings::SaveFailedText());
      return;
    }
    // 3. The success line.
    lblMsg->setText(Settings::SavedMessageText(Common::Now()));
    // 4. The stage takes the new look.
    if (OnApplied) OnApplied();
  } catch (...) {
    // 5. The application's standard error box: what went wrong and what to do, never a type name.
    Common::ReportException(std::current_exception());
  }
}

// ------------------------------------------------------------------ other handlers

void TFrmSetting::cbbBackgroundPicListSelect(int) {
  // The operator picked a picture: its size is shown and checked at once.
  const qint64 kb = Settings::GetPicSizeKB(cbbBackgroundPicList->currentText());
  lblFileSize->setText(Settings::PicSizeText(kb));
  // The list keeps showing the refused picture. Any later save is refused again at the size step
  // until a smaller picture is chosen.
  if (kb > Settings::MaxBackgroundPicKB) {
    Common::ShowError(Settings::PicTooLargeText());
    return;
  }
  // Saves only after a complete load, as ContentChange does.
  if (FLoaded) SaveSettings();
}

void TFrmSetting::btnSaveClick() { SaveSettings(); }

// close() only hides the window; the next showing reloads every field from the file.
void TFrmSetting::btnCancelClick() { close(); }

void TFrmSetting::btnRefreshBackgroundPicListClick() {
  // Refreshes the list only; nothing is saved until a picture is chosen.
  Common::ListFolderFiles(Settings::BackgroundFolder(), cbbBackgroundPicList);
}

void TFrmSetting::ShowMusicFiles() {
  // The labels are in the order of MusicFiles: rolling, stop, results.
  QLabel *states[] = {lblRollMusic, lblStopMusic, lblResultMusic};
  for (int i = 0; i < Settings::MusicFiles().size(); ++i)
    states[i]->setText(Settings::MusicStateText(Settings::MusicPath(Settings::MusicFiles().at(i))));
}

void TFrmSetting::btnBrowseBackgroundPicClick() {
  const QString source = Common::AskPictureFile(this, QStringLiteral("选择背景图片"));
  // An empty result means the dialog was cancelled.
  if (source.isEmpty()) return;
  // The size rule holds before anything is copied.
  if ((QFileInfo(source).size() + 1023) / 1024 > Settings::MaxBackgroundPicKB) {
    Common::ShowError(Settings::PicTooLargeText());
    return;
  }
  const QString name = Data::CopyIntoFolder(source, Settings::BackgroundFolder());
  Common::ListFolderFiles(Settings::BackgroundFolder(), cbbBackgroundPicList);
  // The name CopyIntoFolder returns is the one the refreshed list holds, so that is the name
  // selected.
  SelectSilently(cbbBackgroundPicList, name);
  ShowPicSize();
  if (FLoaded) SaveSettings();
}

void TFrmSetting::btnChooseMusicClick(int Index) {
  const Settings::TMusicFile &music = Settings::MusicFiles().at(Index);
  const QString source =
      Common::AskOpenFileName(this, QStringLiteral("选择") + music.Caption, Settings::MusicFileFilter());
  if (source.isEmpty()) return;
  // The music path is fixed, so Config.ini is not written: only the file on disk changes. A failed
  // copy is rethrown with the caption, so the error says which music stayed as it was.
  try {
    Data::CopyFileSafely(source, Settings::MusicPath(music));
  } catch (const EAppError &e) {
    // The reason, said with the music that was not changed.
    throw EAppError(music.Caption + QStringLiteral("没有更换：") + e.Message());
  }
  ShowMusicFiles();
  // Only reached after a successful copy. The message names the chosen file as it was called at
  // its source.
  lblMsg->setText(QStringLiteral("%1已换成 %2").arg(music.Caption, QFileInfo(source).fileName()));
}

void TFrmSetting::btnOpenBackgroundFolderClick() {
  // The trailing separator and native separators make the shell open the folder itself.
  Common::ShellOpen(QDir::toNativeSeparators(Settings::BackgroundFolder() + QLatin1Char('/')));
}
