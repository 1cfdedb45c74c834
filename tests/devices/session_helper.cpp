// What the real-display session of the device dialogs needs beside xdotool,
// all of it in 16-bit stereo at 44100 Hz, on the server under test (heard.h):
//
//   session_helper sound FILE BYTES SEED     a known sound: raw bytes that never
//                                            repeat (one held level where the
//                                            server resamples)
//   session_helper feed FIFO FILE RATE       FILE into a pipe source, RATE bytes a second
//   session_helper data WAV OUT              the data chunk of a .WAV file
//   session_helper holds DATA SOUND          DATA, recorded, holds SOUND whole (with
//                                            nothing else, where sources are not
//                                            clocked)
//   session_helper heard CAPTURE SOUND MINGAP
//       the whole SOUND in CAPTURE in order, with only silence (zero bytes)
//       let in between, and one such gap of at least MINGAP bytes (a pause)
//   session_helper begun CAPTURE SOUND BYTES
//       CAPTURE, still growing, holds at least the first BYTES of SOUND so
//   session_helper paused CAPTURE SOUND GAP
//       CAPTURE, still growing, holds part of SOUND so and then at least
//       GAP bytes of silence
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/heard.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;

const heard::Format stereo16{2, 16, 44100};

int sound(const char *file, long bytes, long seed) {
    testwav::writeFile(file,
                       heard::testSound(static_cast<size_t>(bytes), static_cast<uint32_t>(seed),
                                        stereo16, heard::serverUnderTest()));
    return 0;
}

int feed(const char *fifo, const char *file, long rate) {
    Bytes bytes = testwav::readFile(file);
    int fd = ::open(fifo, O_WRONLY);
    if (fd < 0) {
        std::perror(fifo);
        return 1;
    }
    size_t piece = static_cast<size_t>(rate) / 20;
    piece -= piece % 4;
    // A clocked source reads whole pieces of its own and holds back the last
    // part until more comes: silence after the sound lets it out.
    if (heard::serverUnderTest().clockedSources)
        bytes.resize(bytes.size() + piece * 2, 0);
    // Some of it at once, so that a feeder a little late on a loaded machine
    // does not let a clocked source run dry.
    auto next = std::chrono::steady_clock::now() - std::chrono::milliseconds(100);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        const uint8_t *p = bytes.data() + at;
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w <= 0) {
                std::perror("write");
                return 1;
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
        next += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(next);
    }
    ::close(fd);
    return 0;
}

int data(const char *wav, const char *out) {
    Bytes file = testwav::readFile(wav);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = testwav::little32(file, at + 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            if (at + 8 + size > file.size())
                return 1;
            testwav::writeFile(out,
                               Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size)));
            return 0;
        }
        at += 8 + size + (size & 1);
    }
    std::fprintf(stderr, "%s has no data chunk\n", wav);
    return 1;
}

int holds(const char *dataFile, const char *soundFile) {
    Bytes data = testwav::readFile(dataFile);
    Bytes sound = testwav::readFile(soundFile);
    heard::Server server = heard::serverUnderTest();
    heard::Result r = heard::find(data, stereo16, sound, stereo16, server);
    for (const std::string &h : r.hiccups)
        std::printf("hiccup: %s\n", h.c_str());
    if (!r.whole || !r.silentAround) {
        std::fprintf(stderr, "%s\n", r.why.c_str());
        return 1;
    }
    if (!server.clockedSources && data.size() != sound.size()) {
        std::fprintf(stderr, "%zu bytes recorded of %zu\n", data.size(), sound.size());
        return 1;
    }
    return 0;
}

// How much of a sound a capture holds so far: the sound's bytes heard (in
// order, with only silence let in), the longest silence let in, the silence
// at the capture's end after them, and whether what was heard broke off at
// a byte that is neither the sound's nor silence.
struct Progress {
    size_t came = 0;
    size_t longestGap = 0;
    size_t trailing = 0;
    bool broken = false;
};

// Where the server resamples: the held level for as many frames as the
// sound has, broken by silence.
Progress heardLevel(const Bytes &capture) {
    Progress p;
    size_t frames = capture.size() / 4, gap = 0;
    bool begun = false;
    for (size_t i = 0; i < frames; ++i) {
        int16_t left = static_cast<int16_t>(capture[4 * i] | (capture[4 * i + 1] << 8));
        if (left > 4096) {
            if (begun)
                p.longestGap = std::max(p.longestGap, gap * 4);
            begun = true;
            gap = 0;
            p.came += 4;
        } else if (begun) {
            ++gap;
        }
    }
    p.trailing = gap * 4;
    return p;
}

Progress heardBytes(const Bytes &capture, const Bytes &sound) {
    Progress p;
    if (sound.size() < 64)
        return p;
    auto at = std::search(capture.begin(), capture.end(), sound.begin(), sound.begin() + 64);
    size_t c = static_cast<size_t>(at - capture.begin());
    size_t &s = p.came;
    while (c < capture.size() && s < sound.size()) {
        if (capture[c] == sound[s]) {
            ++c;
            ++s;
            continue;
        }
        // Silence let in: zero bytes up to where the sound goes on.
        size_t gap = 0;
        while (c < capture.size() && capture[c] == 0 && !(capture[c] == sound[s] && gap % 4 == 0)) {
            ++c;
            ++gap;
        }
        if (c == capture.size()) {
            p.trailing = gap;
            break;
        }
        if (gap == 0) {
            p.broken = true;
            break;
        }
        p.longestGap = std::max(p.longestGap, gap);
    }
    return p;
}

Progress progress(const char *captureFile, const char *soundFile, size_t &soundBytes) {
    Bytes capture = testwav::readFile(captureFile);
    Bytes sound = testwav::readFile(soundFile);
    soundBytes = sound.size();
    return heard::serverUnderTest().resamples ? heardLevel(capture) : heardBytes(capture, sound);
}

// Held levels are found again to a few frames; bytes exactly.
size_t slack() {
    return heard::serverUnderTest().resamples ? 8 * 4 : 0;
}

int heardInOrder(const char *captureFile, const char *soundFile, long minGap) {
    size_t size = 0;
    Progress p = progress(captureFile, soundFile, size);
    std::printf("heard %zu bytes of %zu; longest silence %zu bytes\n", p.came, size, p.longestGap);
    if (p.broken || p.came + slack() < size || p.came > size + slack())
        return 1;
    return p.longestGap >= static_cast<size_t>(minGap) ? 0 : 2;
}

int begun(const char *captureFile, const char *soundFile, long bytes) {
    size_t size = 0;
    Progress p = progress(captureFile, soundFile, size);
    std::printf("heard %zu bytes of %zu\n", p.came, size);
    return !p.broken && p.came >= static_cast<size_t>(bytes) ? 0 : 1;
}

int paused(const char *captureFile, const char *soundFile, long gap) {
    size_t size = 0;
    Progress p = progress(captureFile, soundFile, size);
    std::printf("heard %zu bytes of %zu, then %zu bytes of silence\n", p.came, size, p.trailing);
    return !p.broken && p.came > 0 && p.came + slack() < size &&
                   p.trailing >= static_cast<size_t>(gap)
               ? 0
               : 1;
}

} // namespace

int main(int argc, char **argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "sound" && argc == 5)
        return sound(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (what == "feed" && argc == 5)
        return feed(argv[2], argv[3], std::atol(argv[4]));
    if (what == "data" && argc == 4)
        return data(argv[2], argv[3]);
    if (what == "holds" && argc == 4)
        return holds(argv[2], argv[3]);
    if (what == "heard" && argc == 5)
        return heardInOrder(argv[2], argv[3], std::atol(argv[4]));
    if (what == "begun" && argc == 5)
        return begun(argv[2], argv[3], std::atol(argv[4]));
    if (what == "paused" && argc == 5)
        return paused(argv[2], argv[3], std::atol(argv[4]));
    std::fprintf(stderr, "usage: see the top of session_helper.cpp\n");
    return 64;
}
