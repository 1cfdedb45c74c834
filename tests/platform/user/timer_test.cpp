// Timers: made by the loop when due, per window and id.
#include "tests/platform/user/window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/user/native.h"

namespace {

using namespace windowtest;

// Timers: wParam is the id; the same id replaces; a killed or destroyed
// window's timer never fires.
std::vector<std::pair<UINT_PTR, DWORD>> timerProcTicks;
void countingTimerProc(HWND, UINT message, UINT_PTR id, DWORD time) {
    if (message == WM_TIMER) {
        timerProcTicks.emplace_back(id, time);
    }
}

std::vector<DWORD> timesOf(HWND window, UINT_PTR id, const std::vector<MSG> &taken) {
    std::vector<DWORD> out;
    for (const MSG &m : taken) {
        if (m.hwnd == window && m.message == WM_TIMER && m.wParam == id) {
            out.push_back(m.time);
        }
    }
    return out;
}

// Runs the loop, keeping every message taken, until done().
template <typename Done> std::vector<MSG> takeUntil(Done done) {
    std::vector<MSG> taken;
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done(taken) && std::chrono::steady_clock::now() < limit) {
        MSG m;
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            break;
        }
        taken.push_back(m);
        DispatchMessageA(&m);
    }
    return taken;
}

TEST_F(WindowTest, ATimerFiresEveryPeriodWithItsIdUntilKilled) {
    HWND w = makeMain();
    ASSERT_NE(SetTimer(w, 5, 40, nullptr), 0u);
    auto taken = takeUntil([&](const std::vector<MSG> &t) { return timesOf(w, 5, t).size() >= 3; });
    std::vector<DWORD> times = timesOf(w, 5, taken);
    ASSERT_GE(times.size(), 3u);
    // Never sooner than its period.
    EXPECT_GE(times[1] - times[0], 40u);
    EXPECT_GE(times[2] - times[1], 40u);
    EXPECT_TRUE(KillTimer(w, 5));
    EXPECT_FALSE(KillTimer(w, 5));
    // A second timer keeps ticking; the killed one stays silent meanwhile.
    SetTimer(w, 6, 10, nullptr);
    taken = takeUntil([&](const std::vector<MSG> &t) { return timesOf(w, 6, t).size() >= 8; });
    EXPECT_TRUE(timesOf(w, 5, taken).empty());
    KillTimer(w, 6);
}

TEST_F(WindowTest, SettingATimerAgainReplacesItsPeriodAndProcedure) {
    HWND w = makeMain();
    timerProcTicks.clear();
    SetTimer(w, 1, 10, nullptr);
    SetTimer(w, 1, 10, countingTimerProc); // now through the timer's own procedure
    SetTimer(w, 2, 10, nullptr);
    SetTimer(w, 2, 60000, nullptr); // now far away
    SetTimer(w, 3, 10, nullptr);
    heard.clear();
    auto taken = takeUntil([&](const std::vector<MSG> &t) { return timesOf(w, 3, t).size() >= 6; });
    EXPECT_GE(timerProcTicks.size(), 2u);
    for (const auto &[id, time] : timerProcTicks) {
        EXPECT_EQ(id, 1u);
    }
    EXPECT_TRUE(timesOf(w, 2, taken).empty());
    // The window procedure heard only timer 3: timer 1 went to its procedure.
    for (const Heard &h : heard) {
        if (h.window == w && h.message == WM_TIMER) {
            EXPECT_EQ(h.wParam, 3u);
        }
    }
    KillTimer(w, 1);
    KillTimer(w, 2);
    KillTimer(w, 3);
}

TEST_F(WindowTest, ADestroyedWindowsTimersGoWithIt) {
    HWND doomedWindow = makeMain();
    HWND other = makeMain();
    SetTimer(doomedWindow, 1, 10, nullptr);
    SetTimer(other, 1, 10, nullptr);
    DestroyWindow(doomedWindow);
    EXPECT_FALSE(KillTimer(doomedWindow, 1));
    auto taken =
        takeUntil([&](const std::vector<MSG> &t) { return timesOf(other, 1, t).size() >= 5; });
    EXPECT_TRUE(timesOf(doomedWindow, 1, taken).empty());
    EXPECT_EQ(SetTimer(doomedWindow, 1, 10, nullptr), 0u);
    KillTimer(other, 1);
}

} // namespace
