// Keeping what a run that never reached its shutdown left in the temp
// files. The temp file itself becomes the kept file: a second name in the
// same folder, then the temp name goes, so that keeping a sound of any
// length takes no time and no room on a disk that may be full, and the
// file's header is made a clean one.
#include "store/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mmio.h"
#include "store/slots.h"

// How many names of one minute are tried before giving up.
constexpr int NameAttempts = 100;

// What a crash left in a temp file: the sound's format and the bytes to keep
// from byte 48 on.
struct LeftSound {
    PcmFormat format;
    uint32_t length;
};

static int isTempHeader(const TempFileHeader &header) {
    return std::memcmp(header.riffTag, "RIFF", 4) == 0 &&
           std::memcmp(header.waveTag, "WAVE", 4) == 0 &&
           std::memcmp(header.fmtTag, "fmt ", 4) == 0 &&
           std::memcmp(header.dataTag, "data", 4) == 0;
}

static uint32_t wholeFrames(uint64_t bytes, uint32_t frameSize) {
    uint64_t most = bytes < UINT32_MAX ? bytes : UINT32_MAX;
    return static_cast<uint32_t>(most - most % frameSize);
}

// 1 when the header says a running program left a sound there that is not
// known to be anywhere else, at least one whole frame of it; left says what
// to keep.
static int soundToKeep(HMMIO file, LeftSound *left) {
    TempFileHeader header;
    if (mmioSeek(file, 0, SEEK_SET) != 0 ||
        mmioRead(file, reinterpret_cast<char *>(&header), sizeof header) !=
            static_cast<LONG>(sizeof header) ||
        !isTempHeader(header))
        return 0;
    if (header.riffSize != HeaderUnsaved && header.riffSize != HeaderRecording)
        return 0;
    uint32_t frameSize =
        static_cast<uint32_t>(header.format.channels) * header.format.bitsPerSample / 8;
    LONGLONG end = mmioSeek(file, 0, SEEK_END);
    if (frameSize == 0 || end < static_cast<LONGLONG>(TempDataOffset))
        return 0;
    uint64_t held = static_cast<uint64_t>(end) - TempDataOffset;
    uint32_t length;
    if (header.riffSize == HeaderRecording && held > header.fmtSize) {
        // The recording reached past an older sound's bytes, so all the file
        // holds is the recording's, also what came after its last header.
        length = wholeFrames(held, frameSize);
    } else if (header.riffSize == HeaderRecording || held < header.dataLength) {
        length = wholeFrames(held < header.dataLength ? held : header.dataLength, frameSize);
    } else {
        // The sound as its header gives it, to its last byte.
        length = header.dataLength;
    }
    if (length < frameSize)
        return 0;
    left->format = header.format;
    left->length = length;
    return 1;
}

// The name a kept sound gets in folder (a prefix ending in a slash, or
// empty) for the time its sound was last written; attempt 2 on gets -2 on.
// 0, or -1 when it does not fit.
static int keptName(char *name, size_t size, const char *folder, time_t when, int attempt) {
    struct tm local;
    char stamp[32];
    if (localtime_r(&when, &local) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local) == 0)
        return -1;
    char number[16] = "";
    if (attempt > 1)
        std::snprintf(number, sizeof number, "-%d", attempt);
    int written = std::snprintf(name, size, "%szuviwin-recovered-%s%s.wav", folder, stamp, number);
    return written < 0 || static_cast<size_t>(written) >= size ? -1 : 0;
}

// Moves the temp file to the first free name: a link, which fails on a name
// that is taken, then the temp name goes; where the file system has no
// links, a rename that refuses to replace. 0, or -1 with the temp file where
// it was.
static int moveToFreeName(const char *tempName, time_t when, char *name, size_t size) {
    char folder[PATH_MAX];
    const char *slash = std::strrchr(tempName, '/');
    int folderLength = slash == nullptr ? 0 : static_cast<int>(slash - tempName) + 1;
    std::snprintf(folder, sizeof folder, "%.*s", folderLength, tempName);
    for (int attempt = 1; attempt <= NameAttempts; ++attempt) {
        if (keptName(name, size, folder, when, attempt) != 0)
            return -1;
        if (link(tempName, name) == 0) {
            // With both names the file would be emptied by the temp file's
            // open; it keeps the new one alone or is not kept.
            if (unlink(tempName) == 0)
                return 0;
            unlink(name);
            return -1;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP)
            return -1;
        if (renameat2(AT_FDCWD, tempName, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The kept file ends with its sound: bytes an older, longer sound left after
// it are no part of it. Through its new name, which nothing else knows yet.
static void trimKept(const char *name, const LeftSound *left) {
    int fd = open(name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return;
    if (ftruncate(fd, static_cast<off_t>(TempDataOffset) + left->length) != 0) {
        // Left longer: the header's sizes still end the sound where it ends.
    }
    close(fd);
}

// name as a full path, for the box; left as it is when it cannot be had.
static void makeFullPath(char *name) {
    char full[PATH_MAX];
    if (realpath(name, full) != nullptr)
        std::memcpy(name, full, std::strlen(full) + 1);
}

// One slot's temp file. 0 when there was nothing to keep or it was kept;
// -1 when a sound to keep is still in the temp file.
static int recoverSlot(const char *tempName, RecoveredFiles *kept) {
    // The lock a running copy holds, without emptying: a file a running copy
    // has, a link, or anything but a regular file is not opened here, and
    // the temp file's own open meets it as it always has.
    HMMIO file = mmioOpenA(tempName, nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_EXCLUSIVE);
    if (file == nullptr)
        return 0;
    LeftSound left;
    struct stat status;
    if (soundToKeep(file, &left) == 0 || stat(tempName, &status) != 0) {
        mmioClose(file, 0);
        return 0;
    }
    char *name = kept->names[kept->count];
    if (moveToFreeName(tempName, status.st_mtime, name, sizeof kept->names[0]) != 0) {
        mmioClose(file, 0);
        return -1;
    }
    // Kept from here on, whatever the rest gives: the sound is under its new
    // name. Its header becomes a clean end's, which makes it a .WAV file.
    writeTempHeader(file, &left.format, left.length);
    mmioClose(file, 0);
    trimKept(name, &left);
    makeFullPath(name);
    kept->count += 1;
    return 0;
}

int recoverTempFiles(RecoveredFiles *kept) {
    kept->count = 0;
    for (const SoundSlot &slot : slotStore.slots) {
        if (recoverSlot(slot.tempName, kept) != 0)
            return -1;
    }
    return 0;
}
