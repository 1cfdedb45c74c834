// The program's own keys: its accelerator table, through the window layer's
// real loop, sends the command of each key, and its menu shows each key
// beside the item's unchanged text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <chrono>
#include <vector>

#include "resources.h"
#include "winuser.h"
#include "platform/user/testing.h"
#include "resources/ids.h"

namespace {

using namespace std::chrono_literals;
namespace seam = zuvi::user::testing;

// Clicks keys on a test window that carries the program's menu and checks which commands come
// back. A simulated key is taken from the message queue by pumpThrough, which offers it to the
// accelerator table; the resulting WM_COMMAND reaches keyProc, which stores it in the shared list
// commands. That list must be emptied before a key is sent, and the loop pumped before it is read.
// The second test compares the same table of keys with the Qt actions behind the menu.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;
    const char *itemText;
    const char *shown;
};
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Key keys[] = {
    {Qt::Key_N, ctrl, CMD_NEW, TEXT_NEW, "Ctrl+N"},
    {Qt::Key_O, ctrl, CMD_OPEN, TEXT_OPEN, "Ctrl+O"},
    {Qt::Key_W, ctrl, CMD_CLOSE, TEXT_CLOSE, "Ctrl+W"},
    {Qt::Key_S, ctrl, CMD_SAVE, TEXT_SAVE, "Ctrl+S"},
    {Qt::Key_S, ctrl | Qt::ShiftModifier, CMD_SAVE_AS, TEXT_SAVE_AS, "Ctrl+Shift+S"},
    {Qt::Key_Q, ctrl, CMD_EXIT, TEXT_EXIT, "Ctrl+Q"},
    {Qt::Key_Z, ctrl, CMD_UNDO, TEXT_UNDO, "Ctrl+Z"},
    {Qt::Key_R, ctrl, CMD_RECORD, TEXT_RECORD, "Ctrl+R"},
    {Qt::Key_P, ctrl, CMD_PLAY, TEXT_PLAY, "Ctrl+P"},
};

constexpr UINT sentinel = WM_USER + 3;
std::vector<WPARAM> commands;

LRESULT keyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The whole wParam is kept, not just the id in its low word, so that a test can also check
        // the source in the high word.
        commands.push_back(wParam);
        return 0;
    case WM_PAINT: {
        // BeginPaint and EndPaint mark the window as painted; without them WM_PAINT would be
        // generated again and again.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HINSTANCE program() {
    return instanceOfResources(&moduleResources);
}

// The program's loop, until the sentinel posted behind the key is handled.
bool pumpThrough(HWND window, HACCEL table) {
    // Posted after the key, so it leaves the queue behind it: once it is handled, the key has been
    // through the table.
    PostMessageA(window, sentinel, 0, 0);
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
        MSG m;
        if (!GetMessageA(&m, nullptr, 0, 0))
            return false;
        // A message the table has translated must not be dispatched as well, or the window would
        // get the key on top of its command.
        if (!TranslateAcceleratorA(window, table, &m))
            DispatchMessageA(&m);
        if (m.message == sentinel)
            return true;
    }
    return false;
}

class ProgramKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = keyProc;
        wc.hInstance = program();
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        // CreateWindowExA gets no menu handle in SetUp, so the window takes its menu from the
        // class.
        wc.lpszMenuName = MENU_NAME;
        wc.lpszClassName = "ProgramKeysWindow";
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    void SetUp() override {
        window = CreateWindowExA(0, "ProgramKeysWindow", "keys", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 program(), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        commands.clear();
    }
    void TearDown() override {
        DestroyWindow(window);
        // Objects handed to deleteLater wait for an event loop; sending their events here deletes
        // them before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HWND window = nullptr;
};

TEST_F(ProgramKeys, EachKeySendsItsCommandOnce) {
    HACCEL table = LoadAcceleratorsA(program(), MENU_NAME);
    ASSERT_NE(table, nullptr);
    // Handles what creating and showing the window left in the queue, before the first key.
    ASSERT_TRUE(pumpThrough(window, table));
    for (const Key &k : keys) {
        SCOPED_TRACE(k.shown);
        commands.clear();
        QTest::keyClick(seam::clientOf(window), k.key, k.modifiers);
        ASSERT_TRUE(pumpThrough(window, table));
        // High word 1 marks a command from an accelerator; a menu choice would have 0. Comparing
        // the whole list also fails if press and release both send the command.
        EXPECT_EQ(commands, std::vector<WPARAM>{MAKEWPARAM(k.command, 1)});
    }
    // The same letters alone are plain keys.
    for (Qt::Key letter : {Qt::Key_N, Qt::Key_O, Qt::Key_S, Qt::Key_Q, Qt::Key_Z}) {
        commands.clear();
        QTest::keyClick(seam::clientOf(window), letter);
        ASSERT_TRUE(pumpThrough(window, table));
        EXPECT_TRUE(commands.empty()) << letter;
    }
}

TEST_F(ProgramKeys, TheMenuShowsEachKeyBesideItsItem) {
    std::vector<QAction *> items;
    for (QAction *action : seam::frameOf(window)->findChildren<QAction *>()) {
        // Actions that open a submenu or carry no data have no command id to compare.
        if (action->menu() == nullptr && action->data().isValid())
            items.push_back(action);
    }
    for (const Key &k : keys) {
        SCOPED_TRACE(k.shown);
        QAction *item = nullptr;
        for (QAction *action : items) {
            if (action->data().toInt() == k.command)
                item = action;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), k.itemText);
        EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText).toStdString(), k.shown);
    }
    // The operations have no keys.
    for (QAction *action : items) {
        int id = action->data().toInt();
        if (id >= CMD_HIGH_PASS && id <= CMD_FADE) {
            EXPECT_TRUE(action->shortcut().isEmpty()) << id;
        }
    }
}

} // namespace
