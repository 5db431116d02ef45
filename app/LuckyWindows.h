#pragma once

// The program's windows, created once each at start-up in a fixed order.
class TFrmMain;
class TFrmName;
class TFrmSetting;
class TFrmPrize;
class TFrmPrizeEdit;
class TFrmCreateNum;
class TEventLock;

namespace Stage {

struct TLuckyWindows {
  TFrmName *frmName = nullptr;
  TFrmSetting *frmSetting = nullptr;
  TFrmPrize *frmPrize = nullptr;
  TFrmPrizeEdit *frmPrizeEdit = nullptr;
  TFrmCreateNum *frmCreateNum = nullptr;
};

// Creates the setup windows after the stage, in the order participant list,
// settings, prize list, prize editor, number generator (each window's own
// creation runs then), connects the stage's menu to them and the prize list
// to the stage's changed results. The windows
// are owned by the stage, so they stay above it, also in full screen.
TLuckyWindows CreateLuckyWindows(TFrmMain *FrmMain);

// Takes the event folder (the working directory) for this copy before any
// window exists. A copy running on this computer refuses with a message; a
// lock written on another computer, or a folder where no lock file can be
// made, is a question whose default is not to open (a Yes opens the event,
// and a takeover is written to the draw log). Then the temporary files of
// writes killed midway go from the folder. False when the program must end.
bool TakeEventFolder(TEventLock &Lock);

// Opens the event's database once the stage is up (creating it on first use).
// An unreadable file (another pass phrase, not a database, damaged, locked)
// raises its error, for the standard error box to say what is wrong and what
// to do; the program runs on, and each later action that needs the database
// reports it again. The file is never changed by a failed open. Then the draw
// log's lines that a program killed after an action left waiting are
// appended, and a folder where no result can be saved is said in one box.
void CheckEventDatabase();

} // namespace Stage
