// Replacing a file through a scratch file beside it that takes the old
// file's identity, or writing it in place where that identity could not be
// kept by a rename.
#include "store/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lists of attribute names and one attribute's value are at most 64 KiB
// each; kept here rather than on the stack, and touched only when a file
// has attributes.
constexpr size_t AttributeRoom = 65536;
static char oldNames[AttributeRoom];
static char newNames[AttributeRoom];
static char attributeValue[AttributeRoom];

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
static int nameScratch(ReplaceTarget *target) {
    const char *slash = std::strrchr(target->path, '/');
    int length = slash == nullptr ? 0 : static_cast<int>(slash - target->path) + 1;
    int written = std::snprintf(target->scratch, sizeof(target->scratch), "%.*s.zuvi-save.XXXXXX",
                                length, target->path);
    return written < 0 || static_cast<size_t>(written) >= sizeof(target->scratch) ? 1 : 0;
}

static void writeInPlace(ReplaceTarget *target) {
    target->scratch[0] = '\0';
}

// Decides how name is written: replaced through a scratch file, or in
// place. 0, or 1 when it is refused.
static int chooseTarget(const char *name, ReplaceTarget *target) {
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
    target->exists = true;
    target->mode = status.st_mode & 0777;
    target->owner = status.st_uid;
    target->group = status.st_gid;
    // Every name of the file must go on naming what is saved.
    if (status.st_nlink > 1) {
        writeInPlace(target);
        return 0;
    }
    return nameScratch(target);
}

// Whether a list of attribute names, each ended by a zero byte, holds name.
static bool listHolds(const char *names, ssize_t length, const char *name) {
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        if (std::strcmp(names + at, name) == 0)
            return true;
    }
    return false;
}

// The attribute names of a file; 0 where the file system keeps none, -1 when
// they cannot be read.
static ssize_t attributeNames(const char *path, int fd, char *names) {
    ssize_t length = path != nullptr ? llistxattr(path, names, AttributeRoom)
                                     : flistxattr(fd, names, AttributeRoom);
    if (length < 0 && errno == ENOTSUP)
        return 0;
    return length;
}

// Gives the scratch file the replaced file's extended attributes, the access
// control list among them, and only those: one it was given by its folder
// on creation goes. 0, or 1 when one cannot be read, given or taken away.
static int copyAttributes(const ReplaceTarget *target, int fd) {
    ssize_t old = attributeNames(target->path, -1, oldNames);
    if (old < 0)
        return 1;
    for (ssize_t at = 0; at < old; at += static_cast<ssize_t>(std::strlen(oldNames + at)) + 1) {
        const char *name = oldNames + at;
        ssize_t size = lgetxattr(target->path, name, attributeValue, AttributeRoom);
        if (size < 0 || fsetxattr(fd, name, attributeValue, static_cast<size_t>(size), 0) != 0)
            return 1;
    }
    ssize_t made = attributeNames(nullptr, fd, newNames);
    if (made < 0)
        return 1;
    for (ssize_t at = 0; at < made; at += static_cast<ssize_t>(std::strlen(newNames + at)) + 1) {
        if (!listHolds(oldNames, old, newNames + at) && fremovexattr(fd, newNames + at) != 0)
            return 1;
    }
    return 0;
}

// Gives the scratch file the identity of the file it replaces: owner and
// group first (a change of owner drops some attributes, file capabilities
// among them), then the attributes. The permission bits come last, at the
// close. 0, or 1 when any of it cannot be given.
static int takeIdentity(const ReplaceTarget *target, int fd) {
    struct stat made;
    if (fstat(fd, &made) != 0)
        return 1;
    if ((made.st_uid != target->owner || made.st_gid != target->group) &&
        fchown(fd, target->owner, target->group) != 0)
        return 1;
    return copyAttributes(target, fd);
}

// Takes the scratch file away again.
static void dropScratch(Replacement *replacement) {
    if (replacement->scratchFd == -1)
        return;
    close(replacement->scratchFd);
    replacement->scratchFd = -1;
    unlink(replacement->target.scratch);
}

// The scratch file is made under a name no one else holds; the exclusive
// open that the file layer writes it through never follows a link, so a
// name swapped for one in between is refused rather than written through.
static HMMIO createFile(Replacement *replacement) {
    ReplaceTarget *target = &replacement->target;
    replacement->scratchFd = -1;
    if (target->scratch[0] != '\0') {
        replacement->scratchFd = mkstemp(target->scratch);
        if (replacement->scratchFd == -1) {
            if (!target->exists || (errno != EACCES && errno != EPERM))
                return nullptr;
            writeInPlace(target);
        } else if (target->exists && takeIdentity(target, replacement->scratchFd) != 0) {
            dropScratch(replacement);
            writeInPlace(target);
        } else {
            return mmioOpenA(target->scratch, nullptr,
                             MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE);
        }
    }
    return mmioOpenA(target->path, nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
}

int openReplacement(const char *name, Replacement *replacement) {
    replacement->out = nullptr;
    replacement->scratchFd = -1;
    if (chooseTarget(name, &replacement->target) != 0)
        return 1;
    replacement->out = createFile(replacement);
    if (replacement->out != nullptr)
        return 0;
    dropScratch(replacement);
    return 1;
}

// The permission bits come last, through the descriptor of the file made,
// so that even bits without write permission do not stop the writing.
int closeReplacement(Replacement *replacement, int failed) {
    if (mmioClose(replacement->out, 0) != 0)
        failed = 1;
    replacement->out = nullptr;
    if (replacement->scratchFd == -1)
        return failed;
    ReplaceTarget *target = &replacement->target;
    if (failed == 0 && fchmod(replacement->scratchFd, target->mode) != 0)
        failed = 1;
    close(replacement->scratchFd);
    replacement->scratchFd = -1;
    if (failed == 0 && rename(target->scratch, target->path) != 0)
        failed = 1;
    if (failed != 0)
        unlink(target->scratch);
    return failed;
}
