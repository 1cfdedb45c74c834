// Inside the window layer only: the native side of a window, beside its entry
// in the window table. Top-level windows, dialogs and controls each have one;
// message-only windows have none. User-interface thread only.
#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "surface.h"
#include "winuser.h"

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
    gdi::Surface surface; // the client area, in device pixels
    HBRUSH background = nullptr; // the class background that erases
    UINT classStyle = 0;         // CS_HREDRAW, CS_VREDRAW
    int controlId = 0;           // a control's id in its dialog

    // The update region, kept as its bounding rectangle (client device
    // pixels); empty when valid.
    RECT update{0, 0, 0, 0};
    bool eraseOnPaint = false;

    // The window's own enabled flag (EnableWindow). Input is refused where it
    // becomes a message, also when an ancestor is disabled.
    bool enabled = true;
};

// Builds the native side of a new window before it receives WM_CREATE; null
// for a window that has none.
using NativeFactory = std::unique_ptr<NativeWindow> (*)(HWND window, const CREATESTRUCTA &create);
// A class the platform itself provides (the dialog class, the controls):
// its windows get their native side from factory.
ATOM registerPlatformClass(LPCSTR name, WNDPROC proc, NativeFactory factory);
// What RegisterClassExA recorded for a window's class.
struct ClassInfo {
    UINT style = 0;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    HINSTANCE instance = nullptr;
    LPCSTR menuName = nullptr;
};
const ClassInfo *classInfoOf(HWND window);

// Null for a window without a native side.
NativeWindow *nativeOf(HWND window);
// Takes the record; DestroyWindow removes it (after WM_DESTROY) and deletes
// the frame widget of a top-level window.
NativeWindow *attachNative(HWND window, std::unique_ptr<NativeWindow> native);
// The window whose client or frame widget this is; null when none.
HWND windowOfWidget(const QWidget *widget);
// The window and all its ancestors are enabled.
bool acceptsInput(HWND window);
// Makes sure a QApplication exists (a test or the entry may have made one).
void ensureApplication();

} // namespace zuvi::user
