/*
 * Builds dialogs from a built-in resource table and lets a test watch and steer them. A dialog
 * made from the table calls testProc, which stores the message in heard and then asks the current
 * handler for the answer. A modal call blocks its caller, so tests queue their input through
 * soon() or when(), and those steps run inside the modal loop. OwnerWindow lists itself in owners
 * so that ownerProc can find the object whose counters to raise. The globals are shared between
 * tests, so SetUp and TearDown reset them.
 */
#include "tests/platform/user/dialog_fixture.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>

#include "platform/user/testing.h"

namespace dialogtest {
namespace {

constexpr DWORD DIALOG_STYLE = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Order matters here: the strip comes first because InitDialogNamesTheFirstControl expects it, and
// the Tab test walks the controls in this sequence. Positions and sizes are in dialog units and
// are repeated in the geometry test.
const DialogControl fullControls[] = {
    {"BUTTON", "", ID_STRIP, BS_OWNERDRAW | BS_FLAT, 6, 7, 71, 13},
    {"BUTTON", "&Go", ID_GO, BS_PUSHBUTTON | WS_TABSTOP, 6, 36, 71, 12},
    {"BUTTON", "Off", ID_OFF, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 6, 49, 71, 12},
    {"STATIC", "Sample Rate (Hz)", ID_LABEL, SS_LEFT, 80, 6, 59, 13},
    {"COMBOBOX", "", ID_FIELD, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 80, 22, 45,
     38},
    {"COMBOBOX", "", ID_LIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 80, 40, 51, 32},
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 90, 32, 15},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 45, 90, 32, 15},
};
const DialogControl noDefaultControls[] = {
    {"BUTTON", "&Go", ID_GO, BS_PUSHBUTTON, 6, 36, 71, 12},
    {"BUTTON", "OK", IDOK, BS_PUSHBUTTON, 6, 90, 32, 15},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON, 45, 90, 32, 15},
};
const DialogControl noOkControls[] = {
    {"BUTTON", "", ID_STRIP, BS_OWNERDRAW | BS_FLAT, 6, 7, 71, 13},
    {"BUTTON", "&Go", ID_GO, BS_PUSHBUTTON, 6, 36, 71, 12},
};
const DialogControl goDefaultControls[] = {
    {"STATIC", "Label", ID_LABEL, SS_LEFT, 6, 6, 41, 9},
    {"BUTTON", "&Go", ID_GO, BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 36, 71, 12},
    {"BUTTON", "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 6, 90, 32, 15},
};

const DialogResource dialogs[] = {
    {"FULL", "Full", DIALOG_STYLE, 30, 30, 150, 114, "System", 10, fullControls,
     static_cast<int>(std::size(fullControls))},
    {"NODEFAULT", "No Default", DIALOG_STYLE, 0, 0, 83, 114, "System", 10, noDefaultControls,
     static_cast<int>(std::size(noDefaultControls))},
    {"NOOK", "No OK", DIALOG_STYLE, 0, 0, 83, 60, "System", 10, noOkControls,
     static_cast<int>(std::size(noOkControls))},
    {"GODEFAULT", "Go Default", DIALOG_STYLE, 0, 0, 83, 114, "System", 10, goDefaultControls,
     static_cast<int>(std::size(goDefaultControls))},
};

// The first MENU_END closes the popup, the second the menu itself.
const MenuLine ownerMenuLines[] = {
    {MENU_POPUP, 0, "&File"},
    {MENU_ITEM, CMD_GO, "&Go"},
    {MENU_END, 0, nullptr},
    {MENU_END, 0, nullptr},
};
const MenuResource menus[] = {
    {"OWNERMENU", ownerMenuLines, static_cast<int>(std::size(ownerMenuLines))}};

std::vector<OwnerWindow *> owners;

// Finds the counters by window handle. While CreateWindowExA is still running, the object's window
// member is null, so messages sent during creation match no entry and go to DefWindowProcA.
LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OwnerWindow *owner = nullptr;
    for (OwnerWindow *o : owners) {
        if (o->window == window) {
            owner = o;
        }
    }
    if (owner != nullptr) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint mark the area as painted; without them WM_PAINT would keep
            // coming and the count would mean nothing.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            ++owner->paints;
            return 0;
        }
        case WM_TIMER:
            ++owner->timers;
            return 0;
        case WM_USER:
            ++owner->posted;
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == CMD_GO) {
                ++owner->menuCommands;
            }
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// The 1 is the length of menus and is kept by hand; the dialog count follows its array.
const ResourceTable testResources = {menus,   1, dialogs, static_cast<int>(std::size(dialogs)),
                                     nullptr, 0};

HINSTANCE testInstance() {
    return instanceOfResources(&testResources);
}

Handler handler;
std::vector<Heard> heard;

INT_PTR testProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the handler runs, so messages that the handler itself causes come after this
    // one in heard.
    heard.push_back({dialog, message, wParam, lParam});
    // A copy: a handler may replace itself.
    Handler h = handler;
    return h ? h(dialog, message, wParam, lParam) : FALSE;
}

std::vector<std::pair<int, int>> commands() {
    std::vector<std::pair<int, int>> out;
    for (const Heard &h : heard) {
        if (h.message == WM_COMMAND) {
            out.emplace_back(LOWORD(h.wParam), HIWORD(h.wParam));
        }
    }
    return out;
}

std::vector<Heard> heardOf(UINT message) {
    std::vector<Heard> out;
    for (const Heard &h : heard) {
        if (h.message == message) {
            out.push_back(h);
        }
    }
    return out;
}

void soon(std::function<void()> step) {
    zuvi::user::testing::whenIdle(std::move(step));
}

namespace {
void poll(std::function<bool()> ready, std::function<void()> action, QDeadlineTimer deadline) {
    if (ready()) {
        action();
        return;
    }
    // Checked after ready(), so a condition that comes true at the last moment still counts.
    // ADD_FAILURE does not leave the function, which lets the action run and end the modal loop.
    if (deadline.hasExpired()) {
        ADD_FAILURE() << "the awaited condition never held";
        action();
        return;
    }
    QTimer::singleShot(5,
                       [ready = std::move(ready), action = std::move(action), deadline]() mutable {
                           poll(std::move(ready), std::move(action), deadline);
                       });
}
} // namespace

void when(std::function<bool()> ready, std::function<void()> action) {
    // Only a guard against a hang: the condition is expected to hold long before.
    poll(std::move(ready), std::move(action), QDeadlineTimer(20000));
}

QWidget *topModal() {
    std::vector<zuvi::user::testing::OpenModal> up = zuvi::user::testing::openModals();
    return up.empty() ? nullptr : up.back().widget;
}

void click(QWidget *widget) {
    EXPECT_TRUE(zuvi::user::testing::clickWidget(widget));
}

void key(QWidget *window, int qtKey) {
    EXPECT_TRUE(zuvi::user::testing::pressKey(window, qtKey));
}

void type(QWidget *widget, const QString &text) {
    EXPECT_TRUE(zuvi::user::testing::typeText(widget, text));
}

OwnerWindow::OwnerWindow() {
    // Registered once per process, because a second registration of the same class name would
    // fail; later windows reuse the class and recheck the stored result.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ownerProc;
        wc.hInstance = testInstance();
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = "OwnerMenu";
        wc.lpszClassName = "DialogTestOwner";
        return RegisterClassExA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    owners.push_back(this);
    window = CreateWindowExA(0, "DialogTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300,
                             nullptr, nullptr, testInstance(), nullptr);
    EXPECT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

OwnerWindow::~OwnerWindow() {
    // The object stays in owners until its window is gone, then must leave the list, since
    // ownerProc reads through the pointers in it.
    if (IsWindow(window)) {
        DestroyWindow(window);
    }
    std::erase(owners, this);
}

void DialogTest::SetUp() {
    handler = nullptr;
    heard.clear();
    zuvi::user::testing::setMessageBoxHook(nullptr);
    zuvi::user::testing::setFileDialogHook(nullptr);
    zuvi::user::testing::clearMessageBoxes();
    zuvi::user::testing::clearFileDialogs();
}

void DialogTest::TearDown() {
    // Handlers capture locals of the test body by reference, and those are gone by now, so the
    // handler has to be dropped before the drain below can dispatch anything to testProc.
    handler = nullptr;
    zuvi::user::testing::setMessageBoxHook(nullptr);
    zuvi::user::testing::setFileDialogHook(nullptr);
    EXPECT_TRUE(zuvi::user::testing::openModals().empty());
    // Nothing left for the next test: drain what this one posted.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

} // namespace dialogtest
