// Measures the output device on a running sound server: how far the
// reported position is from the sound actually coming out, and how long
// after the last byte has played its block's notice arrives.
//
//   PA_DIR=/tmp/zuvi-pa . scripts/sound-server.sh
//   build/release/bench/zuvi-wave-timing [runs]
//
// The sound goes out through the program's two 32000-byte blocks. The sink's
// monitor is recorded alongside in 5 ms pieces, each stamped as it arrives;
// where the sound's first and last bytes turn up there says when they were
// played. Positions are sampled every 2 ms through waveOutGetPosition.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "wave.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point from, Clock::time_point t) {
    return std::chrono::duration<double>(t - from).count();
}

WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Records a monitor; every piece keeps its arrival time.
struct Monitor {
    pa_simple *simple = nullptr;
    std::size_t piece = 0;
    std::mutex mutex;
    std::vector<BYTE> bytes;
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals; // end offset, time
    std::atomic<bool> stop{false};
    std::thread reader;

    Monitor(const std::string &sink, const WAVEFORMATEX &f) {
        pa_sample_spec ss{f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, f.nSamplesPerSec,
                          static_cast<uint8_t>(f.nChannels)};
        piece = pa_usec_to_bytes(5000, &ss);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = static_cast<uint32_t>(piece);
        int error = 0;
        simple = pa_simple_new(nullptr, "zuvi-wave-timing", PA_STREAM_RECORD,
                               (sink + ".monitor").c_str(), "monitor", &ss, nullptr, &attr, &error);
        if (simple == nullptr) {
            std::fprintf(stderr, "cannot record %s.monitor: %s\n", sink.c_str(),
                         pa_strerror(error));
            std::exit(1);
        }
        reader = std::thread([this] {
            std::vector<BYTE> chunk(piece);
            while (!stop.load()) {
                int e = 0;
                if (pa_simple_read(simple, chunk.data(), chunk.size(), &e) < 0) {
                    return;
                }
                auto now = Clock::now();
                std::lock_guard lock(mutex);
                bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                arrivals.emplace_back(bytes.size(), now);
            }
        });
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(mutex);
            if (!bytes.empty()) {
                break;
            }
        }
    }
    ~Monitor() {
        stop.store(true);
        reader.join();
        pa_simple_free(simple);
    }
    // When the byte at `offset` came in: its piece's arrival, less the time
    // the bytes after it in that piece take.
    double arrival(std::size_t offset, Clock::time_point origin, double rate) {
        for (const auto &[end, t] : arrivals) {
            if (end > offset) {
                return since(origin, t) - static_cast<double>(end - offset) / rate;
            }
        }
        return NAN;
    }
};

struct Run {
    double positionMeanError, positionMaxError; // ms, against the monitor's clock
    double startLatency;                        // ms from waveOutRestart to the first byte out
    double noticeDelay;                         // ms from the last byte out to its notice
};

// One playback, driven as the program does.
struct Player {
    WAVEFORMATEX f;
    std::vector<BYTE> sound, transfer = std::vector<BYTE>(64000);
    WAVEHDR h[2]{};
    HWAVEOUT out = nullptr;
    std::size_t readAt = 0;
    std::uint32_t ring = 0;
    Clock::time_point started, lastNotice;
    std::vector<std::pair<double, DWORD>> positions;

    void fill(int i) {
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(32000, sound.size() - readAt));
        std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(readAt), n,
                    transfer.begin() + i * 32000);
        h[i].dwBufferLength = n;
        readAt += n;
    }
};

Player *current = nullptr;

LRESULT playerProc(HWND, UINT message, WPARAM, LPARAM) {
    Player &p = *current;
    if (message == MM_WOM_DONE) {
        p.lastNotice = Clock::now();
        int i = static_cast<int>(p.ring & 1);
        if (p.readAt < p.sound.size()) {
            p.fill(i);
            waveOutWrite(p.out, &p.h[i], sizeof(WAVEHDR));
            ++p.ring;
        } else if ((p.h[i ^ 1].dwFlags & WHDR_INQUEUE) != 0) {
            ++p.ring;
        } else {
            PostQuitMessage(0);
        }
    } else if (message == WM_USER) {
        MMTIME t{};
        t.wType = TIME_BYTES;
        waveOutGetPosition(p.out, &t, sizeof t);
        p.positions.emplace_back(since(p.started, Clock::now()), t.u.cb);
    }
    return 0;
}

Run playOnce(const std::string &sink, const WAVEFORMATEX &f, double seconds, HWND window) {
    Player p;
    p.f = f;
    p.sound.resize(static_cast<std::size_t>(seconds * f.nAvgBytesPerSec) / f.nBlockAlign *
                   f.nBlockAlign);
    std::uint32_t x = 12345;
    for (BYTE &b : p.sound) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<BYTE>(x >> 24);
    }
    current = &p;
    Monitor monitor(sink, f);
    if (waveOutOpen(&p.out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "waveOutOpen failed\n");
        std::exit(1);
    }
    for (int i = 0; i < 2; ++i) {
        p.h[i].lpData = reinterpret_cast<LPSTR>(p.transfer.data() + i * 32000);
        p.fill(i);
        waveOutPrepareHeader(p.out, &p.h[i], sizeof(WAVEHDR));
    }
    waveOutPause(p.out);
    waveOutWrite(p.out, &p.h[0], sizeof(WAVEHDR));
    waveOutWrite(p.out, &p.h[1], sizeof(WAVEHDR));
    waveOutRestart(p.out);
    p.started = Clock::now();
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done.load()) {
            PostMessageA(window, WM_USER, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
    }
    done.store(true);
    ticker.join();
    waveOutReset(p.out);
    waveOutUnprepareHeader(p.out, &p.h[0], sizeof(WAVEHDR));
    waveOutUnprepareHeader(p.out, &p.h[1], sizeof(WAVEHDR));
    waveOutClose(p.out);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<BYTE> captured;
    {
        std::lock_guard lock(monitor.mutex);
        captured = monitor.bytes;
    }
    auto at = std::search(captured.begin(), captured.end(), p.sound.begin(), p.sound.begin() + 64);
    if (at == captured.end() || captured.end() - at < static_cast<std::ptrdiff_t>(p.sound.size()) ||
        !std::equal(p.sound.begin(), p.sound.end(), at)) {
        std::fprintf(stderr, "the sound did not reach the monitor whole\n");
        std::exit(1);
    }
    auto first = static_cast<std::size_t>(at - captured.begin());
    double rate = f.nAvgBytesPerSec;
    double firstOut = monitor.arrival(first, p.started, rate);
    double lastOut =
        monitor.arrival(first + p.sound.size() - 1, p.started, rate) + f.nBlockAlign / rate;

    Run r{};
    r.startLatency = firstOut * 1000;
    r.noticeDelay = (since(p.started, p.lastNotice) - lastOut) * 1000;
    double sum = 0;
    int n = 0;
    for (const auto &[t, pos] : p.positions) {
        double truth = (t - firstOut) * rate;
        if (truth <= 0 || truth >= static_cast<double>(p.sound.size())) {
            continue;
        }
        double err = std::fabs(static_cast<double>(pos) - truth) / rate * 1000;
        sum += err;
        r.positionMaxError = std::max(r.positionMaxError, err);
        ++n;
    }
    r.positionMeanError = n > 0 ? sum / n : NAN;
    return r;
}

} // namespace

int main(int argc, char **argv) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::fprintf(
            stderr,
            "no sound server: start one with  PA_DIR=/tmp/zuvi-pa . scripts/sound-server.sh\n");
        return 1;
    }
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    WNDCLASSA wc{};
    wc.lpfnWndProc = playerProc;
    wc.lpszClassName = "WaveTiming";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "WaveTiming", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    struct Case {
        const char *sink;
        WAVEFORMATEX f;
    } cases[] = {{"u8sink", pcm(1, 11025, 8)}, {"s16sink", pcm(2, 44100, 16)}};
    std::printf("%-24s %5s  %22s  %14s  %18s\n", "format", "runs", "position error mean/max",
                "start latency", "notice delay mean/max");
    for (const Case &c : cases) {
        std::string command = std::string("pactl set-default-sink ") + c.sink;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "pactl failed\n");
            return 1;
        }
        double meanSum = 0, maxPos = 0, startSum = 0, delaySum = 0, maxDelay = -1e9;
        for (int i = 0; i < runs; ++i) {
            Run r = playOnce(c.sink, c.f, 1.5, window);
            meanSum += r.positionMeanError;
            maxPos = std::max(maxPos, r.positionMaxError);
            startSum += r.startLatency;
            delaySum += r.noticeDelay;
            maxDelay = std::max(maxDelay, r.noticeDelay);
        }
        char name[64];
        std::snprintf(name, sizeof name, "%s %u ch %u Hz", c.f.wBitsPerSample == 8 ? "u8" : "s16le",
                      c.f.nChannels, c.f.nSamplesPerSec);
        std::printf("%-24s %5d  %9.1f / %6.1f ms  %11.1f ms  %7.1f / %6.1f ms\n", name, runs,
                    meanSum / runs, maxPos, startSum / runs, delaySum / runs, maxDelay);
    }
    DestroyWindow(window);
    return 0;
}
