// The operation frame's steps that are not per sample: setting up a run from
// the store and its ends, and finishing it with the trailing bytes, the
// flush and the commit; and the runs whose input or output lies outside the
// temp slots.
#include "ops/frame.h"

#include <cstdlib>

#include "mmio.h"
#include "ops/ops.h"

// Whether a sample of this depth can be written; the first write of any
// other depth fails.
static bool writableDepth(uint16_t bitsPerSample) {
    return bitsPerSample == 8 || bitsPerSample == 16;
}

int operationRefused(uint16_t channel) {
    const SoundSlot &in = slotStore.slots[currentSlot()];
    uint32_t frameSize = (static_cast<uint32_t>(in.bitsPerSample) * in.channels) / 8;
    // Under 8 bits a frame has no bytes to count; a channel beyond the sound's
    // would address the next frame's samples.
    if (frameSize == 0 || channel >= in.channels)
        return 1;
    // The first write of any other depth would fail; failing here instead
    // keeps the other slot's sound, and with it Undo, whole.
    return in.dataLength / frameSize > 0 && !writableDepth(in.bitsPerSample) ? 1 : 0;
}

int beginRun(uint16_t channel, RunEnds *ends, FrameRun *run) {
    *run->inputFellShort = false;
    if (operationRefused(channel) != 0) {
        ends->fault = RunRefused;
        return -1;
    }
    const FrameEnd &routedInput = ends->input;
    const FrameEnd &routedOutput = ends->output;
    const SoundSlot &in = slotStore.slots[currentSlot()];
    const SoundSlot &out = slotStore.slots[otherSlot()];
    uint32_t frameSize = (static_cast<uint32_t>(in.bitsPerSample) * in.channels) / 8;
    run->input = routedInput.file != nullptr ? routedInput.file : in.file;
    run->inputOffset = routedInput.file != nullptr ? routedInput.dataOffset : TempDataOffset;
    run->output = routedOutput.file != nullptr ? routedOutput.file : out.file;
    run->outputOffset = routedOutput.file != nullptr ? routedOutput.dataOffset : TempDataOffset;
    run->frameSize = frameSize;
    run->dataLength = in.dataLength;
    run->frames = in.dataLength / frameSize;
    run->channels = in.channels;
    run->channel = channel;
    run->bitsPerSample = in.bitsPerSample;
    // The other slot's old sound is about to go: its header must not say
    // otherwise should the run be cut short.
    if (routedOutput.file == nullptr && beginSlotWrite(otherSlot()) == -1) {
        ends->fault = RunWriteFailed;
        slotStore.undoAvailable = 0;
        return -1;
    }
    // A slot's summary is made as its frames are written; a routed output
    // leaves the slot naming a sound its file does not hold.
    run->summary = routedOutput.file != nullptr ? -1 : otherSlot();
    discardSummary(otherSlot());
    beginSummary(run->summary, in.channels, in.bitsPerSample, in.dataLength);
    // The output gets as many bytes as the input has; a fresh file fills
    // faster with its blocks set aside first.
    mmioReserve(run->output, static_cast<LONGLONG>(run->outputOffset) + in.dataLength);
    return 0;
}

// The widest frame a walk meets: 16 bits in each of 65535 channels. Wider
// frames come only in depths that are refused or in sounds without a whole
// frame, whose runs read no block.
constexpr uint32_t WidestWalkedFrame = 2u * UINT16_MAX;
// A block and the frame after it, for the widest frame.
constexpr uint64_t LargestBlockBytes = 2u * WidestWalkedFrame;

int takeBlockSpace(BlockSpace *space) {
    const SoundSlot &in = slotStore.slots[currentSlot()];
    uint32_t frameSize = (static_cast<uint32_t>(in.bitsPerSample) * in.channels) / 8;
    uint32_t blockFrames = frameSize != 0 && frameSize < BlockBytes ? BlockBytes / frameSize : 1;
    *space = BlockSpace{nullptr, nullptr, blockFrames};
    if (frameSize == 0 || in.dataLength / frameSize == 0)
        return 0;
    uint64_t half = (static_cast<uint64_t>(blockFrames) + 1) * frameSize;
    // An allocation that fails is a refusal as well: the operation says it
    // could not write, and nothing ends the program.
    void *both = half <= LargestBlockBytes ? std::calloc(2, half) : nullptr;
    if (both == nullptr)
        return -1;
    space->out = static_cast<unsigned char *>(both);
    space->aux = space->out + half;
    return 0;
}

void releaseBlockSpace(BlockSpace *space) {
    std::free(space->out);
    space->out = nullptr;
    space->aux = nullptr;
}

// The commit keeps the input's byte length, so the bytes of a trailing
// partial frame belong to the new sound too; without this copy they would be
// whatever an older sound left in the output. A sound without a whole frame
// is all trailing bytes, as long as its data, so they move in pieces.
static int copyTrailingBytes(const FrameRun &run) {
    static unsigned char piece[BlockBytes];
    uint32_t at = run.frames * run.frameSize;
    while (at < run.dataLength) {
        uint32_t count = run.dataLength - at < BlockBytes ? run.dataLength - at : BlockBytes;
        if (readBytes(run.input, static_cast<int64_t>(run.inputOffset) + at, count, 0, piece) != 0)
            *run.inputFellShort = true;
        if (writeFrames(run.output, run.outputOffset, at, count, 1, piece) != 0)
            return -1;
        at += count;
    }
    return 0;
}

int endRun(const FrameRun &run, RunEnds *ends, int walked) {
    int result = walked;
    if (result == 0)
        result = copyTrailingBytes(run);
    ends->fault = RunWriteFailed;
    if (result == 0 && mmioFlush(run.output, 0) != 0)
        result = -1;
    if (*run.inputFellShort) {
        ends->fault = ends->input.file != nullptr ? RunReadFailed : RunSlotReadFailed;
        result = -1;
    }
    if (result != 0) {
        slotStore.undoAvailable = 0;
        discardSummary(run.summary);
        return -1;
    }
    commitOperation();
    endSummary(run.summary);
    ends->fault = RunDone;
    return 0;
}

RunFault applyOperationBetween(const Operation *op, FrameEnd input, FrameEnd output) {
    RunEnds ends = {input, output, RunDone};
    return op->apply(0, &ends) == 0 ? RunDone : ends.fault;
}
