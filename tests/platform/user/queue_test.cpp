// The message queue and the window table without a display: posting from
// other threads, the quit message, destroyed windows, sending across threads,
// and the hooks the window layer's event loop plugs into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "platform/user/pump.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One call of recordProc. lParam is kept as a bare number: for WM_CREATE it is the address of a
// record valid only during that call, so it must not be followed later.
struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the test windows hear, in order; touched on the test's thread only.
std::vector<Heard> heard;
// What recordProc answers to WM_USER. The fixture does not reset it, so a test that changes it has
// to put 0 back.
LRESULT procResult = 0;

// Records the message before acting on it, so when the default procedure destroys the window on
// WM_CLOSE, the nested WM_DESTROY lands after WM_CLOSE in `heard`. The 0 returned for WM_CREATE is
// what lets creation go on.
LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    heard.push_back({window, message, wParam, lParam});
    if (message == WM_CLOSE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return message == WM_USER ? procResult : 0;
}

class QueueTest : public ::testing::Test {
  protected:
    // Done once for the suite, because registering the same name again returns 0 and would fail
    // the assertion in the second test.
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recordProc;
        wc.lpszClassName = "QueueTestWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void SetUp() override {
        heard.clear();
        // The lower-case name finds the class registered as "QueueTestWindow", since lookup
        // ignores case. `heard` is cleared before this call, so each test body starts with
        // WM_CREATE as its first entry.
        window = CreateWindowExA(0, "queuetestwindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The test's own pump and source die with the test body.
        zuvi::user::installPump(nullptr);
        zuvi::user::installMessageSource(nullptr);
        // Some tests destroy the window themselves, which leaves a dead handle here.
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        // Leave nothing queued for the next test.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window = nullptr;
};

// Whether thread `tid` of this process sleeps (blocked in the kernel, not
// running or spinning), waited for up to `limit`.
bool sleepsWithin(pid_t tid, Clock::duration limit) {
    auto end = Clock::now() + limit;
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    // The file is opened afresh on each pass to get the current state, and the state is looked at
    // least once even if `limit` is zero.
    do {
        std::ifstream stat(path);
        std::string text;
        std::getline(stat, text);
        // The line reads "tid (name) state ...", and the name may itself hold spaces or
        // parentheses, so the last ')' is the one that ends it. In "42 (a) b) S 1" the state is
        // two characters past the second ')'. If the file could not be read, the text is empty, no
        // ')' is found and the loop tries again.
        std::size_t paren = text.rfind(')');
        if (paren != std::string::npos && text.compare(paren + 2, 1, "S") == 0)
            return true;
        std::this_thread::sleep_for(1ms);
    } while (Clock::now() < end);
    return false;
}

TEST_F(QueueTest, PostFromAnotherThreadWakesGetMessage) {
    // The kernel's thread id, which names the entry under /proc; it has to be taken here, on the
    // thread that is going to wait.
    pid_t waiter = gettid();
    // Written by the poster and read only after the join, so it needs no atomic.
    bool waited = false;
    std::thread poster([w = window, waiter, &waited] {
        // Only once the test's thread sleeps in GetMessageA.
        waited = sleepsWithin(waiter, 5s);
        // Posted even if the sleep was never seen, so that GetMessageA still returns and the
        // failure shows up in the check of `waited` instead of as a hang.
        EXPECT_TRUE(PostMessageA(w, WM_USER + 7, 11, 22));
    });
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_EQ(m.lParam, 22);
    EXPECT_TRUE(waited) << "GetMessageA did not sleep while the queue was empty";
    DispatchMessageA(&m);
    ASSERT_EQ(heard.size(), 2u); // WM_CREATE, then the posted message
    EXPECT_EQ(heard[1].message, static_cast<UINT>(WM_USER + 7));
}

// wParam carries the poster's number and lParam its own running count, so order is checked per
// thread while the four threads may interleave in whatever way they like.
TEST_F(QueueTest, ManyPostersLoseNothingAndKeepEachThreadsOrder) {
    constexpr int threads = 4, each = 2000;
    std::vector<std::thread> posters;
    posters.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([w = window, t] {
            for (int i = 0; i < each; ++i) {
                PostMessageA(w, WM_USER, static_cast<WPARAM>(t), i);
            }
        });
    }
    // Starting at -1 makes 0 the first count expected from each thread. Later, a message with
    // wParam 2 and lParam 7 passes only if last[2] is 6, so a lost, repeated or swapped message
    // shows at once.
    std::vector<LPARAM> last(threads, -1);
    for (int n = 0; n < threads * each; ++n) {
        MSG m{};
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        // Guards the index into `last` on the next line.
        ASSERT_LT(m.wParam, static_cast<WPARAM>(threads));
        EXPECT_EQ(m.lParam, last[m.wParam] + 1);
        last[m.wParam] = m.lParam;
    }
    for (auto &p : posters) {
        p.join();
    }
    MSG m;
    // Checked after the joins, when no poster can add more: exactly 8000 messages came, with none
    // left over.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, QuitComesOnceTheQueueHasDrained) {
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostQuitMessage(3);
    // Posted after the quit request and yet received before it: the quit is held back until no
    // posted message is left, and only then does GetMessageA return false and end the loop below.
    PostMessageA(window, WM_USER + 2, 0, 0);
    std::vector<UINT> got;
    MSG m{};
    while (GetMessageA(&m, nullptr, 0, 0)) {
        got.push_back(m.message);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(m.wParam, 3u);
    // Taken once: the next look finds nothing.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, MessagesForADestroyedWindowAreDropped) {
    HWND other = CreateWindowExA(0, "QueueTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(other, WM_USER + 2, 0, 0);
    PostMessageA(window, WM_USER + 3, 0, 0);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER + 4, 0, 0));
    EXPECT_FALSE(PostMessageA(nullptr, WM_USER + 5, 0, 0)); // never to a thread

    MSG m{};
    // Of the three posts only the middle one is left, since destroying `window` took out the
    // messages on both sides of it.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, other);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // A message taken before its window went is not delivered to it.
    PostMessageA(other, WM_USER + 6, 0, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(other);
    // Cleared after the destroy, so that WM_DESTROY does not count as a delivery. `m` still holds
    // the dead handle when it is dispatched.
    heard.clear();
    EXPECT_EQ(DispatchMessageA(&m), 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(QueueTest, PostRacingDestroyNeverDeliversToTheGoneWindow) {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&, w = window] {
        while (!stop.load(std::memory_order_relaxed)) {
            PostMessageA(w, WM_USER + 9, 0, 0);
            // Counts attempts, including those refused once the window is gone. Relaxed order is
            // enough, as neither the counter nor the flag publishes other data.
            posted.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The destroy meets a poster in full flow, with posts queued.
    auto limit = Clock::now() + 5s;
    // Waits for 100 posts so the queue is filled before the destroy; the time limit keeps a
    // stalled poster from hanging the test.
    while (posted.load(std::memory_order_relaxed) < 100 && Clock::now() < limit) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(DestroyWindow(window));
    heard.clear();
    MSG m;
    int taken = 0;
    // The poster is still running here, so this would catch a post that slipped in after the
    // destroy as well as one left over from before it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ++taken;
        DispatchMessageA(&m);
    }
    stop.store(true, std::memory_order_relaxed);
    poster.join();
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(QueueTest, SendMessageCallsAtOnceOnItsThreadAndIsRefusedFromAnother) {
    procResult = 1234;
    heard.clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 5, 6), 1234);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 5u);

    heard.clear();
    // Starts at -1 so that the 0 expected below can come only from the refused call; had the
    // procedure run, the result would have been 1234.
    LRESULT fromOther = -1;
    std::thread([&, w = window] { fromOther = SendMessageA(w, WM_USER, 7, 8); }).join();
    EXPECT_EQ(fromOther, 0);
    EXPECT_TRUE(heard.empty()); // the procedure never ran on the other thread
    procResult = 0;
}

TEST_F(QueueTest, PeekKeepsOrTakesAndFiltersByWindowAndRange) {
    HWND other = CreateWindowExA(0, "QueueTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(other, WM_TIMER, 0, 0);
    PostMessageA(window, WM_COMMAND, 0, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1)); // still there
    // The window filter skips the older WM_USER + 1 at the head of the queue and takes the later
    // message without disturbing it. A range of 0 to 0 means no limit on the message.
    ASSERT_TRUE(PeekMessageA(&m, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_COMMAND));
    // Only WM_USER + 1 for `window` is queued by now, so asking for `other` finds nothing while
    // the unfiltered look after it succeeds.
    EXPECT_FALSE(PeekMessageA(&m, other, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    DestroyWindow(other);
}

TEST_F(QueueTest, CloseGoesThroughTheDefaultProcedureToDestroy) {
    heard.clear();
    HWND w = CreateWindowExA(0, "QUEUETESTWINDOW", "title", 0, 1, 2, 3, 4, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_CREATE));
    heard.clear();
    // Sending runs the procedure before it returns, so both the close and the destroy it leads to
    // are already recorded on the next line.
    SendMessageA(w, WM_CLOSE, 0, 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(heard[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// A window procedure that reads the creation record while it is valid, and
// refuses creation when asked to.
struct CreateSeen {
    void *params = nullptr;
    HINSTANCE instance = nullptr;
    int x = 0, cy = 0;
};
CreateSeen createSeen;
LRESULT createProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_CREATE) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): lParam carries the record's address
        const auto *c = reinterpret_cast<const CREATESTRUCTA *>(lParam);
        // Copied out here because the record is gone once creation ends.
        createSeen = {c->lpCreateParams, c->hInstance, c->x, c->cy};
        // A null creation parameter stands for "refuse": -1 makes CreateWindowExA return null.
        return c->lpCreateParams == nullptr ? -1 : 0;
    }
    return 0;
}

TEST(WindowTable, CreateWindowPassesTheCreationRecordAndMinusOneRefuses) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = createProc;
    wc.lpszClassName = "CreateProbe";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0); // a name is registered once, whatever its case
    // Only its address matters: being non-null, it makes createProc accept the window.
    int param = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): any handle value will do
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
    HWND w =
        CreateWindowExA(0, "createprobe", "", 0, 17, 0, 0, 23, nullptr, nullptr, instance, &param);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(createSeen.params, &param);
    EXPECT_EQ(createSeen.instance, instance);
    EXPECT_EQ(createSeen.x, 17);
    EXPECT_EQ(createSeen.cy, 23);
    DestroyWindow(w);
    EXPECT_EQ(
        CreateWindowExA(0, "CreateProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// Nothing clears this, so the count of 2 checked below holds for a single parent and child.
std::vector<std::pair<HWND, UINT>> destroyOrder;
LRESULT orderProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_DESTROY) {
        destroyOrder.emplace_back(window, message);
    }
    return 0;
}

TEST(WindowTable, DestroyingAParentTellsItFirstThenDestroysItsChildren) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = orderProc;
    wc.lpszClassName = "OrderProbe";
    RegisterClassA(&wc);
    HWND parent =
        CreateWindowExA(0, "OrderProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "OrderProbe", "", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Must vanish although only the parent is destroyed by name; the last check finds the queue
    // empty.
    PostMessageA(child, WM_USER, 0, 0);
    ASSERT_TRUE(DestroyWindow(parent));
    ASSERT_EQ(destroyOrder.size(), 2u);
    EXPECT_EQ(destroyOrder[0].first, parent);
    EXPECT_EQ(destroyOrder[1].first, child);
    EXPECT_FALSE(IsWindow(child));
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// A pump that counts the wakes it gets and otherwise waits as the default does.
class CountingPump final : public zuvi::user::Pump {
  public:
    // Runs on the posting thread. The flag is set under the mutex so that a wake falling between
    // the waiter's check and its sleep is not missed.
    void wake() override {
        wakes.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_one();
    }
    void deliverPending() override { ++delivers; }
    // A wake that came before the call ends the wait at once, because the flag stays set until it
    // is cleared here. Several wakes before one wait count as one.
    void wait(std::optional<zuvi::user::Clock::time_point> deadline) override {
        ++waits;
        std::unique_lock lock(mutex_);
        if (deadline) {
            cv_.wait_until(lock, *deadline, [this] { return woken_; });
        } else {
            cv_.wait(lock, [this] { return woken_; });
        }
        woken_ = false;
    }
    std::atomic<int> wakes{0}; // any thread adds, the test reads after joining
    // Plain integers, so deliverPending() and wait() must be called only on the thread that reads
    // them.
    int delivers = 0, waits = 0;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

TEST_F(QueueTest, ABurstOfPostsWakesThePumpOnce) {
    CountingPump pump;
    zuvi::user::installPump(&pump);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the queue has been looked at
    std::thread([w = window] {
        for (int i = 0; i < 500; ++i) {
            PostMessageA(w, WM_USER, 0, i);
        }
    }).join();
    EXPECT_EQ(pump.wakes.load(), 1);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_GE(pump.delivers, 1); // native input is offered first
    EXPECT_EQ(m.lParam, 0);
    // Looked at again: the next burst wakes once more.
    std::thread([w = window] { PostMessageA(w, WM_USER, 0, 500); }).join();
    // Goes from 1 to 2 although 499 earlier posts are still queued: looking at the queue is what
    // allows a new wake, not emptying it.
    EXPECT_EQ(pump.wakes.load(), 2);
}

// A source with one timer that comes due at a set time and re-arms when taken.
class OneTimer final : public zuvi::user::MessageSource {
  public:
    OneTimer(HWND window, zuvi::user::Clock::time_point due) : window_(window), due_(due) {}
    // Offers WM_TIMER only once it is due and only if the caller's filters let it through: a null
    // window matches, and so does a range of 0 to 0.
    bool take(HWND window, UINT min, UINT max, bool remove, MSG &out) override {
        if (zuvi::user::Clock::now() < due_ || (window != nullptr && window != window_) ||
            !((min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max))) {
            return false;
        }
        out = MSG{window_, WM_TIMER, 1, 0, 0, {0, 0}};
        // A look without removal leaves the timer due, so it can be seen again; taking it pushes
        // it an hour ahead, beyond the end of the test.
        if (remove) {
            due_ = zuvi::user::Clock::now() + std::chrono::hours(1);
        }
        return true;
    }
    std::optional<zuvi::user::Clock::time_point> nextDue() override { return due_; }

  private:
    HWND window_;
    zuvi::user::Clock::time_point due_;
};

TEST_F(QueueTest, MadeMessagesComeAfterPostedOnesAndTheirDeadlineEndsTheWait) {
    auto start = Clock::now();
    OneTimer timer(window, start + 60ms);
    zuvi::user::installMessageSource(&timer);
    PostMessageA(window, WM_USER + 1, 0, 0);
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    // Nothing posted now: GetMessageA waits until the timer is due.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_GE(Clock::now() - start, 55ms);
    // Well below the hour the timer is re-armed to, so the wait must have ended at the first
    // deadline.
    EXPECT_LT(Clock::now() - start, 5s);
    // Posted messages still win over a due timer.
    OneTimer due(window, Clock::now());
    // Takes the place of the first source. This timer is due already when WM_USER + 2 is posted,
    // so both are ready and the order of the next two messages shows which goes first.
    zuvi::user::installMessageSource(&due);
    PostMessageA(window, WM_USER + 2, 0, 0);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
}

} // namespace
