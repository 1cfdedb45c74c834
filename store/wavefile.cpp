// .WAV import into the other slot and export of the current slot, both
// copied through the TransferBuffer so that no sound is ever held whole.
#include "wavefile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "slots.h"
#include "summary.h"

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

static uint32_t smallerOf(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// Reads the format chunk the file stands in and stores the three fields the
// store keeps into slot, in the order channels, rate, bits. 0 or 1.
static int takeFormat(const MMCKINFO *chunk, SoundSlot *slot) {
    if (chunk->cksize < ShortestFormatChunk)
        return 1;
    // A longer chunk (the 40-byte extensible format, say) is read only as far
    // as the record reaches; its first 16 bytes are laid out alike.
    PcmFormat record = {};
    LONG wanted = static_cast<LONG>(smallerOf(chunk->cksize, sizeof(record)));
    if (mmioRead(importHandle, reinterpret_cast<char *>(&record), wanted) != wanted)
        return 1;
    slot->channels = record.channels;
    slot->sampleRate = record.samplesPerSec;
    slot->bitsPerSample = record.bitsPerSample;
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
        LONG wanted = static_cast<LONG>(smallerOf(declared - copied, TransferBufferSize));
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
        noteSlotInUserFile(otherSlot(), 1);
        discardSummary(otherSlot());
        return 0;
    }
    other->dataLength = data.cksize;
    if (beginSlotWrite(otherSlot()) == -1 || copyIntoSlot(other, data.cksize) != 0)
        return 1;
    noteSlotInUserFile(otherSlot(), 1);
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

// Where an export goes. A regular file (or one not there yet) is written
// under a scratch name beside it and renamed over it only when complete, so
// a failed save leaves the previous file whole. Anything else (a device, a
// pipe) cannot be replaced by a rename and is written in place, and so is a
// file the user may write in a folder the user may not write into, where no
// scratch file can be made.
struct ExportTarget {
    char path[PATH_MAX];         // the file to write or to replace
    char scratch[PATH_MAX + 32]; // the scratch name; empty when in place
    mode_t mode;                 // permission bits the replacement gets
    bool exists;                 // path names a file there now
};

static int copyName(char *to, size_t size, const char *from) {
    size_t length = std::strlen(from);
    if (length >= size)
        return 1;
    std::memcpy(to, from, length + 1);
    return 0;
}

static mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The scratch name lies in the folder of path, where a rename is atomic.
static int nameScratch(ExportTarget *target) {
    const char *slash = std::strrchr(target->path, '/');
    int length = slash == nullptr ? 0 : static_cast<int>(slash - target->path) + 1;
    int written = std::snprintf(target->scratch, sizeof(target->scratch), "%.*s.zuvi-save.XXXXXX",
                                length, target->path);
    return written < 0 || static_cast<size_t>(written) >= sizeof(target->scratch) ? 1 : 0;
}

// Decides how name is written: replaced through a scratch file, or in place.
// A symbolic link to a regular file has the file it points to replaced, so
// the link stays a link. 0 or 1.
// A name that cannot be looked up for any reason but its absence (a folder
// on the way that cannot be searched, a file where a folder should be, a
// failing disk) is refused: what it names is unknown, so it is neither
// replaced nor written in place.
static int chooseTarget(const char *name, ExportTarget *target) {
    target->scratch[0] = '\0';
    target->exists = false;
    if (name[0] == '\0' || copyName(target->path, sizeof(target->path), name) != 0)
        return 1;
    struct stat status;
    if (lstat(name, &status) != 0) {
        if (errno != ENOENT)
            return 1;
        target->mode = newFileMode();
        return nameScratch(target);
    }
    if (S_ISLNK(status.st_mode)) {
        // A link to nothing yet is written through, which makes the file it
        // names; there is nothing there to keep whole.
        char resolved[PATH_MAX];
        if (realpath(name, resolved) == nullptr)
            return errno == ENOENT ? 0 : 1;
        if (stat(resolved, &status) != 0)
            return errno == ENOENT ? 0 : 1;
        if (!S_ISREG(status.st_mode))
            return 0;
        if (copyName(target->path, sizeof(target->path), resolved) != 0)
            return 1;
    } else if (!S_ISREG(status.st_mode)) {
        return 0;
    }
    // A rename would replace even a file its owner made read-only; a file
    // that could not be written in place is not replaced either.
    if (faccessat(AT_FDCWD, target->path, W_OK, AT_EACCESS) != 0)
        return 1;
    target->mode = status.st_mode & 0777;
    target->exists = true;
    return nameScratch(target);
}

// Copies the slot's sample bytes from its temp file to out. 0 or 1.
static int copyFromSlot(const SoundSlot *slot, HMMIO out) {
    if (seekToData(slot->file) == -1)
        return 1;
    uint32_t remaining = slot->dataLength;
    while (remaining > 0) {
        LONG piece = static_cast<LONG>(smallerOf(remaining, TransferBufferSize));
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

// The save under way, between openExport and closeExport.
struct PendingExport {
    ExportTarget target;
    int scratchFd; // the scratch file's descriptor; -1 when in place
    HMMIO out;
    MMCKINFO riff;
    MMCKINFO data;
};
static PendingExport pending;

// The layout before the samples: RIFF "WAVE", "fmt " with an 18-byte
// record, the "data" chunk's header; the sizes are known already. 0 or 1.
static int writeWaveHeader(const SoundSlot *slot, HMMIO out) {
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
    pending.riff = MMCKINFO{};
    pending.riff.fccType = WaveForm;
    pending.riff.cksize = ExportHeaderAfterRiffSize + length + (length & 1);
    if (mmioCreateChunk(out, &pending.riff, MMIO_CREATERIFF) != 0)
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
    pending.data = MMCKINFO{};
    pending.data.ckid = DataChunk;
    pending.data.cksize = length;
    return mmioCreateChunk(out, &pending.data, 0) != 0 ? 1 : 0;
}

// The scratch file is made under a name no one else holds; the exclusive
// open that the file layer writes it through never follows a link, so a
// name swapped for one in between is refused rather than written through.
// A folder the user may not write into has no room for a scratch file; a
// file there that the user may write is then written in place, which is not
// proof against a failure half-way but is what the user asked for.
static HMMIO createExportFile(ExportTarget *target) {
    pending.scratchFd = -1;
    if (target->scratch[0] != '\0') {
        pending.scratchFd = mkstemp(target->scratch);
        if (pending.scratchFd != -1)
            return mmioOpenA(target->scratch, nullptr,
                             MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE);
        if (!target->exists || (errno != EACCES && errno != EPERM))
            return nullptr;
        target->scratch[0] = '\0';
    }
    return mmioOpenA(target->path, nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
}

// Takes away what a save that never got its file made.
static void dropScratch() {
    if (pending.scratchFd == -1)
        return;
    close(pending.scratchFd);
    pending.scratchFd = -1;
    unlink(pending.target.scratch);
}

int openExport(HMMIO *out) {
    if (chooseTarget(currentFileName, &pending.target) != 0)
        return 1;
    pending.out = createExportFile(&pending.target);
    if (pending.out == nullptr) {
        dropScratch();
        return 1;
    }
    if (writeWaveHeader(&slotStore.slots[currentSlot()], pending.out) != 0) {
        closeExport(pending.out, 1);
        return 1;
    }
    *out = pending.out;
    return 0;
}

// The close writes out the last of the buffer, so its failure is a failed
// save too. The permission bits come last, through the descriptor of the
// file made, so that even bits without write permission do not stop the
// writing.
int closeExport(HMMIO out, int failed) {
    if (failed == 0 &&
        (mmioSeek(out, static_cast<LONGLONG>(pending.data.dwDataOffset) + pending.data.cksize,
                  SEEK_SET) == -1 ||
         mmioAscend(out, &pending.data, 0) != 0 || mmioAscend(out, &pending.riff, 0) != 0))
        failed = 1;
    if (mmioClose(out, 0) != 0)
        failed = 1;
    pending.out = nullptr;
    if (pending.scratchFd == -1)
        return failed;
    ExportTarget *target = &pending.target;
    if (failed == 0 && fchmod(pending.scratchFd, target->mode) != 0)
        failed = 1;
    close(pending.scratchFd);
    pending.scratchFd = -1;
    if (failed == 0 && rename(target->scratch, target->path) != 0)
        failed = 1;
    if (failed != 0)
        unlink(target->scratch);
    return failed;
}

int exportWave() {
    HMMIO out;
    if (openExport(&out) != 0)
        return 1;
    if (closeExport(out, copyFromSlot(&slotStore.slots[currentSlot()], out)) != 0)
        return 1;
    noteCurrentSoundSaved();
    return 0;
}
