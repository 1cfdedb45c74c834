// Inside the window layer only: the timers behind SetTimer, which the
// message source turns into WM_TIMER when they are due. User-interface
// thread only.
#pragma once

#include <optional>

#include "platform/user/pump.h"

namespace zuvi::user {

// The earliest due timer of `window` (null: any); `remove` re-arms it one
// period from now (a late timer does not fire again to catch up).
bool takeTimer(HWND window, bool remove, MSG &out);
std::optional<Clock::time_point> nextTimerDue();
// A destroyed window's timers go with it.
void killTimersOf(HWND window);

} // namespace zuvi::user
