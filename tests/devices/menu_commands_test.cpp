// "&Record..." and "&Play..." from the main window's menu, with the program
// run in-process from WinMain on the virtual devices: each dialog is owned
// by the main window, and a recording kept in the Voice dialog is drawn.
#include <unistd.h>

#include <QTest>
#include <gtest/gtest.h>

#include "devices.h"
#include "ids.h"
#include "resources.h"
#include "scratch.h"
#include "shell.h"
#include "slots.h"
#include "testing_dialogs.h"
#include "testwav.h"
#include "user/testing.h"
#include "wave/testing.h"

namespace {

namespace user = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

HWND innermostDialog() {
    std::vector<user::OpenModal> modals = user::openModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
        if (it->dialog != nullptr)
            return it->dialog;
    }
    return nullptr;
}

void click(HWND dialog, int id) {
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << "control " << id;
    QTest::mouseClick(user::controlWidget(dialog, id), Qt::LeftButton);
}

bool anyPixelNot(const user::SurfaceCopy &copy, uint32_t colour) {
    for (uint32_t p : copy.pixels) {
        if (p != colour)
            return true;
    }
    return false;
}

TEST(VoiceMenu, RecordAndPlayOpenTheirDialogsOwnedByTheMainWindow) {
    testwav::ScratchFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    wave::useVirtualBackend();
    wave::configureVirtual({});
    user::setMessageBoxHook([](const user::MessageBoxRecord &) { return IDOK; });
    testwav::Bytes voice = testwav::patternBytes(20000, 51);

    bool recordDialogSeen = false;
    bool playDialogSeen = false;
    bool shownAfterRecording = false;
    std::vector<BYTE> played;
    user::clearMessageBoxes();
    std::vector<std::function<void()>> steps = {
        [] { ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_RECORD)); },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            ASSERT_NE(GetDlgItem(d, IDC_FORMAT), nullptr);
            recordDialogSeen = true;
            EXPECT_FALSE(IsWindowEnabled(mainWindow)); // owned: the main window waits
            click(d, IDC_RECORD);
            wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
            wave::advanceVirtual(20000);
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            click(d, IDC_STOP);
            click(d, IDOK);
        },
        [&] {
            EXPECT_EQ(innermostDialog(), nullptr);
            EXPECT_TRUE(IsWindowEnabled(mainWindow));
            EXPECT_EQ(slotStore.generation, 1u);
            EXPECT_EQ(modified, 1);
        },
        [&] {
            // The repaint after the dialog has drawn the recording.
            user::SurfaceCopy copy;
            ASSERT_TRUE(user::copySurface(mainWindow, copy));
            shownAfterRecording = anyPixelNot(copy, 0xFFFFFFFF);
            ASSERT_TRUE(user::triggerMenuItem(mainWindow, CMD_PLAY));
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            ASSERT_NE(GetDlgItem(d, IDC_PAUSE), nullptr);
            playDialogSeen = true;
            EXPECT_FALSE(IsWindowEnabled(mainWindow));
            click(d, IDC_PLAY);
            wave::advanceVirtual(20000);
        },
        [&] {
            HWND d = innermostDialog();
            ASSERT_NE(d, nullptr);
            played = wave::takePlayed();
            click(d, IDOK);
        },
        [] { PostMessageA(mainWindow, WM_CLOSE, 0, 0); },
    };
    // One step per idle moment, in order; after a fatal failure whatever is
    // open is closed so that the loop ends.
    for (auto &step : steps) {
        user::whenIdle([step] {
            if (::testing::Test::HasFatalFailure()) {
                for (HWND d = innermostDialog(); d != nullptr; d = innermostDialog())
                    EndDialog(d, 0);
                PostMessageA(mainWindow, WM_CLOSE, 0, 0);
                return;
            }
            step();
        });
    }
    int code = WinMain(instanceOfResources(&moduleResources), nullptr, const_cast<char *>(""),
                       SW_SHOW);
    user::setMessageBoxHook({});
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(recordDialogSeen);
    EXPECT_TRUE(playDialogSeen);
    EXPECT_TRUE(shownAfterRecording);
    EXPECT_EQ(played, voice);
    EXPECT_TRUE(user::messageBoxes().empty());
}

} // namespace
