// zuvi-window-probe WINDOW X Y0 Y1 ACTION...: how long a window on an X
// display takes to show the result of one user action.
//
// Takes the window's pixel column X, rows [Y0, Y1), as it stands; then acts:
//   key KEY          presses and releases KEY (an X key name, with ctrl+ and
//                    alt+ in front as needed) through the XTEST extension, as
//                    the keyboard would, to the window that has the focus;
//   resize W H       asks the X server for that size of the window, as a
//                    window manager does when its frame is dragged;
// and then reads the column back, as fast as the server answers, until it
// holds a black pixel and differs from what it held before: the window has
// handled the action and painted its result. Prints the milliseconds from
// the action to that moment, or fails after 60 s.
//
// The server puts together what the program drew: with no compositor the
// column is read from the screen the moment it changed, and a frame the
// program has not finished drawing is never half there (it copies whole
// surfaces).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<unsigned long> column(Display *display, Window window, int x, int y0, int y1) {
    std::vector<unsigned long> pixels;
    XImage *image =
        XGetImage(display, window, x, y0, 1, static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < y1 - y0; ++y)
        pixels.push_back(XGetPixel(image, 0, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

bool anyBlack(const std::vector<unsigned long> &pixels) {
    for (unsigned long p : pixels) {
        if (p == 0)
            return true;
    }
    return false;
}

// "ctrl+z", "alt+o", "Return": modifiers pressed first and released last.
bool pressKey(Display *display, const std::string &spec) {
    std::vector<KeyCode> codes;
    size_t from = 0;
    while (true) {
        size_t plus = spec.find('+', from);
        std::string name =
            spec.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (name == "ctrl")
            name = "Control_L";
        else if (name == "alt")
            name = "Alt_L";
        else if (name == "shift")
            name = "Shift_L";
        KeySym sym = XStringToKeysym(name.c_str());
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            std::fprintf(stderr, "zuvi-window-probe: no key %s\n", name.c_str());
            return false;
        }
        codes.push_back(code);
        if (plus == std::string::npos)
            break;
        from = plus + 1;
    }
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XFlush(display);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: zuvi-window-probe WINDOW X Y0 Y1 key KEY\n"
                             "       zuvi-window-probe WINDOW X Y0 Y1 resize W H\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "zuvi-window-probe: no display\n");
        return 1;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    int x = std::atoi(argv[2]), y0 = std::atoi(argv[3]), y1 = std::atoi(argv[4]);
    std::string action = argv[5];
    std::vector<unsigned long> before = column(display, window, x, y0, y1);
    if (before.empty()) {
        std::fprintf(stderr, "zuvi-window-probe: cannot read the window\n");
        return 1;
    }
    Clock::time_point start = Clock::now();
    if (action == "key") {
        if (!pressKey(display, argv[6]))
            return 2;
    } else if (action == "resize" && argc >= 8) {
        XResizeWindow(display, window, static_cast<unsigned>(std::atoi(argv[6])),
                      static_cast<unsigned>(std::atoi(argv[7])));
        XFlush(display);
    } else {
        std::fprintf(stderr, "zuvi-window-probe: unknown action %s\n", action.c_str());
        return 2;
    }
    while (Clock::now() - start < std::chrono::seconds(60)) {
        // A short pause between looks, so that the server has time for the
        // program's own requests.
        usleep(250);
        std::vector<unsigned long> now = column(display, window, x, y0, y1);
        if (now != before && anyBlack(now)) {
            std::printf("%.1f\n",
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            XCloseDisplay(display);
            return 0;
        }
    }
    std::fprintf(stderr, "zuvi-window-probe: no change within 60 s\n");
    XCloseDisplay(display);
    return 1;
}
