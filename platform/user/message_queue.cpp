// Posting, getting and peeking messages.
#include "platform/user/message_queue.h"

#include <condition_variable>

#include "platform/user/window_api.h"
#include "platform/user/window_table.h"

namespace zuvi::user {
namespace {

// Without a display: wait on a condition variable until a poster wakes us.
class ConditionPump final : public Pump {
  public:
    void wake() override {
        {
            // The flag changes under the mutex that wait() holds while it tests the flag, so a
            // wake cannot fall between that test and the sleep.
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_one();
    }
    void deliverPending() override {}
    void wait(std::optional<Clock::time_point> deadline) override {
        std::unique_lock lock(mutex_);
        if (deadline) {
            // The predicate sends spurious wake-ups back to sleep; a deadline already past returns
            // at once.
            cv_.wait_until(lock, *deadline, [this] { return woken_; });
        } else {
            cv_.wait(lock, [this] { return woken_; });
        }
        // Several wakes before this point count as one, which is enough because next() looks
        // through the whole queue again.
        woken_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false; // a wake that came before the wait still counts
};

bool inRange(UINT message, UINT min, UINT max) {
    // Both bounds zero means no filter. Otherwise both ends count: 0x100 to 0x108 takes 0x108 but
    // not 0x109.
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

DWORD tickCount() {
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

} // namespace

MessageQueue &MessageQueue::instance() {
    static MessageQueue queue;
    return queue;
}

Pump &MessageQueue::pump() {
    static ConditionPump fallback;
    Pump *installed = pump_.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : fallback;
}

void MessageQueue::installPump(Pump *pump) {
    pump_.store(pump, std::memory_order_release);
}
void MessageQueue::installSource(MessageSource *source) {
    source_ = source;
}

bool MessageQueue::post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posts go to windows, never to a thread: a nested loop could not tell
    // whose a thread message is.
    if (window == nullptr || !WindowTable::instance().contains(window)) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // The point stays at 0,0: a receiver cannot read a cursor position from it.
        messages_.push_back(MSG{window, message, wParam, lParam, tickCount(), {0, 0}});
    }
    // Of three posts made before the queue is next looked at, the first finds false and wakes the
    // pump; the other two find true and skip it.
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) {
        pump().wake();
    }
    return true;
}

void MessageQueue::postQuit(int exitCode) {
    {
        // Quit is a flag, not a queue entry: a second call before it is taken replaces the exit
        // code and still gives one WM_QUIT.
        std::lock_guard lock(mutex_);
        quitPending_ = true;
        quitCode_ = exitCode;
    }
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) {
        pump().wake();
    }
}

bool MessageQueue::takePosted(MSG &out, HWND window, UINT min, UINT max, bool remove) {
    std::lock_guard lock(mutex_);
    wakePending_.store(false, std::memory_order_release);
    const WindowTable &windows = WindowTable::instance();
    for (auto it = messages_.begin(); it != messages_.end();) {
        // A window can go between the post and now (another thread posted
        // just as it was destroyed): its message goes with it.
        if (!windows.contains(it->hwnd)) {
            it = messages_.erase(it);
            continue;
        }
        // Messages that do not match stay queued in their order for a later call with another
        // filter.
        if ((window == nullptr || it->hwnd == window) && inRange(it->message, min, max)) {
            out = *it;
            if (remove) {
                messages_.erase(it);
            }
            return true;
        }
        ++it;
    }
    // The quit message comes once nothing posted is left to take.
    if (quitPending_ && inRange(WM_QUIT, min, max)) {
        // The window filter does not hold quit back, only the message range does; without remove
        // it stays pending.
        out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, tickCount(), {0, 0}};
        if (remove) {
            quitPending_ = false;
        }
        return true;
    }
    return false;
}

bool MessageQueue::next(MSG &out, HWND window, UINT min, UINT max, bool remove, bool wait) {
    for (;;) {
        // Runs without mutex_ held, since events delivered here may call post(), which locks it.
        pump().deliverPending();
        if (takePosted(out, window, min, max, remove)) {
            if (remove) {
                // Noted only on removal, so a message peeked first and taken later counts once.
                noteKeyMessage(out);
            }
            return true;
        }
        // Asked only when no posted message or quit fits, so a steady flow of posts holds the
        // source back.
        if (source_ != nullptr && source_->take(window, min, max, remove, out)) {
            return true;
        }
        if (!wait) {
            return false;
        }
        // Without a due time this sleeps until a wake; either way the loop looks at everything
        // afresh.
        pump().wait(source_ != nullptr ? source_->nextDue() : std::nullopt);
    }
}

void MessageQueue::dropFor(HWND window) {
    std::lock_guard lock(mutex_);
    // A pending quit belongs to no window and survives this.
    std::erase_if(messages_, [window](const MSG &m) { return m.hwnd == window; });
}

void installPump(Pump *pump) {
    MessageQueue::instance().installPump(pump);
}
void installMessageSource(MessageSource *source) {
    MessageQueue::instance().installSource(source);
}

} // namespace zuvi::user

using zuvi::user::MessageQueue;

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MessageQueue::instance().post(window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT min, UINT max) {
    MSG taken{};
    // With wait set, next() returns only once it has a message, so its result needs no check.
    MessageQueue::instance().next(taken, window, min, max, true, true);
    if (msg != nullptr) {
        *msg = taken;
    }
    return taken.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT min, UINT max, UINT remove) {
    MSG taken{};
    // Only the PM_REMOVE bit counts. A WM_QUIT found here gives TRUE as well, so the caller must
    // look at the message itself.
    if (!MessageQueue::instance().next(taken, window, min, max, (remove & PM_REMOVE) != 0, false)) {
        return FALSE;
    }
    if (msg != nullptr) {
        *msg = taken;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    MessageQueue::instance().postQuit(exitCode);
}
