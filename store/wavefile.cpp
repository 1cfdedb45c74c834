// .WAV import into the other slot and export of the current slot, both
// copied through the TransferBuffer so that no sound is ever held whole.
#include "store/wavefile.h"

#include <algorithm>
#include <cstring>

#include "store/replace.h"
#include "store/slots.h"
#include "store/summary.h"

char currentFileName[FileNameSize];
char pickedName[FileNameSize];
HMMIO importHandle;

constexpr FOURCC WaveForm = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC FormatChunk = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC DataChunk = mmioFOURCC('d', 'a', 't', 'a');

// The three fields taken from a format chunk end with bits per sample at
// offset 14; a shorter chunk would leave some of them unread.
constexpr uint32_t ShortestFormatChunk = 16;
// Chunk headers and format of an exported file before the data: "WAVE",
// "fmt " with its size and the record, "data" with its size.
constexpr uint32_t ExportHeaderAfterRiffSize = 4 + 8 + sizeof(PcmFormat) + 8;

int openWaveFile() {
    importHandle = mmioOpenA(pickedName, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    return importHandle == nullptr ? 1 : 0;
}

// What a format chunk may hold of interest: the PCM record's fields and,
// in the extensible layout, the sub-format that says how the samples are
// coded.
#pragma pack(push, 1)
struct FormatChunkHead {
    PcmFormat base;
    uint16_t validBits;
    uint32_t channelMask;
    uint8_t subFormat[16];
};
#pragma pack(pop)
static_assert(sizeof(FormatChunkHead) == 40);

constexpr uint16_t ExtensibleFormatTag = 0xFFFE;
// The sub-format of plain PCM samples in the extensible layout.
constexpr uint8_t PcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Whether the samples are PCM, which is all the store can hold. Any other
// coding (mu-law, ADPCM, floating point) would pass for PCM noise and be
// saved back labelled as PCM.
static bool holdsPcm(const FormatChunkHead &head, uint32_t chunkSize) {
    if (head.base.formatTag == WAVE_FORMAT_PCM)
        return true;
    return head.base.formatTag == ExtensibleFormatTag && chunkSize >= sizeof(head) &&
           std::memcmp(head.subFormat, PcmSubFormat, sizeof(PcmSubFormat)) == 0;
}

// Reads the format chunk the file stands in and, when it describes PCM,
// stores the three fields the store keeps into slot, in the order channels,
// rate, bits. 0, or 1 with slot untouched.
static int takeFormat(const MMCKINFO *chunk, SoundSlot *slot) {
    if (chunk->cksize < ShortestFormatChunk)
        return 1;
    // A longer chunk is read only as far as the fields of interest reach.
    FormatChunkHead head = {};
    LONG wanted = static_cast<LONG>(std::min<uint32_t>(chunk->cksize, sizeof(head)));
    if (mmioRead(importHandle, reinterpret_cast<char *>(&head), wanted) != wanted)
        return 1;
    if (!holdsPcm(head, chunk->cksize))
        return 1;
    slot->channels = head.base.channels;
    slot->sampleRate = head.base.samplesPerSec;
    slot->bitsPerSample = head.base.bitsPerSample;
    return 0;
}

// How many of declared bytes the import handle's file still holds from where
// it stands; the position is kept. -1 when it cannot be told.
static LONGLONG bytesHeld(uint32_t declared) {
    LONGLONG here = mmioSeek(importHandle, 0, SEEK_CUR);
    LONGLONG end = mmioSeek(importHandle, 0, SEEK_END);
    if (here == -1 || end == -1 || mmioSeek(importHandle, here, SEEK_SET) != here)
        return -1;
    LONGLONG coming = end > here ? end - here : 0;
    return coming < declared ? coming : static_cast<LONGLONG>(declared);
}

// Copies up to declared bytes from where the import handle stands into the
// slot's file from byte 48 on. A file that ends inside its data chunk gives
// the bytes it holds, and the slot's length counts only those. 0 or 1.
static int copyIntoSlot(SoundSlot *slot, uint32_t declared) {
    auto index = static_cast<int>(slot - slotStore.slots);
    discardSummary(index);
    if (seekToData(slot->file) == -1)
        return 1;
    // Blocks for the data first: a fresh temp file fills faster that way.
    // Only as many as the file still holds, so a size field that claims more
    // than the file has sets nothing aside for bytes that never come.
    LONGLONG held = bytesHeld(declared);
    if (held == -1)
        return 1;
    mmioReserve(slot->file, TempDataOffset + held);
    beginSummary(index, slot->channels, slot->bitsPerSample, static_cast<uint64_t>(held));
    uint32_t copied = 0;
    while (copied < declared) {
        LONG wanted = static_cast<LONG>(std::min<uint32_t>(declared - copied, TransferBufferSize));
        LONG got = mmioRead(importHandle, TransferBuffer, wanted);
        if (got == -1)
            return 1;
        if (got == 0)
            break;
        if (mmioWrite(slot->file, TransferBuffer, got) != got)
            return 1;
        summariseBytes(index, copied, reinterpret_cast<const unsigned char *>(TransferBuffer),
                       static_cast<uint32_t>(got));
        copied += static_cast<uint32_t>(got);
    }
    slot->dataLength = copied;
    // The last pieces may still be in the file layer's buffer. A disk that is
    // full must show now, as a failed load, and not later while an operation
    // reads samples that were never stored.
    if (mmioFlush(slot->file, 0) != 0)
        return 1;
    endSummary(index);
    return 0;
}

// The chunk steps of a load: the "WAVE" form, its format chunk into slot's
// fields, and its data chunk, where the import handle is left standing.
// 0 or 1.
static int findWaveData(SoundSlot *slot, MMCKINFO *data) {
    MMCKINFO riff = {};
    riff.fccType = WaveForm;
    if (mmioDescend(importHandle, &riff, nullptr, MMIO_FINDRIFF) != 0)
        return 1;
    MMCKINFO format = {};
    format.ckid = FormatChunk;
    if (mmioDescend(importHandle, &format, &riff, MMIO_FINDCHUNK) != 0)
        return 1;
    if (takeFormat(&format, slot) != 0)
        return 1;
    if (mmioAscend(importHandle, &format, 0) != 0)
        return 1;
    // The search goes on from the end of the format chunk, so a data chunk
    // placed before it is not found.
    *data = MMCKINFO{};
    data->ckid = DataChunk;
    return mmioDescend(importHandle, data, &riff, MMIO_FINDCHUNK) != 0 ? 1 : 0;
}

int importWave() {
    SoundSlot *other = &slotStore.slots[otherSlot()];
    MMCKINFO data;
    if (findWaveData(other, &data) != 0)
        return 1;
    if (data.cksize == 0) {
        other->dataLength = 0;
        noteSlotInUserFile(otherSlot(), pickedName);
        discardSummary(otherSlot());
        return 0;
    }
    other->dataLength = data.cksize;
    if (beginSlotWrite(otherSlot()) == -1 || copyIntoSlot(other, data.cksize) != 0)
        return 1;
    noteSlotInUserFile(otherSlot(), pickedName);
    return 0;
}

int locateWaveData(uint32_t *dataStart) {
    SoundSlot *other = &slotStore.slots[otherSlot()];
    MMCKINFO data;
    if (findWaveData(other, &data) != 0)
        return 1;
    LONGLONG held = bytesHeld(data.cksize);
    if (held == -1)
        return 1;
    other->dataLength = static_cast<uint32_t>(held);
    // The slot now names a sound its file does not hold.
    discardSummary(otherSlot());
    *dataStart = data.dwDataOffset;
    return 0;
}

// Copies the slot's sample bytes from its temp file to out. 0 or 1.
static int copyFromSlot(const SoundSlot *slot, HMMIO out) {
    if (seekToData(slot->file) == -1)
        return 1;
    uint32_t remaining = slot->dataLength;
    while (remaining > 0) {
        LONG piece = static_cast<LONG>(std::min<uint32_t>(remaining, TransferBufferSize));
        // A temp file shorter than its slot's length would leave stale bytes
        // of the buffer in the file; that is a failed save, not a quiet one.
        if (mmioRead(slot->file, TransferBuffer, piece) != piece)
            return 1;
        if (mmioWrite(out, TransferBuffer, piece) != piece)
            return 1;
        remaining -= static_cast<uint32_t>(piece);
    }
    return 0;
}

// The layout before the samples: RIFF "WAVE", "fmt " with an 18-byte
// record, the "data" chunk's header; the sizes are known already. 0 or 1.
static int writeWaveHeader(const SoundSlot *slot, ExportFile *file) {
    HMMIO out = file->replacement.out;
    uint32_t length = slot->dataLength;
    if (length > UINT32_MAX - ExportHeaderAfterRiffSize - 1)
        return 1;
    // The whole file's blocks first: a full disk then fails the save at once
    // instead of part-way, and ext4 has no delayed allocation left to carry
    // out when the rename replaces the old file (it would otherwise allocate
    // and start writing out the whole sound inside the rename).
    if (mmioReserve(out, static_cast<LONGLONG>(8) + ExportHeaderAfterRiffSize + length +
                             (length & 1)) != 0)
        return 1;
    PcmFormat format;
    buildPcmFormat(&format, slot->channels, slot->bitsPerSample, slot->sampleRate);
    // Giving the sizes at creation means the ascents find nothing to correct.
    file->riff = MMCKINFO{};
    file->riff.fccType = WaveForm;
    file->riff.cksize = ExportHeaderAfterRiffSize + length + (length & 1);
    if (mmioCreateChunk(out, &file->riff, MMIO_CREATERIFF) != 0)
        return 1;
    MMCKINFO fmt = {};
    fmt.ckid = FormatChunk;
    fmt.cksize = sizeof(format);
    if (mmioCreateChunk(out, &fmt, 0) != 0)
        return 1;
    if (mmioWrite(out, reinterpret_cast<const char *>(&format), sizeof(format)) !=
        static_cast<LONG>(sizeof(format)))
        return 1;
    if (mmioAscend(out, &fmt, 0) != 0)
        return 1;
    file->data = MMCKINFO{};
    file->data.ckid = DataChunk;
    file->data.cksize = length;
    return mmioCreateChunk(out, &file->data, 0) != 0 ? 1 : 0;
}

int openExport(ExportFile *file) {
    *file = ExportFile{};
    if (openReplacement(currentFileName, &file->replacement) != 0)
        return 1;
    if (writeWaveHeader(&slotStore.slots[currentSlot()], file) != 0) {
        closeReplacement(&file->replacement, 1);
        return 1;
    }
    return 0;
}

int closeExport(ExportFile *file, int failed) {
    HMMIO out = file->replacement.out;
    if (failed == 0 &&
        (mmioSeek(out, static_cast<LONGLONG>(file->data.dwDataOffset) + file->data.cksize,
                  SEEK_SET) == -1 ||
         mmioAscend(out, &file->data, 0) != 0 || mmioAscend(out, &file->riff, 0) != 0))
        failed = 1;
    return closeReplacement(&file->replacement, failed);
}

int exportWave() {
    ExportFile file;
    if (openExport(&file) != 0)
        return 1;
    if (closeExport(&file, copyFromSlot(&slotStore.slots[currentSlot()], file.replacement.out)) !=
        0)
        return 1;
    noteCurrentSoundSaved(currentFileName);
    return 0;
}
