// The operation frame: what the eight operations share. An operation walks
// the frames of the current slot in its own order and hands each result to
// writeFrame; the frame takes care of the frame count, the channels that are
// copied through, the bytes after the last whole frame, failure and commit.
//
// The walks are templates so that an operation's arithmetic and the sample
// calls inline into one loop: a sound of ten minutes is a hundred million
// sample calls, and an indirect call per sample would cost more than the
// buffered file access itself.
#pragma once

#include <cstdint>

#include "samples.h"
#include "slots.h"

// On an operation's function: everything it calls down to the file layer's
// fast paths is inlined into its loop (GCC's own limits at -O2 keep the
// sample reader and writer out of line, at several nanoseconds a call). The
// file layer's slow paths are out of line by their own declaration.
#define OPERATION_BODY [[gnu::flatten]]

// One run of an operation: the current slot in, the other slot out, both
// addressed with the input's channels and depth so that a sample keeps its
// byte position.
struct FrameRun {
    HMMIO input;
    HMMIO output;
    uint32_t frames;
    uint32_t frameSize;
    uint32_t dataLength;
    uint16_t channels;
    uint16_t channel; // the processed channel
    uint16_t bitsPerSample;
};

// The shapes nearly every sound has, with depth and channel count known to
// the compiler: the depth branches of the sample calls and of the arithmetic
// fold away. The walk sees the same member names as in a FrameRun.
template <uint16_t Bits, uint16_t Channels> struct FixedShapeRun {
    static constexpr uint16_t bitsPerSample = Bits;
    static constexpr uint16_t channels = Channels;
    HMMIO input;
    HMMIO output;
    uint32_t frames;
    uint16_t channel;
};

// Whether the output is written out of the file layer's buffer before the
// commit, so that a failing write-back is met by the operation itself and
// nothing is committed (Reverse does this; the others leave their last pages
// to the buffer).
constexpr bool KeepBuffered = false;
constexpr bool FlushOutput = true;

// 0 with the run filled in from the store; -1 for a sound no operation can
// walk: a frame of 0 bytes, or a processed channel the sound does not have.
int beginRun(uint16_t channel, FrameRun *run);
// Ends a run whose walk gave walked (0 or -1): copies the bytes after the
// last whole frame, flushes when asked and commits; on any failure withdraws
// Undo, because the other slot no longer holds the sound it held, and gives -1.
int endRun(const FrameRun &run, int walked, bool flush);

template <class Run> int16_t readProcessed(const Run &run, uint32_t frame) {
    return readSample(run.input, TempDataOffset, frame, run.channels, run.channel,
                      run.bitsPerSample);
}

// One sample of a channel that passes through, from the input's frame to the
// output's same frame; 0 or -1.
template <class Run> int copySample(const Run &run, uint32_t frame, uint16_t channel) {
    int16_t value =
        readSample(run.input, TempDataOffset, frame, run.channels, channel, run.bitsPerSample);
    return writeSample(run.output, TempDataOffset, frame, run.channels, channel, run.bitsPerSample,
                       value) < 0
               ? -1
               : 0;
}

// Writes value as the processed channel of output frame frame, then copies
// every other channel of input frame copyFrame into the same output frame.
// 0, or -1 at the first failed write.
template <class Run>
int writeFrame(const Run &run, uint32_t frame, int16_t value, uint32_t copyFrame) {
    if (writeSample(run.output, TempDataOffset, frame, run.channels, run.channel, run.bitsPerSample,
                    value) < 0)
        return -1;
    if (run.channels == 1)
        return 0;
    // A stereo sound's companion is the one other channel.
    if (run.channels == 2)
        return copySample(run, copyFrame, static_cast<uint16_t>((run.channel - 1) & 1));
    for (uint16_t c = 0; c < run.channels; ++c) {
        if (c != run.channel && copySample(run, copyFrame, c) != 0)
            return -1;
    }
    return 0;
}

template <uint16_t Bits, uint16_t Channels, class Walk>
int walkFixedShape(const FrameRun &run, Walk &walk) {
    const FixedShapeRun<Bits, Channels> shape{run.input, run.output, run.frames, run.channel};
    return walk(shape);
}

// Runs walk(run) over the frames in the operation's order; 0 or -1. A copy of
// the run that nothing outside can reach lets its fields live in registers
// across the buffer stores of the sample writer.
template <class Walk> int walkFrames(const FrameRun &run, Walk &walk) {
    if (run.bitsPerSample == 16 && run.channels == 2)
        return walkFixedShape<16, 2>(run, walk);
    if (run.bitsPerSample == 16 && run.channels == 1)
        return walkFixedShape<16, 1>(run, walk);
    if (run.bitsPerSample == 8 && run.channels == 2)
        return walkFixedShape<8, 2>(run, walk);
    if (run.bitsPerSample == 8 && run.channels == 1)
        return walkFixedShape<8, 1>(run, walk);
    const FrameRun any = run;
    return walk(any);
}

// The whole operation. walk(run) visits the frames and returns 0 or -1; run
// is a FrameRun or a FixedShapeRun, so walks are generic lambdas.
template <class Walk> int runOperation(uint16_t channel, bool flush, Walk walk) {
    FrameRun run;
    if (beginRun(channel, &run) != 0) {
        slotStore.undoAvailable = 0;
        return -1;
    }
    return endRun(run, walkFrames(run, walk), flush);
}

// The common walk: frames 0..n-1 ascending, each result written where its
// sample was read. map(run, frame, sample) gives the new sample.
template <class Map> int mapEachFrame(uint16_t channel, Map map) {
    return runOperation(channel, KeepBuffered, [&map](const auto &run) {
        for (uint32_t f = 0; f < run.frames; ++f) {
            if (writeFrame(run, f, map(run, f, readProcessed(run, f)), f) < 0)
                return -1;
        }
        return 0;
    });
}

inline int32_t clampSample(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}
