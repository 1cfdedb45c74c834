// The device dialogs run in-process on real windows (offscreen), with the
// store on real temp files and the virtual audio device; a test hands the
// dialog's modal loop a list of steps, each run in one idle moment, as a
// user's actions come one after another.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winuser.h"
#include "devices/devices.h"
#include "devices/dialogs.h"
#include "platform/user/testing_dialogs.h"
#include "platform/wave/wave_testing.h"
#include "tests/support/storesession.h"

namespace devicetest {

using Step = std::function<void(HWND dialog)>;
using zuvi::user::testing::MessageBoxRecord;

class DeviceDialogTest : public StoreTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the dialog by template name, owned by owner, and runs the steps
    // in its idle moments; the last step is expected to close it. A step
    // that fails fatally skips the rest, and the dialog is closed for it.
    void runDialog(const char *templateName, DLGPROC proc, std::vector<Step> steps,
                   HWND owner = nullptr);
    // The same for a dialog that open opens, as a menu command does; open
    // gives what the dialog ended with.
    void runModal(const std::function<INT_PTR()> &open, std::vector<Step> steps);

    // A user's click on an enabled control; a click on a disabled one fails.
    static void click(HWND dialog, int id);
    static bool enabled(HWND dialog, int id);
    // The buttons' states, as "Name:on/off" pairs ("Record:on"), for comparing
    // whole tables.
    static std::string buttons(HWND dialog, const std::vector<int> &ids);
    // The dialog innermost in the stack of modal dialogs, or null.
    static HWND innermostDialog();

    // The boxes shown so far (all answered OK), and what the test wanted to
    // know at the moment each one came up.
    const std::vector<MessageBoxRecord> &boxes() const;
    std::function<void(const MessageBoxRecord &)> onBox;
};

// For real devices, whose time is the clock's: runs then in an idle moment
// once condition holds, or once limit has passed (a failure then). The
// user-interface thread goes on handling messages meanwhile.
void whenTrue(std::function<bool()> condition, std::function<void()> then,
              std::chrono::steady_clock::time_point limit);

// frames of the virtual clock: each open device plays or records that much.
void advance(uint32_t frames);
std::vector<BYTE> played();

} // namespace devicetest
