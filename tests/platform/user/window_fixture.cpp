// The window tests' resources, recording procedure, helpers and fixtures.
#include "tests/platform/user/window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

namespace windowtest {
namespace {

// The test's own resources, as the program's resource script would give them.
const MenuLine menuLines[] = {
    {MENU_POPUP, 0, "&File"},      {MENU_ITEM, cmdOpen, "&Open..."}, {MENU_SEPARATOR, 0, nullptr},
    {MENU_ITEM, cmdExit, "E&xit"}, {MENU_END, 0, nullptr},           {MENU_POPUP, 0, "&Operation"},
    {MENU_POPUP, 0, "&Time"},      {MENU_ITEM, cmdEcho, "&Echo"},    {MENU_END, 0, nullptr},
    {MENU_END, 0, nullptr},        {MENU_END, 0, nullptr},
};
// The count is taken from the array, so a line added to the menu above needs no second change
// here.
const MenuResource menus[] = {{"TESTMENU", menuLines, static_cast<int>(std::size(menuLines))}};
const COLORREF iconPalette[16] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
// Indexes into the palette, row by row: 0, 1 gives black and red, 2, 1 gives blue and red.
const BYTE iconPixels[4] = {0, 1, 2, 1};
const IconResource icons[] = {{"TESTICON", 2, 2, iconPalette, iconPixels}};
const ResourceTable testResources{menus, 1, nullptr, 0, icons, 1};

} // namespace

HINSTANCE testInstance() {
    return instanceOfResources(&testResources);
}

std::vector<Heard> heard;
RECT clientAtCreate{-1, -1, -1, -1};
// What a paint saw, and what it draws while its context is open.
std::vector<PAINTSTRUCT> paints;
std::function<void(HWND, const PAINTSTRUCT &)> onPaint;

// Each message is noted before it is handled, so one sent during another's handling follows it in
// heard. WM_DESTROY posts no quit message, so a test can destroy a window and keep its loop
// running.
LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    heard.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        GetClientRect(window, &clientAtCreate);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        // Noted before onPaint runs, so the callback already finds its own paint in the list. The
        // copy outlasts EndPaint but its hdc does not; afterwards read fields such as rcPaint.
        paints.push_back(ps);
        if (onPaint) {
            onPaint(window, ps);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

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

void fillWith(HWND window, const RECT &r, int stock) {
    HDC dc = GetDC(window);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(stock)));
    ReleaseDC(window, dc);
}

bool registerTestClass(LPCSTR name, UINT style, WNDPROC proc, LPCSTR menu) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = testInstance();
    // Asked for in lower case although the table says TESTICON: the lookup ignores case.
    wc.hIcon = LoadIconA(testInstance(), "testicon");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the system names it by number
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    wc.hIconSm = wc.hIcon;
    return RegisterClassExA(&wc) != 0;
}

void settle() {
    MSG m;
    // PeekMessageA returns at once when nothing waits, which ends the loop; GetMessageA would
    // block here.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
    }
}

void showMain(HWND w) {
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    settle();
}

QImage shownClient(HWND w) {
    QWidget *frame = seam::frameOf(w);
    QWidget *client = seam::clientOf(w);
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(frame->winId());
    QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    qreal dpr = client->devicePixelRatioF();
    // Qt places the client in logical pixels while the cut is made in device pixels: at a ratio of
    // 1.5 an offset of (0, 20) becomes (0, 30).
    QPoint at = client->mapTo(frame, QPoint(0, 0)) * dpr;
    QSize size = (QSizeF(client->size()) * dpr).toSize();
    return image.copy(QRect(at, size));
}

void WindowTest::SetUpTestSuite() {
    ASSERT_TRUE(registerTestClass("RecordWindow", CS_HREDRAW | CS_VREDRAW, recordProc, "TestMenu"));
    ASSERT_TRUE(registerTestClass("PlainWindow", 0, recordProc, nullptr));
}

void WindowTest::SetUp() {
    // The lists are shared by the tests of the run, and the windows destroyed in the previous
    // TearDown have left their last messages here.
    heard.clear();
    paints.clear();
    onPaint = nullptr;
}

void WindowTest::TearDown() {
    for (HWND w : made) {
        // A test may have destroyed the window itself, or it went with its parent, so the handle
        // is checked first.
        if (IsWindow(w)) {
            DestroyWindow(w);
        }
    }
    // Frames destroyed from inside a procedure wait for a deferred delete. Running those now keeps
    // one test's widgets out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

HWND WindowTest::makeMain(LPCSTR className, DWORD style) {
    HWND w =
        CreateWindowExA(0, className, "zuvitest", style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(), nullptr);
    made.push_back(w);
    return w;
}

double ScaledWindow::expectedRatio() {
    // An unset and an empty variable both mean no scaling, a ratio of 1.0.
    const char *factor = std::getenv("QT_SCALE_FACTOR");
    return factor != nullptr && *factor != '\0' ? std::atof(factor) : 1.0;
}

} // namespace windowtest
