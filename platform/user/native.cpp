// The native sides of windows, beside the window table.
#include "platform/user/native.h"

#include <QApplication>
#include <map>

#include "platform/user/arguments.h"
#include "platform/user/qt_loop.h"
#include "platform/user/window_api.h"

namespace zuvi::user {
namespace {

// User-interface thread only. Ordered by handle, which is creation order.
std::map<std::uintptr_t, std::unique_ptr<NativeWindow>> &natives() {
    static std::map<std::uintptr_t, std::unique_ptr<NativeWindow>> records;
    return records;
}

std::uintptr_t key(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

} // namespace

NativeWindow *nativeOf(HWND window) {
    auto found = natives().find(key(window));
    return found == natives().end() ? nullptr : found->second.get();
}

NativeWindow *attachNative(HWND window, std::unique_ptr<NativeWindow> native) {
    NativeWindow *record = native.get();
    natives()[key(window)] = std::move(native);
    if (record->drawsSurface && record->client) {
        // A new window is all to be painted, on its background.
        fitSurface(*record);
        InvalidateRect(window, nullptr, TRUE);
    }
    return record;
}

void destroyNative(HWND window) {
    auto found = natives().find(key(window));
    if (found == natives().end()) {
        return;
    }
    std::unique_ptr<NativeWindow> record = std::move(found->second);
    natives().erase(found);
    for (HDC dc : record->contexts) {
        gdi::deleteDC(dc);
    }
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    bool topLevel = entry && (entry->style & WS_CHILD) == 0;
    if (topLevel && record->frame) {
        QWidget *frame = record->frame;
        frame->hide();
        if (procedureDepth() == 0) {
            delete frame;
        } else {
            // A handler of this widget may be what called DestroyWindow.
            frame->deleteLater();
        }
    }
}

HWND windowOfWidget(const QWidget *widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    for (const auto &[handle, record] : natives()) {
        if (record->client == widget || record->frame == widget) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
            return reinterpret_cast<HWND>(handle);
        }
    }
    return nullptr;
}

bool acceptsInput(HWND window) {
    // Up through the child chain only: an owned window (a dialog over the
    // main window) takes input while its disabled owner does not.
    for (HWND at = window; at != nullptr;) {
        std::optional<WindowEntry> entry = WindowTable::instance().find(at);
        if (!entry || entry->destroying) {
            return false;
        }
        if (const NativeWindow *record = nativeOf(at); record != nullptr && !record->enabled) {
            return false;
        }
        if ((entry->style & WS_CHILD) == 0) {
            break;
        }
        at = entry->parent;
    }
    return true;
}

void forEachNative(const std::function<bool(HWND, NativeWindow &)> &visit) {
    for (const auto &[handle, record] : natives()) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
        if (visit(reinterpret_cast<HWND>(handle), *record)) {
            return;
        }
    }
}

namespace {

// The application ensureApplication made, if it made one (a test may have
// made its own). Never deleted by a static destructor: Qt's own globals are
// gone by then.
QApplication *&madeApplication() {
    static QApplication *application = nullptr;
    return application;
}

} // namespace

void ensureApplication() {
    if (QApplication::instance() == nullptr) {
        // Made only when a window needs it, with Qt's own options from the
        // command line: the program reads its options first, and answers
        // --help without a display to connect to. Kept until endApplication:
        // widgets outlive any one caller.
        char **argv = qtArguments();
        madeApplication() = std::make_unique<QApplication>(qtArgumentCount(), argv).release();
    }
    // The program decides when it ends (WM_QUIT), not the last window going.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The menu stays in the window, where its mnemonics work, even on a
    // desktop that offers a global menu bar over D-Bus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    installQtLoop();
}

void endApplication() {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): made by ensureApplication alone
    delete madeApplication();
    madeApplication() = nullptr;
}

} // namespace zuvi::user
