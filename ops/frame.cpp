// The operation frame's steps that are not per sample: setting up a run from
// the store, and finishing it with the trailing bytes, the flush and the commit.
#include "frame.h"

#include "mmio.h"

int beginRun(uint16_t channel, FrameRun *run) {
    const SoundSlot &in = slotStore.slots[currentSlot()];
    uint32_t frameSize = (static_cast<uint32_t>(in.bitsPerSample) * in.channels) / 8;
    // Under 8 bits a frame has no bytes to count; a channel beyond the sound's
    // would address the next frame's samples.
    if (frameSize == 0 || channel >= in.channels)
        return -1;
    uint32_t frames = in.dataLength / frameSize;
    // The first write of any other depth would fail; failing here instead
    // keeps the other slot's sound, and with it Undo, whole.
    if (frames > 0 && !writableDepth(in.bitsPerSample))
        return -1;
    run->input = in.file;
    run->output = slotStore.slots[otherSlot()].file;
    run->frameSize = frameSize;
    run->dataLength = in.dataLength;
    run->frames = frames;
    run->channels = in.channels;
    run->channel = channel;
    run->bitsPerSample = in.bitsPerSample;
    // The output gets as many bytes as the input has; a fresh temp file
    // fills faster with its blocks set aside first.
    mmioReserve(run->output, static_cast<LONGLONG>(TempDataOffset) + in.dataLength);
    return 0;
}

// The commit keeps the input's byte length, so the bytes of a trailing
// partial frame belong to the new sound too; without this copy they would be
// whatever an older sound left in the other slot's file. They are moved as
// 8-bit mono samples, which reproduces every byte exactly.
static int copyTrailingBytes(const FrameRun &run) {
    for (uint32_t b = run.frames * run.frameSize; b < run.dataLength; ++b) {
        int16_t byte = readSample(run.input, TempDataOffset, b, 1, 0, 8);
        if (writeSample(run.output, TempDataOffset, b, 1, 0, 8, byte) < 0)
            return -1;
    }
    return 0;
}

int endRun(const FrameRun &run, int walked, bool flush) {
    int result = walked;
    if (result == 0)
        result = copyTrailingBytes(run);
    if (result == 0 && flush && mmioFlush(run.output, 0) != 0)
        result = -1;
    if (result != 0) {
        slotStore.undoAvailable = 0;
        return -1;
    }
    commitOperation();
    return 0;
}
