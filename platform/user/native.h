// Inside the window layer only: the native side of a window, beside its entry
// in the window table. Top-level windows, dialogs and controls each have one;
// message-only windows have none. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "winuser.h"
#include "platform/gdi/surface.h"
#include "platform/user/window_table.h"

namespace zuvi::user {

struct NativeWindow {
    virtual ~NativeWindow() = default;
    // The widget that shows the window's client area (for a top-level window
    // with a menu, the area below the menu bar); its paintEvent copies
    // `surface` 1:1 in device pixels when drawsSurface is set.
    QPointer<QWidget> client;
    // The top-level widget: the frame that holds the menu bar, or the dialog.
    // Same as client for a control.
    QPointer<QWidget> frame;
    bool drawsSurface = false;
    gdi::Surface surface;        // the client area, in device pixels
    HBRUSH background = nullptr; // the class background that erases
    UINT classStyle = 0;         // CS_HREDRAW, CS_VREDRAW
    int controlId = 0;           // a control's id in its dialog

    // The update region, kept as its bounding rectangle (client device
    // pixels); empty when valid.
    RECT update{0, 0, 0, 0};
    bool eraseOnPaint = false;

    // A WM_PAINT for the present update region was taken from the queue: the
    // next one waits for BeginPaint or a new invalidation, so a procedure that
    // does not paint does not get the same WM_PAINT for ever.
    bool paintTaken = false;
    // Contexts from BeginPaint and GetDC not yet ended; a window that goes
    // takes them with it, so none is left drawing into a freed surface.
    std::vector<HDC> contexts;
    // The last WM_SIZE sent, so a resize is reported once and a change of
    // the pixel ratio alone is reported too.
    bool sizeSent = false;
    UINT sizeKind = SIZE_RESTORED;
    int sentWidth = 0;
    int sentHeight = 0;

    // The window's own enabled flag (EnableWindow). Input is refused where it
    // becomes a message, also when an ancestor is disabled.
    bool enabled = true;
};

// NativeFactory and ClassInfo are declared with the window table.
// A class the platform itself provides (the dialog class, the controls):
// its windows get their native side from factory.
ATOM registerPlatformClass(LPCSTR name, WNDPROC proc, NativeFactory factory);
// What RegisterClassExA recorded for a window's class; null for a window that
// is gone.
const ClassInfo *classInfoOf(HWND window);

// Null for a window without a native side.
NativeWindow *nativeOf(HWND window);
// Takes the record. A record that draws a surface gets its surface sized to
// the client widget and all of it invalid, to be erased. DestroyWindow
// removes the record (after WM_DESTROY and after the children) and deletes
// the frame widget of a top-level window: at once when no window procedure
// is running, else through deleteLater (a Qt handler of that widget may be
// on the stack). A child's widgets are left to its record's destructor and
// to its parent's widget.
NativeWindow *attachNative(HWND window, std::unique_ptr<NativeWindow> native);
// DestroyWindow's last step for a window's native side.
void destroyNative(HWND window);
// The window whose client or frame widget this is; null when none.
HWND windowOfWidget(const QWidget *widget);
// The window and its ancestors up the chain of WS_CHILD windows are enabled
// and not being destroyed. An owner does not count: a dialog takes input
// while the window it disabled does not.
bool acceptsInput(HWND window);
// Makes sure a QApplication exists (a test or the entry may have made one)
// and that the message loop runs on Qt: the Qt pump and the paint and timer
// source are installed.
void ensureApplication();
// The entry's last step: the application ensureApplication made goes, as an
// application on main's stack would, before the process's static objects.
void endApplication();
// Every window with a native side, in creation order, until visit gives true.
void forEachNative(const std::function<bool(HWND, NativeWindow &)> &visit);

// Sizes the surface to the client widget in device pixels, new pixels in the
// class background; sends nothing (attachNative does this).
void fitSurface(NativeWindow &native);
// For client widgets that show a surface (a top-level window's client area,
// an owner-drawn control); call from resizeEvent. Sizes the surface to the
// widget; when the size changed (or was never reported) it invalidates as
// CS_HREDRAW and CS_VREDRAW ask (otherwise the uncovered strips, erased) and
// sends WM_SIZE in device pixels. Such a window's WM_PAINT then comes from
// the message loop like any window's; EndPaint and ReleaseDC update() the
// client widget.
void syncClientSize(HWND window);
// The client widget's whole paintEvent: looks at the pixel ratio again (Qt
// has no event for its change) and copies the surface 1:1 in device pixels.
void paintSurface(HWND window, QWidget &client);

} // namespace zuvi::user
