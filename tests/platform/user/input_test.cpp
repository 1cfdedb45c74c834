// Input becomes messages: keys with their codes and states, clicks, and a
// disabled window refusing all of it.
#include "tests/platform/user/window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/user/native.h"

namespace {

using namespace windowtest;

// Sends the press and release to the QWindow rather than to a widget, so Qt itself picks the
// receiver by focus. The window must have been shown before, because windowHandle() is null until
// the native window exists.
void keyClick(HWND w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(seam::frameOf(w)->windowHandle(), key, modifiers);
}

// Qt gives keys to the focus widget of the active window, so both have to be set. activateWindow()
// is only a request to the window system, and setActiveWindow() makes Qt take the frame as active
// without waiting for an answer.
void focus(HWND w) {
    QWidget *frame = seam::frameOf(w);
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    seam::clientOf(w)->setFocus();
}

// Each key is clicked alone, and the messages it caused are compared in order. The virtual-key
// code of a letter is its capital, while WM_CHAR carries the typed character: Key_A without Shift
// gives 'A' in WM_KEYDOWN and 'a' in WM_CHAR.
TEST_F(WindowTest, KeysBecomeKeyDownCharAndKeyUpWithVirtualKeyCodes) {
    struct Case {
        Qt::Key key;
        WPARAM code;
        int character; // -1: none
    };
    const Case cases[] = {
        {Qt::Key_A, 'A', 'a'},
        {Qt::Key_Z, 'Z', 'z'},
        {Qt::Key_5, '5', '5'},
        {Qt::Key_Return, VK_RETURN, '\r'},
        {Qt::Key_Escape, VK_ESCAPE, 0x1B},
        {Qt::Key_F1, VK_F1, -1},
        {Qt::Key_Delete, VK_DELETE, -1},
        {Qt::Key_Left, VK_LEFT, -1},
    };
    HWND w = makeMain();
    showMain(w);
    focus(w);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        heard.clear();
        keyClick(w, c.key);
        // WM_KEYUP is the last message of a click, so once it is heard the earlier ones are in the
        // record too.
        ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_KEYUP) > 0; }));
        std::vector<Heard> keys;
        for (const Heard &h : heard) {
            if (h.window == w &&
                (h.message == WM_KEYDOWN || h.message == WM_KEYUP || h.message == WM_CHAR)) {
                keys.push_back(h);
            }
        }
        // Three messages for a key with a character, two for one without. The assertion also
        // guards the indexing below.
        ASSERT_EQ(keys.size(), c.character >= 0 ? 3u : 2u);
        EXPECT_EQ(keys[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(keys[0].wParam, c.code);
        if (c.character >= 0) {
            EXPECT_EQ(keys[1].message, static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(c.character));
        }
        EXPECT_EQ(keys.back().message, static_cast<UINT>(WM_KEYUP));
        EXPECT_EQ(keys.back().wParam, c.code);
    }
}

// GetKeyState as seen while each key message is handled.
std::vector<std::pair<WPARAM, SHORT>> shiftSeen;
// Takes the state before passing the message on, for both directions of every key, Shift included.
// GetKeyState sets the high bit of its SHORT while a key is down, so a held key reads as negative.
LRESULT keyStateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        shiftSeen.emplace_back(wParam, GetKeyState(VK_SHIFT));
    }
    return recordProc(window, message, wParam, lParam);
}

TEST_F(WindowTest, KeyStateFollowsTheMessagesHandledNotTheKeyboardNow) {
    ASSERT_TRUE(registerTestClass("KeyStateWindow", 0, keyStateProc, nullptr));
    HWND w = makeMain("KeyStateWindow");
    showMain(w);
    focus(w);
    shiftSeen.clear();
    // Shift goes down, A is typed, Shift comes up: all of it is queued before
    // the first message is handled.
    keyClick(w, Qt::Key_A, Qt::ShiftModifier);
    // Shift must be seen twice, going down and coming up. The second one is the last message of
    // the sequence, so A has been handled by then.
    ASSERT_TRUE(pumpUntil([&] {
        return std::count_if(shiftSeen.begin(), shiftSeen.end(),
                             [](auto &p) { return p.first == VK_SHIFT; }) >= 2;
    }));
    bool sawA = false;
    for (const auto &[code, state] : shiftSeen) {
        if (code == 'A') {
            sawA = true;
            EXPECT_LT(state, 0) << "Shift is down while its A is handled";
        }
    }
    // Without this the loop would pass even if no A had arrived.
    EXPECT_TRUE(sawA);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // A code outside the key range reads as a key that is up.
    EXPECT_EQ(GetKeyState(-1), 0);
}

TEST_F(WindowTest, ADisabledWindowRefusesMenuCloseAndKeysButStillPaints) {
    HWND w = makeMain();
    showMain(w);
    focus(w);
    QWidget *frame = seam::frameOf(w);
    auto *bar = frame->findChild<QMenuBar *>();
    heard.clear();
    // EnableWindow returns whether the window was disabled before the call, which is why the first
    // call gives false and the second true.
    EXPECT_FALSE(EnableWindow(w, FALSE)); // it was enabled
    EXPECT_TRUE(EnableWindow(w, FALSE));  // now it was disabled
    EXPECT_EQ(countOf(w, WM_ENABLE), 1);  // told of the change only
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_FALSE(bar->isEnabled());
    // The frame itself stays enabled for Qt: a box it owns must take clicks.
    EXPECT_TRUE(frame->isEnabled());

    heard.clear();
    seam::triggerMenuItem(w, cmdOpen);
    seam::pressCloseBox(w);
    keyClick(w, Qt::Key_A);
    // The paint is a marker. WM_PAINT comes after posted messages, so once it is heard any input
    // that had been let through would have been heard as well. It also shows that painting goes on
    // while disabled.
    InvalidateRect(w, nullptr, TRUE);
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_PAINT) > 0; }));
    EXPECT_TRUE(IsWindow(w));
    for (UINT refused : {WM_COMMAND, WM_CLOSE, WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
        EXPECT_EQ(countOf(w, refused), 0) << refused;
    }

    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_TRUE(bar->isEnabled());
    heard.clear();
    // The item refused above works now, so the refusal came from the disabled state and not from
    // the item.
    seam::triggerMenuItem(w, cmdOpen);
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_COMMAND) > 0; }));
}

TEST_F(ScaledWindow, ALeftClickOnTheClientPostsButtonMessagesAtDevicePixels) {
    HWND w = makeMain();
    showMain(w);
    const double ratio = seam::devicePixelRatio(w);
    QWidget *client = seam::clientOf(w);
    QWindow *window = seam::frameOf(w)->windowHandle();
    // The click goes to the top-level window, so the point has to be moved from client to frame
    // coordinates. The menu bar above the client makes the two differ.
    QPoint at = client->mapTo(seam::frameOf(w), QPoint(30, 20));
    heard.clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_LBUTTONUP) > 0; }));
    for (const Heard &h : heard) {
        if (h.window == w && (h.message == WM_LBUTTONDOWN || h.message == WM_LBUTTONUP)) {
            // lParam packs x in the low word and y in the high word, in device pixels from the
            // client's corner. At a ratio of 1.5 the point 30, 20 arrives as 45, 30.
            EXPECT_EQ(LOWORD(h.lParam), static_cast<WORD>(30 * ratio));
            EXPECT_EQ(HIWORD(h.lParam), static_cast<WORD>(20 * ratio));
            // wParam tells which buttons are held after the event: the left one on the press, none
            // on the release.
            EXPECT_EQ(h.wParam, h.message == WM_LBUTTONDOWN ? WPARAM{MK_LBUTTON} : WPARAM{0});
        }
    }
    EXPECT_EQ(countOf(w, WM_LBUTTONDOWN), 1);
    // A disabled window's clicks post nothing.
    EnableWindow(w, FALSE);
    heard.clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    // A paint to wait for again, since the absence of a click cannot be waited for: anything
    // posted would have come before it.
    InvalidateRect(w, nullptr, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_PAINT) > 0; }));
    EXPECT_EQ(countOf(w, WM_LBUTTONDOWN), 0);
    EnableWindow(w, TRUE);
}

} // namespace
