// The two hooks through which the window layer's event loop plugs into the
// message queue. Without a display the queue waits on a condition variable;
// the Qt layer installs a pump that lets Qt deliver its input first and waits
// in Qt's own event loop, and a source that makes WM_PAINT and WM_TIMER.
#pragma once

#include <chrono>
#include <optional>

#include "messages.h"

namespace zuvi::user {

using Clock = std::chrono::steady_clock;

class Pump {
  public:
    virtual ~Pump() = default;
    // Any thread: something was posted. The queue calls this at most once
    // per burst of posts (until the user-interface thread next looks at the
    // queue), so a thread that posts in a tight loop cannot flood the pump.
    // It runs on the sound server's threads, under their locks: it must
    // never block or wait for the user-interface thread.
    virtual void wake() = 0;
    // User-interface thread, at the top of every GetMessageA and
    // PeekMessageA: deliver the native input that is pending, without
    // waiting. Input becomes sent or posted messages.
    virtual void deliverPending() = 0;
    // User-interface thread, when nothing is posted and nothing is due: block
    // until wake() is called (also if it was called since the last wait),
    // native input arrives, or the deadline passes.
    virtual void wait(std::optional<Clock::time_point> deadline) = 0;
};

// Messages made on demand when no posted message is queued: WM_PAINT for a
// window whose update region is not empty, then WM_TIMER for a due timer.
class MessageSource {
  public:
    virtual ~MessageSource() = default;
    // A message for `window` (null: any) within [min, max] (both 0: any), if
    // one is due; `remove` consumes it (a paint validates, a timer re-arms).
    virtual bool take(HWND window, UINT min, UINT max, bool remove, MSG &out) = 0;
    // When the next message would be due, if ever.
    virtual std::optional<Clock::time_point> nextDue() = 0;
};

// Replace the pump and the source; null restores the defaults (the
// condition-variable pump, no source). User-interface thread, never while a
// loop is waiting in them. Installing a pump is safe while other threads
// post; the caller keeps ownership, and a pump once installed must outlive
// every thread that may still post (a poster may wake the pump it found
// just before the swap).
void installPump(Pump *pump);
void installMessageSource(MessageSource *source);

} // namespace zuvi::user
