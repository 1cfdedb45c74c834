// Windows on Qt in-process: the native registry, frames and their menus,
// painting on surfaces, timers, input and modality, all through the real
// message loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "native.h"
#include "pump.h"
#include "resources.h"
#include "testing.h"
#include "winuser.h"

namespace {

using namespace std::chrono_literals;
namespace seam = zuvi::user::testing;

// The test's own resources, as the program's resource script would give them.
constexpr UINT cmdOpen = 40001;
constexpr UINT cmdExit = 40003;
constexpr UINT cmdEcho = 40016;
const MenuLine menuLines[] = {
    {MENU_POPUP, 0, "&File"},      {MENU_ITEM, cmdOpen, "&Open..."},
    {MENU_SEPARATOR, 0, nullptr},  {MENU_ITEM, cmdExit, "E&xit"},
    {MENU_END, 0, nullptr},        {MENU_POPUP, 0, "&Operation"},
    {MENU_POPUP, 0, "&Time"},      {MENU_ITEM, cmdEcho, "&Echo"},
    {MENU_END, 0, nullptr},        {MENU_END, 0, nullptr},
    {MENU_END, 0, nullptr},
};
const MenuResource menus[] = {{"TESTMENU", menuLines, static_cast<int>(std::size(menuLines))}};
const COLORREF iconPalette[16] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
const BYTE iconPixels[4] = {0, 1, 2, 1};
const IconResource icons[] = {{"TESTICON", 2, 2, iconPalette, iconPixels}};
const ResourceTable testResources{menus, 1, nullptr, 0, icons, 1};
HINSTANCE testInstance() {
    return instanceOfResources(&testResources);
}

struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard> heard;
RECT clientAtCreate{-1, -1, -1, -1};

LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    heard.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        GetClientRect(window, &clientAtCreate);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool registerTestClass(LPCSTR name, UINT style, WNDPROC proc, LPCSTR menu) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = testInstance();
    wc.hIcon = LoadIconA(testInstance(), "testicon");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    wc.hIconSm = wc.hIcon;
    return RegisterClassExA(&wc) != 0;
}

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

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(registerTestClass("RecordWindow", CS_HREDRAW | CS_VREDRAW, recordProc,
                                      "TestMenu"));
        ASSERT_TRUE(registerTestClass("PlainWindow", 0, recordProc, nullptr));
    }
    void SetUp() override { heard.clear(); }
    void TearDown() override {
        for (HWND w : made) {
            if (IsWindow(w)) {
                DestroyWindow(w);
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HWND makeMain(LPCSTR className = "RecordWindow", DWORD style = WS_OVERLAPPEDWINDOW) {
        HWND w = CreateWindowExA(0, className, "zuvitest", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(),
                                 nullptr);
        made.push_back(w);
        return w;
    }
    std::vector<HWND> made;
};

TEST_F(WindowTest, ATopLevelWindowHasItsFrameBeforeCreateAndLosesItAfterDestroy) {
    HWND w = makeMain();
    ASSERT_NE(w, nullptr);
    zuvi::user::NativeWindow *native = zuvi::user::nativeOf(w);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->frame);
    ASSERT_TRUE(native->client);
    EXPECT_TRUE(native->drawsSurface);
    // WM_CREATE could already ask for the client size.
    EXPECT_GT(clientAtCreate.right, 0);
    EXPECT_GT(clientAtCreate.bottom, 0);
    EXPECT_EQ(zuvi::user::windowOfWidget(native->frame), w);
    EXPECT_EQ(zuvi::user::windowOfWidget(native->client), w);
    EXPECT_EQ(native->frame->windowTitle(), QString("zuvitest"));
    EXPECT_FALSE(native->frame->windowIcon().isNull());
    const zuvi::user::ClassInfo *info = zuvi::user::classInfoOf(w);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info->instance, testInstance());

    QPointer<QWidget> frame = native->frame.data();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(zuvi::user::nativeOf(w), nullptr);
    EXPECT_EQ(zuvi::user::classInfoOf(w), nullptr);
    EXPECT_TRUE(frame.isNull()); // no procedure was running: deleted at once
}

TEST_F(WindowTest, OnlyCaptionedOrPopupTopLevelWindowsGetFrames) {
    struct Case {
        DWORD style;
        HWND parent;
        bool framed;
    };
    HWND main = makeMain();
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, nullptr, true},
        {WS_POPUP, nullptr, true},
        {0, nullptr, false},
        {WS_OVERLAPPEDWINDOW, HWND_MESSAGE, false},
        {WS_CHILD, main, false},
    };
    for (const Case &c : cases) {
        HWND w = CreateWindowExA(0, "PlainWindow", "", c.style, 0, 0, 100, 100, c.parent, nullptr,
                                 nullptr, nullptr);
        made.push_back(w);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(zuvi::user::nativeOf(w) != nullptr, c.framed) << std::hex << c.style;
    }
}

// A platform class: the factory sees the window before its procedure does.
std::vector<std::string> platformOrder;
std::unique_ptr<zuvi::user::NativeWindow> probeFactory(HWND window, const CREATESTRUCTA &create) {
    platformOrder.push_back(IsWindow(window) ? "factory" : "factory without window");
    auto native = std::make_unique<zuvi::user::NativeWindow>();
    native->controlId = static_cast<int>(reinterpret_cast<intptr_t>(create.hMenu));
    return native;
}
LRESULT probeProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CREATE) {
        platformOrder.push_back(zuvi::user::nativeOf(window) != nullptr ? "create with native"
                                                                        : "create without native");
    }
    if (message == WM_DESTROY) {
        platformOrder.push_back(zuvi::user::nativeOf(window) != nullptr ? "destroy with native"
                                                                         : "destroy without native");
    }
    return 0;
}

TEST_F(WindowTest, APlatformClassGetsItsNativeSideBeforeCreateAndKeepsItThroughDestroy) {
    ASSERT_NE(zuvi::user::registerPlatformClass("ProbeControl", probeProc, probeFactory), 0);
    HWND main = makeMain();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's menu argument is its id
    HWND control = CreateWindowExA(0, "probecontrol", "", WS_CHILD, 0, 0, 10, 10, main,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(1013)), nullptr,
                                   nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(zuvi::user::nativeOf(control), nullptr);
    EXPECT_EQ(zuvi::user::nativeOf(control)->controlId, 1013);
    DestroyWindow(main); // the child goes with its parent, after the parent heard WM_DESTROY
    EXPECT_EQ(zuvi::user::nativeOf(control), nullptr);
    const std::vector<std::string> expected{"factory", "create with native",
                                            "destroy with native"};
    EXPECT_EQ(platformOrder, expected);
}

} // namespace
