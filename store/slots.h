// The sound store: two temp-file slots, the generation counter whose lowest
// bit names the current slot, and the buffers shared by copies and devices.
#pragma once

#include <cstdint>

#include "mmio.h"
#include "wave.h"

constexpr uint32_t TransferBufferSize = 64000;
constexpr int HeaderBlockCount = 100;
// A header block serves as a WAVEHDR, whose size grows with the pointers.
constexpr uint32_t HeaderBlockSize = sizeof(WAVEHDR);
// Sample data of a temp file starts here.
constexpr uint32_t TempDataOffset = 48;

#pragma pack(push, 1)
// The 18-byte PCM format record, laid out as WAVEFORMATEX.
struct PcmFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// The fixed 48-byte header of a temp file. The sizes make a file left behind
// after exit a valid .WAV: the format chunk spans the record and its filler.
struct TempFileHeader {
    char riffTag[4];   // "RIFF"
    uint32_t riffSize; // 40 + data length
    char waveTag[4];   // "WAVE"
    char fmtTag[4];    // "fmt "
    uint32_t fmtSize;  // 20
    PcmFormat format;
    uint8_t filler[2]; // zero
    char dataTag[4];   // "data"
    uint32_t dataLength;
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 18);
static_assert(sizeof(TempFileHeader) == TempDataOffset);

struct SoundSlot {
    char tempName[512];
    HMMIO file;
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint32_t dataLength;
    uint32_t playOffset;
    PcmFormat format;
};

struct SlotStore {
    SoundSlot slots[2];
    uint32_t generation;
    int undoAvailable;
};

extern SlotStore slotStore;
// Allocated at start-up, zero-filled, freed at shutdown.
extern char *TransferBuffer;
extern char *HeaderBlock[HeaderBlockCount];

inline int currentSlot() {
    return static_cast<int>(slotStore.generation & 1);
}
inline int otherSlot() {
    return static_cast<int>((slotStore.generation & 1) ^ 1);
}

PcmFormat *buildPcmFormat(PcmFormat *record, uint16_t channels, uint16_t bitsPerSample,
                          uint32_t sampleRate);
// 48, or -1 when the seek or the write failed.
long writeTempHeader(HMMIO file, const PcmFormat *format, uint32_t dataLength);
// 48, or -1.
long long seekToData(HMMIO file);

// Both slots back to their initial values (1 channel, 11025 Hz, 8 bits,
// empty), generation 0, no undo; the files are not touched.
void resetSlotStore();
// Opens slot 0 then slot 1 for buffered reading and writing, created or
// emptied, each locked against a second opener. -1 when a file cannot be
// opened (the files opened so far stay open), else 0. A slot's tempName
// must be set first (resetSlotStore sets the working-folder names).
int openTempFiles();
// Rebuilds one slot's format from its fields and writes its header with its
// present data length: 48, or -1. Shutdown writes each slot this way and
// goes on after a failure.
long writeSlotHeader(int slot);
// Start-up: writeSlotHeader for slot 0, then slot 1; -1 at the first
// failure, else 0.
int writeTempHeaders();
// Closes the files that are open, slot 0 first, and forgets their handles;
// the number of closes that failed (0 when all went well).
int closeTempFiles();

// Allocates the TransferBuffer and the HeaderBlocks, zero-filled; 1 when the
// TransferBuffer cannot be had, 2 when a HeaderBlock cannot (nothing is left
// allocated then), 0 on success.
int allocateSharedBuffers();
void freeSharedBuffers();

// The commit of an operation: the current slot's format, length and play
// offset go to the other slot, generation advances, Undo is offered.
void commitOperation();
// Open and a kept recording: the sound just written into the other slot
// becomes current; Undo is left as it was.
void commitNewSound();
// New and Close: an empty default sound becomes current, Undo is withdrawn.
void commitEmptySound();
// Undo: flips to the other slot when Undo is available; 1 when it flipped.
int undoLastChange();
