// The slot store: both slots' facts, the temp files that hold their sounds,
// the shared buffers, and the few ways the current slot may change.
#include "slots.h"
#include "summary.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// Records are written to disk as they lie in memory, and every multi-byte
// value in a .WAV file is little-endian.
static_assert(std::endian::native == std::endian::little);

SlotStore slotStore;
char *TransferBuffer;
char *HeaderBlock[HeaderBlockCount];

static const char *const defaultTempName[2] = {"zuvif.tmp", "zuvis.tmp"};

// A new, empty sound: 1 channel, 11025 Hz, 8 bits.
constexpr uint16_t DefaultChannels = 1;
constexpr uint32_t DefaultSampleRate = 11025;
constexpr uint16_t DefaultBitsPerSample = 8;

// The temp files are the only copy of the sound being edited, so a second
// copy of the program in the same folder must not empty them under the
// first: the exclusive open refuses while another holder has the lock, and
// it never follows a symbolic link planted under the temp file's name.
constexpr DWORD TempFileFlags = MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE | MMIO_EXCLUSIVE;

PcmFormat *buildPcmFormat(PcmFormat *record, uint16_t channels, uint16_t bitsPerSample,
                          uint32_t sampleRate) {
    record->formatTag = WAVE_FORMAT_PCM;
    record->channels = channels;
    record->samplesPerSec = sampleRate;
    record->blockAlign = static_cast<uint16_t>((channels * bitsPerSample) / 8);
    record->avgBytesPerSec = record->blockAlign * sampleRate;
    record->bitsPerSample = bitsPerSample;
    record->extraSize = 0;
    return record;
}

long writeTempHeader(HMMIO file, const PcmFormat *format, uint32_t dataLength) {
    TempFileHeader header;
    std::memcpy(header.riffTag, "RIFF", 4);
    // Sizes that make a temp file left behind a .WAV file in its own right:
    // the format chunk holds the record and its two filler bytes, and the
    // RIFF chunk everything after its own size field.
    header.riffSize = (TempDataOffset - 8) + dataLength;
    std::memcpy(header.waveTag, "WAVE", 4);
    std::memcpy(header.fmtTag, "fmt ", 4);
    header.fmtSize = sizeof(PcmFormat) + sizeof(header.filler);
    header.format = *format;
    header.filler[0] = 0;
    header.filler[1] = 0;
    std::memcpy(header.dataTag, "data", 4);
    header.dataLength = dataLength;
    if (mmioSeek(file, 0, SEEK_SET) == -1)
        return -1;
    return mmioWrite(file, reinterpret_cast<const char *>(&header), sizeof(header));
}

long long seekToData(HMMIO file) {
    return mmioSeek(file, TempDataOffset, SEEK_SET);
}

static void resetSlot(SoundSlot *slot) {
    slot->channels = DefaultChannels;
    slot->sampleRate = DefaultSampleRate;
    slot->bitsPerSample = DefaultBitsPerSample;
    slot->dataLength = 0;
    slot->playOffset = 0;
}

void resetSlotStore() {
    for (int i = 0; i < 2; ++i) {
        SoundSlot *slot = &slotStore.slots[i];
        std::strcpy(slot->tempName, defaultTempName[i]);
        resetSlot(slot);
        buildPcmFormat(&slot->format, slot->channels, slot->bitsPerSample, slot->sampleRate);
    }
    slotStore.generation = 0;
    slotStore.undoAvailable = 0;
}

int openTempFiles() {
    for (SoundSlot &slot : slotStore.slots) {
        slot.file = mmioOpenA(slot.tempName, nullptr, TempFileFlags);
        if (slot.file == nullptr)
            return -1;
    }
    return 0;
}

long writeSlotHeader(int slot) {
    SoundSlot *s = &slotStore.slots[slot];
    buildPcmFormat(&s->format, s->channels, s->bitsPerSample, s->sampleRate);
    return writeTempHeader(s->file, &s->format, s->dataLength);
}

int writeTempHeaders() {
    for (int slot = 0; slot < 2; ++slot) {
        if (writeSlotHeader(slot) == -1)
            return -1;
    }
    return 0;
}

int closeTempFiles() {
    int failed = 0;
    for (SoundSlot &slot : slotStore.slots) {
        if (slot.file == nullptr)
            continue;
        if (mmioClose(slot.file, 0) != 0)
            ++failed;
        slot.file = nullptr;
    }
    return failed;
}

int allocateSharedBuffers() {
    TransferBuffer = static_cast<char *>(std::calloc(TransferBufferSize, 1));
    if (TransferBuffer == nullptr)
        return 1;
    // All attempts first, then one look: a failure anywhere leaves nothing
    // allocated, so start-up has a single way out.
    for (char *&block : HeaderBlock)
        block = static_cast<char *>(std::calloc(HeaderBlockSize, 1));
    for (char *block : HeaderBlock) {
        if (block == nullptr) {
            freeSharedBuffers();
            return 2;
        }
    }
    return 0;
}

void freeSharedBuffers() {
    std::free(TransferBuffer);
    TransferBuffer = nullptr;
    for (char *&block : HeaderBlock) {
        std::free(block);
        block = nullptr;
    }
}

void commitOperation() {
    const SoundSlot &current = slotStore.slots[currentSlot()];
    SoundSlot &other = slotStore.slots[otherSlot()];
    other.channels = current.channels;
    other.bitsPerSample = current.bitsPerSample;
    other.sampleRate = current.sampleRate;
    other.dataLength = current.dataLength;
    other.playOffset = current.playOffset;
    slotStore.generation += 1;
    slotStore.undoAvailable = 1;
}

void commitNewSound() {
    slotStore.generation += 1;
}

void commitEmptySound() {
    slotStore.undoAvailable = 0;
    slotStore.generation += 1;
    // The temp file keeps its bytes; a data length of 0 alone makes it empty.
    resetSlot(&slotStore.slots[currentSlot()]);
    discardSummary(currentSlot());
}

int undoLastChange() {
    if (slotStore.undoAvailable != 1)
        return 0;
    slotStore.generation += 1;
    return 1;
}
