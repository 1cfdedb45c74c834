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

// The fixed 48-byte header of a temp file. The sizes written at a clean end
// make a file left behind a valid .WAV: the format chunk spans the record and
// its filler. While the program runs, the RIFF size says so instead (one of
// the Header... marks below), so that the next start can tell a crash.
struct TempFileHeader {
    char riffTag[4];   // "RIFF"
    uint32_t riffSize; // 40 + data length at a clean end; a Header... mark while running
    char waveTag[4];   // "WAVE"
    char fmtTag[4];    // "fmt "
    uint32_t fmtSize;  // 20; for HeaderRecording, the data bytes the file held before
    PcmFormat format;
    uint8_t filler[2]; // zero
    char dataTag[4];   // "data"
    uint32_t dataLength;
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 18);
static_assert(sizeof(TempFileHeader) == TempDataOffset);

// RIFF size marks of a header written while the program runs. A clean end
// writes the true size, 40 + the data length, which is never below 40, so a
// mark is never taken for a clean end nor the other way round.
// The slot's sound is not known to be anywhere else.
constexpr uint32_t HeaderUnsaved = 1;
// The slot holds what was just opened from, or saved to, a file of the user's.
constexpr uint32_t HeaderInUserFile = 2;
// A recording grows in the slot: its bytes run on from byte 48 past the
// length the header gives, as far as the file reaches beyond what it held
// before the recording began (the format chunk size field says how much that
// was).
constexpr uint32_t HeaderRecording = 3;
// The RIFF size of a clean end: what a .WAV reader expects, as far as the
// field can state it.
uint32_t cleanRiffSize(uint32_t dataLength);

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
// present data length, marked as written by a running program and saying
// whether the sound is in a file of the user's, and has it reach the file:
// 48, or -1. The commits call it for the new current slot; a recording that
// Stop ends gets it too.
long writeSlotHeader(int slot);
// The header of a slot a recording grows in: its format and the length so
// far, marked so that a crash keeps every whole frame the file holds after
// byte 48 that the recording wrote. Called as a recording starts (the slot's
// dataLength 0, before its first byte is written) and as it grows; a length
// below the last one given starts a new recording. 48, or -1.
long writeRecordingHeader(int slot);
// The header of a slot whose old sound is about to be written over: empty,
// so that a crash half-way keeps nothing of either. The slot's fields are
// left alone. 48, or -1.
long beginSlotWrite(int slot);
// The slot's sound was just opened from or saved to the file fileName, or
// is no longer known to be in any file (null). The next header of the slot
// says so; the caller writes it.
void noteSlotInUserFile(int slot, const char *fileName);
// Save: the current slot's sound is in fileName now, and its header says
// so. The other slot's sound, if it came from that file, is in none now;
// its header says so once Undo makes it current.
void noteCurrentSoundSaved(const char *fileName);
// Start-up: writeSlotHeader for slot 0, then slot 1; -1 at the first
// failure, else 0.
int writeTempHeaders();
// Shutdown: one slot's header with its present format and length and the
// sizes of a clean end, so that the next start keeps nothing of it and the
// file left behind is a .WAV: 48, or -1. The close that follows writes it
// out.
long writeCleanEndHeader(int slot);
// Closes the files that are open, slot 0 first, and forgets their handles;
// the number of closes that failed (0 when all went well).
int closeTempFiles();

// Allocates the TransferBuffer and the HeaderBlocks, zero-filled; 1 when the
// TransferBuffer cannot be had, 2 when a HeaderBlock cannot (nothing is left
// allocated then), 0 on success.
int allocateSharedBuffers();
void freeSharedBuffers();

// Start-up's steps for the store once both temp files are named: open them,
// write both headers, allocate the shared buffers; the first that fails
// ends it, and what was done so far is left to the caller's end.
enum StoreStart {
    StoreStarted = 0,
    StoreTempOpenFailed = 1,
    StoreHeaderFailed = 2,
    StoreNoTransferBuffer = 3,
    StoreNoHeaderBlock = 4,
};
StoreStart openStore();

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
