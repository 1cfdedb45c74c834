// Accelerator keys and dropped files, in-process through the real message
// loop: keys typed on a window's client become the commands of its table,
// the menu shows them, and file drops arrive as WM_DROPFILES.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "resources.h"
#include "shellapi.h"
#include "winuser.h"
#include "platform/user/testing.h"
#include "platform/user/testing_dialogs.h"

namespace {

using namespace std::chrono_literals;
namespace seam = zuvi::user::testing;

// The numbers start at 1 because the test tables use 0 for "no command". cmdPlain has a menu item
// but no key, and cmdOther has a key but no menu item.
constexpr UINT cmdNew = 1, cmdSaveAs = 2, cmdSave = 3, cmdAltX = 4, cmdF5 = 5, cmdChar = 6,
               cmdPlain = 7, cmdOther = 8;
// A menu is a flat list: MENU_POPUP opens a level and MENU_END closes the innermost one. The last
// MENU_END therefore closes the menu itself, after the ones for File and Tools.
const MenuLine menuLines[] = {
    {MENU_POPUP, 0, "&File"},       {MENU_ITEM, cmdNew, "&New"},
    {MENU_ITEM, cmdSave, "&Save"},  {MENU_ITEM, cmdSaveAs, "Save &As"},
    {MENU_END, 0, nullptr},         {MENU_POPUP, 0, "&Tools"},
    {MENU_ITEM, cmdAltX, "E&xtra"}, {MENU_ITEM, cmdF5, "&Refresh"},
    {MENU_ITEM, cmdChar, "&A"},     {MENU_ITEM, cmdPlain, "&Plain"},
    {MENU_END, 0, nullptr},         {MENU_END, 0, nullptr},
};
const MenuLine otherLines[] = {
    {MENU_POPUP, 0, "&File"},
    {MENU_ITEM, cmdNew, "&New"},
    {MENU_END, 0, nullptr},
    {MENU_END, 0, nullptr},
};
// The menu is "TESTMENU" and its key table "TestMenu", differing in case on purpose: the two are
// paired by name regardless of case. No table is called "KEYLESS", so that menu has no keys.
const MenuResource menus[] = {
    {"TESTMENU", menuLines, static_cast<int>(std::size(menuLines))},
    {"KEYLESS", otherLines, static_cast<int>(std::size(otherLines))},
};
// Entries with FVIRTKEY match a key and its exact modifiers. The last one has no flag and matches
// the character 'a' instead, so Shift+A, which gives 'A', does not match it. VK_F1 + 4 is F5.
const ACCEL testKeys[] = {
    {FVIRTKEY | FCONTROL, 'N', cmdNew},  {FVIRTKEY | FCONTROL | FSHIFT, 'S', cmdSaveAs},
    {FVIRTKEY | FCONTROL, 'S', cmdSave}, {FVIRTKEY | FALT, 'X', cmdAltX},
    {FVIRTKEY, VK_F1 + 4, cmdF5},        {0, 'a', cmdChar},
};
// The same Ctrl+N as in the first table but with another command, so a lookup in the wrong table
// would give 8 where 1 is expected.
const ACCEL otherKeys[] = {{FVIRTKEY | FCONTROL, 'N', cmdOther}};
const AcceleratorResource tables[] = {
    {"TestMenu", testKeys, static_cast<int>(std::size(testKeys))},
    {"OTHER", otherKeys, 1},
};
const ResourceTable testResources{menus, 2, nullptr, 0, nullptr, 0, tables, 2};
// The same menus with the accelerator members left out, for an instance that has menus but no key
// tables at all.
const ResourceTable noTables{menus, 2, nullptr, 0, nullptr, 0};
HINSTANCE testInstance() {
    return instanceOfResources(&testResources);
}

// A message of the WM_USER range, which is left to the window's own use, so it cannot be mistaken
// for one the platform sends.
constexpr UINT sentinel = WM_USER + 7;

struct Heard {
    UINT message;
    WPARAM wParam;
};
// Global because recordProc is a plain function with no way to reach the fixture. All windows of a
// test write here, and SetUp empties it between tests.
std::vector<Heard> heard;
// The count is kept as DragQueryFileA reported it, apart from the names, so that a test can check
// both.
struct Drop {
    UINT count;
    std::vector<std::string> names;
};
std::vector<Drop> drops;

// Each message is recorded before it is handled. A key that became a command is never dispatched
// and so leaves only its WM_COMMAND here, which is how the tests tell the two apart.
LRESULT recordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    heard.push_back({message, wParam});
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the window as painted. Without the pair it would stay invalid and
        // WM_PAINT would keep coming.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files and not for a name.
        Drop got{DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), {}};
        for (UINT i = 0; i < got.count; ++i) {
            // With no buffer the call gives the length without the terminator, so the copy below
            // passes one more: "/tmp/c.wav" is 10 characters and takes a size of 11. The extra
            // byte lands on the string's own terminator.
            std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
            DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
            got.names.push_back(name);
        }
        drops.push_back(got);
        // Frees the drop, so the names must have been copied by now.
        DragFinish(drop);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The program's loop: a key that an accelerator takes is not dispatched.
// Runs until the sentinel posted behind everything else has been handled;
// the time limit only keeps a broken test from hanging.
bool pumpThrough(HWND window, HACCEL table) {
    PostMessageA(window, sentinel, 0, 0);
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
        MSG m;
        // GetMessageA gives 0 for WM_QUIT, which no test expects, so the callers' ASSERT_TRUE
        // stops there. The null window takes messages of every window of the thread, which the
        // tests with a child or a second window rely on.
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            return false;
        }
        // The window is the one whose commands are wanted, not the one the message is for. The
        // command goes to its procedure straight from this call, so it is in heard before the next
        // message is fetched.
        if (!TranslateAcceleratorA(window, table, &m)) {
            DispatchMessageA(&m);
        }
        // Tested after the dispatch, so the sentinel itself has gone through the window procedure
        // by the time this returns.
        if (m.message == sentinel) {
            return true;
        }
    }
    return false;
}

// Gives the whole wParam, since the high word tells where a command came from: 1 for an
// accelerator, 0 for a menu item.
std::vector<WPARAM> commandsHeard() {
    std::vector<WPARAM> commands;
    for (const Heard &h : heard) {
        if (h.message == WM_COMMAND) {
            commands.push_back(h.wParam);
        }
    }
    return commands;
}

bool keyDispatched(UINT virtualKey) {
    for (const Heard &h : heard) {
        // A key pressed with Alt arrives as WM_SYSKEYDOWN, so without the second message Alt+X
        // would seem undispatched whatever happened to it.
        if ((h.message == WM_KEYDOWN || h.message == WM_SYSKEYDOWN) && h.wParam == virtualKey) {
            return true;
        }
    }
    return false;
}

QAction *itemOf(HWND window, UINT id) {
    // Searches the frame's whole tree, as the items sit in submenus. Actions that open a submenu
    // are passed over, and so are those without a command number in their data; without that check
    // a missing number would read as 0.
    for (QAction *action : seam::frameOf(window)->findChildren<QAction *>()) {
        if (action->menu() == nullptr && action->data().isValid() &&
            action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

class DesktopTest : public ::testing::Test {
  protected:
    // Registered once for the suite because a class name cannot be registered twice for the same
    // instance, and each test makes its windows from the same three classes.
    static void SetUpTestSuite() {
        // KeyWindow has a menu and a table of the same name. KeylessWindow's menu has no table of
        // its name, and TablelessWindow has the first menu but an instance without any tables.
        for (auto [name, menu, instance] :
             {std::tuple{"KeyWindow", "TestMenu", testInstance()},
              std::tuple{"KeylessWindow", "Keyless", testInstance()},
              std::tuple{"TablelessWindow", "TestMenu", instanceOfResources(&noTables)}}) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = recordProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszMenuName = menu;
            wc.lpszClassName = name;
            ASSERT_NE(RegisterClassExA(&wc), 0);
        }
    }
    void SetUp() override {
        heard.clear();
        drops.clear();
    }
    void TearDown() override {
        for (HWND w : made) {
            // Destroying a parent destroys its children too, and the parent comes first in made,
            // so a child's handle may be dead by the time the loop gets to it.
            if (IsWindow(w)) {
                DestroyWindow(w);
            }
        }
        // Widgets given to deleteLater are deleted only when this event is delivered. Forcing it
        // here keeps the windows of one test from living on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HWND make(LPCSTR className = "KeyWindow", HWND parent = nullptr,
              DWORD style = WS_OVERLAPPEDWINDOW) {
        // Every window is created with testInstance(), whatever its class, so for TablelessWindow
        // the instance without tables comes from the class registration alone.
        HWND w =
            CreateWindowExA(0, className, "desktoptest", style, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, testInstance(), nullptr);
        made.push_back(w);
        return w;
    }
    std::vector<HWND> made;
};

TEST_F(DesktopTest, TablesAreFoundByNameRegardlessOfCase) {
    HACCEL table = LoadAcceleratorsA(testInstance(), "testmenu");
    ASSERT_NE(table, nullptr);
    // The same handle, not just a valid one: both spellings must lead to one table.
    EXPECT_EQ(LoadAcceleratorsA(testInstance(), "TESTMENU"), table);
    HACCEL other = LoadAcceleratorsA(testInstance(), "Other");
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, table);
    EXPECT_EQ(LoadAcceleratorsA(testInstance(), "NOSUCHTABLE"), nullptr);
    EXPECT_EQ(LoadAcceleratorsA(testInstance(), nullptr), nullptr);
    // An integer resource name is a small number in a pointer's place. It must be told from a
    // string before it is read, or the lookup would follow address 1.
    EXPECT_EQ(LoadAcceleratorsA(testInstance(), MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(LoadAcceleratorsA(instanceOfResources(&noTables), "TESTMENU"), nullptr);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, "TESTMENU"), nullptr);
}

// Each key typed on the client, with exactly the modifiers of its entry,
// becomes that entry's command (marked 1 in the high word, as accelerators
// are) and is not dispatched as a key; any other combination is a plain key.
TEST_F(DesktopTest, KeysWithTheirModifiersBecomeTheirCommands) {
    // text is what the keyboard would deliver with the key. Ctrl with a letter gives the letter's
    // place in the alphabet: N is the 14th, hence 0x0e, and S the 19th, hence 0x13.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        UINT virtualKey;
        UINT command; // 0: none
    };
    // The rows without a command are near misses of the table: Ctrl+N with Shift or Alt added, S
    // with Shift but no Ctrl, F5 with Ctrl added. A match that ignored extra or missing modifiers
    // would fail on them.
    const Case cases[] = {
        {Qt::Key_N, Qt::ControlModifier, "\x0e", 'N', cmdNew},
        {Qt::Key_S, Qt::ControlModifier, "\x13", 'S', cmdSave},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13", 'S', cmdSaveAs},
        {Qt::Key_X, Qt::AltModifier, "x", 'X', cmdAltX},
        {Qt::Key_F5, Qt::NoModifier, "", VK_F1 + 4, cmdF5},
        {Qt::Key_A, Qt::NoModifier, "a", 'A', cmdChar},
        {Qt::Key_N, Qt::NoModifier, "n", 'N', 0},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "\x0e", 'N', 0},
        {Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, "", 'N', 0},
        {Qt::Key_S, Qt::ShiftModifier, "S", 'S', 0},
        {Qt::Key_Q, Qt::ControlModifier, "\x11", 'Q', 0},
        {Qt::Key_F5, Qt::ControlModifier, "", VK_F1 + 4, 0},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A', 0},
    };
    HWND w = make();
    ShowWindow(w, SW_SHOW);
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    // Handles what showing the window brought up, so that the cases start from an empty queue.
    ASSERT_TRUE(pumpThrough(w, table));
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString());
        heard.clear();
        QTest::sendKeyEvent(QTest::Click, seam::clientOf(w), c.key, QString::fromLatin1(c.text),
                            c.modifiers);
        ASSERT_TRUE(pumpThrough(w, table));
        std::vector<WPARAM> expected;
        if (c.command != 0) {
            // For Ctrl+N this is 0x00010001: the mark in the high word, cmdNew in the low one.
            expected.push_back(MAKEWPARAM(c.command, 1));
        }
        EXPECT_EQ(commandsHeard(), expected);
        // A character key is translated from its WM_CHAR: its WM_KEYDOWN
        // still goes to the window, as on the platform.
        bool translatedFromKey = c.command != 0 && c.command != cmdChar;
        EXPECT_EQ(keyDispatched(c.virtualKey), !translatedFromKey);
    }
}

// A modifier released while a menu or a dialog had the keyboard never
// reaches the window; the next key still reads the modifiers it was typed
// with, so the command is the key's own.
TEST_F(DesktopTest, AModifierReleasedElsewhereDoesNotStickToTheNextKey) {
    struct Case {
        Qt::Key lost; // pressed on the window, released elsewhere
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        UINT command; // 0: none
    };
    // Each row would come out differently if the lost modifier still counted. Ctrl+S with a stuck
    // Shift would be Save As, command 2 and not 3; a plain N with a stuck Ctrl would be New; a
    // stuck Alt would keep Ctrl+N from matching.
    const Case cases[] = {
        {Qt::Key_Alt, Qt::Key_N, Qt::ControlModifier, "\x0e", cmdNew},
        {Qt::Key_Shift, Qt::Key_S, Qt::ControlModifier, "\x13", cmdSave},
        {Qt::Key_Control, Qt::Key_N, Qt::NoModifier, "n", 0},
        {Qt::Key_Control, Qt::Key_X, Qt::AltModifier, "x", cmdAltX},
    };
    HWND w = make();
    ShowWindow(w, SW_SHOW);
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Pressed and never released, as far as the window can tell. The modifiers lost in earlier
        // cases are not released either, so they pile up as the loop goes on.
        QTest::keyPress(seam::clientOf(w), c.lost);
        ASSERT_TRUE(pumpThrough(w, table));
        heard.clear();
        QTest::sendKeyEvent(QTest::Click, seam::clientOf(w), c.key, QString::fromLatin1(c.text),
                            c.modifiers);
        ASSERT_TRUE(pumpThrough(w, table));
        std::vector<WPARAM> expected;
        if (c.command != 0) {
            expected.push_back(MAKEWPARAM(c.command, 1));
        }
        EXPECT_EQ(commandsHeard(), expected);
    }
}

TEST_F(DesktopTest, ADisabledWindowTranslatesNothingAndTheKeyGoesOn) {
    HWND w = make();
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    // Posted straight to the queue, since a disabled widget would not be given typed keys.
    // VK_CONTROL must go down before 'N', because the modifier is known only from that message.
    // The lParam is a repeat count of 1, and on release the two top bits are set as well.
    auto typeCtrlN = [&] {
        PostMessageA(w, WM_KEYDOWN, VK_CONTROL, 1);
        PostMessageA(w, WM_KEYDOWN, 'N', 1);
        PostMessageA(w, WM_KEYUP, 'N', 0xC0000001);
        PostMessageA(w, WM_KEYUP, VK_CONTROL, 0xC0000001);
        return pumpThrough(w, table);
    };
    EnableWindow(w, FALSE);
    ASSERT_TRUE(typeCtrlN());
    EXPECT_TRUE(commandsHeard().empty());
    // The key is not lost: refused by the accelerator, it is dispatched to the window procedure
    // like any other message.
    EXPECT_TRUE(keyDispatched('N'));

    heard.clear();
    EnableWindow(w, TRUE);
    ASSERT_TRUE(typeCtrlN());
    EXPECT_EQ(commandsHeard(), std::vector<WPARAM>{MAKEWPARAM(cmdNew, 1)});
    EXPECT_FALSE(keyDispatched('N'));
}

// Under a box that has no owner the window takes input, and its keys are the
// commands they are in the program's own loop, as its menu's items are;
// under a box it owns, neither is.
TEST_F(DesktopTest, UnderABoxWithoutAnOwnerTheKeysWorkAsTheMenuDoes) {
    HWND w = make();
    ShowWindow(w, SW_SHOW);
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    ASSERT_TRUE(pumpThrough(w, table));
    for (HWND owner : {static_cast<HWND>(nullptr), w}) {
        SCOPED_TRACE(owner == nullptr ? "no owner" : "owned");
        heard.clear();
        // Both callbacks are queued before MessageBoxA because that call blocks, and they run from
        // the box's own loop. The first sends the window its input and the second closes the box,
        // so their order matters.
        seam::whenIdle([&] {
            PostMessageA(w, WM_KEYDOWN, VK_CONTROL, 1);
            PostMessageA(w, WM_KEYDOWN, 'N', 1);
            PostMessageA(w, WM_KEYUP, 'N', 0xC0000001);
            PostMessageA(w, WM_KEYUP, VK_CONTROL, 0xC0000001);
            seam::triggerMenuItem(w, cmdSave);
        });
        seam::whenIdle([] {
            // The last entry is the box just opened, and Return presses its OK button. Without
            // this the box would stay up and the test would hang.
            std::vector<seam::OpenModal> up = seam::openModals();
            ASSERT_FALSE(up.empty());
            EXPECT_TRUE(seam::pressKey(up.back().widget, Qt::Key_Return));
        });
        EXPECT_EQ(MessageBoxA(owner, "No data", "^_&", MB_OK), IDOK);
        if (owner == nullptr) {
            // Ctrl+N carries the accelerator's 1 and the menu item its 0. pumpThrough is not
            // running and the box is given no table, so the key must have been translated by the
            // loop under the box.
            EXPECT_EQ(commandsHeard(),
                      (std::vector<WPARAM>{MAKEWPARAM(cmdNew, 1), MAKEWPARAM(cmdSave, 0)}));
            EXPECT_FALSE(keyDispatched('N'));
        } else {
            // A box disables its owner while it is up, so neither the posted keys nor the menu
            // item may give a command.
            EXPECT_TRUE(commandsHeard().empty());
        }
    }
}

// Keys typed into a child are the window's commands; keys of another
// top-level window are not.
TEST_F(DesktopTest, OnlyKeysOfTheWindowOrItsChildrenAreItsCommands) {
    HWND w = make();
    HWND child = make("KeyWindow", w, WS_CHILD);
    HWND stranger = make();
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    struct Case {
        HWND target;
        bool translated;
    };
    for (Case c : {Case{w, true}, Case{child, true}, Case{stranger, false}}) {
        heard.clear();
        MSG m{c.target, WM_KEYDOWN, VK_CONTROL, 1, 0, {}};
        // Control goes through the real loop so that it counts as held. The 'N' is only built by
        // hand and never posted, so the direct call below is the one place where it can become a
        // command.
        PostMessageA(c.target, WM_KEYDOWN, VK_CONTROL, 1);
        ASSERT_TRUE(pumpThrough(w, table));
        m = MSG{c.target, WM_KEYDOWN, 'N', 1, 0, {}};
        EXPECT_EQ(TranslateAcceleratorA(w, table, &m) != 0, c.translated);
        // Releases Control, so that the next case does not start with it held.
        PostMessageA(c.target, WM_KEYUP, VK_CONTROL, 0xC0000001);
        ASSERT_TRUE(pumpThrough(w, table));
        EXPECT_EQ(commandsHeard().size(), c.translated ? 1u : 0u);
    }
}

TEST_F(DesktopTest, AnUnknownTableOrMessageTranslatesNothing) {
    HWND w = make();
    // One valid message is used for the calls below, which between them pass a made-up table, a
    // null table, a null message and a null window. Each must answer 0 and follow none of them.
    MSG m{w, WM_KEYDOWN, 'N', 1, 0, {}};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up handle
    EXPECT_EQ(TranslateAcceleratorA(w, reinterpret_cast<HACCEL>(0x1234), &m), 0);
    EXPECT_EQ(TranslateAcceleratorA(w, nullptr, &m), 0);
    EXPECT_EQ(TranslateAcceleratorA(w, LoadAcceleratorsA(testInstance(), "TESTMENU"), nullptr), 0);
    EXPECT_EQ(TranslateAcceleratorA(nullptr, LoadAcceleratorsA(testInstance(), "TESTMENU"), &m), 0);
}

// The menu shows the key of the table that has its name beside each item;
// the item's text stays as written, and a menu with no such table shows no
// keys.
TEST_F(DesktopTest, MenuItemsShowTheirKeysBesideTheirUnchangedTexts) {
    struct Case {
        UINT id;
        const char *text;
        const char *keys; // "" for none
    };
    // cmdChar shows no key although it is in the table, because its entry names a character and
    // not a key. cmdPlain shows none because no entry has its command.
    const Case cases[] = {
        {cmdNew, "&New", "Ctrl+N"},
        {cmdSave, "&Save", "Ctrl+S"},
        {cmdSaveAs, "Save &As", "Ctrl+Shift+S"},
        {cmdAltX, "E&xtra", "Alt+X"},
        {cmdF5, "&Refresh", "F5"},
        {cmdChar, "&A", ""},
        {cmdPlain, "&Plain", ""},
    };
    HWND w = make();
    for (const Case &c : cases) {
        QAction *item = itemOf(w, c.id);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->text().toStdString(), c.text);
        // PortableText spells the keys the same in every language and on every platform, so the
        // expected strings can be fixed.
        EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText).toStdString(), c.keys)
            << c.text;
    }
    // Two ways to have no keys: a menu whose name no table has, and an instance that has no
    // tables. Both menus contain the New item, so only its shortcut can differ.
    for (LPCSTR className : {"KeylessWindow", "TablelessWindow"}) {
        QAction *item = itemOf(make(className), cmdNew);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->shortcut().isEmpty()) << className;
    }
}

// The key shown in the menu is not Qt's to act on: one key press is one
// command, from the table, even with the menu's shortcut in place.
TEST_F(DesktopTest, AShownKeyIsTranslatedOnceNotAlsoByTheMenu) {
    HWND w = make();
    ShowWindow(w, SW_SHOW);
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    // The key below is sent to the window and not to a widget, so it reaches the client only if
    // the frame is active and the client has the focus.
    seam::frameOf(w)->activateWindow();
    seam::clientOf(w)->setFocus();
    ASSERT_TRUE(pumpThrough(w, table));
    QTest::keyClick(seam::frameOf(w)->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(pumpThrough(w, table));
    // Had the menu's shortcut acted too, there would be a second entry; had it acted instead, the
    // high word would be 0.
    EXPECT_EQ(commandsHeard(), std::vector<WPARAM>{MAKEWPARAM(cmdNew, 1)});
}

// The caller owns the result; here dragAndDrop takes it over and deletes it.
QMimeData *linksTo(const std::vector<QUrl> &urls) {
    auto *data = new QMimeData;
    data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    return data;
}

// What the file manager's drag brings, as Qt hands it to the window's frame.
// Gives whether the frame took the drag.
bool dragAndDrop(HWND window, QMimeData *data) {
    QWidget *frame = seam::frameOf(window);
    QPoint at = frame->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    // Qt creates drag and drop events unaccepted, so this is true only if the frame said yes.
    bool taken = enter.isAccepted();
    // The drop is sent even after a refused drag, so a window that takes no files must also ignore
    // a drop that comes regardless.
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    // The events only point to the data. WM_DROPFILES is handled later, in the message loop, so
    // the names must have been copied out of it by now.
    delete data;
    return taken;
}

TEST_F(DesktopTest, DroppedLinksArriveAsTheLocalFilesAmongThem) {
    struct Case {
        const char *what;
        std::vector<QUrl> urls;
        std::vector<std::string> files;
    };
    // Links that are not local files are left out. With only a web link the drag is still taken
    // and the message still comes, with a count of 0. Case, spaces and characters beyond ASCII
    // must survive, the last as UTF-8.
    const Case cases[] = {
        {"one file", {QUrl::fromLocalFile("/tmp/take one.wav")}, {"/tmp/take one.wav"}},
        {"two files",
         {QUrl::fromLocalFile("/tmp/a.wav"), QUrl::fromLocalFile("/tmp/b.WAV")},
         {"/tmp/a.wav", "/tmp/b.WAV"}},
        {"a file and a web link",
         {QUrl("https://example.invalid/x.wav"), QUrl::fromLocalFile("/tmp/c.wav")},
         {"/tmp/c.wav"}},
        {"only a web link", {QUrl("https://example.invalid/x.wav")}, {}},
        {"a name beyond ASCII", {QUrl::fromLocalFile("/tmp/Grüße.wav")}, {"/tmp/Grüße.wav"}},
    };
    HWND w = make();
    DragAcceptFiles(w, TRUE);
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drops.clear();
        EXPECT_TRUE(dragAndDrop(w, linksTo(c.urls)));
        ASSERT_TRUE(pumpThrough(w, table));
        // One message for each drop, however many files it holds.
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].count, c.files.size());
        EXPECT_EQ(drops[0].names, c.files);
    }
}

TEST_F(DesktopTest, NothingIsDroppedWhereFilesAreNotTaken) {
    HWND w = make();
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    auto dropOneFile = [&] {
        drops.clear();
        bool taken = dragAndDrop(w, linksTo({QUrl::fromLocalFile("/tmp/a.wav")}));
        // The loop must run before drops is looked at: a message wrongly posted would otherwise
        // still be waiting and the check for none would pass.
        EXPECT_TRUE(pumpThrough(w, table));
        return taken;
    };
    // Never asked for: no drops.
    EXPECT_FALSE(dropOneFile());
    EXPECT_TRUE(drops.empty());
    // Text is not a file.
    DragAcceptFiles(w, TRUE);
    auto *text = new QMimeData;
    text->setText("/tmp/a.wav");
    EXPECT_FALSE(dragAndDrop(w, text));
    ASSERT_TRUE(pumpThrough(w, table));
    EXPECT_TRUE(drops.empty());
    // A window that takes no input, as while a dialog is up.
    EnableWindow(w, FALSE);
    EXPECT_FALSE(dropOneFile());
    EXPECT_TRUE(drops.empty());
    EnableWindow(w, TRUE);
    // The same window takes files again as soon as it is enabled, so being disabled only suspends
    // what DragAcceptFiles set.
    EXPECT_TRUE(dropOneFile());
    EXPECT_EQ(drops.size(), 1u);
    // Withdrawn.
    DragAcceptFiles(w, FALSE);
    EXPECT_FALSE(dropOneFile());
    EXPECT_TRUE(drops.empty());
}

// The names are read as the platform gives them: the count, a length, a
// copy cut to the buffer, nothing past the last or after DragFinish.
TEST_F(DesktopTest, DropNamesAreReadIntoBuffersOfAnySize) {
    HWND w = make();
    DragAcceptFiles(w, TRUE);
    HDROP drop = nullptr;
    HACCEL table = LoadAcceleratorsA(testInstance(), "TESTMENU");
    dragAndDrop(w, linksTo({QUrl::fromLocalFile("/tmp/first.wav"),
                            QUrl::fromLocalFile("/tmp/second.wav")}));
    // Take the drop before the window procedure frees it.
    auto limit = std::chrono::steady_clock::now() + 10s;
    MSG m{};
    // A loop of its own, because recordProc would call DragFinish on the handle. Other messages
    // are dispatched as usual, and the drop is held back and belongs to the test from here on.
    while (drop == nullptr && std::chrono::steady_clock::now() < limit) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        if (m.message == WM_DROPFILES) {
            drop = reinterpret_cast<HDROP>(m.wParam);
        } else {
            DispatchMessageA(&m);
        }
    }
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // Index 1 is the second file in the order of the links, and the length, 15, leaves out the
    // terminator.
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), std::string("/tmp/second.wav").size());
    char small[6];
    // Filled with a mark so that a missing terminator would show up in the comparison. Six bytes
    // hold five characters of the name and the terminator, hence "/tmp/" and 5.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 5u);
    EXPECT_STREQ(small, "/tmp/");
    char whole[64];
    EXPECT_EQ(DragQueryFileA(drop, 0, whole, sizeof whole), std::string("/tmp/first.wav").size());
    EXPECT_STREQ(whole, "/tmp/first.wav");
    // A size of 0 with a real buffer copies nothing and gives 0; only a null buffer asks for the
    // length. With two files, index 2 is the first one past the end.
    EXPECT_EQ(DragQueryFileA(drop, 0, whole, 0), 0u);
    EXPECT_EQ(DragQueryFileA(drop, 2, whole, sizeof whole), 0u);
    DragFinish(drop);
    // A finished handle must answer 0 to every question and not read what was freed.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(drop, 0, whole, sizeof whole), 0u);
    ASSERT_TRUE(pumpThrough(w, table));
}

} // namespace
