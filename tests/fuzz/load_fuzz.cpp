// Any bytes as a .WAV file, through the program's whole way with a file:
// Open into a real temp slot, Save, Open of what was saved, one operation,
// Save and Open again, on the store as start-up leaves it. Each step must
// end as the file's own layout says: a load that succeeds takes the
// declared format and exactly the data the file holds; a save writes the
// plain layout of that format and that data; an operation runs, or is
// refused when no sample of the sound can be written, and keeps the format
// and length; a refused file leaves the other slot's fields as they were
// when its samples are not PCM.

#include <cstdio>
#include <cstring>
#include <string>

#include "display/waveview.h"
#include "ops/ops.h"
#include "ops/soundcommands.h"
#include "store/samples.h"
#include "store/slots.h"
#include "store/wavefile.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/fuzz/riffmodel.h"

namespace {

using riffmodel::Bytes;

std::string folder;

Bytes slotBytes(int slot) {
    const SoundSlot &s = slotStore.slots[slot];
    Bytes bytes(s.dataLength);
    check(readBytes(s.file, TempDataOffset, s.dataLength, 0, bytes.data()) == 0,
          "the slot holds fewer bytes than its length");
    return bytes;
}

struct Fields {
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint32_t dataLength;
    bool operator==(const Fields &) const = default;
};

Fields fieldsOf(int slot) {
    const SoundSlot &s = slotStore.slots[slot];
    return Fields{s.channels, s.sampleRate, s.bitsPerSample, s.dataLength};
}

int openFile(const std::string &path) {
    std::snprintf(pickedName, sizeof pickedName, "%s", path.c_str());
    return loadPickedSound();
}

int saveFile(const std::string &path) {
    std::snprintf(currentFileName, sizeof currentFileName, "%s", path.c_str());
    return exportWave();
}

// Saves the current sound and checks the file against the plain layout of
// its format and its bytes; then opens it again and checks that it comes
// back the same.
void saveAndReopen(const std::string &path) {
    Fields before = fieldsOf(currentSlot());
    Bytes samples = slotBytes(currentSlot());
    check(saveFile(path) == 0, "a save failed");
    Bytes expected = riffmodel::saved(before.channels, before.sampleRate, before.bitsPerSample,
                                      samples.data(), before.dataLength);
    check(readWhole(path) == expected, "the saved file is not the plain layout of the sound");
    check(openFile(path) == LoadDone, "a saved file does not open");
    check(fieldsOf(currentSlot()) == before, "a saved file opens with another format or length");
    check(slotBytes(currentSlot()) == samples, "a saved file opens with other samples");
}

// The view of the current sound, width columns wide, against its columns
// worked out from the slot's bytes: each column the extremes of its frames'
// first samples (or, with fewer frames than columns, the frame under it),
// 8-bit sound on its own scale and every other depth on the 16-bit one, a
// depth without a conversion reading as silence.
void checkView(uint32_t width) {
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    const int32_t height = 64;
    uint32_t frameSize = static_cast<uint32_t>(slot.bitsPerSample) * slot.channels / 8;
    if (frameSize == 0 || slot.dataLength / frameSize == 0)
        return;
    Bytes bytes = slotBytes(currentSlot());
    uint32_t frames = slot.dataLength / frameSize;
    auto sample = [&](uint64_t frame) -> int32_t {
        const uint8_t *at = &bytes[frame * frameSize];
        if (slot.bitsPerSample == 8)
            return at[0] - 128;
        if (slot.bitsPerSample == 16)
            return static_cast<int16_t>(at[0] | (at[1] << 8));
        return 0;
    };
    int64_t scale = slot.bitsPerSample == 8 ? 256 : 65536;
    auto row = [&](int32_t value) {
        return static_cast<int32_t>(height / 2 + int64_t{value} * height / scale);
    };
    check(buildColumnCache(slot.file, RECT{0, 0, static_cast<LONG>(width), height}, TempDataOffset,
                           0, slot.dataLength, slot.channels, 0, slot.bitsPerSample) == 0,
          "the view could not read a sound the slot holds whole");
    uint32_t perColumn = frames / width;
    for (uint32_t x = 0; x < width; ++x) {
        int32_t largest = -32768, smallest = 32767;
        if (perColumn == 0) {
            largest = smallest = sample(uint64_t{x} * frames / width);
        }
        for (uint32_t i = 0; i < perColumn; ++i) {
            int32_t v = sample(uint64_t{x} * perColumn + i);
            largest = v > largest ? v : largest;
            smallest = v < smallest ? v : smallest;
        }
        check(columnCache.maxY[x] == row(largest) && columnCache.minY[x] == row(smallest),
              "the view shows other extremes than the sound's");
    }
}

// Whether an operation must be refused: no whole frame can be counted, or
// whole frames of a depth no sample can be written in.
bool refused(const Fields &f) {
    uint32_t frameSize = static_cast<uint32_t>(f.bitsPerSample) * f.channels / 8;
    if (frameSize == 0)
        return true;
    return f.dataLength / frameSize > 0 && f.bitsPerSample != 8 && f.bitsPerSample != 16;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    folder = makeWorkFolder("zuvi-fuzz-load", {"in.wav", "out.wav", "zuvif.tmp", "zuvis.tmp"});
    resetSlotStore();
    std::snprintf(slotStore.slots[0].tempName, sizeof slotStore.slots[0].tempName, "%s/zuvif.tmp",
                  folder.c_str());
    std::snprintf(slotStore.slots[1].tempName, sizeof slotStore.slots[1].tempName, "%s/zuvis.tmp",
                  folder.c_str());
    check(openTempFiles() == 0, "no temp files");
    check(writeTempHeaders() == 0, "no temp headers");
    check(allocateSharedBuffers() == 0, "no shared buffers");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in = folder + "/in.wav";
    const std::string out = folder + "/out.wav";
    writeWhole(in, data, size);
    Bytes file(data, data + size);
    riffmodel::Load model = riffmodel::load(file);

    uint32_t generation = slotStore.generation;
    Fields other = fieldsOf(otherSlot());
    Fields current = fieldsOf(currentSlot());
    int loaded = openFile(in);
    if (!model.loads) {
        check(loaded == LoadFailed, "a file that cannot load was taken");
        check(slotStore.generation == generation, "a failed load changed the sound");
        check(fieldsOf(currentSlot()) == current, "a failed load changed the current slot");
        if (!model.formatTaken)
            check(fieldsOf(otherSlot()) == other, "a refused format reached the other slot");
        return 0;
    }
    check(loaded == LoadDone, "a loadable file was refused");
    check(fieldsOf(currentSlot()) ==
              Fields{model.channels, model.sampleRate, model.bitsPerSample, model.dataLength},
          "the load took another format or length than the file's");
    check(slotBytes(currentSlot()) ==
              Bytes(file.begin() + static_cast<long>(model.dataOffset),
                    file.begin() + static_cast<long>(model.dataOffset) + model.dataLength),
          "the load took other samples than the file holds");
    uint32_t pick = 0;
    for (size_t i = 0; i < size; ++i)
        pick = pick * 31 + data[i];
    checkView(1 + pick % 16);
    saveAndReopen(out);

    // One operation, picked by the input, on what was opened again.
    const Operation &op = operationTable[pick % OperationCount];
    Fields before = fieldsOf(currentSlot());
    int undo = slotStore.undoAvailable;
    int result = applyOperationCommand(op.menuId);
    if (before.dataLength == 0) {
        check(result == 0, "an operation on an empty sound did something");
        return 0;
    }
    if (refused(before)) {
        check(result == -1, "an operation ran on a sound it cannot write");
        check(slotStore.undoAvailable == undo, "a refused operation changed Undo");
        check(fieldsOf(currentSlot()) == before, "a refused operation changed the sound");
        return 0;
    }
    check(result == 1, "an operation failed on a sound it can write");
    check(fieldsOf(currentSlot()) == before, "an operation changed the format or length");
    check(slotStore.undoAvailable == 1, "an operation did not offer Undo");
    checkView(1 + (pick >> 8) % 16);
    saveAndReopen(out);
    return 0;
}
