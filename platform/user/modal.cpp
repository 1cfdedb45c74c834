// The modal loop and the list of open modal constructs.
#include "platform/user/modal.h"

#include <QApplication>
#include <QWindow>

#include "platform/user/accelerators_native.h"
#include "platform/user/native.h"
#include "platform/user/window_table.h"

namespace zuvi::user {
namespace {

// Runs a nested message loop for one modal construct and keeps the list of those that are up.
// run() disables the owner and dispatches messages until finish() sets its flag and posts to the
// wake window, whose procedure ignores the message; then it restores the owner. The stacking and
// focus helpers go from a window handle to its frame widget through the native records.
// OpenConstructEntry fills and empties the list, which frameForOwnerless reads to accept an open
// construct as the window to stand over.
LRESULT wakeProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

std::vector<OpenConstruct> &constructs() {
    static std::vector<OpenConstruct> list;
    return list;
}

} // namespace

HWND wakeWindow() {
    static HWND window = nullptr;
    // Checked on each call, so a wake window that has been destroyed is made again; the class is
    // registered just once.
    if (window == nullptr || IsWindow(window) == FALSE) {
        static const bool registered = [] {
            WNDCLASSA wake{};
            wake.lpfnWndProc = wakeProc;
            wake.lpszClassName = "ZuviModalWake";
            return RegisterClassA(&wake) != 0;
        }();
        (void)registered;
        window = CreateWindowExA(0, "ZuviModalWake", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    }
    return window;
}

HWND ownerWindowOf(HWND window) {
    HWND at = window;
    while (at != nullptr) {
        std::optional<WindowEntry> entry = WindowTable::instance().find(at);
        if (!entry) {
            return nullptr;
        }
        // A child without a parent ends the climb too and counts as its own owner.
        if ((entry->style & WS_CHILD) == 0 || entry->parent == nullptr) {
            return at;
        }
        at = entry->parent;
    }
    return nullptr;
}

QWidget *ownerFrameOf(HWND owner) {
    NativeWindow *native = nativeOf(owner);
    return native != nullptr && native->frame != nullptr ? native->frame->window() : nullptr;
}

void standOverFrame(QWidget *widget, QWidget *frame) {
    if (frame == nullptr) {
        return;
    }
    // winId() forces the native window into being; before that windowHandle() can be null and
    // there would be nothing to link.
    widget->winId();
    frame->winId();
    if (widget->windowHandle() != nullptr) {
        widget->windowHandle()->setTransientParent(frame->windowHandle());
    }
}

void standOver(QWidget *widget, HWND owner) {
    standOverFrame(widget, ownerFrameOf(owner));
}

QWidget *frameForOwnerless() {
    auto shown = [](const QWidget *frame) {
        return frame != nullptr && frame->isWindow() && frame->isVisible() && !frame->isMinimized();
    };
    QWidget *active = QApplication::activeWindow();
    if (shown(active)) {
        if (windowOfWidget(active) != nullptr) {
            return active;
        }
        // A box or file dialog may have no window handle, so an active one is recognised by its
        // widget in the list.
        for (const OpenConstruct &construct : constructs()) {
            if (construct.widget == active) {
                return active;
            }
        }
    }
    QWidget *first = nullptr;
    forEachNative([&](HWND, NativeWindow &native) {
        if (shown(native.frame)) {
            first = native.frame;
            return true;
        }
        return false;
    });
    return first;
}

void returnFocusTo(HWND owner) {
    if (QWidget *frame = ownerFrameOf(owner); frame != nullptr && frame->isVisible()) {
        frame->activateWindow();
    }
}

void returnFocusToFrame(QWidget *frame, const QWidget *construct) {
    // Not when the user took the keyboard to another window meanwhile; the
    // window system may not have said yet that the construct lost it.
    QWidget *active = QApplication::activeWindow();
    if (frame != nullptr && frame->isVisible() && (active == nullptr || active == construct)) {
        frame->activateWindow();
    }
}

void ModalLoop::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // The flag is set before the post, so the loop finds it set when WM_NULL brings it back to its
    // test.
    PostMessageA(wakeWindow(), WM_NULL, 0, 0);
}

ModalLoop::Outcome ModalLoop::run() {
    ensureApplication();
    // Made before the loop so that finish() never has to create a window
    // from inside a Qt handler.
    wakeWindow();
    const bool disable = owner_ != nullptr && IsWindow(owner_) != FALSE;
    // A box owned by a window that an outer dialog has disabled must leave
    // it disabled: only what this loop changed is undone.
    const bool wasDisabled = disable && EnableWindow(owner_, FALSE) != FALSE;
    Outcome outcome = Outcome::Finished;
    int quitCode = 0;
    while (!finished_) {
        MSG msg{};
        // The null window takes messages for every window, the wake window's WM_NULL among them.
        if (GetMessageA(&msg, nullptr, 0, 0) == FALSE) {
            outcome = Outcome::Quit;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        // Nonzero means an accelerator table has used the message up; dispatching it as well would
        // handle the key twice.
        if (translateWithProgramTables(msg) == 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The owner may have been destroyed while the loop dispatched, so it is tested again.
    if (disable && !wasDisabled && IsWindow(owner_) != FALSE) {
        EnableWindow(owner_, TRUE);
    }
    if (outcome == Outcome::Quit) {
        PostQuitMessage(quitCode);
    }
    return outcome;
}

OpenConstructEntry::OpenConstructEntry(HWND window, QWidget *widget, const QString &caption) {
    static unsigned next = 0;
    serial_ = ++next;
    constructs().push_back(OpenConstruct{serial_, window, widget, caption});
}

OpenConstructEntry::~OpenConstructEntry() {
    // Matched by serial, not by position, so entries may go in any order.
    std::erase_if(constructs(), [this](const OpenConstruct &c) { return c.serial == serial_; });
}

const std::vector<OpenConstruct> &openConstructs() {
    return constructs();
}

} // namespace zuvi::user
