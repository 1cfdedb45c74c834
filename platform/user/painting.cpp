// Update regions, painting and contexts on window surfaces.
#include "platform/user/painting.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/user/native.h"

namespace zuvi::user {
namespace {

// Tracks what part of each window needs painting and brings drawn pixels to the screen.
// Invalidation grows an update rectangle, takePaint turns it into WM_PAINT, and BeginPaint clears
// it, erases and hands out a context on the window's surface. EndPaint and ReleaseDC then ask Qt
// for a repaint, in which paintSurface copies the surface to the client widget. syncClientSize
// refits the surface to the widget, invalidates what is new and sends WM_SIZE. The state lives in
// the NativeWindow record, which a message handler may remove, so paintSurface looks it up again
// after syncing.
bool isEmpty(const RECT &r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// On a 100 by 80 surface {-5, 10, 120, 90} becomes {0, 10, 100, 80}. A rectangle wholly outside
// would come out inverted, so it is reduced to zeros.
RECT clipped(const RECT &r, const gdi::Surface &surface) {
    RECT out{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
             std::min<LONG>(r.right, surface.width()), std::min<LONG>(r.bottom, surface.height())};
    return isEmpty(out) ? RECT{0, 0, 0, 0} : out;
}

// Gives the bounding rectangle, so the gap between two distant parts is included. Empty input must
// be skipped: {0, 0, 0, 0} joined with {50, 50, 60, 60} would otherwise stretch to the origin.
RECT unite(const RECT &a, const RECT &b) {
    if (isEmpty(a)) {
        return b;
    }
    if (isEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT wholeOf(const gdi::Surface &surface) {
    return RECT{0, 0, surface.width(), surface.height()};
}

// Only windows that show a surface paint through the loop.
NativeWindow *paintable(HWND window) {
    NativeWindow *native = nativeOf(window);
    return native != nullptr && native->drawsSurface ? native : nullptr;
}

void invalidate(NativeWindow &native, const RECT &rect, bool erase) {
    // A part outside the surface changes nothing, not even the erase flag or paintTaken.
    RECT part = clipped(rect, native.surface);
    if (isEmpty(part)) {
        return;
    }
    native.update = unite(native.update, part);
    // One request to erase holds for the whole region until it is painted or validated; a later
    // call without erase does not withdraw it.
    native.eraseOnPaint = native.eraseOnPaint || erase;
    native.paintTaken = false;
}

uint32_t backgroundPixel(const NativeWindow &native) {
    // White stands unless colourOf writes another colour.
    COLORREF colour = RGB(255, 255, 255);
    gdi::colourOf(native.background, &colour);
    return gdi::pixelOf(colour);
}

// The screen shows the surface after the next Qt paint of the client.
void scheduleCopy(NativeWindow &native) {
    if (native.client) {
        native.client->update();
    }
}

void endContext(NativeWindow &native, HDC dc) {
    // Only a context still on this window's list is deleted, so ending the same one twice does not
    // free it twice.
    auto found = std::find(native.contexts.begin(), native.contexts.end(), dc);
    if (found != native.contexts.end()) {
        native.contexts.erase(found);
        gdi::deleteDC(dc);
    }
}

UINT sizeKindOf(const QWidget *frame) {
    if (frame == nullptr) {
        return SIZE_RESTORED;
    }
    // Tested before maximized, because Qt can report both states for a maximized window that was
    // then minimized.
    if (frame->isMinimized()) {
        return SIZE_MINIMIZED;
    }
    return frame->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

} // namespace

bool takePaint(HWND window, bool remove, MSG &out) {
    HWND found = nullptr;
    forEachNative([&](HWND at, NativeWindow &native) {
        // A hidden window paints when it is shown: its region waits till then.
        if ((window == nullptr || at == window) && native.drawsSurface && !native.paintTaken &&
            !isEmpty(native.update) && native.client && native.client->isVisible()) {
            found = at;
            // A mere look leaves the flag alone, so the same paint is found again. Even when
            // taken, the region itself stays until BeginPaint or ValidateRect clears it.
            if (remove) {
                native.paintTaken = true;
            }
            return true;
        }
        return false;
    });
    if (found == nullptr) {
        return false;
    }
    out = MSG{found, WM_PAINT, 0, 0, 0, {0, 0}};
    return true;
}

void fitSurface(NativeWindow &native) {
    if (!native.client) {
        return;
    }
    QWidget *client = native.client;
    // Rounded to whole device pixels: a client of 200 by 101 at ratio 1.5 gives 300 by 152.
    QSize device = (QSizeF(client->size()) * client->devicePixelRatioF()).toSize();
    native.surface.resize(device.width(), device.height(), backgroundPixel(native));
}

void syncClientSize(HWND window) {
    NativeWindow *native = paintable(window);
    if (native == nullptr || !native->client) {
        return;
    }
    UINT kind = sizeKindOf(native->frame);
    if (kind == SIZE_MINIMIZED) {
        // Nothing shows: the client counts as empty until restored, and the
        // surface keeps what was drawn.
        if (!native->sizeSent || native->sizeKind != SIZE_MINIMIZED) {
            // Recorded before sending, so a handler that brings this function in again does not
            // get the same report twice.
            native->sizeSent = true;
            native->sizeKind = kind;
            native->sentWidth = 0;
            native->sentHeight = 0;
            SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        }
        return;
    }
    // Read before fitSurface, which overwrites them; the comparisons below need the size from
    // before.
    const int oldWidth = native->surface.width();
    const int oldHeight = native->surface.height();
    fitSurface(*native);
    // Back from the task bar: nothing of it was shown, all of it is new.
    if (native->sizeSent && native->sizeKind == SIZE_MINIMIZED) {
        invalidate(*native, wholeOf(native->surface), true);
    }
    const int width = native->surface.width();
    const int height = native->surface.height();

    bool widthChanged = width != oldWidth;
    bool heightChanged = height != oldHeight;
    if (((native->classStyle & CS_HREDRAW) != 0 && widthChanged) ||
        ((native->classStyle & CS_VREDRAW) != 0 && heightChanged)) {
        invalidate(*native, wholeOf(native->surface), true);
    } else {
        // Without the redraw styles only what a larger size uncovers is new.
        invalidate(*native, RECT{oldWidth, 0, width, height}, true);
        // From 100 by 80 to 120 by 80 the first strip is {100, 0, 120, 80} and this one is empty
        // and dropped; a shrinking side drops out the same way. When both sides grow, to 120 by
        // 90, the two strips join into {0, 0, 120, 90}, since the region is one rectangle.
        invalidate(*native, RECT{0, oldHeight, width, height}, true);
    }
    // Kind counts as well as size: a window restored to its old size still gets WM_SIZE after the
    // minimized one.
    if (!native->sizeSent || native->sizeKind != kind || native->sentWidth != width ||
        native->sentHeight != height) {
        native->sizeSent = true;
        native->sizeKind = kind;
        native->sentWidth = width;
        native->sentHeight = height;
        // Must stay last: the handler may destroy the window, and native with it.
        SendMessageA(window, WM_SIZE, kind, MAKELPARAM(width, height));
    }
}

void paintSurface(HWND window, QWidget &client) {
    // Qt has no event for a change of the pixel ratio (a move to another
    // screen): each paint looks at it.
    syncClientSize(window);
    NativeWindow *native = paintable(window);
    if (native == nullptr || native->surface.width() == 0 || native->surface.height() == 0) {
        return;
    }
    const gdi::Surface &surface = native->surface;
    // The image wraps the surface's memory without copying, so the surface must not be resized
    // until the drawing is done. Rows are four bytes a pixel with no padding.
    QImage image(reinterpret_cast<const uchar *>(surface.data()), surface.width(), surface.height(),
                 surface.width() * static_cast<int>(sizeof(uint32_t)), QImage::Format_RGB32);
    // With the ratio set, 300 image pixels at 1.5 cover 200 widget units, so nothing is scaled.
    image.setDevicePixelRatio(client.devicePixelRatioF());
    QPainter painter(&client);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace zuvi::user

using zuvi::user::NativeWindow;

BOOL GetClientRect(HWND window, LPRECT rect) {
    NativeWindow *native = zuvi::user::nativeOf(window);
    if (native == nullptr || rect == nullptr) {
        return FALSE;
    }
    // Agrees with the 0 by 0 size sent on minimizing, although the surface keeps its real size.
    if (native->sizeKind == SIZE_MINIMIZED && native->sizeSent) {
        *rect = RECT{0, 0, 0, 0};
    } else {
        *rect = RECT{0, 0, native->surface.width(), native->surface.height()};
    }
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (native == nullptr) {
        return FALSE;
    }
    // A null rectangle means the whole surface, as last fitted.
    zuvi::user::invalidate(*native, rect != nullptr ? *rect : zuvi::user::wholeOf(native->surface),
                           erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT *rect) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (native == nullptr) {
        return FALSE;
    }
    // The region is kept as one rectangle: validating a part that does not
    // cover it leaves it whole, so nothing that needs painting is lost.
    const RECT &u = native->update;
    // With {10, 10, 50, 50} to be painted, validating {0, 0, 40, 60} changes nothing, while {0, 0,
    // 50, 50} clears it.
    if (rect == nullptr || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right &&
                            rect->bottom >= u.bottom)) {
        native->update = RECT{0, 0, 0, 0};
        native->eraseOnPaint = false;
        native->paintTaken = false;
    }
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (paint == nullptr) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    if (native == nullptr) {
        return nullptr;
    }
    // Clipped again, since the surface may have shrunk after the invalidation.
    RECT area = zuvi::user::clipped(native->update, native->surface);
    bool erase = native->eraseOnPaint;
    // Cleared before the caller draws, so an invalidation made during painting starts a new region
    // and leads to another WM_PAINT.
    native->update = RECT{0, 0, 0, 0};
    native->eraseOnPaint = false;
    native->paintTaken = false;
    if (erase && native->background != nullptr && !zuvi::user::isEmpty(area)) {
        // A context of its own, gone before the caller's is made, so it is not listed in contexts.
        HDC eraser = zuvi::gdi::createDC(native->surface, area);
        FillRect(eraser, &area, native->background);
        zuvi::gdi::deleteDC(eraser);
    }
    HDC dc = zuvi::gdi::createDC(native->surface, area);
    // Listed so that EndPaint can find it, and destroyNative can delete it if the window goes
    // first.
    native->contexts.push_back(dc);
    paint->hdc = dc;
    paint->fErase = FALSE; // erased here already
    paint->rcPaint = area;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT *paint) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (native == nullptr || paint == nullptr) {
        return FALSE;
    }
    zuvi::user::endContext(*native, paint->hdc);
    // Drawing has only reached the surface so far; Qt's next paint of the client shows it.
    zuvi::user::scheduleCopy(*native);
    return TRUE;
}

HDC GetDC(HWND window) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (native == nullptr) {
        return nullptr;
    }
    // Covers the whole client, not just the update region, and leaves that region as it is.
    HDC dc = zuvi::gdi::createDC(native->surface, zuvi::user::wholeOf(native->surface));
    native->contexts.push_back(dc);
    return dc;
}

int ReleaseDC(HWND window, HDC dc) {
    NativeWindow *native = zuvi::user::paintable(window);
    // A context that is not on this window's list is refused with 0 and stays untouched.
    if (native == nullptr ||
        std::find(native->contexts.begin(), native->contexts.end(), dc) == native->contexts.end()) {
        return 0;
    }
    zuvi::user::endContext(*native, dc);
    zuvi::user::scheduleCopy(*native);
    return 1;
}

BOOL UpdateWindow(HWND window) {
    NativeWindow *native = zuvi::user::paintable(window);
    if (native == nullptr) {
        return IsWindow(window);
    }
    if (!zuvi::user::isEmpty(native->update)) {
        // Sent straight to the procedure, not through takePaint, so it arrives before this returns
        // and even if the queue's WM_PAINT was already taken.
        SendMessageA(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}
