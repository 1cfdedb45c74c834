// The loop itself: deferred deletes, the quit message, and idle steps in the
// outermost and nested loops.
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

// deleteLater() from a procedure the loop dispatched: Qt's own loop would
// run it, a loop made of processEvents never does.
QPointer<QObject> doomed;
LRESULT deleteLaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER && doomed) {
        doomed->deleteLater();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, DeleteLaterFromAProcedureRunsAtTheNextOutermostGetMessage) {
    ASSERT_TRUE(registerTestClass("DeleteLaterWindow", 0, deleteLaterProc, nullptr));
    HWND w = CreateWindowExA(0, "DeleteLaterWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             nullptr, nullptr);
    made.push_back(w);
    doomed = new QObject; // NOLINT: deleteLater owns it
    PostMessageA(w, WM_USER, 0, 0);
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
    EXPECT_FALSE(doomed.isNull());
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_TRUE(doomed.isNull());
}

TEST_F(WindowTest, TheQuitMessageIsTakenOnceSoALaterLoopRunsOn) {
    HWND w = makeMain();
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
    PostMessageA(w, WM_USER + 1, 0, 0);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
}

// whenIdle: steps run one per idle moment, in order, in whichever loop is
// waiting, the outermost or a nested one.
std::vector<std::string> idleLog;
LRESULT idleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        idleLog.push_back("message " + std::to_string(wParam));
    }
    if (message == WM_USER + 1) {
        // A modal loop of the window's own, until WM_USER + 2 arrives.
        idleLog.push_back("nested loop");
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0)) {
            if (m.message == WM_USER + 2) {
                idleLog.push_back("nested loop ends");
                break;
            }
            DispatchMessageA(&m);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, IdleStepsRunOnePerIdleMomentInOrderAlsoInANestedLoop) {
    ASSERT_TRUE(registerTestClass("IdleWindow", 0, idleProc, nullptr));
    HWND w = CreateWindowExA(0, "IdleWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    made.push_back(w);
    idleLog.clear();
    seam::whenIdle([w] {
        idleLog.push_back("step 1");
        PostMessageA(w, WM_USER, 1, 0);
        PostMessageA(w, WM_USER, 2, 0);
    });
    seam::whenIdle([w] {
        idleLog.push_back("step 2");
        PostMessageA(w, WM_USER + 1, 0, 0);
    });
    seam::whenIdle([w] {
        idleLog.push_back("step 3");
        PostMessageA(w, WM_USER, 3, 0);
    });
    seam::whenIdle([w] {
        idleLog.push_back("step 4");
        PostMessageA(w, WM_USER + 2, 0, 0);
    });
    seam::whenIdle([] {
        idleLog.push_back("step 5");
        PostQuitMessage(0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
    }
    const std::vector<std::string> expected{"step 1",           "message 1", "message 2", "step 2",
                                            "nested loop",      "step 3",    "message 3", "step 4",
                                            "nested loop ends", "step 5"};
    EXPECT_EQ(idleLog, expected);
}

} // namespace
