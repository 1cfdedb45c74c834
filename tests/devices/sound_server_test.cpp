// The device dialogs in-process on the private sound server: what the Play
// dialog plays reaches the sink whole, and what the Voice dialog records
// from a fed source is kept whole (to the byte, where the server does not
// resample), also while the user-interface thread stalls again and again
// during a long recording.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "devices/playback.h"
#include "platform/user/testing.h"
#include "resources/ids.h"
#include "tests/devices/device_dialog_fixture.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"

namespace devicetest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace wave = zuvi::wave::testing;

class SoundServerDialogs : public DeviceDialogTest {
  protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        if (!wavetest::haveServer())
            GTEST_SKIP() << "no sound server (PULSE_SERVER is not set; scripts/test starts one)";
        wave::usePulseBackend();
    }
    void TearDown() override {
        wave::useVirtualBackend();
        DeviceDialogTest::TearDown();
    }
    Bytes recorded() { return slotData(otherSlot(), slotStore.slots[otherSlot()].dataLength); }
};

struct PlayCase {
    const char *sink;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    size_t bytes;
};

// Played to a sink in the sound's own format; the dialog goes idle by
// itself once the sound has been heard to its end, and the sink hears the
// format's silence after it. The 8-bit case is a new recording's format.
TEST_F(SoundServerDialogs, ThePlayDialogPlaysTheCurrentSoundToTheSinkWholeAndGoesIdle) {
    const PlayCase cases[] = {
        {"s16sink", 2, 44100, 16, 44100 * 4 / 2}, // half a second
        {"u8sink", 1, 11025, 8, 11025 * 2},       // two seconds
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(c.sink);
        ASSERT_TRUE(wavetest::setDefaultDevices(c.sink, std::string(c.sink) + ".monitor"));
        WAVEFORMATEX f = wavetest::pcmFormat(c.channels, c.rate, c.bits);
        Bytes sound = wavetest::testSound(f, c.bytes, 31);
        putSound(currentSlot(), c.channels, c.rate, c.bits, sound);
        wavetest::MonitorCapture capture(c.sink, f);
        ASSERT_TRUE(capture.started());
        bool idle = false;
        runDialog(DIALOG_PLAY, playDialogProc, {[&idle](HWND d) {
                      click(d, IDC_PLAY);
                      whenTrue([d] { return enabled(d, IDC_PLAY); },
                               [d, &idle] {
                                   idle = true;
                                   click(d, IDOK);
                               },
                               Clock::now() + 10s);
                  }});
        EXPECT_TRUE(idle) << "the dialog did not go idle by itself";
        Bytes captured = capture.stopOnceHeard(sound);
        heard::Result r = wavetest::hear(capture, captured, sound, f);
        EXPECT_TRUE(r.whole) << r.why << " (captured " << captured.size() << " bytes)";
        EXPECT_TRUE(r.silentAround) << r.why;
        if (!r.hiccups.empty())
            std::printf("[ hiccups  ] %s\n", wavetest::hiccups(r).c_str());
    }
}

// Feeds a pipe source in real time, in pieces of a tenth of a second, the
// first two at once, so that a feeder a little late on a loaded machine does
// not let a clocked source run dry.
void feedPaced(const std::string &fifo, const Bytes &bytes, const WAVEFORMATEX &format,
               std::atomic<bool> &done) {
    size_t piece = format.nAvgBytesPerSec / 10;
    auto next = Clock::now() - 100ms;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        EXPECT_TRUE(
            wavetest::feedFifo(fifo, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + n))));
        next += 100ms;
        std::this_thread::sleep_for(next - Clock::now());
    }
    EXPECT_TRUE(wavetest::feedFifo(fifo, wavetest::feedTail(format)));
    done = true;
}

struct RecordCase {
    const char *what;
    const char *source;
    const char *fifo;
    RecordFormat format;
    double seconds;
    // Every this often the user-interface thread stops handling messages
    // for stallFor (0: never).
    std::chrono::milliseconds stallEvery, stallFor;
};

// A window whose every message stalls the thread that handles it.
struct Staller {
    HWND window = nullptr;
    static LRESULT proc(HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_USER)
            std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
        return 0;
    }
    Staller() {
        static ATOM registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Staller::proc;
            wc.lpszClassName = "DeviceTestStaller";
            return RegisterClassA(&wc);
        }();
        (void)registered;
        window = CreateWindowExA(0, "DeviceTestStaller", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    }
    ~Staller() { DestroyWindow(window); }
};

TEST_F(SoundServerDialogs, TheVoiceDialogKeepsEveryFedByte) {
    const RecordCase cases[] = {
        {"8-bit mono", "u8fifo", "u8.fifo", {1, 11025, 8}, 4.0, 0ms, 0ms},
        {"16-bit stereo, a minute, the interface stalling",
         "s16fifo",
         "s16.fifo",
         {2, 44100, 16},
         61.0,
         3000ms,
         500ms},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wavetest::setDefaultDevices("s16sink", c.source));
        formatChosen = 1;
        PendingFormat = c.format;
        WAVEFORMATEX f = wavetest::pcmFormat(c.format.channels, c.format.rate, c.format.bits);
        uint32_t rate = f.nAvgBytesPerSec;
        Bytes fed = wavetest::testSound(f, static_cast<size_t>(c.seconds * rate) / 4 * 4, 41);
        // A clocked source sends silence before the fed bytes, and they
        // reach the recording a little after they are written.
        bool clocked = heard::serverUnderTest().clockedSources;
        uint32_t before = 0;
        std::atomic<bool> fedAll{false};
        std::atomic<bool> recording{false};
        std::thread feeder;
        std::thread staller;
        Staller stall;
        runDialog(DIALOG_VOICE, voiceDialogProc, {[&](HWND d) {
                      click(d, IDC_RECORD);
                      ASSERT_EQ(voiceDialog.recording, 1);
                      recording = true;
                      // The recorder runs first; then the known bytes go in.
                      before = inputPosition(voiceDialog.device);
                      feeder = std::thread(feedPaced, c.fifo, std::cref(fed), f, std::ref(fedAll));
                      if (c.stallEvery.count() > 0) {
                          staller = std::thread([&, window = stall.window] {
                              while (!fedAll) {
                                  std::this_thread::sleep_for(c.stallEvery);
                                  PostMessageA(window, WM_USER,
                                               static_cast<WPARAM>(c.stallFor.count()), 0);
                              }
                          });
                      }
                      whenTrue(
                          [&] {
                              return fedAll && inputPosition(voiceDialog.device) >=
                                                   before + fed.size() + (clocked ? rate / 2 : 0);
                          },
                          [d] {
                              click(d, IDC_STOP);
                              click(d, IDCANCEL);
                          },
                          Clock::now() + std::chrono::milliseconds(
                                             static_cast<int>(c.seconds * 1000) + 20000));
                  }});
        if (feeder.joinable())
            feeder.join();
        if (staller.joinable())
            staller.join();
        ASSERT_TRUE(recording);
        Bytes got = recorded();
        heard::Result r = wavetest::hear(got, fed, f);
        EXPECT_TRUE(r.whole) << r.why << " (recorded " << got.size() << " bytes)";
        EXPECT_TRUE(r.silentAround) << r.why;
        if (!r.hiccups.empty())
            std::printf("[ hiccups  ] %s\n", wavetest::hiccups(r).c_str());
        if (!clocked) {
            EXPECT_EQ(got.size(), fed.size());
            auto differ = std::mismatch(got.begin(), got.end(), fed.begin(), fed.end());
            EXPECT_TRUE(got == fed) << "first difference at byte " << (differ.first - got.begin());
        }
        const SoundSlot &other = slotStore.slots[otherSlot()];
        EXPECT_EQ(other.channels, c.format.channels);
        EXPECT_EQ(other.sampleRate, c.format.rate);
        EXPECT_EQ(other.bitsPerSample, c.format.bits);
    }
}

TEST_F(SoundServerDialogs, AfterAFileTheInputCannotRecordFormatAndRecordStillWork) {
    // The slot a recording goes into holds a 24-bit sound, as Open leaves
    // it when a 24-bit file is followed by an 8-bit one; nothing chosen.
    ASSERT_TRUE(wavetest::setDefaultDevices("s16sink", "u8fifo"));
    putSound(otherSlot(), 1, 11025, 24, testwav::patternBytes(3000, 43));
    WAVEFORMATEX f = wavetest::pcmFormat(1, 11025, 8);
    Bytes fed = wavetest::testSound(f, 11025, 44); // a second
    bool clocked = heard::serverUnderTest().clockedSources;
    uint32_t before = 0;
    std::atomic<bool> fedAll{false};
    std::thread feeder;
    RecordFormat shown{};
    runDialog(DIALOG_VOICE, voiceDialogProc,
              {[](HWND d) { click(d, IDC_FORMAT); },
               [&](HWND setup) {
                   ASSERT_NE(GetDlgItem(setup, IDC_BITS), nullptr) << "Wave Format Setup is not up";
                   shown = PendingFormat;
                   click(setup, IDCANCEL);
               },
               [&](HWND d) {
                   click(d, IDC_RECORD);
                   ASSERT_EQ(voiceDialog.recording, 1);
                   before = inputPosition(voiceDialog.device);
                   feeder = std::thread(feedPaced, "u8.fifo", std::cref(fed), f, std::ref(fedAll));
                   whenTrue(
                       [&] {
                           return fedAll &&
                                  inputPosition(voiceDialog.device) >=
                                      before + fed.size() + (clocked ? f.nAvgBytesPerSec / 2 : 0);
                       },
                       [d] {
                           click(d, IDC_STOP);
                           click(d, IDCANCEL);
                       },
                       Clock::now() + 20s);
               }});
    if (feeder.joinable())
        feeder.join();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text;
    EXPECT_EQ(shown.channels, 1);
    EXPECT_EQ(shown.rate, 11025u);
    EXPECT_EQ(shown.bits, 8);
    EXPECT_EQ(slotStore.slots[otherSlot()].bitsPerSample, 8);
    heard::Result r = wavetest::hear(recorded(), fed, f);
    EXPECT_TRUE(r.whole) << r.why;
    if (!clocked) {
        EXPECT_TRUE(recorded() == fed);
    }
}

} // namespace
} // namespace devicetest
