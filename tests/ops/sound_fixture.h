// A slot store on real temp files in a scratch folder, with helpers to put a
// sound into the current slot and read the operation's result back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/ends.h"
#include "store/slots.h"
#include "tests/support/scratch.h"
#include "tests/support/storesession.h"

// Samples by channel: channelsData[c][f] is channel c of frame f.
using Channels = std::vector<std::vector<int16_t>>;

// The fields an operation may change, taken whole so that "nothing changed"
// can be checked field by field.
struct StoreState {
    struct Slot {
        uint16_t channels;
        uint32_t sampleRate;
        uint16_t bitsPerSample;
        uint32_t dataLength;
        uint32_t playOffset;
    } slots[2];
    uint32_t generation;
    int undoAvailable;
};

StoreState takeStoreState();
// Every field of both slots and the generation as in before, and Undo as
// undoAfter: kept by a run refused before it wrote, 0 after one that wrote.
void expectFailedWithoutChange(const StoreState &before, int undoAfter);

// Puts the samples into the current slot as a load leaves them (putSound),
// 8-bit or 16-bit, at 22050 Hz. dataLength is the whole frames' bytes plus
// extraBytes (a trailing partial frame, filled from a fixed pattern).
void putSamples(uint16_t bitsPerSample, const Channels &samples, uint32_t extraBytes = 0);
// The same with the fields given directly (for depths and channel counts no
// sample can be written for); the file is left as it is.
void putSoundFields(uint16_t channels, uint16_t bitsPerSample, uint32_t dataLength);
// Fills the other slot's file over byte range [48, 48 + bytes) with a
// pattern no operation produces by chance, and gives its fields values unlike
// the current slot's, so that stale data cannot pass for a result.
void scribbleOtherSlot(uint32_t bytes);

// The current slot's sound, read back through the sample reader.
Channels currentSound();
int16_t currentSample(uint32_t frame, uint16_t channel);
// Raw bytes of a slot's file after the header, read as 8-bit mono samples.
std::vector<uint8_t> slotBytes(int slot, uint32_t from, uint32_t count);

// A test on a store started in a fresh scratch folder, slot 0 current.
using SoundTest = StoreTest;

// Deterministic sample values spread over a depth's whole range.
std::vector<int16_t> spreadSamples(uint32_t frames, uint16_t bitsPerSample, uint32_t seed);

// Where the processed samples go: a mono sound, or either channel of a
// stereo sound whose other channel must come out unchanged.
struct Layout {
    uint16_t channels;
    uint16_t channel;
    const char *name;
};
inline constexpr Layout Layouts[] = {
    {1, 0, "mono"},
    {2, 0, "stereo, channel 0 processed"},
    {2, 1, "stereo, channel 1 processed"},
};

using OperationFunction = int (*)(uint16_t channel, RunEnds *ends);

// Puts processed into the layout's channel (every other channel gets spread
// samples), scribbles the other slot, applies op to that channel, expects 0
// and checks that every other channel came out identical. Gives the
// processed channel of the result.
std::vector<int16_t> applyInLayout(OperationFunction op, uint16_t bitsPerSample,
                                   const Layout &layout, const std::vector<int16_t> &processed);
