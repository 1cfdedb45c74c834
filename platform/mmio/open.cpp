// Opening, flushing and closing a handle.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>

#include "platform/mmio/behind.h"
#include "platform/mmio/pages.h"

using zuvi::mmio::Access;

MMIOFile::MMIOFile() {
    unbound.lo = -zuvi::mmio::kMaxPosition;
    unbound.readLo = -zuvi::mmio::kMaxPosition;
    map.fill(&unbound);
    for (zuvi::mmio::Page &page : pages) {
        page.lo = unbound.lo;
        page.readLo = unbound.readLo;
    }
}

MMIOFile::~MMIOFile() {
    io.behind.reset();
    if (io.fd >= 0)
        ::close(io.fd);
}

namespace {

std::optional<Access> accessOf(DWORD flags) {
    switch (flags & (MMIO_WRITE | MMIO_READWRITE)) {
    case MMIO_READ:
        return Access::read;
    case MMIO_WRITE:
        return Access::write;
    case MMIO_READWRITE:
        return Access::readWrite;
    default:
        return std::nullopt;
    }
}

int openFlags(Access access, DWORD flags) {
    int mode = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
    int result = mode | O_CLOEXEC;
    if ((flags & MMIO_CREATE) != 0) {
        result |= O_CREAT;
        // Emptying waits until the descriptor is open (and, for an exclusive
        // opener, locked, so a second opener cannot wipe the first one's file).
    }
    // An exclusive opener wants a regular file and nothing else; a FIFO in
    // its place must not hold the open up until a writer comes along.
    if ((flags & MMIO_EXCLUSIVE) != 0)
        result |= O_NOFOLLOW | O_NONBLOCK;
    return result;
}

int closeDescriptor(int fd) {
    // Linux releases the descriptor even when close reports EINTR.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
}

} // namespace

HMMIO mmioOpenA(LPCSTR name, LPMMIOINFO info, DWORD flags) {
    std::optional<Access> access = accessOf(flags);
    if (name == nullptr || info != nullptr || !access)
        return nullptr;
    // Creating or emptying needs a descriptor that may write.
    if ((flags & MMIO_CREATE) != 0 && *access == Access::read)
        return nullptr;

    std::unique_ptr<MMIOFile> file;
    try {
        file = std::make_unique<MMIOFile>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    file->access = *access;
    const int fd = ::open(name, openFlags(*access, flags), 0666);
    if (fd < 0)
        return nullptr;
    file->io.fd = fd;

    struct stat info_ {};
    if (::fstat(fd, &info_) != 0 || S_ISDIR(info_.st_mode))
        return nullptr;
    // Checked on the descriptor, so that nothing can be swapped in between;
    // a FIFO would take the writes only as long as its buffer lasts, and
    // then block them for good.
    if ((flags & MMIO_EXCLUSIVE) != 0) {
        if (!S_ISREG(info_.st_mode))
            return nullptr;
        int status = ::fcntl(fd, F_GETFL);
        if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
            return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return nullptr;
    }
    // Only a file with something in it is emptied: ext4 writes a file out at
    // close once it has been truncated to nothing, which for a fresh temp
    // file would be a full flush of the sound for no reason.
    if ((flags & MMIO_CREATE) != 0 && S_ISREG(info_.st_mode) && info_.st_size > 0) {
        if (::ftruncate(fd, 0) != 0)
            return nullptr;
        info_.st_size = 0;
    }
    // A pipe or socket takes bytes only in order.
    if (::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE)
        file->io.streamed = 0;
    file->size = info_.st_size;
    file->diskSize = info_.st_size;
    if (S_ISREG(info_.st_mode) && zuvi::mmio::canWrite(*access))
        zuvi::mmio::writeBehind(file->io);
    return file.release();
}

MMRESULT mmioFlush(HMMIO file, UINT /*flags*/) {
    if (file == nullptr)
        return MMSYSERR_INVALHANDLE;
    bool written = zuvi::mmio::writeBackAll(*file);
    written = zuvi::mmio::settleWrites(file->io) == 0 && written;
    return written ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioReserve(HMMIO file, LONGLONG size) {
    if (file == nullptr || !zuvi::mmio::canWrite(file->access) || file->io.streamed >= 0 ||
        size <= file->diskSize)
        return MMSYSERR_NOERROR;
    // Without blocks set aside, ext4 reserves and maps each page as it is
    // written, which is a good part of the cost of filling a fresh file. The
    // blocks are kept past the end, so the size stays what the writes make
    // it; blocks already holding bytes keep them, new ones read as zeros, as
    // bytes past the end do already.
    if (::fallocate(file->io.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return MMSYSERR_NOERROR;
    // Only a lack of room is worth telling: the writes would meet it too.
    // Anything else (no preallocation on this file system or device) just
    // means going without.
    return errno == ENOSPC || errno == EFBIG ? MMIOERR_CANNOTEXPAND : MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO file, UINT /*flags*/) {
    if (file == nullptr)
        return MMSYSERR_INVALHANDLE;
    std::unique_ptr<MMIOFile> owned(file);
    bool written = zuvi::mmio::writeBackAll(*owned);
    written = zuvi::mmio::settleWrites(owned->io) == 0 && written;
    owned->io.behind.reset();
    int fd = owned->io.fd;
    owned->io.fd = -1;
    bool closed = closeDescriptor(fd) == 0;
    if (!written)
        return MMIOERR_CANNOTWRITE;
    return closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}
