// Dialogs, boxes and file dialogs on a real Wayland compositor, where the
// window draws its own title bar: the fixed-size ones carry a bar of ours
// with the whole caption and a close button only, and no modal construct
// can be minimised away while its owner waits for it.
#include <QAbstractButton>
#include <QPointer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QToolButton>
#include <QWindow>

#include "commdlg.h"
#include "platform/user/caption_bar.h"
#include "platform/user/testing.h"
#include "tests/platform/user/dialog_fixture.h"

namespace dialogtest {
namespace {

using zuvi::user::CaptionBar;
using zuvi::user::testing::frameOf;

// What a frame shows of its title bar.
struct TitleBar {
    bool frameless = false;
    bool qtDecoration = true;
    bool wholeCaption = false;
    int buttons = -1;
};

// Shown and drawn by the compositor: mapped with a buffer it shows.
bool onScreen(const QPointer<QWidget> &frame) {
    return frame && frame->isVisible() && frame->windowHandle() != nullptr &&
           frame->windowHandle()->isExposed();
}

TitleBar titleBarOf(QWidget *frame) {
    TitleBar seen;
    seen.frameless = (frame->windowFlags() & Qt::FramelessWindowHint) != 0;
    // Qt's own title bar on Wayland shows as frame margins.
    seen.qtDecoration =
        frame->windowHandle() != nullptr && frame->windowHandle()->frameMargins().top() > 0;
    if (auto *bar = frame->findChild<CaptionBar *>()) {
        seen.wholeCaption = bar->isVisible() && bar->width() >= bar->minimumSizeHint().width();
        seen.buttons = static_cast<int>(bar->findChildren<QAbstractButton *>().size());
    }
    return seen;
}

class WaylandTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            << "run with QT_QPA_PLATFORM=wayland";
    }
};

TEST_F(WaylandTest, AFixedDialogShowsItsWholeCaptionWithOnlyAClose) {
    OwnerWindow owner;
    TitleBar seen;
    handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            soon([&, d] {
                QPointer<QWidget> frame = frameOf(d);
                when([frame] { return onScreen(frame); },
                     [&, frame] {
                         seen = titleBarOf(frame);
                         auto *bar = frame->findChild<CaptionBar *>();
                         ASSERT_NE(bar, nullptr);
                         // The bar's close button closes as the window
                         // system's would: IDCANCEL.
                         click(bar->findChild<QToolButton *>());
                     });
            });
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(d, IDCANCEL);
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(testInstance(), "NODEFAULT", owner.window, testProc, 0), IDCANCEL);
    EXPECT_TRUE(seen.frameless);
    EXPECT_FALSE(seen.qtDecoration);
    EXPECT_TRUE(seen.wholeCaption);
    EXPECT_EQ(seen.buttons, 1);
}

TEST_F(WaylandTest, ABoxShowsItsWholeCaptionWithOnlyAClose) {
    OwnerWindow owner;
    TitleBar seen;
    soon([&] {
        QPointer<QWidget> box = topModal();
        ASSERT_NE(box, nullptr);
        when([box] { return onScreen(box); },
             [&, box] {
                 seen = titleBarOf(box);
                 key(box, Qt::Key_Return);
             });
    });
    EXPECT_EQ(MessageBoxA(nullptr, "No data", "^_&", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(seen.frameless);
    EXPECT_FALSE(seen.qtDecoration);
    EXPECT_TRUE(seen.wholeCaption);
    EXPECT_EQ(seen.buttons, 1);
}

// Qt's title bar (the file dialog keeps it: it may be resized) minimises
// through the window's state, as a compositor's request would land too.
void minimiseThenWaitForItBack(QPointer<QWidget> frame, bool &wentAway, bool &cameBack,
                               std::function<void()> end) {
    when([frame] { return onScreen(frame); },
         [=, &wentAway, &cameBack] {
             frame->windowHandle()->setWindowState(Qt::WindowMinimized);
             wentAway = (frame->windowHandle()->windowStates() & Qt::WindowMinimized) != 0;
             when(
                 [frame] {
                     return onScreen(frame) && !frame->isMinimized() &&
                            (frame->windowHandle()->windowStates() & Qt::WindowMinimized) == 0;
                 },
                 [=, &cameBack] {
                     cameBack = frame->isVisible() && !frame->isMinimized();
                     end();
                 });
         });
}

TEST_F(WaylandTest, NoDialogOrFileDialogCanBeMinimisedAway) {
    OwnerWindow owner;
    bool wentAway = false, cameBack = false;
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            soon([&, d] {
                minimiseThenWaitForItBack(frameOf(d), wentAway, cameBack,
                                          [d] { EndDialog(d, IDOK); });
            });
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(testInstance(), "FULL", owner.window, testProc, 0), IDOK);
    EXPECT_TRUE(wentAway);
    EXPECT_TRUE(cameBack);
    EXPECT_NE(IsWindowEnabled(owner.window), FALSE);

    if (!realFileDialogsChecked) {
        return;
    }
    wentAway = cameBack = false;
    char name[260] = "";
    OPENFILENAMEA record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = owner.window;
    record.lpstrFilter = "All Files (*.*)\0*.*\0";
    record.lpstrFile = name;
    record.nMaxFile = sizeof name;
    soon([&] {
        auto *dialog = qobject_cast<QFileDialog *>(topModal());
        ASSERT_NE(dialog, nullptr);
        minimiseThenWaitForItBack(dialog, wentAway, cameBack, [dialog] { dialog->reject(); });
    });
    EXPECT_EQ(GetOpenFileNameA(&record), FALSE);
    EXPECT_TRUE(wentAway);
    EXPECT_TRUE(cameBack);
}

} // namespace
} // namespace dialogtest
