// What the window tests share: resources of their own, a window procedure
// that records what it hears and paints as the program does, the real loop
// run until a condition holds, and the fixtures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <vector>

#include "resources.h"
#include "winuser.h"
#include "platform/user/testing.h"

namespace windowtest {

namespace seam = zuvi::user::testing;
using namespace std::chrono_literals;

// The menu "TESTMENU" of the tests' resource table.
constexpr UINT cmdOpen = 40001;
constexpr UINT cmdExit = 40003;
constexpr UINT cmdEcho = 40016;
HINSTANCE testInstance();

constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t black = 0xFF000000u;

struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Everything recordProc heard, in order.
extern std::vector<Heard> heard;
// What GetClientRect gave inside the last WM_CREATE.
extern RECT clientAtCreate;
// What each paint's BeginPaint gave, and what a test draws meanwhile.
extern std::vector<PAINTSTRUCT> paints;
extern std::function<void(HWND, const PAINTSTRUCT &)> onPaint;

LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<UINT> heardBy(HWND window);
int countOf(HWND window, UINT message);
bool sameRect(const RECT &a, const RECT &b);
void fillWith(HWND window, const RECT &r, int stock);
bool registerTestClass(LPCSTR name, UINT style, WNDPROC proc, LPCSTR menu);

// Drains what a window asks for (its first paint, its size) so a test starts
// from a quiet, painted window.
void settle();
void showMain(HWND w);
// What the screen shows of a window's client (the platform's own picture of
// the window, not a fresh paint of the widget).
QImage shownClient(HWND w);

// Runs the real loop (GetMessageA, DispatchMessageA) until done() or a
// generous limit; the limit only keeps a broken test from hanging.
template <typename Done> bool pumpUntil(Done done) {
    auto limit = std::chrono::steady_clock::now() + 10s;
    bool quit = false;
    // A wake every few milliseconds, so done() is looked at although nothing
    // else arrives.
    HWND ticker = CreateWindowExA(0, "RecordWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    SetTimer(ticker, 99, 10, nullptr);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        MSG m;
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        DispatchMessageA(&m);
    }
    DestroyWindow(ticker);
    return done() && !quit;
}

// "RecordWindow" (CS_HREDRAW | CS_VREDRAW, the test menu) and "PlainWindow"
// (no styles, no menu), both on a white background; windows made by makeMain
// go with the test.
class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    HWND makeMain(LPCSTR className = "RecordWindow", DWORD style = WS_OVERLAPPEDWINDOW);
    std::vector<HWND> made;
};

// At the pixel ratio the run chose (QT_SCALE_FACTOR): sizes are device
// pixels, and the surface reaches the screen pixel for pixel.
class ScaledWindow : public WindowTest {
  protected:
    static double expectedRatio();
    static QSize device(int width, int height, double ratio) {
        return (QSizeF(width, height) * ratio).toSize();
    }
};

} // namespace windowtest
