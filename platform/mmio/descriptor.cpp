/*
 * Moves bytes between memory and a descriptor at given offsets by one of three routes: in order
 * for a stream, through the write-behind if there is one, otherwise straight to the file. The two
 * loops at the bottom of these routes return the bytes moved together with any errno, so a failed
 * transfer may still have moved some.
 */
#include "platform/mmio/descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/mmio/behind.h"

namespace zuvi::mmio {

// Defined here because deleting a WriteBehind needs its full type, which the header only declares.
Descriptor::Descriptor() = default;
Descriptor::~Descriptor() = default;

Transferred readFully(int fd, std::span<std::byte> into, int64_t offset) {
    Transferred done;
    while (done.bytes < into.size()) {
        ssize_t got = ::pread(fd, into.data() + done.bytes, into.size() - done.bytes,
                              static_cast<off_t>(offset + static_cast<int64_t>(done.bytes)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            done.error = errno;
            break;
        }
        // End of file leaves error at 0; the short count tells callers such as readDirect how much
        // to zero-fill.
        if (got == 0)
            break;
        done.bytes += static_cast<size_t>(got);
    }
    return done;
}

Transferred writeFully(int fd, std::span<const std::byte> from, int64_t offset) {
    Transferred done;
    while (done.bytes < from.size()) {
        const std::byte *next = from.data() + done.bytes;
        size_t left = from.size() - done.bytes;
        // If 60 of 100 bytes go in at 1000, the next call puts 40 at 1060.
        ssize_t put = offset < 0 ? ::write(fd, next, left)
                                 : ::pwrite(fd, next, left,
                                            static_cast<off_t>(offset + static_cast<int64_t>(done.bytes)));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            done.error = errno;
            break;
        }
        if (put == 0) {
            done.error = ENOSPC;
            break;
        }
        done.bytes += static_cast<size_t>(put);
    }
    return done;
}

Transferred readAt(const Descriptor &d, std::span<std::byte> into, int64_t offset) {
    if (d.streamed >= 0)
        return {0, ESPIPE};
    // Writes already accepted may not be in the file yet, so a plain pread could miss them.
    if (d.behind)
        return d.behind->read(into, offset);
    return readFully(d.fd, into, offset);
}

Transferred writeAt(Descriptor &d, std::span<const std::byte> from, int64_t offset) {
    if (d.streamed >= 0) {
        if (offset != d.streamed)
            return {0, ESPIPE};
        Transferred done = writeFully(d.fd, from, -1);
        // Partial progress counts even on error: from 100, a failure after 20 bytes makes 120 the
        // only offset accepted next.
        d.streamed += static_cast<int64_t>(done.bytes);
        return done;
    }
    if (d.behind)
        return d.behind->write(from, offset);
    return writeFully(d.fd, from, offset);
}

Transferred writeBufferAt(Descriptor &d, std::unique_ptr<std::byte[]> &buffer, size_t start,
                          size_t count, int64_t offset) {
    // Streams never get here, since writeBehind() gives them none.
    if (d.behind)
        return d.behind->give(buffer, start, count, offset);
    return writeAt(d, {buffer.get() + start, count}, offset);
}

std::unique_ptr<std::byte[]> spareBuffer(Descriptor &d) {
    return d.behind ? d.behind->takeSpare() : nullptr;
}

int settleWrites(Descriptor &d) {
    return d.behind ? d.behind->drain() : 0;
}

void writeBehind(Descriptor &d) {
    if (d.streamed >= 0 || d.fd < 0)
        return;
    try {
        d.behind = std::make_unique<WriteBehind>(d.fd);
    } catch (const std::bad_alloc &) {
        // Without memory for it the file is written in the call.
    }
}

} // namespace zuvi::mmio
