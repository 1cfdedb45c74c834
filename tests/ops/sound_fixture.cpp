/*
 * Puts a known sound into the current slot, spoils the other one, and reads back what an operation
 * made of them. The helpers share the global slotStore and look up currentSlot() or otherSlot() on
 * each call. A successful operation makes the slot it wrote current, so currentSound() gives the
 * input before the run and the result after it. For runs that should fail, a snapshot taken
 * beforehand is compared with the store afterwards.
 */
#include "tests/ops/sound_fixture.h"

#include <algorithm>

#include "store/samples.h"
#include "store/summary.h"

StoreState takeStoreState() {
    StoreState s{};
    for (int i = 0; i < 2; ++i) {
        const SoundSlot &slot = slotStore.slots[i];
        // Positional: the order must match StoreState::Slot, where dataLength and playOffset share
        // a type and could be swapped unnoticed.
        s.slots[i] = {slot.channels, slot.sampleRate, slot.bitsPerSample, slot.dataLength,
                      slot.playOffset};
    }
    s.generation = slotStore.generation;
    s.undoAvailable = slotStore.undoAvailable;
    return s;
}

// Compares fields only, so a caller that cares about the samples has to check them itself.
void expectFailedWithoutChange(const StoreState &before, int undoAfter) {
    StoreState now = takeStoreState();
    EXPECT_EQ(now.generation, before.generation);
    EXPECT_EQ(now.undoAvailable, undoAfter);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(now.slots[i].channels, before.slots[i].channels);
        EXPECT_EQ(now.slots[i].sampleRate, before.slots[i].sampleRate);
        EXPECT_EQ(now.slots[i].bitsPerSample, before.slots[i].bitsPerSample);
        EXPECT_EQ(now.slots[i].dataLength, before.slots[i].dataLength);
        EXPECT_EQ(now.slots[i].playOffset, before.slots[i].playOffset);
    }
}

void putSoundFields(uint16_t channels, uint16_t bitsPerSample, uint32_t dataLength) {
    // Written past the writers that keep the slot's summary.
    discardSummary(currentSlot());
    SoundSlot &slot = slotStore.slots[currentSlot()];
    slot.channels = channels;
    slot.bitsPerSample = bitsPerSample;
    slot.sampleRate = 22050;
    slot.dataLength = dataLength;
    // Not 0, so that the commit is seen to carry it over.
    slot.playOffset = 4;
}

// Byte k of a trailing partial frame.
static uint8_t extraByte(uint32_t k) {
    return static_cast<uint8_t>((k * 53 + 17) % 256);
}

// A sample as the file holds it: 8-bit unsigned, 16-bit little-endian.
static void store(Bytes &to, uint16_t bitsPerSample, int16_t value) {
    // The clamp keeps an out-of-range value from wrapping: 200 becomes 127 and is stored as 255,
    // while -128 is stored as 0.
    if (bitsPerSample == 8) {
        to.push_back(static_cast<uint8_t>(std::clamp<int>(value, -128, 127) + 128));
    } else {
        to.push_back(static_cast<uint8_t>(value & 0xff));
        to.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
}

void putSamples(uint16_t bitsPerSample, const Channels &samples, uint32_t extraBytes) {
    // A failed ASSERT leaves only this function; the caller carries on with the slot as it was. At
    // least one channel is needed, and the first one's length is taken for them all.
    ASSERT_TRUE(bitsPerSample == 8 || bitsPerSample == 16) << bitsPerSample;
    uint16_t channels = static_cast<uint16_t>(samples.size());
    uint32_t frames = static_cast<uint32_t>(samples[0].size());
    Bytes bytes;
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < channels; ++c)
            store(bytes, bitsPerSample, samples[c][f]);
    }
    for (uint32_t k = 0; k < extraBytes; ++k)
        bytes.push_back(extraByte(k));
    putSound(currentSlot(), channels, 22050, bitsPerSample, bytes);
    // Sets the fields again after putSound, which brings in the nonzero playOffset and a
    // dataLength that counts the partial frame.
    putSoundFields(channels, bitsPerSample, static_cast<uint32_t>(bytes.size()));
}

void scribbleOtherSlot(uint32_t bytes) {
    SoundSlot &other = slotStore.slots[otherSlot()];
    for (uint32_t b = 0; b < bytes; ++b) {
        // As 8-bit mono, frame b is byte b after the header. The sample -38 is stored with 128
        // added, giving the byte 0x5A.
        ASSERT_EQ(writeSample(other.file, TempDataOffset, b, 1, 0, 8, 0x5A - 128), 1);
    }
    discardSummary(otherSlot());
    other.channels = 1;
    other.bitsPerSample = 8;
    other.sampleRate = 11025;
    other.dataLength = 3;
    other.playOffset = 0;
}

int16_t currentSample(uint32_t frame, uint16_t channel) {
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    return readSample(slot.file, TempDataOffset, frame, slot.channels, channel, slot.bitsPerSample);
}

Channels currentSound() {
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    uint32_t frameSize = slot.bitsPerSample / 8 * slot.channels;
    // The division drops a trailing partial frame: 12002 bytes at 4 per frame give 3000 frames. A
    // frame size of 0 gives no frames instead of a division by zero.
    uint32_t frames = frameSize ? slot.dataLength / frameSize : 0;
    Channels sound(slot.channels, std::vector<int16_t>(frames));
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < slot.channels; ++c)
            sound[c][f] = currentSample(f, c);
    }
    return sound;
}

std::vector<uint8_t> slotBytes(int slot, uint32_t from, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Adding 128 undoes the reader's shift to signed values, so the raw byte comes back
        // whatever the slot's own depth is.
        bytes[k] = static_cast<uint8_t>(
            readSample(slotStore.slots[slot].file, TempDataOffset, from + k, 1, 0, 8) + 128);
    }
    return bytes;
}

std::vector<int16_t> spreadSamples(uint32_t frames, uint16_t bitsPerSample, uint32_t seed) {
    std::vector<int16_t> samples(frames);
    uint32_t state = seed * 2654435761u + 1;
    for (auto &s : samples) {
        state = state * 1664525u + 1013904223u;
        // The top 16 bits, 0 to 65535, shift to -32768 to 32767; dividing by 256 then gives -128
        // to 127 for 8-bit.
        int32_t v = static_cast<int32_t>(state >> 16) - 32768;
        s = static_cast<int16_t>(bitsPerSample == 8 ? v / 256 : v);
    }
    return samples;
}

std::vector<int16_t> applyInLayout(OperationFunction op, uint16_t bitsPerSample,
                                   const Layout &layout, const std::vector<int16_t> &processed) {
    uint32_t frames = static_cast<uint32_t>(processed.size());
    Channels input(layout.channels);
    // The seed differs by channel, so a mix-up of channels shows. layout.channel must be below
    // layout.channels.
    for (uint16_t c = 0; c < layout.channels; ++c)
        input[c] = c == layout.channel ? processed : spreadSamples(frames, bitsPerSample, 7 + c);
    putSamples(bitsPerSample, input);
    // Reaches 16 bytes past the input's size: 3 stereo 16-bit frames scribble 12 + 16 = 28 bytes.
    scribbleOtherSlot(frames * layout.channels * (bitsPerSample / 8) + 16);
    uint32_t generation = slotStore.generation;
    EXPECT_EQ(op(layout.channel, nullptr), 0);
    EXPECT_EQ(slotStore.generation, generation + 1);
    Channels output = currentSound();
    // Checked before the indexing below; the empty result lets callers notice the failure too.
    if (output.size() != layout.channels || output[layout.channel].size() != frames) {
        ADD_FAILURE() << "the result has another shape than the input";
        return {};
    }
    for (uint16_t c = 0; c < layout.channels; ++c) {
        if (c != layout.channel) {
            EXPECT_EQ(output[c], input[c]) << "channel " << c << " was not copied unchanged";
        }
    }
    return output[layout.channel];
}
