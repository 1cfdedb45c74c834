// The operations that depend on where a sample lies: High Pass Filter (the
// previous frame), Reverse (the mirrored frame), Echo (1000 frames earlier)
// and Fade (the distance from the end).
#include "ops/frame.h"
#include "ops/ops.h"

// y = x - 0.9 x', saturated: a 16-bit result reaches +-62258 and must not
// wrap into a sample of the opposite sign. 8-bit results (+-242) are left to
// the clamp of the write.
static int16_t highPass(int32_t x, int32_t previous) {
    return static_cast<int16_t>(clampSample(x - (9 * previous) / 10, -32768, 32767));
}

OPERATION(applyHighPassFilter) {
    return runOperation(channel, ends, [](const auto &run, const BlockSpace &space) {
        // Output frame k is computed from input frames k and k+1, ascending,
        // so a block's frame k+1 is still the input's when frame k is done.
        auto filter = [&](uint32_t first, uint32_t count, unsigned char *block) {
            for (uint32_t k = 0; k + 1 < count; ++k) {
                int32_t x = processedAt(run, block, k + 1);
                setProcessed(run, block, k, highPass(x, processedAt(run, block, k)));
            }
            // The frame after the block, the next block's first, comes with
            // it. The last frame gets what the filter gives when silence
            // follows, so the output has every frame of the input, a
            // one-frame sound included.
            int32_t x = first + count < run.frames ? processedAt(run, block, count) : 0;
            setProcessed(run, block, count - 1, highPass(x, processedAt(run, block, count - 1)));
        };
        return walkBlocks(run, space, 0, run.frames, false, filter, 1);
    });
}

OPERATION(applyReverse) {
    // Only the processed channel is mirrored; the others keep their order.
    return runOperation(channel, ends, [](const auto &run, const BlockSpace &space) {
        // A block from the front and its mirror from the back are made
        // together, from the same two input blocks: each keeps its other
        // channels and takes the other's processed channel, reversed. So
        // every input frame is read once, though every output frame needs
        // two of them.
        uint32_t front = 0;
        uint32_t back = run.frames; // the frames [front, back) are still to make
        while (front < back) {
            uint32_t half = (back - front) / 2;
            // A middle frame of its own mirrors onto itself.
            uint32_t count = half == 0 ? 1 : (half < space.frames ? half : space.frames);
            uint32_t last = back - count;
            readBlock(run, front, count, space.out);
            if (half > 0)
                readBlock(run, last, count, space.aux);
            if (*run.inputFellShort)
                return -1;
            if (half > 0) {
                for (uint32_t k = 0; k < count; ++k) {
                    int16_t early = processedAt(run, space.out, k);
                    setProcessed(run, space.out, k, processedAt(run, space.aux, count - 1 - k));
                    setProcessed(run, space.aux, count - 1 - k, early);
                }
                if (writeFrames(run.output, run.outputOffset, last, count, run.frameSize,
                                space.aux) != 0)
                    return -1;
                summariseFrames(run.summary, last, count, space.aux);
            }
            if (writeFrames(run.output, run.outputOffset, front, count, run.frameSize, space.out) !=
                0)
                return -1;
            summariseFrames(run.summary, front, count, space.out);
            front += count;
            back = half > 0 ? last : front;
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
    return static_cast<int16_t>(clampSample(y, -32765, 32765));
}

OPERATION(applyEcho) {
    return runOperation(channel, ends, [](const auto &run, const BlockSpace &space) {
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

OPERATION(applyFade) {
    return mapEachFrame(channel, ends, [](const auto &run, uint32_t frame, int32_t s) {
        int32_t v = s - truncatedShare(s, frame, run.frames);
        int32_t limit = run.bitsPerSample == 8 ? 125 : 32765;
        return static_cast<int16_t>(clampSample(v, -limit, limit));
    });
}
