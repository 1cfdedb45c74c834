// Keys become posted messages; the key state follows the messages taken.
#include "platform/user/keyboard.h"

#include <array>

#include "platform/user/native.h"
#include "platform/user/window_api.h"

namespace zuvi::user {
namespace {

// User-interface thread only: bit 0x80 down, bit 0x01 toggled.
std::array<BYTE, 256> &keyStates() {
    static std::array<BYTE, 256> states{};
    return states;
}

struct Range {
    int firstKey;
    int lastKey;
    UINT firstCode;
};

} // namespace

UINT virtualKeyOf(const QKeyEvent &event) {
    const int key = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    }
    static constexpr Range ranges[] = {
        {Qt::Key_A, Qt::Key_Z, 'A'},
        {Qt::Key_0, Qt::Key_9, '0'},
        {Qt::Key_F1, Qt::Key_F24, VK_F1},
    };
    for (const Range &r : ranges) {
        if (key >= r.firstKey && key <= r.lastKey) {
            return r.firstCode + static_cast<UINT>(key - r.firstKey);
        }
    }
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : 0;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : 0;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : 0;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : 0;
    default:
        return 0;
    }
}

namespace {

// Whether the key messages posted so far leave each modifier down
// (user-interface thread only).
bool &postedDown(UINT virtualKey) {
    static bool control = false, shift = false, menu = false;
    return virtualKey == VK_CONTROL ? control : virtualKey == VK_SHIFT ? shift : menu;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt;
}

// A modifier released while a menu or a dialog had the keyboard never
// reached the window, and its state would stay down: Ctrl+Z after choosing
// an item with Alt would read as Ctrl+Alt+Z. Before a key, the messages are
// brought to the modifiers its event carries, so GetKeyState answers for
// this key as the keyboard was.
void syncModifiers(HWND window, const QKeyEvent &event) {
    struct Modifier {
        Qt::KeyboardModifier flag;
        UINT code;
    };
    static constexpr Modifier modifiers[] = {{Qt::ControlModifier, VK_CONTROL},
                                             {Qt::ShiftModifier, VK_SHIFT},
                                             {Qt::AltModifier, VK_MENU}};
    for (const Modifier &m : modifiers) {
        const bool held = (event.modifiers() & m.flag) != 0;
        if (held != postedDown(m.code)) {
            PostMessageA(window, held ? WM_KEYDOWN : WM_KEYUP, m.code,
                         static_cast<LPARAM>(held ? 1u : 0xC0000001u));
            postedDown(m.code) = held;
        }
    }
}

} // namespace

void postKey(HWND window, const QKeyEvent &event, bool press) {
    if (!acceptsInput(window)) {
        return;
    }
    if (!isModifierKey(event.key())) {
        syncModifiers(window, event);
    }
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0 || event.key() == Qt::Key_Alt;
    if (UINT code = virtualKeyOf(event); code != 0) {
        // lParam: the repeat count in the low word, bit 30 for a key that was
        // already down, bit 31 for a release, bit 29 while Alt is held.
        auto flags = static_cast<DWORD>(1);
        if (alt) {
            flags |= 1u << 29;
        }
        if (!press || event.isAutoRepeat()) {
            flags |= 1u << 30;
        }
        if (!press) {
            flags |= 1u << 31;
        }
        UINT message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        PostMessageA(window, message, code, static_cast<LPARAM>(flags));
        if (code == VK_CONTROL || code == VK_SHIFT || code == VK_MENU) {
            postedDown(code) = press;
        }
    }
    if (press && !alt) {
        const QByteArray text = event.text().toLocal8Bit();
        for (char c : text) {
            PostMessageA(window, WM_CHAR, static_cast<BYTE>(c), 1);
        }
    }
}

void noteKeyMessage(const MSG &msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if ((!down && !up) || msg.wParam > 0xFF) {
        return;
    }
    BYTE &state = keyStates()[msg.wParam];
    if (down) {
        // A key held down repeats; only a fresh press toggles.
        if ((state & 0x80) == 0) {
            state ^= 0x01;
        }
        state |= 0x80;
    } else {
        state &= static_cast<BYTE>(~0x80);
    }
}

} // namespace zuvi::user

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) {
        return 0;
    }
    BYTE state = zuvi::user::keyStates()[static_cast<std::size_t>(virtualKey)];
    auto result = static_cast<uint16_t>(((state & 0x80) != 0 ? 0x8000 : 0) | (state & 0x01));
    return static_cast<SHORT>(result);
}
