// Measures the wave devices on a running sound server: PulseAudio, or
// PipeWire in its default or native rates (SOUND_SERVER and PW_RATES, as the
// scripts set them).
//
//   PA_DIR=/tmp/zuvi-pa . scripts/sound-server.sh            # or:
//   PW_DIR=/tmp/zuvi-pw [PW_RATES=native] . scripts/pipewire-server.sh
//   build/release/bench/zuvi-wave-timing [runs] [--lost]
//
// Playback, through the program's two 32000-byte blocks, of 1.5 s at 11025
// and 22050 Hz (8-bit mono) and at 44100 and 48000 Hz (16-bit stereo), each
// to a sink of its rate whose monitor is recorded alongside in 5 ms pieces,
// each stamped as it arrives:
// - end delay: from the sound's last frame coming out of the sink (where it
//   turns up on the monitor) to its block's notice; median and worst;
// - the bytes of the sound that reached the sink, fewest over the runs (to
//   the first that differs; where the server resamples, the frames of a held
//   level found), and in how many runs the sink heard anything but silence
//   after it (why a run fell short goes to stderr);
// - how far the position is from the monitor's clock while playing (every
//   2 ms through waveOutGetPosition), mean and worst.
// Recording from the pipe sources, fed in real time: the bytes kept of those
// fed, fewest over the runs.
// --lost: a private server of the same kind, killed or stopped under a
// playing output and a recording input: the time until the device hands its
// blocks back; median and worst.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.h"
#include "platform/wave/wave_testing.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"

namespace {

using namespace wavetest;
using namespace std::chrono_literals;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}


double worst(const std::vector<double> &v) {
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

struct PlayRun {
    bool found = false;
    std::size_t heardBytes = 0; // of the sound, as the server lets a test count them
    bool noisyAfter = false;
    double endDelay = NAN; // ms, last frame out to the last notice
    double positionMean = NAN, positionMax = NAN;
};

PlayRun playOnce(const char *sink, const WAVEFORMATEX &f, double seconds, std::uint32_t seed) {
    PlayRun run;
    std::size_t bytes =
        static_cast<std::size_t>(seconds * f.nAvgBytesPerSec) / f.nBlockAlign * f.nBlockAlign;
    std::vector<BYTE> sound = testSound(f, bytes, seed);
    MonitorCapture monitor(sink, f, 5ms);
    if (!monitor.started()) {
        std::fprintf(stderr, "%s.monitor delivers nothing\n", sink);
        std::exit(1);
    }
    StreamedPlayback playback(f, sound);
    std::vector<std::pair<Clock::time_point, DWORD>> positions;
    NoticeWindow w([&](UINT message, WPARAM wp, LPARAM lp) {
        if (message == MM_WOM_DONE && playback.blockFinished(wp, lp)) {
            PostQuitMessage(0);
        } else if (message == tickMessage && playback.playing) {
            MMTIME t{};
            t.wType = TIME_BYTES;
            waveOutGetPosition(playback.device, &t, sizeof t);
            positions.emplace_back(Clock::now(), t.u.cb);
        }
    });
    w.tickEvery(2ms);
    if (playback.start(w.hwnd()) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "waveOutOpen failed\n");
        std::exit(1);
    }
    if (!w.runLoop(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 10000))) {
        std::fprintf(stderr, "the last notice never came\n");
        playback.end();
        return run;
    }
    std::vector<BYTE> captured = monitor.stopOnceHeard(sound, 3s);
    heard::Result r = hear(monitor, captured, sound, f);
    const heard::Format &cf = monitor.captured();
    if (!r.whole) {
        std::fprintf(stderr, "%s: %s\n", sink, r.why.c_str());
        run.heardBytes = r.came;
        return run;
    }
    run.found = true;
    run.heardBytes = sound.size();
    run.noisyAfter = !r.silentAround;
    Clock::time_point firstOut = monitor.outAt(r.offset);
    Clock::time_point lastOut =
        monitor.outAt(r.offset + r.length - cf.frameBytes()) +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cf.rate));
    run.endDelay = ms(playback.noticeTimes.back() - lastOut);
    double sum = 0, worstError = 0;
    int n = 0;
    for (const auto &[t, pos] : positions) {
        double truth = std::chrono::duration<double>(t - firstOut).count() * f.nAvgBytesPerSec;
        if (truth <= 0 || truth >= static_cast<double>(sound.size())) {
            continue;
        }
        double error = std::fabs(pos - truth) / f.nAvgBytesPerSec * 1000;
        sum += error;
        worstError = std::max(worstError, error);
        ++n;
    }
    run.positionMean = n > 0 ? sum / n : NAN;
    run.positionMax = worstError;
    return run;
}

void playback(int runs) {
    struct Case {
        const char *sink;
        WAVEFORMATEX f;
    } cases[] = {{"u8sink", pcmFormat(1, 11025, 8)},
                 {"u8sink22050", pcmFormat(1, 22050, 8)},
                 {"s16sink", pcmFormat(2, 44100, 16)},
                 {"s16sink48000", pcmFormat(2, 48000, 16)}};
    std::printf("%-22s %4s  %17s  %21s  %13s  %19s\n", "playback", "runs", "end delay median",
                "worst", "sound heard", "position error");
    for (const Case &c : cases) {
        if (!setDefaultDevices(c.sink, "s16sink.monitor")) {
            std::fprintf(stderr, "pactl failed\n");
            std::exit(1);
        }
        std::vector<double> delays, posMeans;
        double posWorst = 0;
        std::size_t fewest = SIZE_MAX, size = 0;
        int noisy = 0, missing = 0;
        for (int i = 0; i < runs; ++i) {
            PlayRun r = playOnce(c.sink, c.f, 1.5, static_cast<std::uint32_t>(i + 1));
            size = static_cast<std::size_t>(1.5 * c.f.nAvgBytesPerSec) / c.f.nBlockAlign *
                   c.f.nBlockAlign;
            fewest = std::min(fewest, r.heardBytes);
            if (!r.found) {
                ++missing;
                continue;
            }
            delays.push_back(r.endDelay);
            posMeans.push_back(r.positionMean);
            posWorst = std::max(posWorst, r.positionMax);
            noisy += r.noisyAfter ? 1 : 0;
        }
        char name[64], heardText[64];
        std::snprintf(name, sizeof name, "%s %u ch %u Hz", c.f.wBitsPerSample == 8 ? "u8" : "s16le",
                      c.f.nChannels, c.f.nSamplesPerSec);
        std::snprintf(heardText, sizeof heardText, "%zu/%zu", fewest, size);
        std::printf("%-22s %4d  %14.1f ms  %18.1f ms  %13s  %8.1f / %5.1f ms", name, runs,
                    median(delays), worst(delays), heardText, median(posMeans), posWorst);
        if (missing > 0 || noisy > 0) {
            std::printf("  (%d runs not whole, %d not silent after)", missing, noisy);
        }
        std::printf("\n");
    }
}

// Records a fed sound from a pipe source through the program's two blocks.
std::size_t recordOnce(const char *source, const char *fifo, const WAVEFORMATEX &f,
                       std::size_t bytes, std::uint32_t seed, std::size_t &fedBytes) {
    if (!setDefaultDevices("s16sink", source)) {
        std::fprintf(stderr, "pactl failed\n");
        std::exit(1);
    }
    std::vector<BYTE> fed = testSound(f, bytes, seed);
    fedBytes = fed.size();
    StreamedRecording rec(f);
    NoticeWindow w(
        rec.stopOnce([&](const std::vector<BYTE> &so) { return hear(so, fed, f).whole; }));
    w.tickEvery(10ms);
    if (rec.open(w.hwnd()) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "waveInOpen failed\n");
        std::exit(1);
    }
    rec.start();
    std::thread feeder([&] {
        // In real time, in tenths of a second, the first two at once.
        std::size_t piece = f.nAvgBytesPerSec / 10;
        auto next = Clock::now() - 100ms;
        for (std::size_t at = 0; at < fed.size(); at += piece) {
            std::size_t n = std::min(piece, fed.size() - at);
            feedFifo(fifo, std::vector<BYTE>(fed.begin() + static_cast<std::ptrdiff_t>(at),
                                             fed.begin() + static_cast<std::ptrdiff_t>(at + n)));
            next += 100ms;
            std::this_thread::sleep_until(next);
        }
        feedFifo(fifo, feedTail(f));
    });
    double seconds = static_cast<double>(bytes) / f.nAvgBytesPerSec;
    w.runLoop(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 5000));
    feeder.join();
    if (rec.recording) {
        rec.stop();
    }
    heard::Result r = hear(rec.recorded, fed, f);
    if (!r.whole) {
        std::fprintf(stderr, "%s: %s\n", source, r.why.c_str());
    }
    return r.came;
}

void recording(int runs) {
    struct Case {
        const char *source, *fifo;
        WAVEFORMATEX f;
    } cases[] = {{"u8fifo", "u8.fifo", pcmFormat(1, 11025, 8)},
                 {"s16fifo", "s16.fifo", pcmFormat(2, 44100, 16)}};
    std::printf("%-22s %4s  %17s\n", "recording, 3 s fed", "runs", "bytes kept");
    for (const Case &c : cases) {
        std::size_t fewest = SIZE_MAX, fed = 0;
        for (int i = 0; i < runs; ++i) {
            fewest = std::min(fewest, recordOnce(c.source, c.fifo, c.f, 3 * c.f.nAvgBytesPerSec,
                                                 static_cast<std::uint32_t>(i + 7), fed));
        }
        char name[64], kept[64];
        std::snprintf(name, sizeof name, "%s %u ch %u Hz", c.f.wBitsPerSample == 8 ? "u8" : "s16le",
                      c.f.nChannels, c.f.nSamplesPerSec);
        std::snprintf(kept, sizeof kept, "%zu/%zu", fewest, fed);
        std::printf("%-22s %4d  %17s\n", name, runs, kept);
    }
}

// One device on a private server, running; then the server is killed or
// stopped: the time until both blocks are back.
double loseOnce(bool output, int signal) {
    char pattern[] = "/tmp/zuvi-bench-lost.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::exit(1);
    }
    std::string folder = pattern;
    double result = NAN;
    {
        PrivateServer server(folder + "/server");
        if (!server.start()) {
            std::fprintf(stderr, "the private server did not start\n");
            std::exit(1);
        }
        zuvi::wave::testing::usePulseBackend();
        WAVEFORMATEX f = pcmFormat(1, 11025, 8);
        std::vector<BYTE> block(64000, 0x80);
        std::size_t back = 0;
        NoticeWindow w([&](UINT message, WPARAM, LPARAM) {
            if (message == MM_WOM_DONE || message == MM_WIM_DATA) {
                ++back;
            }
        });
        WAVEHDR h[2]{};
        HWAVEOUT out = nullptr;
        HWAVEIN in = nullptr;
        for (int i = 0; i < 2; ++i) {
            h[i].lpData = reinterpret_cast<LPSTR>(block.data() + i * 32000);
            h[i].dwBufferLength = 32000;
        }
        auto position = [&] {
            MMTIME t{};
            t.wType = TIME_BYTES;
            if (output) {
                waveOutGetPosition(out, &t, sizeof t);
            } else {
                waveInGetPosition(in, &t, sizeof t);
            }
            return t.u.cb;
        };
        if (output) {
            waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(w.hwnd()), 0,
                        CALLBACK_WINDOW);
            for (WAVEHDR &x : h) {
                waveOutPrepareHeader(out, &x, sizeof x);
                waveOutWrite(out, &x, sizeof x);
            }
        } else {
            waveInOpen(&in, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(w.hwnd()), 0,
                       CALLBACK_WINDOW);
            for (WAVEHDR &x : h) {
                waveInPrepareHeader(in, &x, sizeof x);
                waveInAddBuffer(in, &x, sizeof x);
            }
            waveInStart(in);
        }
        auto limit = Clock::now() + 5s;
        while (position() == 0 && Clock::now() < limit) {
            std::this_thread::sleep_for(2ms);
        }
        Clock::time_point faulted = Clock::now();
        ::kill(server.talker(), signal);
        limit = Clock::now() + 10s;
        while (back < 2 && Clock::now() < limit) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&m);
            }
            if (back < 2) {
                std::this_thread::sleep_for(1ms);
            }
        }
        if (back == 2) {
            result = ms(Clock::now() - faulted);
        }
        for (WAVEHDR &x : h) {
            if (output) {
                waveOutUnprepareHeader(out, &x, sizeof x);
            } else {
                waveInUnprepareHeader(in, &x, sizeof x);
            }
        }
        if (output) {
            waveOutReset(out);
            waveOutClose(out);
        } else {
            waveInReset(in);
            waveInClose(in);
        }
    }
    std::system(("rm -rf " + folder).c_str());
    return result;
}

void losses(int runs) {
    std::printf("%-22s %4s  %17s  %21s\n", "lost server", "runs", "median", "worst");
    for (bool output : {true, false}) {
        for (int signal : {SIGKILL, SIGSTOP}) {
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) {
                double t = loseOnce(output, signal);
                if (!std::isnan(t)) {
                    times.push_back(t);
                }
            }
            char name[64];
            std::snprintf(name, sizeof name, "%s, %s", output ? "output" : "input",
                          signal == SIGKILL ? "killed" : "stopped");
            std::printf("%-22s %4zu  %14.0f ms  %18.0f ms\n", name, times.size(), median(times),
                        worst(times));
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::fprintf(stderr, "no sound server: start one with  PA_DIR=/tmp/zuvi-pa . "
                             "scripts/sound-server.sh  (or scripts/pipewire-server.sh)\n");
        return 1;
    }
    int runs = 20;
    bool lost = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lost") == 0) {
            lost = true;
        } else {
            runs = std::atoi(argv[i]);
        }
    }
    heard::Server s = heard::serverUnderTest();
    std::printf("server: %s%s\n", s.pipewire ? "PipeWire" : "PulseAudio",
                s.pipewire
                    ? (s.resamples ? ", default rates (resampled to 48 kHz)" : ", native rates")
                    : "");
    zuvi::wave::testing::usePulseBackend();
    if (lost) {
        losses(runs);
        return 0;
    }
    playback(runs);
    recording(std::max(1, runs / 4));
    setDefaultDevices("s16sink", "s16sink.monitor");
    return 0;
}
