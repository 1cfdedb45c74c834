#include "tests/support/heard.h"

#include <algorithm>
#include <cstdlib>

namespace heard {
namespace {

// PipeWire's hiccups seen on a loaded machine: 32 or 64 frames. A late
// refill that lets the stream run dry for a while is no hiccup.
constexpr std::size_t hiccupFrames = 1024;
constexpr std::size_t hiccupsAllowed = 3;
// The level a resampled test sound holds: a quarter of full scale.
constexpr int level8 = 32, level16 = 8192;
// How far a resampler moves the edges of a held level, in frames.
constexpr std::size_t edgeFrames = 4;
// A held level has ended once this much silence follows it.
constexpr std::size_t endFrames = 32;

bool silent(const Bytes &b, std::size_t at, const Format &f) {
    for (std::size_t i = 0; i < f.frameBytes(); ++i) {
        if (b[at + i] != (f.bits == 8 ? 0x80 : 0x00)) {
            return false;
        }
    }
    return true;
}

// The first channel's sample of frame i, less the format's silence.
int sample(const Bytes &b, std::size_t frame, const Format &f) {
    std::size_t at = frame * f.frameBytes();
    if (f.bits == 8) {
        return b[at] - 128;
    }
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

std::string frames(std::size_t n) {
    return std::to_string(n) + " frames";
}

// The bytes from `at` on, for a message.
std::string bytesAt(const Bytes &b, std::size_t at) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = at; i < b.size() && i < at + 12; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
        out += ' ';
    }
    return out;
}

// Frames from capture[c] and sound[s] on (both at a frame's start) whose
// every sample is the sound's own or silence, some silence among them, up to
// where they agree again for a few frames: their count, or 0 when they do
// not agree again soon.
std::size_t channelHiccup(const Bytes &capture, std::size_t c, const Bytes &sound, std::size_t s,
                          const Format &f) {
    const std::size_t frame = f.frameBytes(), sampleBytes = f.bits / 8;
    const std::size_t agreeFrames = 4;
    std::size_t n = 0, agreed = 0;
    while (n < hiccupFrames && c + (n + 1) * frame <= capture.size() &&
           s + (n + 1) * frame <= sound.size()) {
        bool same = true;
        for (std::size_t at = 0; at < frame; at += sampleBytes) {
            const std::uint8_t *got = &capture[c + n * frame + at];
            const std::uint8_t *want = &sound[s + n * frame + at];
            if (std::equal(got, got + sampleBytes, want)) {
                continue;
            }
            same = false;
            bool quiet = f.bits == 8 ? got[0] == 0x80 : (got[0] == 0 && got[1] == 0);
            if (!quiet) {
                return 0;
            }
        }
        ++n;
        agreed = same ? agreed + 1 : 0;
        if (agreed == agreeFrames) {
            return n - agreeFrames > 0 ? n - agreeFrames : 0;
        }
    }
    return 0;
}

Result findBytes(const Bytes &capture, const Bytes &sound, const Format &f, const Server &server) {
    Result r;
    std::size_t probe = std::min<std::size_t>(64, sound.size());
    auto start = std::search(capture.begin(), capture.end(), sound.begin(),
                             sound.begin() + static_cast<std::ptrdiff_t>(probe));
    if (start == capture.end()) {
        r.why = "the sound's start is not there";
        return r;
    }
    r.offset = static_cast<std::size_t>(start - capture.begin());
    const std::size_t frame = f.frameBytes();
    std::size_t c = r.offset, s = 0;
    while (s < sound.size()) {
        if (c >= capture.size()) {
            r.came = s;
            r.why = "only " + std::to_string(s) + " of " + std::to_string(sound.size()) +
                    " bytes came through";
            return r;
        }
        if (capture[c] == sound[s]) {
            ++c;
            ++s;
            continue;
        }
        std::size_t gap = 0;
        if (server.pipewire && s % frame == 0) {
            while (c + gap + frame <= capture.size() && gap < hiccupFrames * frame &&
                   silent(capture, c + gap, f)) {
                gap += frame;
            }
        }
        auto goesOn = [&](std::size_t from, std::size_t in) {
            std::size_t n = std::min<std::size_t>(16, sound.size() - in);
            return from + n <= capture.size() &&
                   std::equal(sound.begin() + static_cast<std::ptrdiff_t>(in),
                              sound.begin() + static_cast<std::ptrdiff_t>(in + n),
                              capture.begin() + static_cast<std::ptrdiff_t>(from));
        };
        if (gap == 0 && server.pipewire && r.hiccups.size() < hiccupsAllowed) {
            // A channel that fell silent for a while, the others going on.
            std::size_t silenced = channelHiccup(capture, c - s % frame, sound, s - s % frame, f);
            if (silenced > 0) {
                r.hiccups.push_back("a channel silent for " + frames(silenced) + " at byte " +
                                    std::to_string(s));
                c += silenced * frame - s % frame;
                s += silenced * frame - s % frame;
                continue;
            }
        }
        if (gap == 0 || gap >= hiccupFrames * frame || r.hiccups.size() == hiccupsAllowed) {
            r.came = s;
            r.why = "byte " + std::to_string(s) + " of " + std::to_string(sound.size()) +
                    " differs: " + bytesAt(capture, c) + "where the sound has " + bytesAt(sound, s);
            return r;
        }
        // The sound goes on after the silence where it was (silence let in),
        // or further on (silence in the place of some of it), or partly both.
        std::size_t lost = 0;
        while (lost <= gap && !(s + lost < sound.size() && goesOn(c + gap, s + lost))) {
            lost += frame;
        }
        if (lost > gap) {
            r.came = s;
            r.why = "byte " + std::to_string(s) + " differs after " + frames(gap / frame) +
                    " of silence: " + bytesAt(capture, c + gap) + "where the sound has " +
                    bytesAt(sound, s);
            return r;
        }
        r.hiccups.push_back(
            frames(gap / frame) + " of silence at byte " + std::to_string(s) +
            (lost > 0 ? ", in the place of " + frames(lost / frame) + " of it" : ""));
        s += lost;
        c += gap;
    }
    r.whole = true;
    r.came = sound.size();
    r.length = c - r.offset;
    r.silentAround = true;
    for (std::size_t i = 0; i + frame <= capture.size(); i += frame) {
        if (i == r.offset) {
            i = c - frame; // the sound itself
            continue;
        }
        if (!silent(capture, i, f)) {
            r.silentAround = false;
            r.why =
                "byte " + std::to_string(i) + " of the capture, outside the sound, is not silence";
            break;
        }
    }
    return r;
}

Result findLevel(const Bytes &capture, const Format &f, const Bytes &sound, const Format &played) {
    Result r;
    const std::size_t total = capture.size() / f.frameBytes();
    const std::size_t expected =
        (sound.size() / played.frameBytes() * f.rate + played.rate / 2) / played.rate;
    const int level = f.bits == 8 ? level8 : level16;
    // The edges, and how far they may move, in the capture's frames.
    const std::size_t edge = (edgeFrames * f.rate + played.rate - 1) / played.rate;
    auto held = [&](std::size_t i) { return sample(capture, i, f) > level / 2; };
    std::size_t first = 0;
    while (first < total && !held(first)) {
        ++first;
    }
    if (first == total) {
        r.why = "the sound is not there";
        return r;
    }
    r.offset = first * f.frameBytes();
    std::size_t last = first, heldFrames = 0, gapFrames = 0;
    // In the sound's bytes, once the frames held are counted.
    auto came = [&] {
        return (heldFrames * played.rate + f.rate / 2) / f.rate * played.frameBytes();
    };
    for (std::size_t i = first; i < total; ++i) {
        if (!held(i)) {
            continue;
        }
        if (i > last + 1) {
            std::size_t gap = i - last - 1;
            if (gap >= hiccupFrames || r.hiccups.size() == hiccupsAllowed) {
                r.came = came();
                r.why = "the sound stops for " + frames(gap) + " after " + frames(heldFrames);
                return r;
            }
            r.hiccups.push_back(frames(gap) + " of silence after " + frames(heldFrames));
            gapFrames += gap;
        }
        last = i;
        ++heldFrames;
    }
    r.came = came();
    if (last + endFrames >= total) {
        r.why = "the sound has not ended within the capture";
        return r;
    }
    auto near = [edge](std::size_t a, std::size_t b) { return (a > b ? a - b : b - a) <= edge; };
    // Silence let in keeps every frame; silence in the place of some of
    // the sound keeps the length.
    if (!near(heldFrames, expected) && !(gapFrames > 0 && near(heldFrames + gapFrames, expected))) {
        r.why = frames(heldFrames) + " of the sound came through, of " + frames(expected);
        return r;
    }
    r.whole = true;
    r.came = sound.size();
    r.length = (last + 1 - first) * f.frameBytes();
    r.silentAround = true;
    for (std::size_t i = 0; i < total; ++i) {
        bool outside = i + edge < first || i > last + edge;
        if (outside && std::abs(sample(capture, i, f)) > level / 4) {
            r.silentAround = false;
            r.why = "frame " + std::to_string(i) + " of the capture, outside the sound, is " +
                    std::to_string(sample(capture, i, f)) + " from silence";
            break;
        }
    }
    return r;
}

} // namespace

Server serverUnderTest() {
    auto is = [](const char *name, const char *value) {
        const char *set = std::getenv(name);
        return set != nullptr && std::string(set) == value;
    };
    Server s;
    s.pipewire = is("SOUND_SERVER", "pipewire");
    s.resamples = s.pipewire && !is("PW_RATES", "native");
    s.clockedSources = s.pipewire;
    return s;
}

Bytes testSound(std::size_t bytes, std::uint32_t seed, const Format &format, const Server &server) {
    Bytes out(bytes);
    if (server.resamples) {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (format.bits == 8) {
                out[i] = static_cast<std::uint8_t>(128 + level8);
            } else {
                out[i] = i % 2 == 0 ? level16 & 0xff : level16 >> 8;
            }
        }
        return out;
    }
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint8_t &b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

Result find(const Bytes &capture, const Format &captured, const Bytes &sound, const Format &format,
            const Server &server) {
    if (server.resamples) {
        return findLevel(capture, captured, sound, format);
    }
    return findBytes(capture, sound, format, server);
}

} // namespace heard
