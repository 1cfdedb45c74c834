// A program on the platform's entry: checks what WinMain is handed and that
// the loop runs, and exits nonzero naming the first thing that was wrong.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "resources.h"
#include "winuser.h"

const ResourceTable moduleResources{nullptr, 0, nullptr, 0, nullptr, 0};

namespace {

int failed(const char *what) {
    std::fprintf(stderr, "entry probe: %s\n", what);
    return 1;
}

LRESULT probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        PostQuitMessage(static_cast<int>(wParam));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// Run as: entry_probe --platform offscreen "two words" -- -display last
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    if (instance != instanceOfResources(&moduleResources) || previous != nullptr) {
        return failed("instance");
    }
    if (show != SW_SHOWDEFAULT) {
        return failed("show state");
    }
    // Nothing of the window system yet: a program may answer its command
    // line where there is no display.
    if (QApplication::instance() != nullptr) {
        return failed("Qt started before WinMain");
    }
    // Qt's option is not the program's; after "--" everything is.
    if (std::strcmp(commandLine, "two words -- -display last") != 0) {
        return failed("command line");
    }
    const char *expected[] = {"two words", "--", "-display", "last"};
    if (platformArgumentCount() != 5 || platformArgument(5) != nullptr ||
        platformArgument(-1) != nullptr) {
        return failed("argument count");
    }
    for (int i = 1; i < 5; ++i) {
        if (std::strcmp(platformArgument(i), expected[i - 1]) != 0) {
            return failed("arguments one by one");
        }
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.lpfnWndProc = probeProc;
    wc.hInstance = instance;
    wc.lpszClassName = "EntryProbe";
    RegisterClassExA(&wc);
    HWND window =
        CreateWindowExA(0, "EntryProbe", "probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (QApplication::instance() == nullptr || QGuiApplication::platformName() != "offscreen") {
        return failed("the application, with Qt's own option taken, once a window is made");
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    PostMessageA(window, WM_USER, 0, 0);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
    }
    return static_cast<int>(m.wParam);
}
