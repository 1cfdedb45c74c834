// The operation frame: what the operations share. An operation walks
// the output frames in blocks in its own order and puts the processed
// channel's results into each block; the frame takes care of the frame count,
// the channels that are copied through, the bytes after the last whole frame,
// failure and commit.
//
// The walks are templates so that an operation's arithmetic inlines into one
// loop over a block: an indirect call per sample would cost more than the
// arithmetic itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ops/ends.h"
#include "store/samples.h"
#include "store/slots.h"
#include "store/summary.h"

// An operation's function: everything its block loops call is inlined into
// them (GCC's own limits at -O2 would keep the sample conversions out of
// line, a call each). On x86-64 the body is built twice,
// for AVX2 and for any processor, and the loader picks the one the machine
// can run: the wider vectors carry the 32-bit products and divisions by
// constants the loops are made of, which the baseline's vectors can only
// piece together.
//
// The two builds sit behind a plain function of the operation's name, so
// the name has one address wherever it is taken (an address taken of the
// picked build itself can differ between translation units once link-time
// optimisation is on). ThreadSanitizer cannot run the loader's pick, which
// happens before it is set up, so its builds have one body only.
//
//   OPERATION(applyFade) { ...the body... }
#if defined(__x86_64__) && !defined(ZUVI_NO_TARGET_CLONES)
#define OPERATION_BODY [[gnu::flatten, gnu::target_clones("avx2", "default")]]
#else
#define OPERATION_BODY [[gnu::flatten]]
#endif
#define OPERATION(name)                                                                            \
    OPERATION_BODY static int name##Body(uint16_t channel, RunEnds *ends);                         \
    int name(uint16_t channel, RunEnds *ends) {                                                    \
        return name##Body(channel, ends);                                                          \
    }                                                                                              \
    OPERATION_BODY static int name##Body(uint16_t channel, RunEnds *ends)

// One run of an operation: the current slot in, the other slot out, both
// addressed with the input's channels and depth so that a sample keeps its
// place among the frames. Each end's frame 0 begins at its own offset: the
// temp files' samples after their header, or another file's data chunk.
struct FrameRun {
    HMMIO input;
    HMMIO output;
    uint32_t inputOffset;
    uint32_t outputOffset;
    uint32_t frames;
    uint32_t frameSize;
    uint32_t dataLength;
    uint16_t channels;
    uint16_t channel; // the processed channel
    uint16_t bitsPerSample;
    int summary; // the slot whose summary the output's frames go to, or -1
    // Set by a read of the input that did not get all its bytes, which fails
    // the run: the bytes it did not get are not silence but a sound the file
    // no longer gives.
    bool *inputFellShort;
};

// The shapes nearly every sound has, with depth and channel count known to
// the compiler: the depth branches of the sample conversions and of the
// arithmetic fold away, and the block loops have fixed strides. The walk sees
// the same member names as in a FrameRun.
template <uint16_t Bits, uint16_t Channels> struct FixedShapeRun {
    static constexpr uint16_t bitsPerSample = Bits;
    static constexpr uint16_t channels = Channels;
    static constexpr uint32_t frameSize = Bits / 8 * Channels;
    static constexpr bool fixedShape = true;
    HMMIO input;
    HMMIO output;
    uint32_t inputOffset;
    uint32_t outputOffset;
    uint32_t frames;
    uint16_t channel;
    int summary;
    bool *inputFellShort;
};

// 0 with the run filled in from the store and its ends; -1 for a sound the
// operation refuses (operationRefused), with the fault in ends. A refusal
// leaves the store as it was, Undo included: the other slot still holds the
// sound before the last change.
int beginRun(uint16_t channel, RunEnds *ends, FrameRun *run);
// Ends a run whose walk gave walked (0 or -1): copies the bytes after the
// last whole frame, writes the output out of the file layer's buffer and
// commits. The commit comes only once every byte is in the file: a buffer
// left to a later write-back would meet a full disk after Undo was offered,
// and the next read of the slot would find the sound missing. On any failure
// it withdraws Undo, because the other slot no longer holds the sound it
// held, and gives -1 with the fault in ends.
int endRun(const FrameRun &run, RunEnds *ends, int walked);

// The processed channel's sample of one input frame. Only depths of 8 and 16
// bits come here.
template <class Run> int16_t readProcessed(const Run &run, uint32_t frame) {
    bool narrow = run.bitsPerSample == 8;
    unsigned char stored[2];
    int64_t at = static_cast<int64_t>(run.inputOffset) +
                 static_cast<int64_t>(frame) * run.frameSize + run.channel * (narrow ? 1 : 2);
    // Constant lengths, one per depth: the read may inline to a plain copy.
    int got = narrow ? readBytes(run.input, at, 1, storedSilence(8), stored)
                     : readBytes(run.input, at, 2, storedSilence(16), stored);
    if (got != 0)
        *run.inputFellShort = true;
    return narrow ? fromStored<8>(stored) : fromStored<16>(stored);
}

// Frames move through a walk in blocks of about BlockBytes: one transfer
// brings a block of input frames from the file layer's buffer, a plain loop
// puts the processed channel's results in, and one transfer takes the block
// of output frames back. A call per sample, even inlined, is a seek and a
// check against the buffer each, which would be most of an operation's
// time; in the block loop a sample costs a fraction of that. A block is as
// large as one of the file layer's pages: a read that large goes from the
// file straight into the block, one copy fewer than through the pages.
// Small reads between the blocks would each bring a whole page in
// beside them, so a walk that needs a frame past its block reads it with
// the block.
constexpr uint32_t BlockBytes = 65536;

// Two block buffers for one run: `out` is read from the input's frames and
// written as the output's same frames, so every channel that passes through
// is already in place; `aux` holds input frames from elsewhere. Each has
// room for one frame past a block.
struct BlockSpace {
    unsigned char *out;
    unsigned char *aux;
    uint32_t frames; // frames a block holds, at least one
};

// Sets space up for a run on the current sound, before the run touches
// anything: 0, or -1 when the operation is refused because there is no room
// for its blocks (the store is then as it was). The room is bounded
// whatever layout a file declares: a frame of a depth the operations write
// is at most 16 bits in each of 65535 channels. A sound without a whole
// frame gets no blocks at all, since no walk reads one then.
int takeBlockSpace(BlockSpace *space);
void releaseBlockSpace(BlockSpace *space);

// Where sample k of a channel lies in a block; Byte is unsigned char, const
// or not.
template <class Run, class Byte>
Byte *sampleBytes(const Run &run, Byte *block, uint32_t k, uint16_t channel) {
    return block + k * run.frameSize + channel * (run.bitsPerSample / 8);
}

// Sample k of a block in a channel. Only depths of 8 and 16 bits come here.
template <class Run>
int16_t blockSample(const Run &run, const unsigned char *block, uint32_t k, uint16_t channel) {
    const unsigned char *at = sampleBytes(run, block, k, channel);
    return run.bitsPerSample == 8 ? fromStored<8>(at) : fromStored<16>(at);
}

template <class Run> int16_t processedAt(const Run &run, const unsigned char *block, uint32_t k) {
    return blockSample(run, block, k, run.channel);
}

// Stores value as the processed channel of frame k of a block; 8-bit values
// are clamped as writeSample clamps them.
template <class Run>
void setProcessed(const Run &run, unsigned char *block, uint32_t k, int16_t value) {
    unsigned char *at = sampleBytes(run, block, k, run.channel);
    if (run.bitsPerSample == 8)
        toStored<8>(at, value);
    else
        toStored<16>(at, value);
}

// count input frames from frame first into a block.
template <class Run>
void readBlock(const Run &run, uint32_t first, uint32_t count, unsigned char *block) {
    if (readFrames(run.input, run.inputOffset, first, count, run.frameSize,
                   storedSilence(run.bitsPerSample), block) != 0)
        *run.inputFellShort = true;
}

// Walks the output frames [from, to), from the first block up or from the
// last block down. Each block is read from the input's same frames, and the
// frame after them too where ahead is 1 and the sound has it; then
// fill(first, count, block) puts the processed channel's results into the
// block's count frames, and they are written. 0, or -1 at the first failed
// write.
template <class Run, class Fill>
int walkBlocks(const Run &run, const BlockSpace &space, uint32_t from, uint32_t to, bool downwards,
               Fill fill, uint32_t ahead = 0) {
    for (uint32_t left = to > from ? to - from : 0; left > 0;) {
        uint32_t count = left < space.frames ? left : space.frames;
        uint32_t first = downwards ? from + left - count : to - left;
        uint32_t beyond = run.frames - first - count < ahead ? run.frames - first - count : ahead;
        readBlock(run, first, count + beyond, space.out);
        fill(first, count, space.out);
        if (*run.inputFellShort ||
            writeFrames(run.output, run.outputOffset, first, count, run.frameSize, space.out) != 0)
            return -1;
        summariseFrames(run.summary, first, count, space.out);
        left -= count;
    }
    return 0;
}

template <uint16_t Bits, uint16_t Channels, class Walk>
int walkFixedShape(const FrameRun &run, const BlockSpace &space, Walk &walk) {
    const FixedShapeRun<Bits, Channels> shape{run.input,        run.output,        run.inputOffset,
                                              run.outputOffset, run.frames,        run.channel,
                                              run.summary,      run.inputFellShort};
    return walk(shape, space);
}

// Runs walk(run, space) over the frames in the operation's order; 0 or -1. A
// copy of the run that nothing outside can reach lets its fields live in
// registers.
template <class Walk> int walkFrames(const FrameRun &run, const BlockSpace &space, Walk &walk) {
    if (run.bitsPerSample == 16 && run.channels == 2)
        return walkFixedShape<16, 2>(run, space, walk);
    if (run.bitsPerSample == 16 && run.channels == 1)
        return walkFixedShape<16, 1>(run, space, walk);
    if (run.bitsPerSample == 8 && run.channels == 2)
        return walkFixedShape<8, 2>(run, space, walk);
    if (run.bitsPerSample == 8 && run.channels == 1)
        return walkFixedShape<8, 1>(run, space, walk);
    const FrameRun any = run;
    return walk(any, space);
}

// The whole operation between its ends (the slots when null). walk(run,
// space) visits the frames and returns 0 or -1; run is a FrameRun or a
// FixedShapeRun, so walks are generic lambdas.
template <class Walk> int runOperation(uint16_t channel, RunEnds *ends, Walk walk) {
    RunEnds slots = {};
    RunEnds *at = ends != nullptr ? ends : &slots;
    BlockSpace space;
    if (takeBlockSpace(&space) != 0) {
        at->fault = RunRefused;
        return -1;
    }
    bool inputFellShort = false;
    FrameRun run;
    run.inputFellShort = &inputFellShort;
    if (beginRun(channel, at, &run) != 0) {
        releaseBlockSpace(&space);
        return -1;
    }
    int walked = walkFrames(run, space, walk);
    releaseBlockSpace(&space);
    return endRun(run, at, walked);
}

// A stereo block mapped a whole frame at a time: the frame is loaded as one
// word, the processed channel's sample shifted out of it and the result
// shifted back in beside the other channel's, and the word stored. Storing
// the processed samples one by one, every other one in the block, costs
// more than their arithmetic. The same conversions as fromStored and
// toStored make.
template <class Run, class Map>
void mapStereoFrames(const Run &run, unsigned char *block, uint32_t first, uint32_t count,
                     Map &map) {
    constexpr uint16_t Bits = Run::bitsPerSample;
    using Word = std::conditional_t<Bits == 16, uint32_t, uint16_t>;
    const uint32_t shift = run.channel * Bits;
    const uint32_t keep = ~(((1u << Bits) - 1) << shift);
    for (uint32_t k = 0; k < count; ++k) {
        Word word;
        std::memcpy(&word, block + k * sizeof(Word), sizeof(Word));
        uint32_t w = word;
        int16_t s;
        if constexpr (Bits == 16)
            s = static_cast<int16_t>(static_cast<uint16_t>(w >> shift));
        else
            s = static_cast<int16_t>(static_cast<int32_t>((w >> shift) & 0xFF) - 128);
        int32_t v = map(run, first + k, s);
        uint32_t stored;
        if constexpr (Bits == 16)
            stored = static_cast<uint16_t>(v);
        else
            stored = static_cast<uint32_t>((v > 127 ? 127 : (v < -128 ? -128 : v)) + 128);
        word = static_cast<Word>((w & keep) | (stored << shift));
        std::memcpy(block + k * sizeof(Word), &word, sizeof(Word));
    }
}

// The common walk: frames 0..n-1 ascending, each result written where its
// sample was read. map(run, frame, sample) gives the new sample.
template <class Map> int mapEachFrame(uint16_t channel, RunEnds *ends, Map map) {
    return runOperation(channel, ends, [&map](const auto &run, const BlockSpace &space) {
        using Run = std::decay_t<decltype(run)>;
        auto each = [&](uint32_t first, uint32_t count, unsigned char *block) {
            if constexpr (requires { Run::fixedShape; }) {
                if constexpr (Run::channels == 2) {
                    mapStereoFrames(run, block, first, count, map);
                    return;
                }
            }
            for (uint32_t k = 0; k < count; ++k)
                setProcessed(run, block, k, map(run, first + k, processedAt(run, block, k)));
        };
        return walkBlocks(run, space, 0, run.frames, false, each);
    });
}

// s * frame / frames with the quotient truncated toward zero, for a sample
// value s and a frame before frames: it has s's sign and at most its
// magnitude. Worked out in doubles, where the divisions go several at a time
// (a 64-bit integer division is one slow instruction per sample), and exact:
// the product is below 2^47, so a double holds it, and the rounded quotient
// stays short of the next integer, which is at least 1/frames away while the
// rounding error is below |quotient| / 2^53, far under that.
inline int32_t truncatedShare(int32_t s, uint32_t frame, uint32_t frames) {
    return static_cast<int32_t>(static_cast<double>(s) * frame / frames);
}

inline int32_t clampSample(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}
