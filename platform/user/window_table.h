// The window table: classes and windows, looked up by handle. Windows are
// created and destroyed on the user-interface thread; posting threads only
// ask whether a handle is still a window.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "messages.h"

namespace zuvi::user {

struct WindowEntry {
    WNDPROC proc = nullptr;
    HWND parent = nullptr; // null for top-level and message-only windows
    DWORD style = 0;
    std::thread::id owner;   // the thread that created it; only it may send or destroy
    bool destroying = false; // WM_DESTROY is under way
};

class WindowTable {
  public:
    static WindowTable &instance();

    ATOM registerClass(const WNDCLASSA &windowClass);
    // The class procedure for a name or an atom (a name pointer below 0x10000).
    std::optional<WNDPROC> classProc(LPCSTR nameOrAtom) const;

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
        WNDPROC proc;
        ATOM atom;
    };
    std::vector<ClassEntry> classes_;
};

} // namespace zuvi::user
