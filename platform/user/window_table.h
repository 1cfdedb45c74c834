// The window table: classes and windows, looked up by handle. Windows are
// created and destroyed on the user-interface thread; posting threads only
// ask whether a handle is still a window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "winuser.h"

namespace zuvi::user {

struct NativeWindow;

// Builds the native side of a new window before it receives WM_CREATE; null
// for a window that has none.
using NativeFactory = std::unique_ptr<NativeWindow> (*)(HWND window, const CREATESTRUCTA &create);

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

struct WindowClass {
    WNDPROC proc = nullptr;
    ClassInfo info;
    NativeFactory factory = nullptr; // null: the window has no native side
};

struct WindowEntry {
    WNDPROC proc = nullptr;
    HWND parent = nullptr; // null for top-level and message-only windows
    DWORD style = 0;
    std::thread::id owner;             // the thread that created it; only it may send or destroy
    const WindowClass *type = nullptr; // lives as long as the table
    bool destroying = false;           // WM_DESTROY is under way
};

class WindowTable {
  public:
    static WindowTable &instance();

    // Zero when the name is taken or the record is incomplete.
    ATOM registerClass(LPCSTR name, const WindowClass &windowClass);
    // The class for a name or an atom (a name pointer below 0x10000); the
    // record stays where it is for the life of the process.
    const WindowClass *findClass(LPCSTR nameOrAtom) const;

    HWND add(const WindowEntry &entry);
    std::optional<WindowEntry> find(HWND window) const;
    bool contains(HWND window) const;
    // Marks the window as being destroyed; false if it already was or is gone.
    bool beginDestroy(HWND window);
    void remove(HWND window);
    std::vector<HWND> children(HWND window) const;

  private:
    // Guards everything below. Taken by the user-interface thread and by any
    // thread that posts; never held while a window procedure runs.
    mutable std::mutex mutex_;
    std::unordered_map<std::uintptr_t, WindowEntry> windows_;
    // Handles are never reused, so a stale handle can never name a new window.
    std::uintptr_t nextHandle_ = 0x10010;
    struct ClassEntry {
        std::string name; // lower case: class names match regardless of case
        ATOM atom;
        WindowClass type;
    };
    // A deque keeps every class where it was, so windows can point at theirs.
    std::deque<ClassEntry> classes_;
};

} // namespace zuvi::user
