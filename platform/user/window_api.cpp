// Creating, destroying, sending to and dispatching to windows.
#include "platform/user/window_api.h"

#include "platform/user/main_frame.h"
#include "platform/user/message_queue.h"
#include "platform/user/native.h"
#include "platform/user/timers.h"
#include "platform/user/window_table.h"

namespace zuvi::user {
namespace {

int depth = 0; // user-interface thread only

// Held around every call into program code, so the loop can tell whether any
// is on the stack.
struct InProcedure {
    InProcedure() { ++depth; }
    ~InProcedure() { --depth; }
    InProcedure(const InProcedure &) = delete;
    InProcedure &operator=(const InProcedure &) = delete;
};

LRESULT callProcedure(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    InProcedure inside;
    return proc(window, message, wParam, lParam);
}

} // namespace

int procedureDepth() {
    return depth;
}

} // namespace zuvi::user

using zuvi::user::callProcedure;
using zuvi::user::WindowClass;
using zuvi::user::WindowEntry;
using zuvi::user::WindowTable;

namespace zuvi::user {

ATOM registerPlatformClass(LPCSTR name, WNDPROC proc, NativeFactory factory) {
    WindowClass type;
    type.proc = proc;
    type.factory = factory;
    return WindowTable::instance().registerClass(name, type);
}

const ClassInfo *classInfoOf(HWND window) {
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    return entry && entry->type != nullptr ? &entry->type->info : nullptr;
}

} // namespace zuvi::user

ATOM RegisterClassExA(const WNDCLASSEXA *windowClass) {
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA)) {
        return 0;
    }
    WindowClass type;
    type.proc = windowClass->lpfnWndProc;
    type.info.style = windowClass->style;
    type.info.icon = windowClass->hIcon;
    type.info.smallIcon = windowClass->hIconSm;
    type.info.cursor = windowClass->hCursor;
    type.info.background = windowClass->hbrBackground;
    type.info.instance = windowClass->hInstance;
    type.info.menuName = windowClass->lpszMenuName;
    // The program's own classes make frames when they are top-level windows.
    type.factory = zuvi::user::makeTopLevelWindow;
    return WindowTable::instance().registerClass(windowClass->lpszClassName, type);
}

ATOM RegisterClassA(const WNDCLASSA *windowClass) {
    if (windowClass == nullptr) {
        return 0;
    }
    WNDCLASSEXA ex{
        sizeof(WNDCLASSEXA),       windowClass->style,         windowClass->lpfnWndProc,
        windowClass->cbClsExtra,   windowClass->cbWndExtra,    windowClass->hInstance,
        windowClass->hIcon,        windowClass->hCursor,       windowClass->hbrBackground,
        windowClass->lpszMenuName, windowClass->lpszClassName, windowClass->hIcon};
    return RegisterClassExA(&ex);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void *param) {
    WindowTable &table = WindowTable::instance();
    const WindowClass *type = table.findClass(className);
    if (type == nullptr) {
        return nullptr;
    }
    WindowEntry entry;
    entry.proc = type->proc;
    entry.style = style;
    entry.owner = std::this_thread::get_id();
    entry.type = type;
    if (parent != nullptr && parent != HWND_MESSAGE) {
        if (!table.contains(parent)) {
            return nullptr;
        }
        entry.parent = parent;
    }
    HWND window = table.add(entry);

    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // The native side exists before WM_CREATE, so the procedure can already
    // ask for its client size or make child windows inside it.
    if (type->factory != nullptr) {
        if (std::unique_ptr<zuvi::user::NativeWindow> native = type->factory(window, create)) {
            zuvi::user::attachNative(window, std::move(native));
        }
    }
    if (callProcedure(entry.proc, window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0 && IsWindow(window)) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowTable &table = WindowTable::instance();
    std::optional<WindowEntry> entry = table.find(window);
    if (!entry || entry->owner != std::this_thread::get_id()) {
        return FALSE;
    }
    if (!table.beginDestroy(window)) {
        return TRUE; // already on its way out (DestroyWindow from its own WM_DESTROY)
    }
    // The window hears WM_DESTROY first, while it and its children still
    // exist; then the children go, then the window.
    callProcedure(entry->proc, window, WM_DESTROY, 0, 0);
    for (HWND child : table.children(window)) {
        DestroyWindow(child);
    }
    zuvi::user::killTimersOf(window);
    zuvi::user::destroyNative(window);
    table.remove(window);
    zuvi::user::MessageQueue::instance().dropFor(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return WindowTable::instance().contains(window) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG *msg) {
    if (msg == nullptr) {
        return 0;
    }
    std::optional<WindowEntry> entry = WindowTable::instance().find(msg->hwnd);
    if (!entry || entry->owner != std::this_thread::get_id()) {
        return 0;
    }
    // A timer set with a procedure of its own calls that instead.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): SetTimer put the procedure there
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        zuvi::user::InProcedure inside;
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return callProcedure(entry->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    // Only the window's own thread may call into it: the program's windows
    // and all their state live on the user-interface thread.
    if (!entry || entry->owner != std::this_thread::get_id()) {
        return 0;
    }
    return callProcedure(entry->proc, window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        break;
    case WM_PAINT:
        // A procedure that leaves painting to the default has nothing to draw:
        // the region is valid now.
        ValidateRect(window, nullptr);
        break;
    default:
        break;
    }
    return 0;
}
