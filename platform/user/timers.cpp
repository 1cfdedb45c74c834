// SetTimer and KillTimer: timers are kept per window and id and fire only
// through the message loop, when nothing is posted.
#include "platform/user/timers.h"

#include <algorithm>
#include <vector>

#include "winuser.h"
#include "platform/user/qt_loop.h"

namespace zuvi::user {
namespace {

// The platform never fires timers faster than this.
constexpr UINT minimumElapse = 10;

// One entry per window and id pair, which SetTimer keeps unique; due is the next moment it may
// fire.
struct Timer {
    HWND window;
    UINT_PTR id;
    Clock::duration period;
    Clock::time_point due;
    TIMERPROC proc;
};

std::vector<Timer> &timers() {
    static std::vector<Timer> all;
    return all;
}

// Milliseconds cut to 32 bits, so the value wraps round after about 49.7 days.
DWORD tickOf(Clock::time_point at) {
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

} // namespace

bool takeTimer(HWND window, bool remove, MSG &out) {
    Clock::time_point now = Clock::now();
    Timer *earliest = nullptr;
    for (Timer &timer : timers()) {
        // The longest overdue timer wins; on a tie the strict comparison keeps the one earlier in
        // the list.
        if (timer.due <= now && (window == nullptr || timer.window == window) &&
            (earliest == nullptr || timer.due < earliest->due)) {
            earliest = &timer;
        }
    }
    if (earliest == nullptr) {
        return false;
    }
    // The procedure travels in lParam, where DispatchMessageA finds it and calls it in place of
    // the window's own; null leaves the message to the window.
    out = MSG{earliest->window, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->proc),
              tickOf(now),      {0, 0}};
    if (remove) {
        // Counted from now, not from the old due time: a 10 ms timer due at 100 but taken at 135
        // is next due at 145. Without remove the timer stays due, so the next call finds it again.
        earliest->due = now + earliest->period;
    }
    return true;
}

// Looks at every window's timers; the result may already be past, and is empty when no timer is
// set.
std::optional<Clock::time_point> nextTimerDue() {
    std::optional<Clock::time_point> next;
    for (const Timer &timer : timers()) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

// DestroyWindow calls this after WM_DESTROY, so timers set while handling that message go too.
void killTimersOf(HWND window) {
    std::erase_if(timers(), [window](const Timer &t) { return t.window == window; });
}

} // namespace zuvi::user

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // Timers belong to windows: a nested loop could not tell whose a
    // thread's timer is.
    if (window == nullptr || !IsWindow(window)) {
        return 0;
    }
    zuvi::user::installWindowSource();
    using zuvi::user::Clock;
    Clock::duration period = std::chrono::milliseconds(std::max(elapse, zuvi::user::minimumElapse));
    auto &all = zuvi::user::timers();
    auto same = std::find_if(all.begin(), all.end(), [&](const zuvi::user::Timer &t) {
        return t.window == window && t.id == id;
    });
    zuvi::user::Timer timer{window, id, period, Clock::now() + period, proc};
    // Setting the same window and id again replaces the period and procedure and restarts the
    // wait.
    if (same != all.end()) {
        *same = timer;
    } else {
        all.push_back(timer);
    }
    // Zero would read as failure, so id 0 reports 1; the timer is still stored, fired and killed
    // under id 0.
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto &all = zuvi::user::timers();
    std::size_t before = all.size();
    std::erase_if(all,
                  [&](const zuvi::user::Timer &t) { return t.window == window && t.id == id; });
    return all.size() != before ? TRUE : FALSE;
}
