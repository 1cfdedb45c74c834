// The device dialogs in-process when the sound server goes away for real:
// killed, or stopped so that it no longer answers. Each test starts a
// server of its own, of the kind the suite runs against, so the shared one
// is left alone. The dialog must stop its device, keep what was recorded,
// come back to idle and say so in one box; Play and Record then work again
// against the server once it is back.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "devices/playback.h"
#include "resources/ids.h"
#include "tests/devices/device_dialog_fixture.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"
#include "tests/support/heard.h"

namespace devicetest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace wave = zuvi::wave::testing;
namespace user = zuvi::user::testing;

enum class Fault { kill, stop };

struct Case {
    const char *what;
    Fault fault;
};
const Case faults[] = {{"the server killed", Fault::kill}, {"the server stopped", Fault::stop}};

class ServerLoss : public DeviceDialogTest {
  protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        char pattern[] = "/tmp/zuvi-loss.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        startServer();
        wave::usePulseBackend();
        onBox = [this](const MessageBoxRecord &) {
            if (!boxAt)
                boxAt = Clock::now();
        };
    }
    void TearDown() override {
        wave::useVirtualBackend();
        server.reset();
        std::filesystem::remove_all(folder);
        DeviceDialogTest::TearDown();
    }
    void startServer() {
        if (!server)
            server.emplace(folder + "/server");
        ASSERT_TRUE(server->start()) << "the private server did not start";
        // Its pipe sources are in its own folder.
        setenv("PA_DIR", (folder + "/server").c_str(), 1);
        ASSERT_TRUE(wavetest::setDefaultDevices("u8sink", "u8fifo"));
    }
    void inflict(Fault f) {
        faultAt = Clock::now();
        ::kill(server->talker(), f == Fault::kill ? SIGKILL : SIGSTOP);
    }
    // The server as it was: a stopped one goes on, a killed one starts again
    // in its place.
    void recover(Fault f) {
        if (f == Fault::stop)
            ::kill(server->talker(), SIGCONT);
        else
            startServer();
    }
    void reportDelay(const char *what) {
        ASSERT_TRUE(boxAt.has_value());
        std::printf("[ measure  ] %s (%s): the box %.0f ms after the loss\n", what,
                    heard::serverUnderTest().pipewire ? "PipeWire" : "PulseAudio",
                    std::chrono::duration<double, std::milli>(*boxAt - faultAt).count());
    }

    std::string folder;
    std::optional<wavetest::PrivateServer> server;
    Clock::time_point faultAt;
    std::optional<Clock::time_point> boxAt;
};

TEST_F(ServerLoss, ThePlayDialogStopsSaysSoOnceAndPlaysAgainOnceTheServerIsBack) {
    for (const Case &c : faults) {
        SCOPED_TRACE(c.what);
        user::clearMessageBoxes();
        boxAt.reset();
        // Ten seconds of 8-bit mono: the loss comes long before its end.
        putSound(currentSlot(), 1, 11025, 8, wavetest::knownSound(110250, 45));
        runDialog(DIALOG_PLAY, playDialogProc, {[&](HWND d) {
                      click(d, IDC_PLAY);
                      whenTrue([] { return outputPosition(playDialog.playback.device) > 0; },
                               [&] { inflict(c.fault); }, Clock::now() + 10s);
                      whenTrue(
                          [&] { return boxAt.has_value() && playDialog.playback.playing == 0; },
                          [&, d] {
                              EXPECT_TRUE(enabled(d, IDC_PLAY));
                              recover(c.fault);
                              click(d, IDC_PLAY);
                              whenTrue(
                                  [] {
                                      return playDialog.playback.playing != 0 &&
                                             outputPosition(playDialog.playback.device) > 0;
                                  },
                                  [d] {
                                      click(d, IDC_STOP);
                                      click(d, IDOK);
                                  },
                                  Clock::now() + 10s);
                          },
                          Clock::now() + 10s);
                  }});
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Sound server lost");
        EXPECT_EQ(boxes()[0].caption, "x_x");
        reportDelay("playing");
    }
}

TEST_F(ServerLoss, TheVoiceDialogStopsKeepsTheRecordingSaysSoOnceAndRecordsAgain) {
    for (const Case &c : faults) {
        SCOPED_TRACE(c.what);
        user::clearMessageBoxes();
        boxAt.reset();
        Bytes fed = wavetest::knownSound(11025, 46); // a second
        uint32_t recordedBeforeLoss = 0;
        std::thread feeder;
        runDialog(DIALOG_VOICE, voiceDialogProc, {[&](HWND d) {
                      click(d, IDC_RECORD);
                      ASSERT_EQ(voiceDialog.recording, 1);
                      feeder = std::thread([&fed] { wavetest::feedFifo("u8.fifo", fed); });
                      // Once some of it is in the file, as a tick writes it.
                      whenTrue([] { return slotStore.slots[otherSlot()].dataLength >= 4000; },
                               [&] {
                                   recordedBeforeLoss = slotStore.slots[otherSlot()].dataLength;
                                   inflict(c.fault);
                               },
                               Clock::now() + 10s);
                      whenTrue([&] { return boxAt.has_value() && voiceDialog.recording == 0; },
                               [&, d] {
                                   // Kept, as Stop keeps it: at least what was in the file.
                                   EXPECT_GE(slotStore.slots[otherSlot()].dataLength,
                                             recordedBeforeLoss);
                                   EXPECT_EQ(voiceDialog.recordingTaken, 1);
                                   EXPECT_TRUE(enabled(d, IDC_RECORD));
                                   recover(c.fault);
                                   click(d, IDC_RECORD);
                                   EXPECT_EQ(voiceDialog.recording, 1);
                                   whenTrue([] { return voiceDialog.recording != 0; },
                                            [d] {
                                                click(d, IDC_STOP);
                                                click(d, IDCANCEL);
                                            },
                                            Clock::now() + 10s);
                               },
                               Clock::now() + 10s);
                  }});
        if (feeder.joinable())
            feeder.join();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Sound server lost");
        EXPECT_EQ(boxes()[0].caption, "x_x");
        reportDelay("recording");
    }
}

} // namespace
} // namespace devicetest
