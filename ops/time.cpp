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
    return runOperation(channel, KeepBuffered, [](const auto &run, const BlockSpace &space) {
        // Output frame k is computed from input frames k and k+1, ascending,
        // so a block's frame k+1 is still the input's when frame k is done.
        auto filter = [&](uint32_t first, uint32_t count, unsigned char *block) {
            for (uint32_t k = 0; k + 1 < count; ++k) {
                int32_t x = processedAt(run, block, k + 1);
                setProcessed(run, block, k, highPass(x, processedAt(run, block, k)));
            }
            // The frame after the block is the next block's first. The last
            // frame gets what the filter gives when silence follows, so the
            // output has every frame of the input, a one-frame sound included.
            uint32_t after = first + count;
            int32_t x = after < run.frames ? readProcessed(run, after) : 0;
            setProcessed(run, block, count - 1, highPass(x, processedAt(run, block, count - 1)));
        };
        return walkBlocks(run, space, 0, run.frames, false, filter);
    });
}

OPERATION_BODY int applyReverse(uint16_t channel) {
    // Only the processed channel is mirrored; the others keep their order.
    return runOperation(channel, FlushOutput, [](const auto &run, const BlockSpace &space) {
        // Output frames first, first+1, ... are input frames n-1-first downwards.
        auto mirror = [&](uint32_t first, uint32_t count, unsigned char *block) {
            readBlock(run, run.frames - first - count, count, space.aux);
            for (uint32_t k = 0; k < count; ++k)
                setProcessed(run, block, k, processedAt(run, space.aux, count - 1 - k));
        };
        return walkBlocks(run, space, 0, run.frames, false, mirror);
    });
}

constexpr uint32_t EchoDelay = 1000;

// s now, d from EchoDelay frames earlier, each term truncated by itself.
template <class Run> static int16_t echoMix(const Run &run, int32_t s, int32_t d) {
    int32_t y = (d * 4) / 10 + (s * 8) / 10;
    if (run.bitsPerSample == 8)
        return static_cast<int16_t>(y); // at most 151 or -153: the write clamps
    return static_cast<int16_t>(clampSample(y, -32765, 32765));
}

OPERATION_BODY int applyEcho(uint16_t channel) {
    return runOperation(channel, KeepBuffered, [](const auto &run, const BlockSpace &space) {
        // Both terms come from the input, so the result is one echo, not a
        // feedback loop. The pass goes from the end backwards.
        auto pass = [&](uint32_t first, uint32_t count, unsigned char *block) {
            readBlock(run, first - EchoDelay, count, space.aux);
            for (uint32_t k = 0; k < count; ++k) {
                int32_t d = processedAt(run, space.aux, k);
                setProcessed(run, block, k, echoMix(run, processedAt(run, block, k), d));
            }
        };
        if (walkBlocks(run, space, EchoDelay + 1, run.frames, true, pass) != 0)
            return -1;
        // The head: before the delay there is nothing to echo yet, and at
        // frame 1000 the echo of frame 0 begins, so the level is already the
        // echo pass's when it takes over at frame 1001.
        uint32_t head = run.frames < EchoDelay + 1 ? run.frames : EchoDelay + 1;
        int32_t firstSample = head > EchoDelay ? readProcessed(run, 0) : 0;
        auto headPass = [&](uint32_t first, uint32_t count, unsigned char *block) {
            for (uint32_t k = 0; k < count; ++k) {
                int32_t d = first + k == EchoDelay ? firstSample : 0;
                setProcessed(run, block, k, echoMix(run, processedAt(run, block, k), d));
            }
        };
        return walkBlocks(run, space, 0, head, false, headPass);
    });
}

OPERATION_BODY int applyFade(uint16_t channel) {
    return mapEachFrame(channel, [](const auto &run, uint32_t frame, int32_t s) {
        int32_t v = s - truncatedShare(s, frame, run.frames);
        int32_t limit = run.bitsPerSample == 8 ? 125 : 32765;
        return static_cast<int16_t>(clampSample(v, -limit, limit));
    });
}
