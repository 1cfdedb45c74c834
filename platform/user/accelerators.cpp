// Accelerator tables: keys that stand for menu commands, translated in the
// program's own message loop into the WM_COMMAND the menu item would send.
#include "platform/user/accelerators_native.h"

#include <QAction>
#include <QMenu>
#include <cstdint>
#include <optional>
#include <strings.h>
#include <vector>

#include "platform/user/native.h"
#include "platform/user/window_table.h"

namespace zuvi::user {
namespace {

// Handles count up from a base no other kind of handle uses, so a made-up
// or foreign handle is not found.
constexpr std::uintptr_t tableBase = 0x50000;
constexpr std::uintptr_t step = 4;

// User-interface thread only. A table loaded twice keeps its first handle.
std::vector<const AcceleratorResource *> &tables() {
    static std::vector<const AcceleratorResource *> loaded;
    return loaded;
}

const AcceleratorResource *tableOf(HACCEL handle) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < tableBase || (value - tableBase) % step != 0 ||
        (value - tableBase) / step >= tables().size()) {
        return nullptr;
    }
    return tables()[(value - tableBase) / step];
}

const AcceleratorResource *findTable(HINSTANCE instance, LPCSTR name) {
    const ResourceTable *resources = resourcesOfInstance(instance);
    if (resources == nullptr || name == nullptr || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    for (int i = 0; i < resources->acceleratorCount; ++i) {
        const AcceleratorResource &table = resources->accelerators[i];
        if (table.name != nullptr && strcasecmp(table.name, name) == 0) {
            return &table;
        }
    }
    return nullptr;
}

// The table each window's keys were last translated with by the program's
// loop, in the order first seen.
struct KeyTableUse {
    HWND window;
    HACCEL table;
};
std::vector<KeyTableUse> &programTables() {
    static std::vector<KeyTableUse> used;
    return used;
}

void rememberTable(HWND window, HACCEL table) {
    auto &used = programTables();
    std::erase_if(used, [](const KeyTableUse &entry) { return IsWindow(entry.window) == FALSE; });
    for (KeyTableUse &entry : used) {
        if (entry.window == window) {
            entry.table = table;
            return;
        }
    }
    used.push_back({window, table});
}

constexpr BYTE modifierFlags = FSHIFT | FCONTROL | FALT;

bool isDown(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

// The modifiers held for the key message being handled.
BYTE heldModifiers() {
    return static_cast<BYTE>((isDown(VK_SHIFT) ? FSHIFT : 0) | (isDown(VK_CONTROL) ? FCONTROL : 0) |
                             (isDown(VK_MENU) ? FALT : 0));
}

bool matches(const ACCEL &key, const MSG &msg, BYTE held) {
    if (key.key != msg.wParam) {
        return false;
    }
    if ((key.fVirt & FVIRTKEY) != 0) {
        bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        return keyDown && (key.fVirt & modifierFlags) == held;
    }
    // A character already carries Shift and Ctrl in its code; Alt is the
    // one modifier left to tell apart.
    return msg.message == WM_CHAR && ((key.fVirt & FALT) != 0) == ((held & FALT) != 0);
}

// The window itself or a window in its child chain: keys typed into another
// top-level window are not this window's commands.
bool isSelfOrChild(HWND window, HWND target) {
    for (HWND at = target; at != nullptr;) {
        if (at == window) {
            return true;
        }
        std::optional<WindowEntry> entry = WindowTable::instance().find(at);
        if (!entry || (entry->style & WS_CHILD) == 0) {
            return false;
        }
        at = entry->parent;
    }
    return false;
}

std::optional<Qt::Key> qtKeyOf(WORD virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return static_cast<Qt::Key>(Qt::Key_A + (virtualKey - 'A'));
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return static_cast<Qt::Key>(Qt::Key_0 + (virtualKey - '0'));
    }
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) {
        return static_cast<Qt::Key>(Qt::Key_F1 + (virtualKey - VK_F1));
    }
    switch (virtualKey) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    default:
        return std::nullopt;
    }
}

} // namespace

QKeySequence keySequenceOf(const ACCEL &key) {
    std::optional<Qt::Key> qtKey = (key.fVirt & FVIRTKEY) != 0 ? qtKeyOf(key.key) : std::nullopt;
    if (!qtKey) {
        return {};
    }
    Qt::KeyboardModifiers modifiers;
    if ((key.fVirt & FCONTROL) != 0) {
        modifiers |= Qt::ControlModifier;
    }
    if ((key.fVirt & FSHIFT) != 0) {
        modifiers |= Qt::ShiftModifier;
    }
    if ((key.fVirt & FALT) != 0) {
        modifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, *qtKey));
}

void showAcceleratorKeys(QMenuBar &menuBar, HINSTANCE instance, const MenuResource &menu) {
    const AcceleratorResource *table = findTable(instance, menu.name);
    if (table == nullptr) {
        return;
    }
    for (QAction *action : menuBar.findChildren<QAction *>()) {
        if (action->isSeparator() || action->menu() != nullptr || !action->data().isValid()) {
            continue;
        }
        // The first key of the table for the command, as the table lists them.
        for (int i = 0; i < table->count; ++i) {
            const ACCEL &key = table->entries[i];
            QKeySequence sequence = keySequenceOf(key);
            if (key.cmd != action->data().toUInt() || sequence.isEmpty()) {
                continue;
            }
            action->setShortcut(sequence);
            // Qt itself must not act on the key while the window has focus:
            // the program's loop translates it, and only it knows whether
            // the window takes input. This context is live only while the
            // open popup itself has the focus.
            action->setShortcutContext(Qt::WidgetShortcut);
            break;
        }
    }
}

int translateWithProgramTables(MSG &msg) {
    // A copy: a command may open a construct whose loop remembers more.
    const std::vector<KeyTableUse> used = programTables();
    for (const KeyTableUse &entry : used) {
        if (TranslateAcceleratorA(entry.window, entry.table, &msg) != 0) {
            return 1;
        }
    }
    return 0;
}

} // namespace zuvi::user

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    const AcceleratorResource *table = zuvi::user::findTable(instance, name);
    if (table == nullptr) {
        return nullptr;
    }
    auto &loaded = zuvi::user::tables();
    std::size_t index = 0;
    while (index < loaded.size() && loaded[index] != table) {
        ++index;
    }
    if (index == loaded.size()) {
        loaded.push_back(table);
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    return reinterpret_cast<HACCEL>(zuvi::user::tableBase + index * zuvi::user::step);
}

int TranslateAcceleratorA(HWND window, HACCEL handle, LPMSG msg) {
    using namespace zuvi::user;
    const AcceleratorResource *table = tableOf(handle);
    if (table == nullptr || window == nullptr) {
        return 0;
    }
    rememberTable(window, handle);
    if (msg == nullptr || !isSelfOrChild(window, msg->hwnd)) {
        return 0;
    }
    BYTE held = heldModifiers();
    for (int i = 0; i < table->count; ++i) {
        const ACCEL &key = table->entries[i];
        if (!matches(key, *msg, held)) {
            continue;
        }
        // While a dialog or a box owned by the window is up, its keys are
        // not commands; the message goes on to the window as any key does.
        if (!acceptsInput(window)) {
            return 0;
        }
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(key.cmd, 1), 0);
        return 1;
    }
    return 0;
}
