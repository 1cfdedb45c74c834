// The sound-server tests are as strict as heard.h: what it lets pass on
// each kind of server, and what it never lets pass (an end cut short, a
// 0x00 fill, silence in place of more than a hiccup).
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/heard.h"

namespace {

using heard::Bytes;

const heard::Server pulse{false, false, false};
const heard::Server pipewire{true, false, true};
// With resamples set, testSound() makes one held level and find() measures its length; for the two
// servers above, the sound's bytes are compared.
const heard::Server resampling{true, true, true};
const heard::Format mono8{1, 8, 11025};
const heard::Format stereo16{2, 16, 44100};

Bytes silence(std::size_t bytes, const heard::Format &f) {
    return Bytes(bytes, f.bits == 8 ? 0x80 : 0x00);
}

// Silence, the sound changed by `change`, silence.
Bytes capture(const Bytes &sound, const heard::Format &f, std::function<void(Bytes &)> change) {
    // The change is made on a copy, since the caller compares the capture against the sound as it
    // was. An empty function, from nullptr in the table, must be skipped: calling it would throw.
    Bytes played = sound;
    if (change) {
        change(played);
    }
    Bytes out = silence(400 * f.frameBytes(), f);
    out.insert(out.end(), played.begin(), played.end());
    Bytes after = silence(400 * f.frameBytes(), f);
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

// Pushes the rest of the sound back and loses none of it, while silenceOver() keeps the length and
// loses what it covers.
void insertSilence(Bytes &b, std::size_t at, std::size_t bytes, const heard::Format &f) {
    Bytes s = silence(bytes, f);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), s.begin(), s.end());
}

void silenceOver(Bytes &b, std::size_t at, std::size_t bytes, const heard::Format &f) {
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), bytes, f.bits == 8 ? 0x80 : 0x00);
}

struct Case {
    const char *what;
    heard::Server server;
    heard::Format format;
    std::function<void(Bytes &)> change;
    bool whole, silentAround;
};

// find() allows PipeWire up to three gaps, each under 1024 frames, and only where the sound goes
// on afterwards. Silencing the last 16 frames therefore fails: that gap runs into the 400 silent
// frames behind the sound, and nothing of the sound follows.
TEST(Heard, WhatPassesOnEachServer) {
    const heard::Format &m = mono8;
    const heard::Format &s = stereo16;
    const Case cases[] = {
        {"unchanged", pulse, m, nullptr, true, true},
        {"one byte changed", pulse, m, [](Bytes &b) { b[5000] ^= 1; }, false, false},
        {"32 frames of silence let in, PulseAudio", pulse, m,
         [&](Bytes &b) { insertSilence(b, 6000, 32, m); }, false, false},
        {"32 frames of silence let in, PipeWire", pipewire, m,
         [&](Bytes &b) { insertSilence(b, 6000, 32, m); }, true, true},
        {"silence in the place of 64 frames", pipewire, m,
         [&](Bytes &b) { silenceOver(b, 6000, 64, m); }, true, true},
        {"64 frames of silence in the place of 32", pipewire, m,
         [&](Bytes &b) {
             // Overwriting 32 frames and then inserting 32 at the same place leaves 64 silent
             // frames where 32 were lost, so find() must skip 64 in the capture but 32 in the
             // sound.
             silenceOver(b, 6000, 32, m);
             insertSilence(b, 6000, 32, m);
         },
         true, true},
        {"a channel silent for 10 frames", pipewire, s,
         [&](Bytes &b) {
             for (std::size_t frame = 0; frame < 10; ++frame) {
                 // 6000 is a multiple of the 4-byte frame, so + 2 lands on the second sample. The
                 // left channel still matches, and the silence has to be recognised per channel.
                 silenceOver(b, 6000 + frame * 4 + 2, 2, s); // the right channel
             }
         },
         true, true},
        {"four hiccups", pipewire, m,
         [&](Bytes &b) {
             // The offsets rise, and the later ones count the silence already inserted. Three gaps
             // use up the allowance and the fourth fails.
             for (std::size_t at : {2000u, 4000u, 6000u, 8000u}) {
                 insertSilence(b, at, 32, m);
             }
         },
         false, false},
        {"silence in the place of 2000 frames", pipewire, m,
         [&](Bytes &b) { silenceOver(b, 6000, 2000, m); }, false, false},
        {"the last 16 frames silent", pipewire, m,
         [&](Bytes &b) { silenceOver(b, b.size() - 16, 16, m); }, false, false},
        {"the last 16 frames missing", pipewire, m, [](Bytes &b) { b.resize(b.size() - 16); },
         false, false},
        {"an 8-bit end filled with 0x00", pipewire, m,
         [](Bytes &b) { b.insert(b.end(), 120, 0x00); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes sound = heard::testSound(10000, 3, c.format, c.server);
        heard::Result r =
            heard::find(capture(sound, c.format, c.change), c.format, sound, c.format, c.server);
        EXPECT_EQ(r.whole, c.whole) << r.why;
        // silentAround counts only for a sound that came whole, because find() otherwise returns
        // before it looks at the surroundings.
        EXPECT_EQ(r.whole && r.silentAround, c.whole && c.silentAround) << r.why;
    }
}

// Where everything is resampled, a held level is found by its length, here
// captured at four times the sound's rate.
TEST(Heard, AHeldLevelIsFoundByItsLength) {
    // 3000 frames at 12000 come to 12000 frames at 48000, and the 4 frames an edge may move become
    // 16. So 11996 passes, 4 short, and 11936 fails, 64 short.
    const heard::Format played{1, 8, 12000};
    const heard::Format captured{1, 16, 48000};
    Bytes sound = heard::testSound(3000, 1, played, resampling);
    auto levelCapture = [&](std::size_t frames, int after) {
        Bytes out;
        auto put = [&](int v, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                out.push_back(static_cast<std::uint8_t>(v & 0xff));
                out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
            }
        };
        put(0, 500);
        put(8192, frames);
        // At -32768, which is 8-bit 0x00 in 16-bit terms, these frames are not taken for the held
        // level, but 100 of them reach past the 16-frame edge and break the silence.
        put(after, 100);
        put(0, 500);
        return out;
    };
    struct LevelCase {
        const char *what;
        std::size_t frames;
        int after;
        bool whole, silentAround;
    } cases[] = {
        {"all of it", 12000, 0, true, true},
        {"a frame of the sound short", 11996, 0, true, true},
        {"16 frames of the sound short", 11936, 0, false, false},
        {"then 0x00 fill", 12000, -32768, true, false},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.what);
        heard::Result r =
            heard::find(levelCapture(c.frames, c.after), captured, sound, played, resampling);
        EXPECT_EQ(r.whole, c.whole) << r.why;
        EXPECT_EQ(r.whole && r.silentAround, c.whole && c.silentAround) << r.why;
    }
}

} // namespace
