/*
 * Drives modal dialogs from tests, which would otherwise be stuck inside the dialog's own loop.
 * Steps are queued as idle callbacks before the dialog opens, so they run from within that loop,
 * and a closing guard queued behind them ends whatever is still open. The callbacks of one run
 * share a token that turns leftovers of an earlier run into nothing, and pendingWaits holds the
 * guard back while whenTrue is polling. SetUp has to come before runDialog, because it supplies
 * appInstance, the virtual devices and the message box hook.
 */
#include "tests/devices/device_dialog_fixture.h"

#include <QPushButton>
#include <QTest>
#include <thread>

#include "resources.h"
#include "platform/user/testing.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"

namespace devicetest {

// Waits of whenTrue still going on: the closing guard waits for them.
static int pendingWaits = 0;

namespace wave = zuvi::wave::testing;
namespace user = zuvi::user::testing;

void DeviceDialogTest::SetUp() {
    StoreTest::SetUp();
    wave::useVirtualBackend();
    wave::configureVirtual({});
    appInstance = instanceOfResources(&moduleResources);
    resetDeviceDialogs();
    user::clearMessageBoxes();
    user::setMessageBoxHook([this](const MessageBoxRecord &box) {
        // onBox is looked up when a box comes up, so a test may set or change it at any time after
        // SetUp.
        if (onBox)
            onBox(box);
        return IDOK;
    });
}

void DeviceDialogTest::TearDown() {
    // The hook holds this, so it must go before the fixture does.
    user::setMessageBoxHook({});
    user::clearMessageBoxes();
    StoreTest::TearDown();
}

void DeviceDialogTest::runDialog(const char *templateName, DLGPROC proc, std::vector<Step> steps,
                                 HWND owner) {
    runModal([&] { return DialogBoxParamA(appInstance, templateName, owner, proc, 0); },
             std::move(steps));
}

void DeviceDialogTest::runModal(const std::function<INT_PTR()> &open, std::vector<Step> steps) {
    // Steps that outlive their dialog (one that closed itself while opening)
    // run later as nothing.
    static int running = 0;
    static int next = 0;
    // Tokens start at 1, so none of them equals the 0 that running has between runs.
    int token = ++next;
    auto failed = std::make_shared<bool>(false);
    for (Step &step : steps) {
        user::whenIdle([failed, token, step = std::move(step)] {
            HWND dialog = innermostDialog();
            if (*failed || dialog == nullptr || running != token)
                return;
            step(dialog);
            // Asked after the step, and about the whole test: a fatal failure inside a helper such
            // as click returns only from that helper, and is noticed here once the step ends.
            if (::testing::Test::HasFatalFailure())
                *failed = true;
        });
    }
    // Whatever is still open after the last step is closed: a test that went
    // wrong must not hang in the loop.
    std::function<void()> guard = [token, &guard] {
        // This comes before any use of guard, a local of runModal held by reference: a call after
        // the return finds running changed and leaves it alone.
        if (running != token)
            return;
        // A step that calls whenTrue queues its wait behind the guard, which would otherwise close
        // the dialog before the wait is over.
        if (pendingWaits > 0) {
            user::whenIdle(guard);
            return;
        }
        // Bounded, so that a dialog that refuses to go cannot keep the guard here; ADD_FAILURE is
        // not fatal and lets the closing go on.
        for (int i = 0; i < 4; ++i) {
            HWND dialog = innermostDialog();
            if (dialog == nullptr)
                return;
            ADD_FAILURE() << "a dialog was still open after the last step";
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
            EndDialog(dialog, 0);
        }
    };
    user::whenIdle(guard);
    running = token;
    INT_PTR result = open();
    running = 0;
    EXPECT_EQ(result, 0);
}

bool DeviceDialogTest::enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

void DeviceDialogTest::click(HWND dialog, int id) {
    QWidget *widget = user::controlWidget(dialog, id);
    ASSERT_NE(widget, nullptr) << "no control " << id;
    ASSERT_TRUE(enabled(dialog, id)) << "control " << id << " is disabled";
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The buttons by the names a failure message should show.
static std::string buttonName(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDC_RECORD:
        return "Record";
    case IDC_PLAY:
        return "Play";
    case IDC_STOP:
        return "Stop";
    case IDC_FORMAT:
        return "Format";
    case IDC_PAUSE:
        return "Pause";
    case IDC_RESTART:
        return "Restart";
    default:
        return std::to_string(id);
    }
}

std::string DeviceDialogTest::buttons(HWND dialog, const std::vector<int> &ids) {
    std::string out;
    for (int id : ids) {
        if (!out.empty())
            out += ' ';
        // With Record enabled and Stop disabled the result is "Record:on Stop:off".
        out += buttonName(id) + (enabled(dialog, id) ? ":on" : ":off");
    }
    return out;
}

HWND DeviceDialogTest::innermostDialog() {
    std::vector<user::OpenModal> modals = user::openModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
        if (it->dialog != nullptr)
            return it->dialog;
    }
    return nullptr;
}

const std::vector<MessageBoxRecord> &DeviceDialogTest::boxes() const {
    return user::messageBoxes();
}

void whenTrue(std::function<bool()> condition, std::function<void()> then,
              std::chrono::steady_clock::time_point limit) {
    ++pendingWaits;
    user::whenIdle([condition = std::move(condition), then = std::move(then), limit]() mutable {
        // Balances the increment made when this was queued; polling again counts itself anew, so
        // pendingWaits drops for good only when the wait ends.
        --pendingWaits;
        if (condition()) {
            then();
            return;
        }
        // The condition is tried first, so one that holds at the last poll still counts. After the
        // limit then runs all the same, since it may be what closes the dialog.
        if (std::chrono::steady_clock::now() >= limit) {
            ADD_FAILURE() << "gave up waiting";
            then();
            return;
        }
        // Idle moments come back to back; a short nap keeps this from
        // spinning while the devices work.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        whenTrue(std::move(condition), std::move(then), limit);
    });
}

void advance(uint32_t frames) {
    wave::advanceVirtual(frames);
}

std::vector<BYTE> played() {
    return wave::takePlayed();
}

} // namespace devicetest
