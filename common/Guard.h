#pragma once
// The window layer's one guard. The core fails by raising an exception (an
// EAppError carrying the innermost message); every slot, event handler and
// timer of the windows that can meet one runs its body through RunGuarded,
// which shows the application's standard error box (ReportException) and
// lets the event end normally. No exception leaves a slot invoked through a
// signal. TLuckyApplication::notify stays only as the last net.
#include <exception>

#include "MessageHelper.h"

// Runs Action; an error it raises is shown in the standard error box.
// False when an error was shown.
template <typename TAction> bool RunGuarded(TAction &&Action) {
  try {
    Action();
    return true;
  } catch (...) {
    Common::ReportException(std::current_exception());
    return false;
  }
}

// The slot to connect instead of Slot: it runs Slot on Receiver through
// RunGuarded, e.g. connect(btnSave, &QPushButton::clicked, this,
// GuardedSlot(this, &TFrmSetting::btnSaveClick)).
template <typename TReceiver, typename... TArgs>
auto GuardedSlot(TReceiver *Receiver, void (TReceiver::*Slot)(TArgs...)) {
  return [Receiver, Slot](TArgs... Args) { RunGuarded([&] { (Receiver->*Slot)(Args...); }); };
}
