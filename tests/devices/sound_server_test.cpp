// The device dialogs in-process on the private sound server: what the Play
// dialog plays reaches the sink exactly, and what the Voice dialog records
// from a fed source is kept to the byte, also while the user-interface
// thread stalls again and again during a long recording.
#include <algorithm>
#include <atomic>
#include <thread>

#include "dialog_fixture.h"
#include "driver.h"
#include "ids.h"
#include "playback.h"
#include "server.h"
#include "user/testing.h"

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

TEST_F(SoundServerDialogs, ThePlayDialogPlaysTheCurrentSoundToTheSinkExactly) {
    ASSERT_TRUE(wavetest::setDefaultDevices("s16sink", "s16sink.monitor"));
    Bytes sound = wavetest::knownSound(4 * 44100 / 2 * 2, 31); // half a second, stereo 16-bit
    putSound(currentSlot(), 2, 44100, 16, sound);
    wavetest::MonitorCapture capture("s16sink", wavetest::pcmFormat(2, 44100, 16));
    ASSERT_TRUE(capture.started());
    runDialog(DIALOG_PLAY, playDialogProc, {[](HWND d) {
                  click(d, IDC_PLAY);
                  whenTrue([d] { return enabled(d, IDC_PLAY); }, [d] { click(d, IDOK); },
                           Clock::now() + 10s);
              }});
    Bytes captured = capture.stopOnceHeard(sound);
    EXPECT_TRUE(wavetest::findSound(captured, sound).has_value())
        << "captured " << captured.size() << " bytes; the sound's start "
        << (wavetest::findSound(captured, Bytes(sound.begin(), sound.begin() + 64)) ? "is"
                                                                                    : "is not")
        << " among them";
}

// Feeds a pipe source in real time, in pieces of a tenth of a second. A
// clocked source (PipeWire's) keeps the last part of a quantum until more
// comes: a fifth of a second of silence follows the bytes there.
void feedPaced(const std::string &fifo, const Bytes &bytes, uint32_t bytesPerSecond,
               std::atomic<bool> &done, BYTE silence = 0) {
    Bytes all = bytes;
    if (wavetest::serverTraits().clockedSources)
        all.insert(all.end(), bytesPerSecond / 5 / 4 * 4, silence);
    size_t piece = bytesPerSecond / 10;
    auto next = Clock::now();
    for (size_t at = 0; at < all.size(); at += piece) {
        size_t n = std::min(piece, all.size() - at);
        EXPECT_TRUE(
            wavetest::feedFifo(fifo, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                                           all.begin() + static_cast<std::ptrdiff_t>(at + n))));
        next += 100ms;
        std::this_thread::sleep_for(next - Clock::now());
    }
    done = true;
}

// Whether what was recorded holds the fed bytes, whole and in order: all of
// it and nothing else, or, from a clocked pipe source (PipeWire's), with the
// silence it sends while the feeder is late before, between and after them.
::testing::AssertionResult holdsFed(const Bytes &recorded, const Bytes &fed, uint16_t bits) {
    if (!wavetest::serverTraits().clockedSources) {
        if (recorded == fed)
            return ::testing::AssertionSuccess();
        auto differ = std::mismatch(recorded.begin(), recorded.end(), fed.begin(), fed.end());
        return ::testing::AssertionFailure()
               << recorded.size() << " bytes recorded of " << fed.size()
               << " fed, the first difference at byte " << (differ.first - recorded.begin());
    }
    const BYTE silence = bits == 8 ? 0x80 : 0x00;
    size_t r = 0, f = 0;
    while (r < recorded.size() && f < fed.size()) {
        if (recorded[r] == fed[f])
            ++f;
        else if (recorded[r] != silence || f % (bits / 8) != 0)
            return ::testing::AssertionFailure() << "fed byte " << f << " is not there";
        ++r;
    }
    if (f < fed.size())
        return ::testing::AssertionFailure() << "the recording ends at fed byte " << f;
    return ::testing::AssertionSuccess();
}

// Whether the recording written so far holds the last bytes fed: then every
// fed byte is in.
bool recordingHasTail(const Bytes &fed) {
    const SoundSlot &slot = slotStore.slots[otherSlot()];
    const uint32_t window = 65536, tail = 64;
    uint32_t from = slot.dataLength > window ? slot.dataLength - window : 0;
    Bytes bytes(slot.dataLength - from);
    if (bytes.size() < tail ||
        mmioSeek(slot.file, static_cast<LONGLONG>(TempDataOffset + from), SEEK_SET) == -1 ||
        mmioRead(slot.file, reinterpret_cast<char *>(bytes.data()),
                 static_cast<LONG>(bytes.size())) != static_cast<LONG>(bytes.size()))
        return false;
    return std::search(bytes.begin(), bytes.end(), fed.end() - tail, fed.end()) != bytes.end();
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
        uint32_t rate = c.format.rate * c.format.channels * c.format.bits / 8;
        Bytes fed = wavetest::knownSound(static_cast<size_t>(c.seconds * rate) / 4 * 4, 41);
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
                      feeder = std::thread(feedPaced, c.fifo, std::cref(fed), rate,
                                           std::ref(fedAll), c.format.bits == 8 ? 0x80 : 0x00);
                      if (c.stallEvery.count() > 0) {
                          staller = std::thread([&, window = stall.window] {
                              while (!fedAll) {
                                  std::this_thread::sleep_for(c.stallEvery);
                                  PostMessageA(window, WM_USER,
                                               static_cast<WPARAM>(c.stallFor.count()), 0);
                              }
                          });
                      }
                      whenTrue([&] { return fedAll && recordingHasTail(fed); },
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
        EXPECT_TRUE(holdsFed(recorded(), fed, c.format.bits));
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
    uint32_t rate = 11025;
    Bytes fed = wavetest::knownSound(rate, 44); // a second of 8-bit mono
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
                   feeder = std::thread(feedPaced, "u8.fifo", std::cref(fed), rate,
                                        std::ref(fedAll), 0x80);
                   whenTrue([&] { return fedAll && recordingHasTail(fed); },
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
    const SoundSlot &other = slotStore.slots[otherSlot()];
    EXPECT_EQ(other.bitsPerSample, 8);
    EXPECT_TRUE(holdsFed(recorded(), fed, 8));
}

} // namespace
} // namespace devicetest
