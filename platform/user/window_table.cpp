// Classes, windows, sending and dispatching.
#include "window_table.h"

#include <algorithm>
#include <cctype>

#include "message_queue.h"

namespace zuvi::user {
namespace {

std::string lowerCase(LPCSTR text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::uintptr_t key(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

bool isAtom(LPCSTR nameOrAtom) {
    return reinterpret_cast<std::uintptr_t>(nameOrAtom) < 0x10000;
}

} // namespace

WindowTable &WindowTable::instance() {
    static WindowTable table;
    return table;
}

ATOM WindowTable::registerClass(const WNDCLASSA &windowClass) {
    if (windowClass.lpfnWndProc == nullptr || windowClass.lpszClassName == nullptr ||
        isAtom(windowClass.lpszClassName)) {
        return 0;
    }
    std::string name = lowerCase(windowClass.lpszClassName);
    std::lock_guard lock(mutex_);
    for (const ClassEntry &c : classes_) {
        if (c.name == name) {
            return 0;
        }
    }
    // Registered classes take atoms from 0xC000 up, as the platform numbers them.
    auto atom = static_cast<ATOM>(0xC000 + classes_.size());
    classes_.push_back({std::move(name), windowClass.lpfnWndProc, atom});
    return atom;
}

std::optional<WNDPROC> WindowTable::classProc(LPCSTR nameOrAtom) const {
    if (nameOrAtom == nullptr) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (isAtom(nameOrAtom)) {
        auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom));
        for (const ClassEntry &c : classes_) {
            if (c.atom == atom) {
                return c.proc;
            }
        }
        return std::nullopt;
    }
    std::string name = lowerCase(nameOrAtom);
    for (const ClassEntry &c : classes_) {
        if (c.name == name) {
            return c.proc;
        }
    }
    return std::nullopt;
}

HWND WindowTable::add(const WindowEntry &entry) {
    std::lock_guard lock(mutex_);
    std::uintptr_t handle = nextHandle_;
    nextHandle_ += 4;
    windows_.emplace(handle, entry);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    return reinterpret_cast<HWND>(handle);
}

std::optional<WindowEntry> WindowTable::find(HWND window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(key(window));
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool WindowTable::contains(HWND window) const {
    std::lock_guard lock(mutex_);
    return windows_.count(key(window)) != 0;
}

bool WindowTable::beginDestroy(HWND window) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(key(window));
    if (it == windows_.end() || it->second.destroying) {
        return false;
    }
    it->second.destroying = true;
    return true;
}

void WindowTable::remove(HWND window) {
    std::lock_guard lock(mutex_);
    windows_.erase(key(window));
}

std::vector<HWND> WindowTable::children(HWND window) const {
    std::lock_guard lock(mutex_);
    std::vector<HWND> out;
    for (const auto &[handle, entry] : windows_) {
        if (entry.parent == window) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
            out.push_back(reinterpret_cast<HWND>(handle));
        }
    }
    // Creation order: handles grow with every window made.
    std::sort(out.begin(), out.end(), [](HWND a, HWND b) { return key(a) < key(b); });
    return out;
}

} // namespace zuvi::user

using zuvi::user::WindowEntry;
using zuvi::user::WindowTable;

ATOM RegisterClassA(const WNDCLASSA *windowClass) {
    return windowClass == nullptr ? 0 : WindowTable::instance().registerClass(*windowClass);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void *param) {
    WindowTable &table = WindowTable::instance();
    std::optional<WNDPROC> proc = table.classProc(className);
    if (!proc) {
        return nullptr;
    }
    WindowEntry entry;
    entry.proc = *proc;
    entry.style = style;
    entry.owner = std::this_thread::get_id();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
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
    if (entry.proc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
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
    entry->proc(window, WM_DESTROY, 0, 0);
    for (HWND child : table.children(window)) {
        DestroyWindow(child);
    }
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
    return entry->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<WindowEntry> entry = WindowTable::instance().find(window);
    // Only the window's own thread may call into it: the program's windows
    // and all their state live on the user-interface thread.
    if (!entry || entry->owner != std::this_thread::get_id()) {
        return 0;
    }
    return entry->proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}
