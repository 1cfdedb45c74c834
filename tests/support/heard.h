// Whether a sound came through a sound server whole: what a sink's monitor
// heard, or what a recording kept, against what was played or fed. The
// server under test may be PulseAudio or PipeWire, in PipeWire's native
// rates or resampling everything to its one rate, and each passes sound on
// differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace heard {

using Bytes = std::vector<std::uint8_t>;

// What a test has to allow for, as the script that started the server says
// (SOUND_SERVER, PW_RATES).
struct Server {
    bool pipewire = false;
    // The graph runs at one rate and resamples every other: bytes change
    // on the way, lengths and levels do not.
    bool resamples = false;
    // A pipe source sends silence while nobody writes to it.
    bool clockedSources = false;
};
Server serverUnderTest();

// Interleaved PCM: unsigned 8-bit or signed 16-bit little-endian samples.
struct Format {
    unsigned channels = 1;
    unsigned bits = 8;
    unsigned rate = 11025;
    std::size_t frameBytes() const { return channels * bits / 8; }
};

// The rate a resampling server's graph runs at. A capture of what it played
// is best taken at this rate: one resampling less than at the sound's.
constexpr unsigned graphRate = 48000;

// A sound the server passes on in a form a test can find again: bytes that
// never repeat, found again to the byte; or, where the server resamples, one
// level held for the whole length, whose length is found again to a frame
// or two.
Bytes testSound(std::size_t bytes, std::uint32_t seed, const Format &format, const Server &server);

struct Result {
    // Every frame came through, in order.
    bool whole = false;
    // Nothing but the format's silence before it and after it (a server that
    // fills the end of a stream with zero bytes breaks this for 8-bit sound).
    bool silentAround = false;
    std::size_t offset = 0; // where it starts in the capture, in bytes
    std::size_t length = 0; // the capture's bytes from its start to its end
    // How much of the sound came through, in the sound's bytes: to the first
    // byte that differs, or (held level) the frames of it found.
    std::size_t came = 0;
    // Short runs of silence that PipeWire let into the sound or put in the
    // place of a little of it, as it does when its graph is late on a loaded
    // machine: allowed there, a few and short, and said here.
    std::vector<std::string> hiccups;
    std::string why; // what is wrong, when something is
};
// `capture` is in `captured`; `sound`, in `format`, was made by testSound.
// Where the server resamples, the capture may be at another rate.
Result find(const Bytes &capture, const Format &captured, const Bytes &sound, const Format &format,
            const Server &server);

} // namespace heard
