// The device dialogs on a running sound server, in-process and offscreen:
//
//   PA_DIR=/tmp/zuvi-pa . scripts/sound-server.sh
//   build/release/bench/zuvi-devices-bench [seconds of the longest stall tried]
//
// - scope lag: on every scope tick of the Play dialog, the end of the
//   window the strips draw (the output position) against how far the sink's
//   monitor has got in the sound at that moment;
// - the time from the sound's last byte coming out of the sink to the Play
//   dialog's buttons turning idle;
// - the longest stall of the user-interface thread a Voice dialog recording
//   of 16-bit stereo at 44.1 kHz survives with every byte kept.

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "resources.h"
#include "devices/devices.h"
#include "devices/dialogs.h"
#include "devices/playback.h"
#include "platform/user/testing.h"
#include "platform/user/testing_dialogs.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"
#include "tests/support/storesession.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace user = zuvi::user::testing;

double since(Clock::time_point from, Clock::time_point t) {
    return std::chrono::duration<double>(t - from).count();
}

char folder[] = "/tmp/zuvi-devices-bench.XXXXXX";

// --- the Play dialog, watched ---

struct PlayWatch {
    std::vector<std::pair<Clock::time_point, uint32_t>> ticks; // position each tick drew at
    std::vector<std::vector<BYTE>> windows;                    // the bytes it drew
    Clock::time_point idleAt{};
    bool wasPlaying = false;
} watch;

INT_PTR watchedPlayProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == ScopeTimer && playDialog.playback.playing != 0) {
        uint32_t position = outputPosition(playDialog.playback.device);
        watch.ticks.emplace_back(Clock::now(), position);
        // What the tick is about to draw, at a position it reads a moment
        // later (the same but for the time between the two reads).
        uint32_t count = 0;
        const char *drawn = scopeWindow(position, DeviceBlockSize, 0, &count);
        watch.windows.emplace_back(drawn, drawn + (drawn != nullptr ? count : 0));
    }
    INT_PTR handled = playDialogProc(dialog, message, wParam, lParam);
    if (message == MM_WOM_DONE && watch.wasPlaying && playDialog.playback.playing == 0 &&
        IsWindowEnabled(GetDlgItem(dialog, IDC_PLAY)) != 0 && watch.idleAt == Clock::time_point{})
        watch.idleAt = Clock::now();
    watch.wasPlaying = playDialog.playback.playing != 0;
    return handled;
}

HWND innermostDialog() {
    std::vector<user::OpenModal> modals = user::openModals();
    return modals.empty() ? nullptr : modals.back().dialog;
}

void whenTrue(std::function<bool()> condition, std::function<void()> then) {
    user::whenIdle([condition, then] {
        if (condition()) {
            then();
            return;
        }
        std::this_thread::sleep_for(1ms);
        whenTrue(condition, then);
    });
}

Clock::time_point fedAt{};

void setDefaults(const char *sink, const char *source) {
    if (!wavetest::setDefaultDevices(sink, source)) {
        std::fprintf(stderr, "pactl failed\n");
        std::exit(1);
    }
}

void measurePlayback() {
    setDefaults("s16sink", "s16sink.monitor");
    const double rate = 44100.0 * 4;
    std::vector<BYTE> sound = wavetest::knownSound(static_cast<std::size_t>(rate * 3), 7); // 3 s
    putSound(currentSlot(), 2, 44100, 16, sound);
    // In 5 ms pieces, each stamped as it arrives.
    wavetest::MonitorCapture monitor("s16sink", wavetest::pcmFormat(2, 44100, 16), 5ms);
    if (!monitor.started()) {
        std::fprintf(stderr, "s16sink.monitor delivers nothing\n");
        std::exit(1);
    }
    watch = PlayWatch{};
    user::whenIdle([] {
        SendMessageA(innermostDialog(), WM_COMMAND, MAKEWPARAM(IDC_PLAY, BN_CLICKED), 0);
        whenTrue([] { return watch.idleAt != Clock::time_point{}; },
                 [] { EndDialog(innermostDialog(), 0); });
    });
    DialogBoxParamA(appInstance, DIALOG_PLAY, nullptr, watchedPlayProc, 0);
    std::vector<BYTE> captured = monitor.stopOnceHeard(sound, 3s);
    auto at = std::search(captured.begin(), captured.end(), sound.begin(), sound.begin() + 64);
    if (at == captured.end()) {
        std::printf("playback: the sound was not found in the monitor's capture\n");
        return;
    }
    std::size_t start = static_cast<std::size_t>(at - captured.begin());
    bool exact =
        captured.size() - start >= sound.size() && std::equal(sound.begin(), sound.end(), at);
    // Lag: the monitor's progress in the sound when the tick drew, less the
    // end of the window drawn. Ticks in the first and last tenth of a second
    // are left out (the monitor's own start and the drain).
    // Content: where in the sound the bytes the strips drew come from, against
    // what had been heard by then.
    std::vector<double> lags, contentLags;
    for (std::size_t i = 0; i < watch.ticks.size(); ++i) {
        const auto &[t, position] = watch.ticks[i];
        double heard = monitor.outBy(t) - static_cast<double>(start);
        if (position < rate / 10 || position > sound.size() - rate / 10)
            continue;
        lags.push_back((heard - position) / rate * 1000.0);
        const std::vector<BYTE> &w = watch.windows[i];
        auto found =
            w.empty() ? sound.end() : std::search(sound.begin(), sound.end(), w.begin(), w.end());
        if (found != sound.end()) {
            double end = static_cast<double>(found - sound.begin() + w.size());
            contentLags.push_back((heard - end) / rate * 1000.0);
        }
    }
    std::sort(lags.begin(), lags.end());
    std::sort(contentLags.begin(), contentLags.end());
    Clock::time_point lastOut = monitor.outAt(start + sound.size() - 1);
    double idleDelay = since(lastOut, watch.idleAt) * 1000.0;
    std::printf("playback of 3 s, 16-bit stereo 44.1 kHz: %s at the sink\n",
                exact ? "exact" : "NOT exact");
    if (!lags.empty()) {
        std::printf("  scope lag over %zu ticks: median %.1f ms, min %.1f, max %.1f "
                    "(positive: the strips draw sound already heard)\n",
                    lags.size(), lags[lags.size() / 2], lags.front(), lags.back());
    }
    if (!contentLags.empty()) {
        int ahead = 0;
        for (double l : contentLags)
            ahead += l < -50.0 ? 1 : 0;
        std::printf(
            "  the end of the bytes the strips drew against what was heard: median %.1f ms, "
            "min %.1f, max %.1f; %d of %zu ticks drew sound not yet heard by more than "
            "50 ms\n",
            contentLags[contentLags.size() / 2], contentLags.front(), contentLags.back(), ahead,
            contentLags.size());
    }
    std::printf("  last byte out of the sink -> idle buttons: %.1f ms\n", idleDelay);
}

// --- a recording under one long stall ---

LRESULT stallProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_USER)
        std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
    return 0;
}

bool recordsThrough(HWND staller, std::chrono::milliseconds stall) {
    setDefaults("s16sink", "s16fifo");
    const uint32_t rate = 44100 * 4;
    formatChosen = 1;
    PendingFormat = {2, 44100, 16};
    std::size_t seconds = static_cast<std::size_t>(stall.count() / 1000) + 3;
    std::vector<BYTE> fed =
        wavetest::knownSound(rate * seconds, static_cast<uint32_t>(stall.count()));
    std::atomic<bool> fedAll{false};
    std::thread feeder;
    user::whenIdle([&] {
        HWND d = innermostDialog();
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
        feeder = std::thread([&] {
            auto next = Clock::now();
            for (std::size_t at = 0; at < fed.size(); at += rate / 10) {
                std::size_t n = std::min<std::size_t>(rate / 10, fed.size() - at);
                auto piece = fed.begin() + static_cast<std::ptrdiff_t>(at);
                wavetest::feedFifo("s16.fifo", std::vector<BYTE>(piece, piece + n));
                if (at == rate) // a second in, the interface stops for a while
                    PostMessageA(staller, WM_USER, static_cast<WPARAM>(stall.count()), 0);
                next += 100ms;
                std::this_thread::sleep_for(next - Clock::now());
            }
            fedAt = Clock::now();
            fedAll = true;
        });
        whenTrue(
            // A recording that lost bytes never gets that far: it is stopped
            // a while after the last byte went in.
            [&] {
                return fedAll && (inputPosition(voiceDialog.device) >= fed.size() ||
                                  Clock::now() - fedAt > 3s);
            },
            [] {
                HWND d = innermostDialog();
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
    });
    DialogBoxParamA(appInstance, DIALOG_VOICE, nullptr, voiceDialogProc, 0);
    feeder.join();
    SoundSlot &s = slotStore.slots[otherSlot()];
    if (s.dataLength != fed.size())
        return false;
    std::vector<BYTE> got(fed.size());
    seekToData(s.file);
    mmioRead(s.file, reinterpret_cast<char *>(got.data()), static_cast<LONG>(got.size()));
    return got == fed;
}

} // namespace

int main(int argc, char **argv) {
    if (std::getenv("PULSE_SERVER") == nullptr || wavetest::serverFolder().empty()) {
        std::fprintf(stderr, "start the private sound server first: "
                             "PA_DIR=/tmp/zuvi-pa . scripts/sound-server.sh\n");
        return 1;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int longest = argc > 1 ? std::atoi(argv[1]) : 32;
    QApplication app(argc, argv);
    if (mkdtemp(folder) == nullptr)
        return 1;
    if (startStore(folder) != 0) {
        std::fprintf(stderr, "cannot start the store in %s\n", folder);
        return 1;
    }
    appInstance = instanceOfResources(&moduleResources);
    user::setMessageBoxHook([](const user::MessageBoxRecord &box) {
        std::printf("  box: %s (%s)\n", box.text.c_str(), box.caption.c_str());
        return IDOK;
    });

    measurePlayback();

    WNDCLASSA wc{};
    wc.lpfnWndProc = stallProc;
    wc.lpszClassName = "BenchStaller";
    RegisterClassA(&wc);
    HWND staller = CreateWindowExA(0, "BenchStaller", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    std::printf("recording 16-bit stereo 44.1 kHz through one stall of the interface:\n");
    int survived = 0;
    // Doubling to 16 s, then in steps of 4 s.
    for (int s = 1; s <= longest; s = s < 16 ? s * 2 : s + 4) {
        bool kept = recordsThrough(staller, std::chrono::milliseconds(s * 1000));
        std::printf("  stall %2d s: %s\n", s, kept ? "every byte kept" : "bytes lost");
        std::fflush(stdout);
        if (!kept)
            break;
        survived = s;
    }
    std::printf("  longest stall survived: %d s\n", survived);
    freeSharedBuffers();
    closeTempFiles();
    return 0;
}
