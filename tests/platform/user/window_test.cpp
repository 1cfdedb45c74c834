// Windows on Qt in-process: the native registry, frames and their menus,
// painting on surfaces, timers, input and modality, all through the real
// message loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <string>
#include <functional>
#include <QMenuBar>
#include <QPointer>
#include <atomic>
#include <cstdlib>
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
// The menu tree is written flat. Each MENU_POPUP opens a level and the next unmatched MENU_END
// closes it, so after "&Echo" the first end closes "&Time", the second "&Operation" and the last
// the menu itself. Three popups therefore need four ends.
const MenuLine menuLines[] = {
    {MENU_POPUP, 0, "&File"},      {MENU_ITEM, cmdOpen, "&Open..."}, {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, cmdExit, "E&xit"}, {MENU_END, 0, nullptr},           {MENU_POPUP, 0, "&Operation"},
    {MENU_POPUP, 0, "&Time"},      {MENU_ITEM, cmdEcho, "&Echo"},    {MENU_END, 0, nullptr},
    {MENU_END, 0, nullptr},        {MENU_END, 0, nullptr},
};
const MenuResource menus[] = {{"TESTMENU", menuLines, static_cast<int>(std::size(menuLines))}};
// Three colours are named; the other thirteen entries are zero, which is black.
const COLORREF iconPalette[16] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
// Palette indexes, row by row for the 2 by 2 icon: the top row 0, 1 is black and red, the bottom
// row 2, 1 is blue and red. ResourcesAndClassRecordsAreChecked reads these colours back from the
// frame's icon.
const BYTE iconPixels[4] = {0, 1, 2, 1};
const IconResource icons[] = {{"TESTICON", 2, 2, iconPalette, iconPixels}};
const ResourceTable testResources{menus, 1, nullptr, 0, icons, 1};
// Classes, menus and icons of the tests are looked up through this handle. The table behind it has
// static storage, so the pointer stays good for the whole run.
HINSTANCE testInstance() {
    return instanceOfResources(&testResources);
}

struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by each window whose procedure is recordProc, the ticker of pumpUntil included, so a test
// has to filter by window before it counts or compares.
std::vector<Heard> heard;
// Starts at -1, which no client size can be, so a positive value shows that a WM_CREATE was
// handled and got a real size.
RECT clientAtCreate{-1, -1, -1, -1};
// What a paint saw, and what it draws while its context is open.
std::vector<PAINTSTRUCT> paints;
// Empty means a paint draws nothing of its own, so what changes on the surface is then the erased
// background alone. SetUp empties it again, so a callback does not reach into the next test.
std::function<void(HWND, const PAINTSTRUCT &)> onPaint;

LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Noted before the message is handled, so a message sent from inside another's handling stands
    // after it: WM_CLOSE, then the WM_DESTROY it leads to.
    heard.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        GetClientRect(window, &clientAtCreate);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        // The copy is taken before onPaint and keeps rcPaint for the test to look at later. The
        // hdc in it is finished once EndPaint has run.
        paints.push_back(ps);
        if (onPaint) {
            onPaint(window, ps);
        }
        EndPaint(window, &ps);
        return 0;
    }
    // No PostQuitMessage here: tests destroy windows in the middle of their loops, pumpUntil
    // destroys its ticker each time, and a quit message would end the next loop early.
    case WM_DESTROY:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The messages of one window in the order they came, for tests that compare a whole sequence and
// not just a count.
std::vector<UINT> heardBy(HWND window) {
    std::vector<UINT> out;
    for (const Heard &h : heard) {
        if (h.window == window) {
            out.push_back(h.message);
        }
    }
    return out;
}

int countOf(HWND window, UINT message) {
    int n = 0;
    for (const Heard &h : heard) {
        n += h.window == window && h.message == message ? 1 : 0;
    }
    return n;
}

bool sameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Draws straight through GetDC, outside any paint, and invalidates nothing. Tests use it to lay
// down a known colour first, so that what a later paint erased or left alone can be told apart.
void fillWith(HWND window, const RECT &r, int stock) {
    HDC dc = GetDC(window);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(stock)));
    ReleaseDC(window, dc);
}

// Both are written as Qt's 32 bit pixels with a full alpha byte. Pictures are converted to
// Format_RGB32 before they are compared, because there the alpha always reads as 0xFF.
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t black = 0xFF000000u;

bool registerTestClass(LPCSTR name, UINT style, WNDPROC proc, LPCSTR menu) {
    WNDCLASSEXA wc{};
    // The size is checked on registration; a record that gives another size is refused, as
    // ResourcesAndClassRecordsAreChecked shows.
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = testInstance();
    // The name differs from the table's TESTICON in case on purpose of the lookup, which ignores
    // it; the menu name "TestMenu" is found the same way.
    wc.hIcon = LoadIconA(testInstance(), "testicon");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    wc.hIconSm = wc.hIcon;
    // Registration gives an atom, and 0 stands for failure.
    return RegisterClassExA(&wc) != 0;
}

// Runs the real loop (GetMessageA, DispatchMessageA) until done() or a
// generous limit; the limit only keeps a broken test from hanging.
template <typename Done> bool pumpUntil(Done done) {
    // The limit is looked at between messages, so it depends on the ticker below: without its
    // wakes GetMessageA could block past the ten seconds.
    auto limit = std::chrono::steady_clock::now() + 10s;
    bool quit = false;
    // A wake every few milliseconds, so done() is looked at although nothing
    // else arrives.
    HWND ticker = CreateWindowExA(0, "RecordWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    // The ticker is a RecordWindow, so the class must be registered before this helper is used,
    // and its WM_TIMER messages land in heard as well, under its own handle.
    SetTimer(ticker, 99, 10, nullptr);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        MSG m;
        // GetMessageA returns FALSE for the quit message. The flag turns the result to false even
        // if done() holds by then, so a stray quit does not pass unnoticed.
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        DispatchMessageA(&m);
    }
    DestroyWindow(ticker);
    // Asked once more after the loop, because the loop may have ended at the limit. done()
    // therefore runs several times and must bear being repeated.
    return done() && !quit;
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The first class repaints its whole client on a change of width or height and brings a
        // menu; the second does neither. Tests pick between them by name to see what the
        // difference causes.
        ASSERT_TRUE(
            registerTestClass("RecordWindow", CS_HREDRAW | CS_VREDRAW, recordProc, "TestMenu"));
        ASSERT_TRUE(registerTestClass("PlainWindow", 0, recordProc, nullptr));
    }
    void SetUp() override {
        // The lists live outside the fixture, so they still hold what the previous test's windows
        // heard, down to the WM_DESTROY from its TearDown.
        heard.clear();
        paints.clear();
        onPaint = nullptr;
    }
    void TearDown() override {
        for (HWND w : made) {
            // Tests destroy some of these windows themselves, and a child goes when its parent is
            // destroyed earlier in this same loop, so a handle may already be dead.
            if (IsWindow(w)) {
                DestroyWindow(w);
            }
        }
        // A frame destroyed while one of its procedures ran is waiting for its deferred delete.
        // This delivers those deletes now, whichever object they belong to, so no widget is left
        // for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HWND makeMain(LPCSTR className = "RecordWindow", DWORD style = WS_OVERLAPPEDWINDOW) {
        HWND w = CreateWindowExA(0, className, "zuvitest", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(),
                                 nullptr);
        // Kept before the caller checks anything, so TearDown still reaches the window when an
        // ASSERT leaves the test early.
        made.push_back(w);
        return w;
    }
    std::vector<HWND> made;
};

// The client size noted in WM_CREATE is the proof that the frame was there first: the window is
// not shown yet and its size is already positive.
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

    // The pointer is taken before DestroyWindow because the native record is gone afterwards.
    // QPointer turns null when the widget is deleted, so it can be asked about a widget that may
    // no longer exist.
    QPointer<QWidget> frame = native->frame.data();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(zuvi::user::nativeOf(w), nullptr);
    EXPECT_EQ(zuvi::user::classInfoOf(w), nullptr);
    EXPECT_TRUE(frame.isNull()); // no procedure was running: deleted at once
}

// Neither the overlapped style under HWND_MESSAGE nor a plain style 0 gets a native side, and a
// WS_CHILD of an ordinary class does not either. The first two cases, a captioned window and a
// popup without a parent, do.
TEST_F(WindowTest, OnlyCaptionedOrPopupTopLevelWindowsGetFrames) {
    struct Case {
        DWORD style;
        HWND parent;
        bool framed;
    };
    HWND main = makeMain();
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, nullptr, true},       {WS_POPUP, nullptr, true}, {0, nullptr, false},
        {WS_OVERLAPPEDWINDOW, HWND_MESSAGE, false}, {WS_CHILD, main, false},
    };
    for (const Case &c : cases) {
        HWND w = CreateWindowExA(0, "PlainWindow", "", c.style, 0, 0, 100, 100, c.parent, nullptr,
                                 nullptr, nullptr);
        made.push_back(w);
        ASSERT_NE(w, nullptr);
        // The style is printed in hex on failure, as the cases have no names.
        EXPECT_EQ(zuvi::user::nativeOf(w) != nullptr, c.framed) << std::hex << c.style;
    }
}

// A platform class: the factory sees the window before its procedure does.
std::vector<std::string> platformOrder;
// The handle is already a window when the factory runs, which the log records. For a child window
// the hMenu argument carries the control's id and not a menu, hence the cast to a number.
// Ownership of the record passes to the caller with the return value.
std::unique_ptr<zuvi::user::NativeWindow> probeFactory(HWND window, const CREATESTRUCTA &create) {
    platformOrder.push_back(IsWindow(window) ? "factory" : "factory without window");
    auto native = std::make_unique<zuvi::user::NativeWindow>();
    native->controlId = static_cast<int>(reinterpret_cast<intptr_t>(create.hMenu));
    return native;
}
// Asks at both ends of the window's life whether the native side is there. Returning 0 from
// WM_CREATE lets the creation go on; -1 would call it off.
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

// platformOrder gathers the factory's and the procedure's entries in one list, so comparing it
// proves their order and not just that each ran. The control is not put into made because it goes
// with main.
TEST_F(WindowTest, APlatformClassGetsItsNativeSideBeforeCreateAndKeepsItThroughDestroy) {
    ASSERT_NE(zuvi::user::registerPlatformClass("ProbeControl", probeProc, probeFactory), 0);
    HWND main = makeMain();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's menu argument is its id
    HWND control =
        CreateWindowExA(0, "probecontrol", "", WS_CHILD, 0, 0, 10, 10, main,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(1013)), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(zuvi::user::nativeOf(control), nullptr);
    EXPECT_EQ(zuvi::user::nativeOf(control)->controlId, 1013);
    DestroyWindow(main); // the child goes with its parent, after the parent heard WM_DESTROY
    // The log says "destroy with native", yet the record is gone here: it is dropped after the
    // control's WM_DESTROY and before DestroyWindow returns.
    EXPECT_EQ(zuvi::user::nativeOf(control), nullptr);
    const std::vector<std::string> expected{"factory", "create with native", "destroy with native"};
    EXPECT_EQ(platformOrder, expected);
}

// Drains what a new window asks for (its first paint, its size) so a test
// starts from a quiet, painted window.
void settle(HWND w) {
    MSG m;
    // The null window takes the messages of each window of the thread, not just those of w.
    // PeekMessageA does not wait, so the loop ends as soon as nothing is pending.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
    }
    (void)w;
}

HWND showMain(WindowTest &, HWND w) {
    ShowWindow(w, SW_SHOW);
    // Paints at once without going through the queue; settle then takes what is still waiting,
    // such as messages caused by the showing itself.
    UpdateWindow(w);
    settle(w);
    return w;
}

// Timer, paint and posted messages are all made ready before the loop starts, in the reverse of
// the order they should come out. So the result shows their priority and not their age.
TEST_F(WindowTest, PostedMessagesComeBeforePaintsAndPaintsBeforeTimers) {
    HWND w = makeMain();
    // The first paint has to be over by now, or it would mix with the one the test asks for.
    showMain(*this, w);
    SetTimer(w, 7, 10, nullptr);
    std::this_thread::sleep_for(30ms); // the timer is due
    InvalidateRect(w, nullptr, FALSE);
    PostMessageA(w, WM_USER, 1, 0);
    PostMessageA(w, WM_USER, 2, 0);
    std::vector<UINT> order;
    while (order.size() < 4) {
        MSG m;
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        // Other windows and other messages may turn up in between; they are dispatched but not
        // counted.
        if (m.hwnd == w &&
            (m.message == WM_USER || m.message == WM_PAINT || m.message == WM_TIMER)) {
            order.push_back(m.message);
        }
        // Dispatching is part of the check: the WM_PAINT has to be handled so that its region is
        // validated, or the paint would not be finished.
        DispatchMessageA(&m);
    }
    const std::vector<UINT> expected{WM_USER, WM_USER, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
    KillTimer(w, 7);
}

TEST_F(WindowTest, APaintThatIsNotDrawnComesOnceAndTheDefaultProcedureValidates) {
    HWND w = makeMain();
    showMain(*this, w);
    InvalidateRect(w, nullptr, FALSE);
    MSG m;
    // PM_NOREMOVE looks without taking, so the same WM_PAINT is still there for the next line,
    // which takes it.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // Taken but not painted: no second WM_PAINT for the same region...
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // ...until something new is invalid.
    RECT part{0, 0, 4, 4};
    InvalidateRect(w, &part, FALSE);
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // BeginPaint paints what was invalid all along, the part and the rest.
    paints.clear();
    // m still holds the WM_PAINT taken last. It is dispatched now, after two were taken, and
    // recordProc answers it with a single BeginPaint.
    DispatchMessageA(&m);
    ASSERT_EQ(paints.size(), 1u);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_TRUE(sameRect(paints[0].rcPaint, client));
    // Left to DefWindowProcA, a paint validates.
    InvalidateRect(w, nullptr, FALSE);
    // Called directly, so recordProc and its BeginPaint are not involved and the validating is the
    // default procedure's own.
    DefWindowProcA(w, WM_PAINT, 0, 0);
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// Each case starts from a black client and the class brush is white, so a white pixel was erased
// and a black one was kept. onPaint is empty, so nothing else draws.
TEST_F(WindowTest, TheUpdateRegionGathersRectanglesAndErasesWithTheClassBackground) {
    struct Case {
        const char *what;
        std::vector<std::pair<RECT, BOOL>> invalid;
        RECT painted;
        bool erased;
    };
    // The region is kept as one bounding rectangle. In the third case left is min(10, 40) = 10,
    // top min(10, 5) = 5, right max(20, 50) = 50 and bottom max(20, 15) = 20. The corners (10, 5)
    // and (49, 19) lie in neither rectangle and are still erased, though just one of the two asked
    // for it.
    const Case cases[] = {
        {"one rectangle, kept", {{{10, 10, 20, 30}, FALSE}}, {10, 10, 20, 30}, false},
        {"one rectangle, erased", {{{10, 10, 20, 30}, TRUE}}, {10, 10, 20, 30}, true},
        {"two make their union; one erase erases all",
         {{{10, 10, 20, 20}, FALSE}, {{40, 5, 50, 15}, TRUE}},
         {10, 5, 50, 20},
         true},
        {"clipped to the client", {{{-5, -5, 8, 6}, TRUE}}, {0, 0, 8, 6}, true},
    };
    HWND w = makeMain();
    showMain(*this, w);
    RECT client;
    GetClientRect(w, &client);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fillWith(w, client, BLACK_BRUSH);
        for (const auto &[rect, erase] : c.invalid) {
            InvalidateRect(w, &rect, erase);
        }
        paints.clear();
        // Sends the paint directly, so there is no need to run the loop and exactly one paint is
        // expected for all the rectangles gathered.
        UpdateWindow(w);
        ASSERT_EQ(paints.size(), 1u);
        EXPECT_TRUE(sameRect(paints[0].rcPaint, c.painted));
        seam::SurfaceCopy surface;
        ASSERT_TRUE(seam::copySurface(w, surface));
        const RECT &p = c.painted;
        EXPECT_EQ(surface.at(p.left, p.top), c.erased ? white : black);
        // Right and bottom are exclusive, so the last pixel inside is one less on each axis, and
        // (p.right, p.bottom) below is the first one diagonally outside.
        EXPECT_EQ(surface.at(p.right - 1, p.bottom - 1), c.erased ? white : black);
        // Outside the region nothing was erased.
        EXPECT_EQ(surface.at(p.right, p.bottom), black);
        EXPECT_EQ(surface.at(client.right - 1, client.bottom - 1), black);
    }
}

TEST_F(WindowTest, BeginPaintDrawsOnlyInsideTheUpdateRegionAndValidates) {
    HWND w = makeMain();
    showMain(*this, w);
    RECT client;
    GetClientRect(w, &client);
    // The callback tries to fill the whole client. That just the update region turns black shows
    // that the paint's context clips the drawing. The rectangle is captured by copy, as the
    // callback stays set after this test's locals are gone.
    onPaint = [client](HWND, const PAINTSTRUCT &ps) {
        FillRect(ps.hdc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    fillWith(w, client, WHITE_BRUSH);
    RECT part{5, 6, 25, 16};
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(w, surface));
    int blackPixels = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            // Left and top belong to the region, right and bottom do not, as usual for a RECT.
            bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            EXPECT_EQ(surface.at(x, y) == black, inside) << x << "," << y;
            blackPixels += surface.at(x, y) == black ? 1 : 0;
        }
        // Stops after the first row with a failure, which would otherwise be repeated for
        // thousands of pixels.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The part runs from 5 to 25 and from 6 to 16, so 20 by 10, 200 pixels.
    EXPECT_EQ(blackPixels, 20 * 10);
    // Validated: nothing more to paint.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// What the screen shows of a window's client (the platform's own picture of
// the window, not a fresh paint of the widget).
QImage shownClient(HWND w) {
    QWidget *frame = seam::frameOf(w);
    QWidget *client = seam::clientOf(w);
    // Grabs the whole frame, menu bar included; the client is cut out of it below.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(frame->winId());
    QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    qreal dpr = client->devicePixelRatioF();
    // mapTo answers in logical pixels and the picture is cut in device pixels. At a ratio of 1.5 a
    // client 20 below the frame's top starts at row 30.
    QPoint at = client->mapTo(frame, QPoint(0, 0)) * dpr;
    // Scaled as fractions and rounded once at the end: 101 by 51 at 1.5 is 151.5 by 76.5, which
    // gives 152 by 77.
    QSize size = (QSizeF(client->size()) * dpr).toSize();
    return image.copy(QRect(at, size));
}

TEST_F(WindowTest, WhatGetDCDrawsReachesTheScreenAfterReleaseDC) {
    HWND w = makeMain();
    showMain(*this, w);
    RECT block{3, 4, 9, 7};
    fillWith(w, block, BLACK_BRUSH);
    // Releasing the DC does not put the pixels on the screen by itself in this test; the loop has
    // to run for Qt to show them. The null check comes first because an empty picture has no pixel
    // to read.
    ASSERT_TRUE(pumpUntil([&] {
        QImage shown = shownClient(w);
        return !shown.isNull() && shown.pixel(3, 4) == black;
    }));
    QImage shown = shownClient(w);
    // The block covers columns 3 to 8 and rows 4 to 6. (8, 6) is its last pixel, and the three
    // below are its neighbours to the right, underneath and to the left.
    EXPECT_EQ(shown.pixel(8, 6), black);
    EXPECT_EQ(shown.pixel(9, 6), white);
    EXPECT_EQ(shown.pixel(8, 7), white);
    EXPECT_EQ(shown.pixel(2, 4), white);
}

TEST_F(WindowTest, CloseBoxSendsCloseWhichDestroysAndTheFrameGoesAtTheOutermostLoop) {
    HWND w = makeMain();
    showMain(*this, w);
    QPointer<QWidget> frame = seam::frameOf(w);
    // Drops what showing the window caused, so the comparison below can be exact.
    heard.clear();
    ASSERT_TRUE(seam::pressCloseBox(w));
    // Both messages are there without the loop having run: the close box sends WM_CLOSE, and the
    // default procedure answers it by destroying the window.
    EXPECT_EQ(heardBy(w), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    // DestroyWindow ran inside the close handler: the frame was only hidden.
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->isVisible());
    MSG m;
    // Nothing is taken here. The call matters for what it does on the way: entered from outside
    // any procedure, it lets the deferred delete of the frame run.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(frame.isNull());
}

// deleteLater() from a procedure the loop dispatched: Qt's own loop would
// run it, a loop made of processEvents never does.
QPointer<QObject> doomed;
LRESULT deleteLaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is null once the object is deleted, so a further WM_USER would do nothing.
    if (message == WM_USER && doomed) {
        doomed->deleteLater();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, DeleteLaterFromAProcedureRunsAtTheNextOutermostGetMessage) {
    ASSERT_TRUE(registerTestClass("DeleteLaterWindow", 0, deleteLaterProc, nullptr));
    HWND w = CreateWindowExA(0, "DeleteLaterWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             nullptr, nullptr);
    made.push_back(w);
    doomed = new QObject; // NOLINT: deleteLater owns it
    PostMessageA(w, WM_USER, 0, 0);
    // The second message gives the next GetMessageA something to return; with an empty queue it
    // would wait.
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
    // Still alive after the dispatch: the delete was asked for inside the procedure and waits for
    // the next outermost GetMessageA, which runs it before it returns.
    EXPECT_FALSE(doomed.isNull());
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_TRUE(doomed.isNull());
}

// The window is never shown, so no paint comes between the messages. WM_USER was posted before the
// quit and is delivered first, then GetMessageA returns FALSE with the exit code 3 in wParam.
// After that the quit is used up and the next message arrives normally.
TEST_F(WindowTest, TheQuitMessageIsTakenOnceSoALaterLoopRunsOn) {
    HWND w = makeMain();
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
    PostMessageA(w, WM_USER + 1, 0, 0);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
}

// Timers: wParam is the id; the same id replaces; a killed or destroyed
// window's timer never fires.
std::vector<std::pair<UINT_PTR, DWORD>> timerProcTicks;
// Keeps the id and time of each tick that reached a timer's own procedure, apart from heard, so a
// test can tell which way a tick went.
void countingTimerProc(HWND, UINT message, UINT_PTR id, DWORD time) {
    if (message == WM_TIMER) {
        timerProcTicks.emplace_back(id, time);
    }
}

// Matches window and id together, since ids are counted per window and two windows may both have a
// timer 1.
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
    // There is no ticker here as in pumpUntil, so some timer or other message must keep arriving,
    // or GetMessageA blocks and the limit is never looked at. At the limit or a quit the list
    // comes back short, so callers check what they got.
    while (!done(taken) && std::chrono::steady_clock::now() < limit) {
        MSG m;
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            break;
        }
        // Kept before the dispatch, so ticks that go to a timer's own procedure are listed too,
        // although the window procedure does not hear them.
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
    // The first call removed it, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(w, 5));
    // A second timer keeps ticking; the killed one stays silent meanwhile.
    SetTimer(w, 6, 10, nullptr);
    // Eight ticks of 10 ms take about 80 ms, two periods of the killed 40 ms timer, so it would
    // have shown itself by then.
    taken = takeUntil([&](const std::vector<MSG> &t) { return timesOf(w, 6, t).size() >= 8; });
    EXPECT_TRUE(timesOf(w, 5, taken).empty());
    KillTimer(w, 6);
}

// Timer 1 changes its procedure and timer 2 its period, each by a second SetTimer with the same
// id. Timer 3 is left alone and serves as the clock: its six ticks give timer 1 time for at least
// two.
TEST_F(WindowTest, SettingATimerAgainReplacesItsPeriodAndProcedure) {
    HWND w = makeMain();
    timerProcTicks.clear();
    SetTimer(w, 1, 10, nullptr);
    SetTimer(w, 1, 10, countingTimerProc); // now through the timer's own procedure
    SetTimer(w, 2, 10, nullptr);
    // 60000 ms is well past the ten second limit of takeUntil, so any tick of timer 2 must come
    // from the old 10 ms setting.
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

// Both windows use the id 1, so the test also shows that destroying one window leaves the other's
// timer of the same id running.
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
    // A timer cannot be set for a window that is gone; 0 means that none was made.
    EXPECT_EQ(SetTimer(doomedWindow, 1, 10, nullptr), 0u);
    KillTimer(other, 1);
}

TEST_F(WindowTest, TheClassMenuBecomesTheMenuBarAndItsItemsPostCommands) {
    HWND w = makeMain();
    QWidget *frame = seam::frameOf(w);
    auto *bar = frame->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QList<QAction *> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QString("&File"));
    EXPECT_EQ(top[1]->text(), QString("&Operation"));
    QList<QAction *> file = top[0]->menu()->actions();
    // The separator is an action of its own, so "&Open...", the separator and "E&xit" make three.
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), QString("&Open..."));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->text(), QString("E&xit"));
    QList<QAction *> operation = top[1]->menu()->actions();
    ASSERT_EQ(operation.size(), 1);
    // "&Time" is an entry that holds a menu of its own; the check guards the next line, which
    // looks inside it.
    ASSERT_NE(operation[0]->menu(), nullptr);
    EXPECT_EQ(operation[0]->menu()->actions().at(0)->text(), QString("&Echo"));

    struct Case {
        UINT id;
    };
    for (Case c : {Case{cmdOpen}, Case{cmdExit}, Case{cmdEcho}}) {
        // Cleared for each item, or the command of the previous round would satisfy the wait at
        // once.
        heard.clear();
        ASSERT_TRUE(seam::triggerMenuItem(w, c.id));
        // Posted, not sent: nothing until the loop runs.
        EXPECT_EQ(countOf(w, WM_COMMAND), 0);
        ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_COMMAND) > 0; }));
        for (const Heard &h : heard) {
            if (h.window == w && h.message == WM_COMMAND) {
                // For a menu item the high word of wParam is 0 and the low word the id, and lParam
                // is 0 because no control sent it.
                EXPECT_EQ(h.wParam, MAKEWPARAM(c.id, 0));
                EXPECT_EQ(h.lParam, 0);
            }
        }
    }
    // No item of the menu has this id, so there is nothing to trigger.
    EXPECT_FALSE(seam::triggerMenuItem(w, 12345));
}

TEST_F(WindowTest, LoadMenuFindsMenusRegardlessOfCaseAndTheMenuArgumentWins) {
    EXPECT_NE(LoadMenuA(testInstance(), "testmenu"), nullptr);
    // The same handle comes back for both spellings, so the menu is one object and not a copy for
    // each load.
    EXPECT_EQ(LoadMenuA(testInstance(), "TestMenu"), LoadMenuA(testInstance(), "TESTMENU"));
    EXPECT_EQ(LoadMenuA(testInstance(), "NoSuchMenu"), nullptr);
    EXPECT_EQ(LoadMenuA(nullptr, "TESTMENU"), nullptr);
    // A class without a menu, given one at creation.
    HWND w = CreateWindowExA(0, "PlainWindow", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             LoadMenuA(testInstance(), "TESTMENU"), testInstance(), nullptr);
    made.push_back(w);
    EXPECT_NE(seam::frameOf(w)->findChild<QMenuBar *>(), nullptr);
    HWND bare =
        CreateWindowExA(0, "PlainWindow", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(), nullptr);
    made.push_back(bare);
    // The counterpart to the window above: same class, no menu argument, and so no menu bar. It
    // shows that the bar there came from the argument.
    EXPECT_EQ(seam::frameOf(bare)->findChild<QMenuBar *>(), nullptr);
}

TEST_F(WindowTest, ResourcesAndClassRecordsAreChecked) {
    WNDCLASSEXA wc{};
    // Four bytes short of the real record, so registration is refused and no class of this name
    // exists afterwards.
    wc.cbSize = sizeof(WNDCLASSEXA) - 4;
    wc.lpfnWndProc = recordProc;
    wc.lpszClassName = "WrongSizeClass";
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(testInstance(), "NoSuchIcon"), nullptr);
    EXPECT_EQ(LoadIconA(testInstance(), "TESTICON"), LoadIconA(testInstance(), "testicon"));
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // The icon's picture is its palette's colours, row by row.
    HWND w = makeMain();
    QImage icon =
        seam::frameOf(w)->windowIcon().pixmap(2, 2).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(icon.size(), QSize(2, 2));
    // Traced from iconPixels {0, 1, 2, 1}: index 0 at (0, 0) is black, index 1 at (1, 0) red,
    // index 2 at (0, 1) blue. A COLORREF keeps red in its lowest byte and a Qt pixel keeps it
    // above green and blue, so a missed swap would exchange red and blue here.
    EXPECT_EQ(icon.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(icon.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(icon.pixel(0, 1), 0xFF0000FFu);
}

// Sends a press and a release to the frame's QWindow, as the keyboard would, and Qt passes them to
// the focus widget. The frame has a QWindow once it is shown, so call showMain and focus first.
void keyClick(HWND w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(seam::frameOf(w)->windowHandle(), key, modifiers);
}

void focus(HWND w) {
    QWidget *frame = seam::frameOf(w);
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    // Activating the frame is not enough: within it the client has to hold the focus, or the keys
    // go to some other widget.
    seam::clientOf(w)->setFocus();
}

TEST_F(WindowTest, KeysBecomeKeyDownCharAndKeyUpWithVirtualKeyCodes) {
    struct Case {
        Qt::Key key;
        WPARAM code;
        int character; // -1: none
    };
    // Letters give the upper case code in WM_KEYDOWN and WM_KEYUP but the typed character in
    // WM_CHAR: A is 'A' there and 'a' here. Function and arrow keys and Delete give no character.
    const Case cases[] = {
        {Qt::Key_A, 'A', 'a'},
        {Qt::Key_Z, 'Z', 'z'},
        {Qt::Key_5, '5', '5'},
        {Qt::Key_Return, VK_RETURN, '\r'},
        {Qt::Key_Escape, VK_ESCAPE, 0x1B},
        {Qt::Key_F1, VK_F1, -1},
        {Qt::Key_Delete, VK_DELETE, -1},
        {Qt::Key_Left, VK_LEFT, -1},
    };
    HWND w = makeMain();
    showMain(*this, w);
    focus(w);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        heard.clear();
        keyClick(w, c.key);
        // WM_KEYUP is the last message of a click, so once it is heard the others must be there.
        // The loop calls no TranslateMessage; the WM_CHAR has to arrive without it.
        ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_KEYUP) > 0; }));
        std::vector<Heard> keys;
        for (const Heard &h : heard) {
            if (h.window == w &&
                (h.message == WM_KEYDOWN || h.message == WM_KEYUP || h.message == WM_CHAR)) {
                keys.push_back(h);
            }
        }
        // Down, character and up make three; a key without a character leaves out the middle one.
        ASSERT_EQ(keys.size(), c.character >= 0 ? 3u : 2u);
        EXPECT_EQ(keys[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(keys[0].wParam, c.code);
        if (c.character >= 0) {
            EXPECT_EQ(keys[1].message, static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(c.character));
        }
        EXPECT_EQ(keys.back().message, static_cast<UINT>(WM_KEYUP));
        EXPECT_EQ(keys.back().wParam, c.code);
    }
}

// GetKeyState as seen while each key message is handled.
std::vector<std::pair<WPARAM, SHORT>> shiftSeen;
LRESULT keyStateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        // Read before the message is passed on to recordProc, while it is still the one being
        // handled. The high bit means down, which makes the SHORT negative.
        shiftSeen.emplace_back(wParam, GetKeyState(VK_SHIFT));
    }
    return recordProc(window, message, wParam, lParam);
}

TEST_F(WindowTest, KeyStateFollowsTheMessagesHandledNotTheKeyboardNow) {
    ASSERT_TRUE(registerTestClass("KeyStateWindow", 0, keyStateProc, nullptr));
    HWND w = makeMain("KeyStateWindow");
    showMain(*this, w);
    focus(w);
    shiftSeen.clear();
    // Shift goes down, A is typed, Shift comes up: all of it is queued before
    // the first message is handled.
    keyClick(w, Qt::Key_A, Qt::ShiftModifier);
    // Waits for two messages about Shift itself, down and up. The A lies between them, so it has
    // been handled by then.
    ASSERT_TRUE(pumpUntil([&] {
        return std::count_if(shiftSeen.begin(), shiftSeen.end(),
                             [](auto &p) { return p.first == VK_SHIFT; }) >= 2;
    }));
    bool sawA = false;
    for (const auto &[code, state] : shiftSeen) {
        if (code == 'A') {
            sawA = true;
            EXPECT_LT(state, 0) << "Shift is down while its A is handled";
        }
    }
    EXPECT_TRUE(sawA);
    // Tested as not negative and not as zero, since the low bit may be set as the toggle state of
    // a key that is up.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // A code outside the range of virtual keys reads as not pressed.
    EXPECT_EQ(GetKeyState(-1), 0);
}

TEST_F(WindowTest, ADisabledWindowRefusesMenuCloseAndKeysButStillPaints) {
    HWND w = makeMain();
    showMain(*this, w);
    focus(w);
    QWidget *frame = seam::frameOf(w);
    auto *bar = frame->findChild<QMenuBar *>();
    // EnableWindow reports whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(w, FALSE)); // it was enabled
    EXPECT_TRUE(EnableWindow(w, FALSE));  // now it was disabled
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_FALSE(bar->isEnabled());
    // The frame itself stays enabled for Qt: a box it owns must take clicks.
    EXPECT_TRUE(frame->isEnabled());

    heard.clear();
    seam::triggerMenuItem(w, cmdOpen);
    seam::pressCloseBox(w);
    keyClick(w, Qt::Key_A);
    InvalidateRect(w, nullptr, TRUE);
    // Posted messages come before paints, so once the WM_PAINT is heard, any command, close or key
    // that had been queued would have been heard too. That is what makes the zero counts below
    // mean something.
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_PAINT) > 0; }));
    EXPECT_TRUE(IsWindow(w));
    for (UINT refused : {WM_COMMAND, WM_CLOSE, WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
        EXPECT_EQ(countOf(w, refused), 0) << refused;
    }

    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_TRUE(bar->isEnabled());
    // The same item that was refused above now has to get through, so the earlier silence was due
    // to the disabling.
    heard.clear();
    seam::triggerMenuItem(w, cmdOpen);
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_COMMAND) > 0; }));
}

TEST_F(WindowTest, ShowWindowShowsHidesAndReportsTheState) {
    HWND w = makeMain();
    EXPECT_FALSE(IsWindowVisible(w)); // created hidden
    struct Case {
        int show;
        bool visible;
        WPARAM sizeKind;
    };
    // The order counts: each step starts from the state the one before left, and ShowWindow
    // reports the visibility before the call. A minimised window still counts as visible.
    const Case cases[] = {
        {SW_SHOWDEFAULT, true, SIZE_RESTORED}, {SW_SHOWMAXIMIZED, true, SIZE_MAXIMIZED},
        {SW_RESTORE, true, SIZE_RESTORED},     {SW_MINIMIZE, true, SIZE_MINIMIZED},
        {SW_SHOWNORMAL, true, SIZE_RESTORED},  {SW_HIDE, false, SIZE_RESTORED},
    };
    bool wasVisible = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.show);
        heard.clear();
        EXPECT_EQ(ShowWindow(w, c.show) != FALSE, wasVisible);
        // Size reports can arrive through the loop, so they are taken in before anything is read.
        settle(w);
        EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visible);
        wasVisible = c.visible;
        if (!c.visible) {
            continue;
        }
        // The last size reported is the state's.
        WPARAM last = 99;
        LPARAM lastSize = 0;
        for (const Heard &h : heard) {
            if (h.window == w && h.message == WM_SIZE) {
                last = h.wParam;
                lastSize = h.lParam;
            }
        }
        if (c.show != SW_SHOWNORMAL) { // from minimised back to normal reports too
            EXPECT_EQ(last, c.sizeKind);
        }
        RECT client;
        GetClientRect(w, &client);
        // A minimised window has an empty client: WM_SIZE reports 0 by 0 and GetClientRect agrees.
        if (c.sizeKind == SIZE_MINIMIZED) {
            EXPECT_EQ(lastSize, 0);
            EXPECT_EQ(client.right, 0);
        } else if (last != 99) {
            // WM_SIZE packs the width into the low word and the height into the high word.
            EXPECT_EQ(LOWORD(lastSize), client.right);
            EXPECT_EQ(HIWORD(lastSize), client.bottom);
        }
    }
    // Restored from minimised, all of it is painted again (on its background).
    ShowWindow(w, SW_SHOWNORMAL);
    settle(w);
    ShowWindow(w, SW_MINIMIZE);
    settle(w);
    paints.clear();
    ShowWindow(w, SW_RESTORE);
    UpdateWindow(w);
    ASSERT_FALSE(paints.empty());
    RECT client;
    GetClientRect(w, &client);
    EXPECT_TRUE(sameRect(paints.back().rcPaint, client));
}

// whenIdle: steps run one per idle moment, in order, in whichever loop is
// waiting, the outermost or a nested one.
std::vector<std::string> idleLog;
// WM_USER is a plain message that is logged; WM_USER + 1 starts a loop inside this procedure, so
// the outer loop stands still in its DispatchMessageA until WM_USER + 2 arrives.
LRESULT idleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        idleLog.push_back("message " + std::to_string(wParam));
    }
    if (message == WM_USER + 1) {
        // A modal loop of the window's own, until WM_USER + 2 arrives.
        idleLog.push_back("nested loop");
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0)) {
            if (m.message == WM_USER + 2) {
                idleLog.push_back("nested loop ends");
                // The ending message is taken but not dispatched, and control goes back through
                // the procedure to the outer loop.
                break;
            }
            DispatchMessageA(&m);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, IdleStepsRunOnePerIdleMomentInOrderAlsoInANestedLoop) {
    ASSERT_TRUE(registerTestClass("IdleWindow", 0, idleProc, nullptr));
    HWND w = CreateWindowExA(0, "IdleWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    made.push_back(w);
    idleLog.clear();
    // Steps are queued before the loop starts and run when it has nothing else to do. Step 1 posts
    // two messages, and both are handled before step 2, since the loop is not idle until then.
    seam::whenIdle([w] {
        idleLog.push_back("step 1");
        PostMessageA(w, WM_USER, 1, 0);
        PostMessageA(w, WM_USER, 2, 0);
    });
    // From here the nested loop is the one waiting, so steps 3 and 4 run inside it, and step 4
    // ends it.
    seam::whenIdle([w] {
        idleLog.push_back("step 2");
        PostMessageA(w, WM_USER + 1, 0, 0);
    });
    seam::whenIdle([w] {
        idleLog.push_back("step 3");
        PostMessageA(w, WM_USER, 3, 0);
    });
    seam::whenIdle([w] {
        idleLog.push_back("step 4");
        PostMessageA(w, WM_USER + 2, 0, 0);
    });
    // Runs in the outer loop again. Its quit message is what ends the loop below; without it
    // GetMessageA would wait for ever.
    seam::whenIdle([] {
        idleLog.push_back("step 5");
        PostQuitMessage(0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
    }
    const std::vector<std::string> expected{"step 1",           "message 1", "message 2", "step 2",
                                            "nested loop",      "step 3",    "message 3", "step 4",
                                            "nested loop ends", "step 5"};
    EXPECT_EQ(idleLog, expected);
}

// At the pixel ratio the run chose (QT_SCALE_FACTOR): sizes are device
// pixels, and the surface reaches the screen pixel for pixel.
class ScaledWindow : public WindowTest {
  protected:
    static double expectedRatio() {
        // An unset or empty variable means 1.0; a run with "1.5" is expected to report exactly
        // 1.5.
        const char *factor = std::getenv("QT_SCALE_FACTOR");
        return factor != nullptr && *factor != '\0' ? std::atof(factor) : 1.0;
    }
    static QSize device(int width, int height, double ratio) {
        // Scales first and rounds each side once: 157 by 99 at 1.5 is 235.5 by 148.5 and becomes
        // 236 by 149.
        return (QSizeF(width, height) * ratio).toSize();
    }
};

TEST_F(ScaledWindow, ResizingSendsDevicePixelSizesAndRedrawStylesInvalidateTheWholeClient) {
    HWND w = makeMain();
    showMain(*this, w);
    const double ratio = seam::devicePixelRatio(w);
    // If the run's factor did not reach the window, the sizes below would be compared at the wrong
    // scale, so the test stops here.
    ASSERT_DOUBLE_EQ(ratio, expectedRatio());
    struct Case {
        int width, height;
    };
    // The second size is narrower but taller than the first and the third is smaller both ways.
    // The whole client is painted each time, which a shrinking window without the redraw styles
    // would not cause.
    for (Case c : {Case{301, 203}, Case{300, 250}, Case{157, 99}}) {
        SCOPED_TRACE(c.width);
        RECT client;
        GetClientRect(w, &client);
        // Black shows up wherever the paint after the resize fails to erase with the white brush.
        fillWith(w, client, BLACK_BRUSH);
        heard.clear();
        paints.clear();
        ASSERT_TRUE(seam::resizeClient(w, c.width, c.height));
        QSize expected = device(c.width, c.height, ratio);
        // Heard without running the loop, so the size message is sent during the resize, and once,
        // not once for each side.
        ASSERT_EQ(countOf(w, WM_SIZE), 1);
        for (const Heard &h : heard) {
            if (h.message == WM_SIZE) {
                EXPECT_EQ(h.wParam, static_cast<WPARAM>(SIZE_RESTORED));
                EXPECT_EQ(LOWORD(h.lParam), expected.width());
                EXPECT_EQ(HIWORD(h.lParam), expected.height());
            }
        }
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, expected.width());
        EXPECT_EQ(client.bottom, expected.height());
        UpdateWindow(w);
        ASSERT_EQ(paints.size(), 1u);
        EXPECT_TRUE(sameRect(paints[0].rcPaint, client));
        seam::SurfaceCopy surface;
        ASSERT_TRUE(seam::copySurface(w, surface));
        EXPECT_EQ(surface.width, expected.width());
        EXPECT_EQ(surface.height, expected.height());
        EXPECT_EQ(surface.at(0, 0), white); // erased with the class background
        EXPECT_EQ(surface.at(surface.width - 1, surface.height - 1), white);
    }
}

TEST_F(ScaledWindow, WithoutRedrawStylesOnlyWhatAGrowthUncoversIsPainted) {
    HWND w = makeMain("PlainWindow");
    showMain(*this, w);
    const double ratio = seam::devicePixelRatio(w);
    seam::resizeClient(w, 200, 100);
    // The first resize may uncover something too. It is painted here, so that the next paint is
    // about the growth alone.
    settle(w);
    RECT before;
    GetClientRect(w, &before);
    fillWith(w, before, BLACK_BRUSH);
    paints.clear();
    seam::resizeClient(w, 240, 100);
    UpdateWindow(w);
    ASSERT_EQ(paints.size(), 1u);
    QSize after = device(240, 100, ratio);
    // At a ratio of 1 the client grows from 200 to 240, and just the strip {200, 0, 240, 100} is
    // painted. At 1.5 it is {300, 0, 360, 150}.
    EXPECT_TRUE(sameRect(paints[0].rcPaint, RECT{before.right, 0, after.width(), after.height()}));
    seam::SurfaceCopy surface;
    seam::copySurface(w, surface);
    EXPECT_EQ(surface.at(0, 0), black); // kept
    EXPECT_EQ(surface.at(before.right, 0), white);
    // Shrinking uncovers nothing.
    paints.clear();
    seam::resizeClient(w, 100, 50);
    // With nothing invalid UpdateWindow sends no paint, so the list stays empty.
    UpdateWindow(w);
    EXPECT_TRUE(paints.empty());
}

TEST_F(ScaledWindow, AOnePixelPatternReachesTheWidgetAndTheScreenExactly) {
    HWND w = makeMain();
    showMain(*this, w);
    seam::resizeClient(w, 123, 77);
    // A paint still waiting from the resize would erase the pattern drawn below with the class
    // background.
    settle(w);
    RECT client;
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    // A checkerboard of single pixels, 800 dots in 40 by 40. Any scaling or shift by a fraction on
    // the way to the screen would mix neighbours and show at once.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x + y) % 2 == 0) {
                RECT dot{x, y, x + 1, y + 1};
                FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
        }
    }
    MoveToEx(dc, 0, client.bottom - 1, nullptr);
    // LineTo leaves out its end point, so drawing to client.right ends on the last column,
    // client.right - 1. The line lies on the bottom row and so tests the far edge of the surface.
    LineTo(dc, client.right, client.bottom - 1);
    ReleaseDC(w, dc);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(w, surface));

    auto matches = [&](const QImage &image) {
        // Sizes are compared first, so the loops read no pixel outside the image.
        if (image.size() != QSize(surface.width, surface.height)) {
            return false;
        }
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                if (image.pixel(x, y) != surface.at(x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    // grab() has the widget paint itself into a picture, so this checks the way from surface to
    // widget without the screen.
    QImage grabbed = seam::clientOf(w)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed.size(), QSize(surface.width, surface.height));
    EXPECT_TRUE(matches(grabbed));
    // The offscreen platform's window grab comes in logical pixels, so the
    // screen is compared where logical and device pixels are one.
    if (seam::devicePixelRatio(w) == 1.0) {
        EXPECT_TRUE(pumpUntil([&] { return matches(shownClient(w)); }));
    }
}

// A control that shows a surface of its own, as an owner-drawn button does:
// the painting calls work on it and its WM_PAINT comes from the loop.
class SurfaceWidget : public QWidget {
  public:
    SurfaceWidget(HWND window, QWidget *parent) : QWidget(parent), window_(window) {}

  protected:
    // Qt's paint event just shows the surface as it is. It calls no window procedure, so drawing
    // in WM_PAINT and showing it stay two separate steps.
    void paintEvent(QPaintEvent *) override { zuvi::user::paintSurface(window_, *this); }
    // Hands a resize by Qt on to the window, so its client size follows that of the widget.
    void resizeEvent(QResizeEvent *) override { zuvi::user::syncClientSize(window_); }

  private:
    HWND window_;
};

std::unique_ptr<zuvi::user::NativeWindow> surfaceControlFactory(HWND window,
                                                                const CREATESTRUCTA &create) {
    QWidget *parentClient = seam::clientOf(create.hwndParent);
    auto native = std::make_unique<zuvi::user::NativeWindow>();
    // The unique_ptr gives the widget up at once because its Qt parent owns it: it is deleted with
    // the parent's client, and native just points to it.
    auto *widget = std::make_unique<SurfaceWidget>(window, parentClient).release();
    widget->setGeometry(create.x, create.y, create.cx, create.cy);
    native->client = widget;
    // A control has no frame around it, so the same widget serves as frame and client.
    native->frame = widget;
    native->drawsSurface = true;
    // A platform class is registered with a name, a procedure and a factory and no WNDCLASSEXA, so
    // the brush for erasing is set here. Black tells it apart from main's white.
    native->background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    return native;
}

TEST_F(WindowTest, AControlWithASurfacePaintsThroughTheLoopLikeAnyWindow) {
    ASSERT_NE(
        zuvi::user::registerPlatformClass("SurfaceControl", recordProc, surfaceControlFactory), 0);
    HWND main = makeMain();
    HWND control = CreateWindowExA(0, "SurfaceControl", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20,
                                   main, nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    showMain(*this, main);
    const double ratio = seam::devicePixelRatio(control);
    RECT client;
    ASSERT_TRUE(GetClientRect(control, &client));
    // The control was created as 40 by 20 in logical pixels and its client is in device pixels: at
    // 1.5 that is 60 by 30.
    EXPECT_EQ(client.right, (QSizeF(40, 20) * ratio).toSize().width());
    EXPECT_EQ(client.bottom, (QSizeF(40, 20) * ratio).toSize().height());
    // Its first paint came from the loop and erased it with its background.
    EXPECT_GE(countOf(control, WM_PAINT), 1);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(control, surface));
    EXPECT_EQ(surface.at(0, 0), black);
    EXPECT_EQ(surface.at(surface.width - 1, surface.height - 1), black);

    heard.clear();
    fillWith(control, client, WHITE_BRUSH);
    RECT part{0, 0, 5, 5};
    // After the white fill just this 5 by 5 corner is erased back to black: (4, 4) is its last
    // pixel and (5, 5) the first outside.
    InvalidateRect(control, &part, TRUE);
    ASSERT_TRUE(pumpUntil([&] { return countOf(control, WM_PAINT) > 0; }));
    ASSERT_TRUE(seam::copySurface(control, surface));
    EXPECT_EQ(surface.at(4, 4), black);
    EXPECT_EQ(surface.at(5, 5), white);
    QImage shown = seam::clientOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(4, 4), black);
    EXPECT_EQ(shown.pixel(5, 5), white);
    // Disabling a control disables its widget; its parent stays usable.
    EnableWindow(control, FALSE);
    // Unlike a top-level window, whose frame stays enabled for Qt, the control's own widget is
    // disabled.
    EXPECT_FALSE(seam::clientOf(control)->isEnabled());
    EXPECT_FALSE(zuvi::user::acceptsInput(control));
    EXPECT_TRUE(zuvi::user::acceptsInput(main));
    EnableWindow(control, TRUE);
    // A disabled parent refuses its control's input too.
    EnableWindow(main, FALSE);
    EXPECT_FALSE(zuvi::user::acceptsInput(control));
    EnableWindow(main, TRUE);
}

} // namespace
