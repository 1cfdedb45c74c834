// A main window on the real virtual display, driven as a user would: what it
// shows on the screen, its menu opened by its mnemonic with real key
// presses, and keys with modifiers as the accelerators will read them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources.h"
#include "winuser.h"
#include "platform/user/testing.h"

namespace {

using namespace std::chrono_literals;
namespace seam = zuvi::user::testing;

constexpr UINT cmdOpen = 40001;
constexpr UINT cmdExit = 40003;
// The first MENU_END closes the &File popup and the second closes the menu itself, so every popup
// added here needs an end of its own.
const MenuLine menuLines[] = {
    {MENU_POPUP, 0, "&File"},      {MENU_ITEM, cmdOpen, "&Open..."}, {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, cmdExit, "E&xit"}, {MENU_END, 0, nullptr},           {MENU_END, 0, nullptr},
};
const MenuResource menus[] = {{"DISPLAYMENU", menuLines, static_cast<int>(std::size(menuLines))}};
const ResourceTable displayResources{menus, 1, nullptr, 0, nullptr, 0};

// One message as displayProc saw it. The control field holds GetKeyState(VK_CONTROL) read while
// that message was being handled; its high bit means down, so a held key makes the SHORT negative.
struct Heard {
    UINT message;
    WPARAM wParam;
    SHORT control;
};
// Filled by displayProc and read by the tests. SetUp empties it, so a test sees only what its own
// window received.
std::vector<Heard> heard;

LRESULT displayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_KEYDOWN || message == WM_CHAR) {
        heard.push_back({message, wParam, GetKeyState(VK_CONTROL)});
    }
    // BeginPaint validates the update region; without it WM_PAINT would keep coming back and the
    // loop would never run dry.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Dispatches messages until done() holds or ten seconds pass. GetMessageA blocks on an empty
// queue, so a message-only window with a 10 ms timer keeps waking the loop to test the condition
// and the deadline. The ticker uses the DisplayWindow class, which must already be registered; its
// WM_TIMER messages are not recorded in heard. The condition is evaluated repeatedly and once more
// at the end, so it must tolerate being asked again.
template <typename Done> bool pumpUntil(Done done) {
    auto limit = std::chrono::steady_clock::now() + 10s;
    HWND ticker = CreateWindowExA(0, "DisplayWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    SetTimer(ticker, 1, 10, nullptr);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        MSG m;
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            break;
        }
        DispatchMessageA(&m);
    }
    DestroyWindow(ticker);
    return done();
}

// Blocks until the tool exits, with no messages dispatched meanwhile. True means the command
// succeeded, not that the window has handled the keys; follow it with pumpUntil.
bool xdotool(const std::string &arguments) {
    return std::system(("xdotool " + arguments).c_str()) == 0;
}

bool heardCommand(UINT id) {
    for (const Heard &h : heard) {
        // The command id is in the low word only; the high word tells a menu from an accelerator.
        if (h.message == WM_COMMAND && LOWORD(h.wParam) == id) {
            return true;
        }
    }
    return false;
}

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
        // A class name can be registered only once per process, while SetUp runs for every test.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(WNDCLASSEXA);
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = displayProc;
            wc.hInstance = instanceOfResources(&displayResources);
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the system names it by number
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the system names it by number
            wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            // Spelled in lower case although the resource is DISPLAYMENU: resource names are
            // matched without regard to case, and the menu tests depend on that.
            wc.lpszMenuName = "displaymenu";
            wc.lpszClassName = "DisplayWindow";
            ASSERT_NE(RegisterClassExA(&wc), 0);
            registered = true;
        }
        heard.clear();
        window = CreateWindowExA(0, "DisplayWindow", "zuvidisplay", WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 nullptr, nullptr, instanceOfResources(&displayResources), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        UpdateWindow(window);
        QWidget *frame = seam::frameOf(window);
        // The native window must exist and be exposed before its winId is handed to xdotool for
        // the focus.
        ASSERT_TRUE(pumpUntil([frame] {
            return frame->windowHandle() != nullptr && frame->windowHandle()->isExposed();
        }));
        // No window manager: keys reach a window only once it has the focus.
        ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(frame->winId())));
        ASSERT_TRUE(pumpUntil([frame] { return frame->isActiveWindow(); }));
    }
    void TearDown() override {
        // The handle is still null when SetUp stopped before creating the window.
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
    }
    HWND window = nullptr;
};

TEST_F(DisplayTest, TheScreenShowsTheSurfacePixelForPixel) {
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    // Black columns at x = 0, 2, ... 28 with white between them: any scaling, smoothing or
    // one-pixel shift on the way to the screen would break the pattern.
    for (int x = 0; x < 30; x += 2) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, 20);
    }
    // The right and bottom edges are exclusive, so this fills the last 5 by 5 pixels and shows
    // that the far corner is not cut off.
    RECT corner{client.right - 5, client.bottom - 5, client.right, client.bottom};
    FillRect(dc, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(window, surface));
    QWidget *frame = seam::frameOf(window);
    QWidget *area = seam::clientOf(window);
    ASSERT_EQ(seam::devicePixelRatio(window), 1.0);
    // Takes a fresh screenshot on each call, since the screen may lag behind the drawing; the
    // surface copy stays fixed.
    auto shownMatches = [&] {
        QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(frame->winId())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
        // The client area lies inside the frame, so surface pixel (x, y) is found at this offset
        // in the shot.
        QPoint at = area->mapTo(frame, QPoint(0, 0));
        if (shot.width() < at.x() + surface.width || shot.height() < at.y() + surface.height) {
            return false;
        }
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                if (shot.pixel(at.x() + x, at.y() + y) != surface.at(x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(pumpUntil(shownMatches));
    // A blank screen would match a blank surface, so the drawing itself is checked too: on a line,
    // between two lines, and in the filled corner.
    EXPECT_EQ(surface.at(0, 0), 0xFF000000u);
    EXPECT_EQ(surface.at(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(surface.at(surface.width - 1, surface.height - 1), 0xFF000000u);
}

TEST_F(DisplayTest, AltAndTheMnemonicOpenTheMenuAndItsItemPostsTheCommand) {
    auto *bar = seam::frameOf(window)->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QMenu *file = bar->actions().at(0)->menu();
    ASSERT_TRUE(xdotool("key alt+f"));
    ASSERT_TRUE(pumpUntil([file] { return file->isVisible(); }));
    ASSERT_TRUE(xdotool("key o"));
    EXPECT_TRUE(pumpUntil([] { return heardCommand(cmdOpen); }));
    EXPECT_FALSE(file->isVisible());
}

// Notes each key release Qt delivers anywhere in the application.
class ReleaseWatch : public QObject {
  public:
    ReleaseWatch() { qApp->installEventFilter(this); }
    ~ReleaseWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) {
            released.push_back(static_cast<QKeyEvent *>(event)->key());
        }
        // False lets the event go on to its receiver, so watching changes nothing.
        return false;
    }
    bool saw(int key) const {
        return std::find(released.begin(), released.end(), key) != released.end();
    }
    std::vector<int> released;
};

TEST_F(DisplayTest, ADisabledWindowsMenuDoesNotOpenAndItsKeysPostNothing) {
    EnableWindow(window, FALSE);
    QMenu *file = seam::frameOf(window)->findChild<QMenuBar *>()->actions().at(0)->menu();
    ReleaseWatch watch;
    // Had the menu opened, x would have chosen E&xit and posted a command.
    ASSERT_TRUE(xdotool("key alt+f x"));
    // Once Qt has delivered the last release, everything before it was handled.
    ASSERT_TRUE(pumpUntil([&watch] { return watch.saw(Qt::Key_X); }));
    EXPECT_FALSE(file->isVisible());
    EXPECT_TRUE(heard.empty());
    EnableWindow(window, TRUE);
}

TEST_F(DisplayTest, RealKeysArriveWithTheModifierStateOfTheirMoment) {
    // Both strokes are sent before any message is pumped, so Ctrl is already up when S is handled.
    // Only a key state that follows the messages, not the live keyboard, passes.
    ASSERT_TRUE(xdotool("key ctrl+s"));
    ASSERT_TRUE(xdotool("key a"));
    // The character a comes last, so once it is heard the earlier S has been handled as well.
    ASSERT_TRUE(pumpUntil([] {
        for (const Heard &h : heard) {
            if (h.message == WM_CHAR && h.wParam == 'a') {
                return true;
            }
        }
        return false;
    }));
    bool sawS = false;
    for (const Heard &h : heard) {
        if (h.message == WM_KEYDOWN && h.wParam == 'S') {
            sawS = true;
            EXPECT_LT(h.control, 0) << "Ctrl was down when S was pressed";
        }
        if (h.message == WM_KEYDOWN && h.wParam == 'A') {
            EXPECT_GE(h.control, 0);
        }
    }
    // Without this the loop would pass even if no S had arrived.
    EXPECT_TRUE(sawS);
}

} // namespace
