// Top-level frames: the native registry, what a frame is made of (title,
// icon, menu bar from the resources, placement), showing, and the close box.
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

// The test reads everything it needs from the native record while the window lives, then destroys
// the window and asks the same lookups again. The assertions on the record, its frame and its
// client come first because the later lines go through those pointers.
TEST_F(WindowTest, ATopLevelWindowHasItsFrameBeforeCreateAndLosesItAfterDestroy) {
    HWND w = makeMain();
    ASSERT_NE(w, nullptr);
    zuvi::user::NativeWindow *native = zuvi::user::nativeOf(w);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->frame);
    ASSERT_TRUE(native->client);
    EXPECT_TRUE(native->drawsSurface);
    // WM_CREATE could already ask for the client size.
    EXPECT_GT(clientAtCreate.right, 0);
    EXPECT_GT(clientAtCreate.bottom, 0);
    // Both widgets lead back to the same handle, so a Qt event that arrives at either one can be
    // traced to its window.
    EXPECT_EQ(zuvi::user::windowOfWidget(native->frame), w);
    EXPECT_EQ(zuvi::user::windowOfWidget(native->client), w);
    EXPECT_EQ(native->frame->windowTitle(), QString("zuvitest"));
    EXPECT_FALSE(native->frame->windowIcon().isNull());
    // This pointer is good only while the window lives. After DestroyWindow the lookup gives null,
    // so info must not be read past that call.
    const zuvi::user::ClassInfo *info = zuvi::user::classInfoOf(w);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info->instance, testInstance());

    // A guarded pointer of the test's own is needed here: the native record is gone once
    // DestroyWindow returns, and a plain QWidget pointer could not tell that the widget was
    // deleted.
    QPointer<QWidget> frame = native->frame.data();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(zuvi::user::nativeOf(w), nullptr);
    EXPECT_EQ(zuvi::user::classInfoOf(w), nullptr);
    EXPECT_TRUE(frame.isNull()); // no procedure was running: deleted at once
}

// Each row creates one window and compares the presence of a native record with the expected
// answer. Style alone does not decide: WS_OVERLAPPEDWINDOW gets a frame with a null parent but
// none under HWND_MESSAGE, and style 0 gets none even at top level.
TEST_F(WindowTest, OnlyCaptionedOrPopupTopLevelWindowsGetFrames) {
    struct Case {
        DWORD style;
        HWND parent;
        bool framed;
    };
    HWND main = makeMain();
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, nullptr, true},       {WS_POPUP, nullptr, true}, {0, nullptr, false},
        {WS_OVERLAPPEDWINDOW, HWND_MESSAGE, false}, {WS_CHILD, main, false},
    };
    for (const Case &c : cases) {
        HWND w = CreateWindowExA(0, "PlainWindow", "", c.style, 0, 0, 100, 100, c.parent, nullptr,
                                 nullptr, nullptr);
        made.push_back(w);
        ASSERT_NE(w, nullptr);
        // The style is printed in hex, so that a failing row can be matched with its WS_ bits.
        EXPECT_EQ(zuvi::user::nativeOf(w) != nullptr, c.framed) << std::hex << c.style;
        // WS_OVERLAPPEDWINDOW contains the WS_CAPTION bits, so the masked value is not zero and
        // the frameless flag must be off. WS_POPUP has none of them: the mask gives 0 and the flag
        // must be on.
        if (c.framed) {
            // Only a window with a caption has the window system's frame.
            EXPECT_EQ(seam::frameOf(w)->windowFlags().testFlag(Qt::FramelessWindowHint),
                      (c.style & WS_CAPTION) == 0);
        }
    }
}

// A platform class: the factory sees the window before its procedure does.
std::vector<std::string> platformOrder;
// Runs while the window is being created, before WM_CREATE. It logs whether the handle already
// counts as a window, and hands over a record with a control id but no widgets. For a child window
// hMenu carries the id, so the pointer is turned back into the number it was made from, here 1013.
std::unique_ptr<zuvi::user::NativeWindow> probeFactory(HWND window, const CREATESTRUCTA &create) {
    platformOrder.push_back(IsWindow(window) ? "factory" : "factory without window");
    auto native = std::make_unique<zuvi::user::NativeWindow>();
    native->controlId = static_cast<int>(reinterpret_cast<intptr_t>(create.hMenu));
    return native;
}
// Logs at the two ends of the window's life whether the native record can be found. Other messages
// leave no trace, so the log stays short enough to compare whole. Returning 0 for WM_CREATE lets
// the creation go on.
LRESULT probeProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CREATE) {
        platformOrder.push_back(zuvi::user::nativeOf(window) != nullptr ? "create with native"
                                                                        : "create without native");
    }
    if (message == WM_DESTROY) {
        platformOrder.push_back(zuvi::user::nativeOf(window) != nullptr ? "destroy with native"
                                                                        : "destroy without native");
    }
    return 0;
}

TEST_F(WindowTest, APlatformClassGetsItsNativeSideBeforeCreateAndKeepsItThroughDestroy) {
    ASSERT_NE(zuvi::user::registerPlatformClass("ProbeControl", probeProc, probeFactory), 0);
    HWND main = makeMain();
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's menu argument is its id
    auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(1013));
    // The class was registered as "ProbeControl" and is asked for in lower case: class names match
    // regardless of case.
    HWND control =
        CreateWindowExA(0, "probecontrol", "", WS_CHILD, 0, 0, 10, 10, main, id, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(zuvi::user::nativeOf(control), nullptr);
    EXPECT_EQ(zuvi::user::nativeOf(control)->controlId, 1013);
    // Only the parent is destroyed by hand. The record must still be there when the child's
    // procedure gets WM_DESTROY, and be gone when this call returns.
    DestroyWindow(main); // the child goes with its parent, after the parent heard WM_DESTROY
    EXPECT_EQ(zuvi::user::nativeOf(control), nullptr);
    // The whole log is compared, so a factory that ran twice or too late would fail as surely as
    // one that did not run.
    const std::vector<std::string> expected{"factory", "create with native", "destroy with native"};
    EXPECT_EQ(platformOrder, expected);
}

// Pressing the close box leads to WM_CLOSE, whose handling destroys the window, all before
// pressCloseBox returns. The frame widget outlives the handle for a while, because it may not be
// deleted while its own close event is still on the stack.
TEST_F(WindowTest, CloseBoxSendsCloseWhichDestroysAndTheFrameGoesAtTheOutermostLoop) {
    HWND w = makeMain();
    showMain(w);
    QPointer<QWidget> frame = seam::frameOf(w);
    // Creation and showing were recorded as well. Without this the exact comparison of the heard
    // messages would include them.
    heard.clear();
    ASSERT_TRUE(seam::pressCloseBox(w));
    EXPECT_EQ(heardBy(w), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    // DestroyWindow ran inside the close handler: the frame was only hidden.
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->isVisible());
    MSG m;
    // The message itself does not matter, and none need be waiting. Called outside any window
    // procedure, this is the outermost loop, where the delayed delete of the frame is carried out.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(frame.isNull());
}

// The first half compares the Qt menu tree with the resource, and the second triggers items by id
// and watches for WM_COMMAND. Sizes are asserted before indexing, since a short list would make
// the element access invalid.
TEST_F(WindowTest, TheClassMenuBecomesTheMenuBarAndItsItemsPostCommands) {
    HWND w = makeMain();
    QWidget *frame = seam::frameOf(w);
    auto *bar = frame->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QList<QAction *> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QString("&File"));
    EXPECT_EQ(top[1]->text(), QString("&Operation"));
    QList<QAction *> file = top[0]->menu()->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), QString("&Open..."));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->text(), QString("E&xit"));
    QList<QAction *> operation = top[1]->menu()->actions();
    ASSERT_EQ(operation.size(), 1);
    // The only entry of this menu is itself a submenu, so nesting below the first level is covered
    // and Echo sits two levels under the bar.
    ASSERT_NE(operation[0]->menu(), nullptr);
    EXPECT_EQ(operation[0]->menu()->actions().at(0)->text(), QString("&Echo"));

    struct Case {
        UINT id;
    };
    for (Case c : {Case{cmdOpen}, Case{cmdExit}, Case{cmdEcho}}) {
        // Cleared for each id, or the command of the previous round would end the wait at once and
        // be compared with the wrong id.
        heard.clear();
        ASSERT_TRUE(seam::triggerMenuItem(w, c.id));
        // Posted, not sent: nothing until the loop runs.
        EXPECT_EQ(countOf(w, WM_COMMAND), 0);
        ASSERT_TRUE(pumpUntil([&] { return countOf(w, WM_COMMAND) > 0; }));
        for (const Heard &h : heard) {
            if (h.window == w && h.message == WM_COMMAND) {
                // The high word of wParam is 0 for a menu and 1 for an accelerator. lParam is 0
                // because no control sent the command.
                EXPECT_EQ(h.wParam, MAKEWPARAM(c.id, 0));
                EXPECT_EQ(h.lParam, 0);
            }
        }
    }
    // An id that no item carries is reported as not found.
    EXPECT_FALSE(seam::triggerMenuItem(w, 12345));
}

TEST_F(WindowTest, LoadMenuFindsMenusRegardlessOfCaseAndTheMenuArgumentWins) {
    EXPECT_NE(LoadMenuA(testInstance(), "testmenu"), nullptr);
    // Equal handles, not just two that are not null: every spelling of the name leads to the same
    // loaded menu.
    EXPECT_EQ(LoadMenuA(testInstance(), "TestMenu"), LoadMenuA(testInstance(), "TESTMENU"));
    EXPECT_EQ(LoadMenuA(testInstance(), "NoSuchMenu"), nullptr);
    // The name exists only in the test's own instance, so a null instance finds nothing.
    EXPECT_EQ(LoadMenuA(nullptr, "TESTMENU"), nullptr);
    // A class without a menu, given one at creation.
    HWND w = CreateWindowExA(0, "PlainWindow", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             LoadMenuA(testInstance(), "TESTMENU"), testInstance(), nullptr);
    made.push_back(w);
    EXPECT_NE(seam::frameOf(w)->findChild<QMenuBar *>(), nullptr);
    // The counterpart: the same call without a menu gives no bar, so the bar above came from the
    // argument and not from the class.
    HWND bare =
        CreateWindowExA(0, "PlainWindow", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(), nullptr);
    made.push_back(bare);
    EXPECT_EQ(seam::frameOf(bare)->findChild<QMenuBar *>(), nullptr);
}

TEST_F(WindowTest, ResourcesAndClassRecordsAreChecked) {
    WNDCLASSEXA wc{};
    // The procedure and the name are filled in, so the size, four bytes short, is the only reason
    // left to refuse the record.
    wc.cbSize = sizeof(WNDCLASSEXA) - 4;
    wc.lpfnWndProc = recordProc;
    wc.lpszClassName = "WrongSizeClass";
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the system names it by number
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(testInstance(), "NoSuchIcon"), nullptr);
    EXPECT_EQ(LoadIconA(testInstance(), "TESTICON"), LoadIconA(testInstance(), "testicon"));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the system names it by number
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // The icon's picture is its palette's colours, row by row.
    HWND w = makeMain();
    // The size asked for is the icon's own, so no scaling mixes the pixels. RGB32 sets the alpha
    // byte to 0xFF, which makes the values comparable: black and red in the top row, blue at the
    // left of the second.
    QImage icon =
        seam::frameOf(w)->windowIcon().pixmap(2, 2).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(icon.size(), QSize(2, 2));
    EXPECT_EQ(icon.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(icon.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(icon.pixel(0, 1), 0xFF0000FFu);
}

// Walks one window through a chain of states. Each row starts from the state the row before left
// behind, so the order of the table is part of the test.
TEST_F(WindowTest, ShowWindowShowsHidesAndReportsTheState) {
    HWND w = makeMain();
    EXPECT_FALSE(IsWindowVisible(w)); // created hidden
    struct Case {
        int show;
        bool visible;
        WPARAM sizeKind;
    };
    const Case cases[] = {
        {SW_SHOWDEFAULT, true, SIZE_RESTORED}, {SW_SHOWMAXIMIZED, true, SIZE_MAXIMIZED},
        {SW_RESTORE, true, SIZE_RESTORED},     {SW_MINIMIZE, true, SIZE_MINIMIZED},
        {SW_SHOWNORMAL, true, SIZE_RESTORED},  {SW_HIDE, false, SIZE_RESTORED},
    };
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded,
    // so the expected result is always the previous row's state. A minimised window still counts
    // as visible.
    bool wasVisible = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.show);
        heard.clear();
        EXPECT_EQ(ShowWindow(w, c.show) != FALSE, wasVisible);
        settle();
        EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visible);
        wasVisible = c.visible;
        // A hidden window has no size to check, so the sizeKind in the SW_HIDE row is not looked
        // at.
        if (!c.visible) {
            continue;
        }
        // The last size reported is the state's.
        WPARAM last = 99;
        LPARAM lastSize = 0;
        for (const Heard &h : heard) {
            if (h.window == w && h.message == WM_SIZE) {
                last = h.wParam;
                lastSize = h.lParam;
            }
        }
        if (c.show != SW_SHOWNORMAL) { // from minimised back to normal reports too
            EXPECT_EQ(last, c.sizeKind);
        }
        RECT client;
        GetClientRect(w, &client);
        // Minimised means an empty client: both the reported size and the one asked for are 0.
        if (c.sizeKind == SIZE_MINIMIZED) {
            EXPECT_EQ(lastSize, 0);
            EXPECT_EQ(client.right, 0);
        } else if (last != 99) {
            // When a size was reported, its low and high words must agree with what GetClientRect
            // says now. With 99, which is no SIZE_ value, none was reported and there is nothing
            // to compare.
            EXPECT_EQ(LOWORD(lastSize), client.right);
            EXPECT_EQ(HIWORD(lastSize), client.bottom);
        }
    }
    // Restored from minimised, all of it is painted again (on its background).
    ShowWindow(w, SW_SHOWNORMAL);
    settle();
    ShowWindow(w, SW_MINIMIZE);
    settle();
    // Cleared only after the window is minimised and settled, so the last paint recorded below
    // belongs to the restore.
    paints.clear();
    ShowWindow(w, SW_RESTORE);
    UpdateWindow(w);
    ASSERT_FALSE(paints.empty());
    RECT client;
    GetClientRect(w, &client);
    EXPECT_TRUE(sameRect(paints.back().rcPaint, client));
}

// Sizes passed to CreateWindowExA are Qt's logical pixels for the frame, while GetClientRect
// answers in device pixels. CW_USEDEFAULT stands for 640 by 480.
TEST_F(WindowTest, DefaultPlacesGiveASensibleSizeAndGivenSizesAreKept) {
    HWND defaulted = makeMain();
    EXPECT_EQ(seam::frameOf(defaulted)->size(), QSize(640, 480));
    HWND given = CreateWindowExA(0, "PlainWindow", "given", WS_OVERLAPPEDWINDOW, 20, 30, 320, 240,
                                 nullptr, nullptr, testInstance(), nullptr);
    made.push_back(given);
    EXPECT_EQ(seam::frameOf(given)->size(), QSize(320, 240));
    EXPECT_EQ(seam::frameOf(given)->pos(), QPoint(20, 30));
    // Without a menu the client is the whole frame.
    RECT client;
    GetClientRect(given, &client);
    // The size is scaled first and then rounded to whole pixels. At a ratio of 1.5, 320 by 240
    // becomes 480 by 360.
    EXPECT_EQ(client.right, (QSizeF(320, 240) * seam::devicePixelRatio(given)).toSize().width());
    EXPECT_EQ(client.bottom, (QSizeF(320, 240) * seam::devicePixelRatio(given)).toSize().height());
}

} // namespace
