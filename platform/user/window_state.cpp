// Showing, hiding, enabling and disabling windows.
#include <QMenuBar>

#include "platform/user/native.h"

namespace zuvi::user {
namespace {

bool isChild(HWND window) {
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    return entry && (entry->style & WS_CHILD) != 0;
}

} // namespace
} // namespace zuvi::user

using zuvi::user::NativeWindow;

BOOL ShowWindow(HWND window, int show) {
    NativeWindow *native = zuvi::user::nativeOf(window);
    if (native == nullptr || !native->frame) {
        return FALSE;
    }
    QWidget *frame = native->frame;
    const BOOL wasVisible = frame->isVisible() ? TRUE : FALSE;
    switch (show) {
    case SW_HIDE:
        frame->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        frame->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        frame->showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
        if (frame->isWindow()) {
            frame->showNormal();
        } else {
            frame->show();
        }
        break;
    default:
        frame->show();
        break;
    }
    // The first showing reports the size even when it did not change.
    zuvi::user::syncClientSize(window);
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    NativeWindow *native = zuvi::user::nativeOf(window);
    return native != nullptr && native->frame && native->frame->isVisible() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    NativeWindow *native = zuvi::user::nativeOf(window);
    if (native == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = !native->enabled;
    const bool enabled = enable != FALSE;
    if (native->enabled == enabled) {
        return wasDisabled ? TRUE : FALSE;
    }
    native->enabled = enabled;
    if (QWidget *frame = native->frame) {
        if (zuvi::user::isChild(window)) {
            frame->setEnabled(enabled);
        } else {
            // Never the top-level widget itself: Qt would disable the windows
            // it owns too, and a box over a disabled window could not be
            // answered. Only its parts that are no window of their own (the
            // menu bar); input to the rest is refused where it becomes a
            // message.
            for (QObject *child : frame->children()) {
                auto *part = qobject_cast<QWidget *>(child);
                if (part != nullptr && !part->isWindow() &&
                    zuvi::user::windowOfWidget(part) == nullptr) {
                    part->setEnabled(enabled);
                }
            }
        }
    }
    SendMessageA(window, WM_ENABLE, enabled ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    if (!IsWindow(window)) {
        return FALSE;
    }
    NativeWindow *native = zuvi::user::nativeOf(window);
    return native == nullptr || native->enabled ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG *) {
    return FALSE;
}
