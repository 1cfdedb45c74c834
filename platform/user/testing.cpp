// The test seams, on the same paths as a user's input.
#include "platform/user/testing.h"

#include <QAction>
#include <QApplication>
#include <QLayout>

#include "platform/user/main_frame.h"
#include "platform/user/native.h"
#include "platform/user/qt_loop.h"

namespace zuvi::user::testing {

bool copySurface(HWND window, SurfaceCopy &copy) {
    const NativeWindow *native = nativeOf(window);
    if (native == nullptr || !native->drawsSurface) {
        return false;
    }
    const gdi::Surface &surface = native->surface;
    copy.width = surface.width();
    copy.height = surface.height();
    copy.pixels.assign(surface.data(),
                       surface.data() + static_cast<size_t>(copy.width) * copy.height);
    return true;
}

double devicePixelRatio(HWND window) {
    const NativeWindow *native = nativeOf(window);
    return native != nullptr && native->client ? native->client->devicePixelRatioF() : 0.0;
}

QWidget *frameOf(HWND window) {
    const NativeWindow *native = nativeOf(window);
    return native != nullptr ? native->frame.data() : nullptr;
}

QWidget *clientOf(HWND window) {
    const NativeWindow *native = nativeOf(window);
    return native != nullptr ? native->client.data() : nullptr;
}

bool resizeClient(HWND window, int logicalWidth, int logicalHeight) {
    QWidget *frame = frameOf(window);
    QWidget *client = clientOf(window);
    if (frame == nullptr || client == nullptr || !frame->isWindow()) {
        return false;
    }
    if (frame->layout() != nullptr) {
        frame->layout()->activate();
    }
    // The frame's parts other than the client (the menu bar) keep their size.
    QSize around = frame->size() - client->size();
    frame->resize(QSize(logicalWidth, logicalHeight) + around);
    if (frame->layout() != nullptr) {
        frame->layout()->activate();
    }
    // A visible window gets its resize events at once; deliver whatever the
    // platform queued for it too. A hidden one would hear of it only when
    // shown: tell it now, as a user's resize would.
    QCoreApplication::sendPostedEvents();
    syncClientSize(window);
    return true;
}

bool pressCloseBox(HWND window) {
    QWidget *frame = frameOf(window);
    if (frame == nullptr || !frame->isWindow()) {
        return false;
    }
    frame->close();
    return true;
}

bool triggerMenuItem(HWND window, UINT id) {
    auto *frame = dynamic_cast<MainFrame *>(frameOf(window));
    QAction *action = frame != nullptr ? frame->actionOf(id) : nullptr;
    if (action == nullptr) {
        return false;
    }
    action->trigger();
    return true;
}

void whenIdle(std::function<void()> step) {
    queueIdleStep(std::move(step));
}

} // namespace zuvi::user::testing
