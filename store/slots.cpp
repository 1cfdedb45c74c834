// The slot store: both slots' facts, the temp files that hold their sounds,
// the shared buffers, and the few ways the current slot may change.
#include "store/slots.h"
#include "store/summary.h"

#include <limits.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Records are written to disk as they lie in memory, and every multi-byte
// value in a .WAV file is little-endian.
static_assert(std::endian::native == std::endian::little);

SlotStore slotStore;
char *TransferBuffer;
char *HeaderBlock[HeaderBlockCount];

static const char *const defaultTempName[2] = {"zuvif.tmp", "zuvis.tmp"};

// What the store knows of each slot's sound beyond its fields, for the
// headers it writes while the program runs.
struct SlotStanding {
    int inUserFile;          // just opened from or saved to a file of the user's
    char userFile[PATH_MAX]; // that file, as its real path (empty when not known)
    int recording;           // the last header written was a recording's
    uint32_t recordedOver;   // data bytes the file held as that recording began
    uint32_t recordedSoFar;  // the length that header gave
};
static SlotStanding standing[2];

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
    // A file may declare any channel count and depth, so the products are
    // taken wide. A frame or a byte rate too large for its field gets the
    // largest value the field holds: still the largest, where a wrapped one
    // would claim a small frame or a slow rate.
    uint32_t frameBytes = static_cast<uint32_t>(channels) * bitsPerSample / 8;
    uint64_t byteRate = static_cast<uint64_t>(frameBytes) * sampleRate;
    record->blockAlign = static_cast<uint16_t>(frameBytes < UINT16_MAX ? frameBytes : UINT16_MAX);
    record->avgBytesPerSec = static_cast<uint32_t>(byteRate < UINT32_MAX ? byteRate : UINT32_MAX);
    record->bitsPerSample = bitsPerSample;
    record->extraSize = 0;
    return record;
}

uint32_t cleanRiffSize(uint32_t dataLength) {
    // Everything after the RIFF size field; a length that would carry past
    // the field gives the field's largest value rather than a small one.
    constexpr uint32_t before = TempDataOffset - 8;
    return dataLength > UINT32_MAX - before ? UINT32_MAX : before + dataLength;
}

// The 48 bytes at the start of file: the layout is fixed, the two size
// fields say what kind of header it is.
static long putHeader(HMMIO file, const PcmFormat *format, uint32_t dataLength, uint32_t riffSize,
                      uint32_t fmtSize) {
    TempFileHeader header;
    std::memcpy(header.riffTag, "RIFF", 4);
    header.riffSize = riffSize;
    std::memcpy(header.waveTag, "WAVE", 4);
    std::memcpy(header.fmtTag, "fmt ", 4);
    header.fmtSize = fmtSize;
    header.format = *format;
    header.filler[0] = 0;
    header.filler[1] = 0;
    std::memcpy(header.dataTag, "data", 4);
    header.dataLength = dataLength;
    if (mmioSeek(file, 0, SEEK_SET) == -1)
        return -1;
    return mmioWrite(file, reinterpret_cast<const char *>(&header), sizeof(header));
}

// The format chunk holds the record and its two filler bytes.
constexpr uint32_t FormatChunkSize = sizeof(PcmFormat) + 2;

long writeTempHeader(HMMIO file, const PcmFormat *format, uint32_t dataLength) {
    // Sizes that make a temp file left behind a .WAV file in its own right.
    return putHeader(file, format, dataLength, cleanRiffSize(dataLength), FormatChunkSize);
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
    standing[0] = SlotStanding{};
    standing[1] = SlotStanding{};
}

int openTempFiles() {
    for (SoundSlot &slot : slotStore.slots) {
        slot.file = mmioOpenA(slot.tempName, nullptr, TempFileFlags);
        if (slot.file == nullptr)
            return -1;
    }
    return 0;
}

// A header written while the program runs is of no use to the next start
// until the file has it, and the file has it only once the buffer is out:
// the bytes it describes went out first.
static long putRunningHeader(int slot, uint32_t dataLength, uint32_t mark, uint32_t fmtSize) {
    SoundSlot *s = &slotStore.slots[slot];
    buildPcmFormat(&s->format, s->channels, s->bitsPerSample, s->sampleRate);
    if (putHeader(s->file, &s->format, dataLength, mark, fmtSize) == -1 ||
        mmioFlush(s->file, 0) != 0)
        return -1;
    return TempDataOffset;
}

long writeSlotHeader(int slot) {
    standing[slot].recording = 0;
    uint32_t mark = standing[slot].inUserFile != 0 ? HeaderInUserFile : HeaderUnsaved;
    return putRunningHeader(slot, slotStore.slots[slot].dataLength, mark, FormatChunkSize);
}

// The data bytes the slot's file holds now, as far as the field can say.
static uint32_t dataBytesHeld(HMMIO file) {
    LONGLONG end = mmioSeek(file, 0, SEEK_END);
    if (end <= static_cast<LONGLONG>(TempDataOffset))
        return 0;
    LONGLONG held = end - TempDataOffset;
    return held > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(held);
}

long writeRecordingHeader(int slot) {
    SlotStanding *st = &standing[slot];
    const SoundSlot *s = &slotStore.slots[slot];
    // A new recording: what the file holds now is an older sound's, and a
    // crash must not take it for the recording's.
    if (st->recording == 0 || s->dataLength < st->recordedSoFar) {
        st->recording = 1;
        st->inUserFile = 0;
        st->recordedOver = dataBytesHeld(s->file);
    }
    st->recordedSoFar = s->dataLength;
    return putRunningHeader(slot, s->dataLength, HeaderRecording, st->recordedOver);
}

long beginSlotWrite(int slot) {
    standing[slot].recording = 0;
    standing[slot].inUserFile = 0;
    return putRunningHeader(slot, 0, HeaderUnsaved, FormatChunkSize);
}

void noteSlotInUserFile(int slot, const char *fileName) {
    SlotStanding *st = &standing[slot];
    st->inUserFile = fileName != nullptr ? 1 : 0;
    st->userFile[0] = '\0';
    if (fileName != nullptr && realpath(fileName, st->userFile) == nullptr)
        st->userFile[0] = '\0';
}

void noteCurrentSoundSaved(const char *fileName) {
    int current = currentSlot();
    int other = otherSlot();
    noteSlotInUserFile(current, fileName);
    writeSlotHeader(current);
    // The file now holds the current sound: if the other slot's sound came
    // from that same file, no file holds it any more. Its header is left to
    // say what it said: as the sound before the last change it is not the
    // user's work, and a crash need not keep it. Undo, which makes it the
    // user's work again, writes its header afresh. A file whose real path
    // cannot be told is taken for that one too.
    const SlotStanding *now = &standing[current];
    const SlotStanding *then = &standing[other];
    if (then->inUserFile != 0 &&
        (now->userFile[0] == '\0' || std::strcmp(now->userFile, then->userFile) == 0))
        noteSlotInUserFile(other, nullptr);
}

long writeCleanEndHeader(int slot) {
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

StoreStart openStore() {
    if (openTempFiles() != 0)
        return StoreTempOpenFailed;
    if (writeTempHeaders() != 0)
        return StoreHeaderFailed;
    switch (allocateSharedBuffers()) {
    case 0:
        return StoreStarted;
    case 1:
        return StoreNoTransferBuffer;
    default:
        return StoreNoHeaderBlock;
    }
}

void freeSharedBuffers() {
    std::free(TransferBuffer);
    TransferBuffer = nullptr;
    for (char *&block : HeaderBlock) {
        std::free(block);
        block = nullptr;
    }
}

// The commits have made their change already and cannot take it back; a
// header that does not reach the file costs only what a crash would keep,
// and the next header of the slot tries again.
static void writeNewCurrentHeader() {
    writeSlotHeader(currentSlot());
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
    noteSlotInUserFile(currentSlot(), nullptr);
    writeNewCurrentHeader();
}

void commitNewSound() {
    slotStore.generation += 1;
    writeNewCurrentHeader();
}

void commitEmptySound() {
    slotStore.undoAvailable = 0;
    slotStore.generation += 1;
    // The temp file keeps its bytes; a data length of 0 alone makes it empty.
    resetSlot(&slotStore.slots[currentSlot()]);
    noteSlotInUserFile(currentSlot(), nullptr);
    writeNewCurrentHeader();
    discardSummary(currentSlot());
}

int undoLastChange() {
    if (slotStore.undoAvailable != 1)
        return 0;
    slotStore.generation += 1;
    // The sound shown now may be one a Save has since written over.
    writeSlotHeader(currentSlot());
    return 1;
}
