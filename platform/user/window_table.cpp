// Classes and windows, looked up by handle or by name.
#include "platform/user/window_table.h"

#include <algorithm>
#include <cctype>

namespace zuvi::user {
namespace {

// Takes a non-null string. The lambda's unsigned char matters: std::tolower is undefined for
// negative values, which a plain char above 0x7F can be.
std::string lowerCase(LPCSTR text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::uintptr_t key(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

// Null counts as an atom here too, so callers test for null themselves before they choose between
// atom and name.
bool isAtom(LPCSTR nameOrAtom) {
    return reinterpret_cast<std::uintptr_t>(nameOrAtom) < 0x10000;
}

} // namespace

WindowTable &WindowTable::instance() {
    static WindowTable table;
    return table;
}

ATOM WindowTable::registerClass(LPCSTR name, const WindowClass &windowClass) {
    // Ruled out before lowerCase, which would read an atom's number as an address.
    if (windowClass.proc == nullptr || name == nullptr || isAtom(name)) {
        return 0;
    }
    std::string lower = lowerCase(name);
    // One lock covers both the search and the insertion, so two threads cannot both register the
    // same name.
    std::lock_guard lock(mutex_);
    for (const ClassEntry &c : classes_) {
        if (c.name == lower) {
            return 0;
        }
    }
    // Registered classes take atoms from 0xC000 up, as the platform numbers them.
    auto atom = static_cast<ATOM>(0xC000 + classes_.size());
    // The atom follows from the position: the third class gets 0xC002. Removing a class would make
    // a later one repeat an atom still in use.
    classes_.push_back({std::move(lower), atom, windowClass});
    return atom;
}

// The pointer is used after the lock is gone. That holds because push_back on a deque leaves
// existing elements in place and entries are not changed once added.
const WindowClass *WindowTable::findClass(LPCSTR nameOrAtom) const {
    if (nameOrAtom == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (isAtom(nameOrAtom)) {
        auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom));
        for (const ClassEntry &c : classes_) {
            if (c.atom == atom) {
                return &c.type;
            }
        }
        return nullptr;
    }
    std::string name = lowerCase(nameOrAtom);
    for (const ClassEntry &c : classes_) {
        if (c.name == name) {
            return &c.type;
        }
    }
    return nullptr;
}

HWND WindowTable::add(const WindowEntry &entry) {
    std::lock_guard lock(mutex_);
    // Read and advanced under the lock, so each window gets its own number: 0x10010, then 0x10014.
    std::uintptr_t handle = nextHandle_;
    nextHandle_ += 4;
    windows_.emplace(handle, entry);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    return reinterpret_cast<HWND>(handle);
}

// Gives a copy, usable without the lock. A later beginDestroy does not show in it.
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

// Test and mark happen under one lock, so of two calls for the same window only the first gets
// true. The entry stays findable until remove.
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

// Direct children only; a null window yields the entries without a parent. The result is a
// snapshot, so the caller may destroy windows while walking it. The map has no useful order, hence
// the sort.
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
