// The interface between the device API (handles, headers, notices, queue
// rules: device.cpp and api.cpp) and the backends that move the bytes:
// pulse.cpp on the user's sound server, virtual.cpp in-process for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "wave.h"

namespace zuvi::wave {

enum class Direction { output, input };

// A PCM format the API has already found consistent: 1 or 2 channels, 8 or
// 16 bits, a rate above 0. Samples are unsigned 8-bit or signed 16-bit
// little-endian, interleaved.
struct PcmSpec {
    WORD channels = 1;
    DWORD rate = 11025;
    WORD bits = 8;

    DWORD frameBytes() const { return static_cast<DWORD>(channels) * bits / 8; }
    DWORD bytesPerSecond() const { return rate * frameBytes(); }
    bool operator==(const PcmSpec &) const = default;
};

// What a stream tells the device that owns it.
class BlockSink {
  public:
    // The oldest block the stream holds is finished: output, it has been
    // played; input, `bytes` bytes were recorded into it. The stream forgets
    // the block. Called from the backend's own thread (or from the thread
    // that is inside a Stream call), never twice for one block, and never
    // once the stream's destructor has returned.
    virtual void blockFinished(DWORD bytes) = 0;
    // The server behind the stream has gone: its connection broke, or it
    // stopped answering while the stream ran. The stream has already handed
    // back (blockFinished) each block it had begun, and holds none; the
    // device hands back the rest with no bytes, and from now on takes no
    // blocks and reports no position. The stream calls the sink no more.
    // Called at most once, from the same threads as blockFinished.
    virtual void lost() = 0;

  protected:
    ~BlockSink() = default;
};

// An open device. All calls come from one thread at a time (the device API
// serialises them); completions may come from the backend's thread meanwhile.
// Once the stream has reported itself lost, the API makes no new calls on it
// but its destructor; a call that raced the report must do no harm.
class Stream {
  public:
    // Releases the device. No call to the sink is under way or follows once
    // it returns.
    virtual ~Stream() = default;

    // Output: play these bytes after those queued before. Input: fill this
    // block after those queued before. The memory stays valid until the
    // block is finished or the stream is reset.
    virtual void queue(std::span<BYTE> block) = 0;
    // Output: resume after pause(). Input: start recording.
    virtual void start() = 0;
    // Output: hold where it is; queued blocks stay queued. Input: not used.
    virtual void pause() = 0;
    // Input: stop recording and finish the block being filled with what it
    // holds (also none). Output: not used.
    virtual void stop() = 0;
    // Stop, and forget every block (a backend may first finish the block
    // being filled, with what it holds). The position goes back to 0, and an
    // output device is no longer paused.
    virtual void reset() = 0;
    // Bytes played (output) or recorded into blocks (input) since the device
    // was opened or last reset.
    virtual std::uint64_t position() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // MMSYSERR_NOERROR with caps filled, or nonzero when there is no input.
    virtual MMRESULT inputCaps(WAVEINCAPSA &caps) = 0;
    // Whether the default device of that direction takes the format:
    // MMSYSERR_NOERROR, WAVERR_BADFORMAT, or another error when there is no
    // device at all.
    virtual MMRESULT query(Direction direction, const PcmSpec &spec) = 0;
    virtual MMRESULT open(Direction direction, const PcmSpec &spec, BlockSink &sink,
                          std::unique_ptr<Stream> &stream) = 0;
};

// The backend the API uses: pulse, unless a test chose another (testing.h).
Backend &currentBackend();
Backend &pulseBackend();
Backend &virtualBackend();

} // namespace zuvi::wave
