// The operations that depend on where a sample lies: High Pass Filter (the
// previous frame), Reverse (the mirrored frame), Echo (1000 frames earlier)
// and Fade (the distance from the end).
#include "frame.h"
#include "ops.h"

// y = x - 0.9 x', saturated: a 16-bit result reaches +-62258 and must not
// wrap into a sample of the opposite sign. 8-bit results (+-242) are left to
// the clamp of the write.
static int16_t highPass(int32_t x, int32_t previous) {
    return static_cast<int16_t>(clampSample(x - (9 * previous) / 10, -32768, 32767));
}

OPERATION_BODY int applyHighPassFilter(uint16_t channel) {
    return runOperation(channel, KeepBuffered, [](const auto &run) {
        // Output frame i-1 is computed from input frames i and i-1.
        for (uint32_t i = 1; i < run.frames; ++i) {
            int32_t x = readProcessed(run, i);
            int32_t previous = readProcessed(run, i - 1);
            if (writeFrame(run, i - 1, highPass(x, previous), i - 1) < 0)
                return -1;
        }
        // The last frame gets what the filter gives when silence follows, so
        // the output has every frame of the input, a one-frame sound included.
        if (run.frames > 0) {
            uint32_t last = run.frames - 1;
            if (writeFrame(run, last, highPass(0, readProcessed(run, last)), last) < 0)
                return -1;
        }
        return 0;
    });
}

OPERATION_BODY int applyReverse(uint16_t channel) {
    // Only the processed channel is mirrored; the others keep their order.
    return runOperation(channel, FlushOutput, [](const auto &run) {
        for (uint32_t i = 0; i < run.frames; ++i) {
            if (writeFrame(run, run.frames - 1 - i, readProcessed(run, i), i) < 0)
                return -1;
        }
        return 0;
    });
}

constexpr uint32_t EchoDelay = 1000;

// s now, d from EchoDelay frames earlier, each term truncated by itself.
template <class Run> static int16_t echoMix(const Run &run, int32_t s, int32_t d) {
    int32_t y = (d * 4) / 10 + (s * 8) / 10;
    if (run.bitsPerSample == 8)
        return static_cast<int16_t>(y); // at most 151 or -153: the write clamps
    if (run.bitsPerSample == 16)
        return static_cast<int16_t>(clampSample(y, -32765, 32765));
    return static_cast<int16_t>(s);
}

OPERATION_BODY int applyEcho(uint16_t channel) {
    return runOperation(channel, KeepBuffered, [](const auto &run) {
        // Both terms come from the input, so walking from the end backwards
        // gives one echo, not a feedback loop.
        for (uint32_t j = run.frames; j-- > EchoDelay + 1;) {
            int32_t s = readProcessed(run, j);
            int32_t d = readProcessed(run, j - EchoDelay);
            if (writeFrame(run, j, echoMix(run, s, d), j) < 0)
                return -1;
        }
        // The head: before the delay there is nothing to echo yet, and at
        // frame 1000 the echo of frame 0 begins, so the level is already the
        // echo pass's when it takes over at frame 1001.
        uint32_t head = run.frames < EchoDelay + 1 ? run.frames : EchoDelay + 1;
        for (uint32_t k = 0; k < head; ++k) {
            int32_t s = readProcessed(run, k);
            int32_t d = k == EchoDelay ? readProcessed(run, 0) : 0;
            if (writeFrame(run, k, echoMix(run, s, d), k) < 0)
                return -1;
        }
        return 0;
    });
}

OPERATION_BODY int applyFade(uint16_t channel) {
    return mapEachFrame(channel, [](const auto &run, uint32_t frame, int32_t s) {
        // s * frame in 64 bits: a long sound's index times a loud sample
        // overflows 32. The quotient has s's sign and at most its magnitude.
        int32_t v = s - static_cast<int32_t>((static_cast<int64_t>(s) * frame) / run.frames);
        if (run.bitsPerSample == 8)
            v = clampSample(v, -125, 125);
        else if (run.bitsPerSample == 16)
            v = clampSample(v, -32765, 32765);
        return static_cast<int16_t>(v);
    });
}
