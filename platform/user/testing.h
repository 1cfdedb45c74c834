// For tests only (the program never includes this): reading windows back and
// doing what a user does, through the same paths a user's input takes.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "winuser.h"

namespace zuvi::user::testing {

// A copy of a window's surface: pixels 0xFFRRGGBB, rows top to bottom,
// device pixels.
struct SurfaceCopy {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// False for a window that shows no surface.
bool copySurface(HWND window, SurfaceCopy &copy);
// The device pixel ratio the window's client is shown at; 0 for none.
double devicePixelRatio(HWND window);
// The widgets behind a window (null for none): the frame is what a user
// sees as the window, the client what shows the surface.
QWidget *frameOf(HWND window);
QWidget *clientOf(HWND window);

// Resizes a top-level window so its client area has this logical size, as a
// user's drag of the border would (WM_SIZE, invalidation). False when the
// window has no frame.
bool resizeClient(HWND window, int logicalWidth, int logicalHeight);
// The close box: false when the window has no frame.
bool pressCloseBox(HWND window);
// Triggers the menu item with this command id through its action, as a
// click would; the window's modality decides what follows. False when the
// window has no such item.
bool triggerMenuItem(HWND window, UINT id);

// Queues a step to run on the user-interface thread the next time any
// message loop (the outermost or a modal one) finds nothing to deliver and
// would wait. Steps run in order, one per idle moment, so a test can drive
// the program's real loop step by step, also while a box or dialog is up.
void whenIdle(std::function<void()> step);

} // namespace zuvi::user::testing
