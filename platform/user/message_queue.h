// The one queue of posted messages, and the waiting that GetMessageA does.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "messages.h"
#include "platform/user/pump.h"

namespace zuvi::user {

class MessageQueue {
  public:
    static MessageQueue &instance();

    bool post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void postQuit(int exitCode);
    // One pass of GetMessageA (wait = true) or PeekMessageA.
    bool next(MSG &out, HWND window, UINT min, UINT max, bool remove, bool wait);
    // Forget every message queued for a window that is gone.
    void dropFor(HWND window);

    void installPump(Pump *pump);
    void installSource(MessageSource *source);

  private:
    bool takePosted(MSG &out, HWND window, UINT min, UINT max, bool remove);
    Pump &pump();

    // Guards messages_, quitPending_ and quitCode_. Taken by every posting
    // thread and by the user-interface thread; the only lock taken under it
    // is the window table's (to drop messages of windows that are gone).
    std::mutex mutex_;
    std::deque<MSG> messages_;
    bool quitPending_ = false;
    int quitCode_ = 0;

    // Set by the first post of a burst, which then wakes the pump; cleared by
    // the user-interface thread, under mutex_, each time it looks at the
    // queue. Posters exchange it (acq_rel) after releasing mutex_: a poster
    // that finds it already set knows the user-interface thread has not yet
    // looked at the queue since the last wake and will see its message
    // there; a poster that finds it clear wakes the pump.
    std::atomic<bool> wakePending_{false};

    // Stored by the user-interface thread (installPump); loaded by it and by
    // every posting thread after its message is queued and wakePending_
    // exchanged, which wakes whatever pump it finds. The release store and
    // the acquire loads publish a pump fully built. A poster may still wake
    // the old pump after the swap, so a pump once installed must outlive
    // every thread that may post; that wake is not lost: a poster that loaded
    // the old pump queued its message before the user-interface thread's next
    // look at the queue (had it queued later, it would have seen the new
    // pump), and the user-interface thread looks before it waits.
    std::atomic<Pump *> pump_{nullptr};
    // Set and read on the user-interface thread only.
    MessageSource *source_ = nullptr;
};

} // namespace zuvi::user
