// The Qt pump installed while another thread posts: no message is lost or
// reordered, and (under ThreadSanitizer) the pump's address is handed over
// without a race.
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "messages.h"
#include "platform/user/native.h"
#include "platform/user/pump.h"

namespace {

LRESULT quietProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

HWND makeTarget(LPCSTR className) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = quietProc;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

// Posts WM_USER 0, 1, 2, ... until stopped, then WM_USER + 1 with the count.
class Poster {
  public:
    explicit Poster(HWND target)
        : thread_([this, target] {
              WPARAM n = 0;
              while (!stop_.load(std::memory_order_acquire)) {
                  PostMessageA(target, WM_USER, n++, 0);
                  if (n % 32 == 0) {
                      std::this_thread::yield();
                  }
              }
              PostMessageA(target, WM_USER + 1, n, 0);
          }) {}
    ~Poster() {
        stop();
        thread_.join();
    }
    void stop() { stop_.store(true, std::memory_order_release); }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Takes the poster's messages, checking they come in the order posted;
// `during` runs on this thread every `every` messages. The poster stops only
// after `during` ran a few times, so it always runs while posts go on.
void receiveWhilePosting(HWND target, int every, const std::function<void()> &during) {
    Poster poster(target);
    WPARAM expected = 0;
    int calls = 0;
    for (;;) {
        MSG m;
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        if (m.message == WM_USER + 1) {
            EXPECT_EQ(m.wParam, expected); // nothing lost
            break;
        }
        ASSERT_EQ(m.message, static_cast<UINT>(WM_USER));
        ASSERT_EQ(m.wParam, expected);
        ++expected;
        if (expected % every == 0 && calls < 200) {
            during();
            if (++calls == 200) {
                poster.stop();
            }
        }
    }
}

// A pump of the default kind, for swapping; lives as long as the process, as
// a pump that posters may have seen must.
class WaitingPump final : public zuvi::user::Pump {
  public:
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_one();
    }
    void deliverPending() override {}
    void wait(std::optional<zuvi::user::Clock::time_point> deadline) override {
        std::unique_lock lock(mutex_);
        auto woken = [this] { return woken_; };
        if (deadline) {
            cv_.wait_until(lock, *deadline, woken);
        } else {
            cv_.wait(lock, woken);
        }
        woken_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

TEST(PumpInstall, TheQtPumpTakesOverWhileAnotherThreadPosts) {
    HWND target = makeTarget("PumpTarget");
    ASSERT_NE(target, nullptr);
    // The first messages arrive through the default pump; then the window
    // layer comes up and installs Qt's, with the poster still going.
    bool installed = false;
    receiveWhilePosting(target, 100, [&installed] {
        if (!installed) {
            zuvi::user::ensureApplication();
            installed = true;
        }
    });
    DestroyWindow(target);
}

TEST(PumpInstall, SwappingPumpsBackAndForthWhilePostingLosesNoWake) {
    static WaitingPump first;
    static WaitingPump second;
    HWND target = makeTarget("SwapTarget");
    int swaps = 0;
    receiveWhilePosting(target, 50,
                        [&swaps] { zuvi::user::installPump(++swaps % 2 == 0 ? &first : &second); });
    DestroyWindow(target);
}

} // namespace
