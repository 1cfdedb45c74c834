#include "descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace zuvi::mmio {

Transferred readAt(const Descriptor &d, std::span<std::byte> into, int64_t offset) {
    Transferred done;
    if (d.streamed >= 0) {
        done.error = ESPIPE;
        return done;
    }
    const int fd = d.fd;
    while (done.bytes < into.size()) {
        ssize_t got = ::pread(fd, into.data() + done.bytes, into.size() - done.bytes,
                              static_cast<off_t>(offset + static_cast<int64_t>(done.bytes)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            done.error = errno;
            break;
        }
        if (got == 0)
            break;
        done.bytes += static_cast<size_t>(got);
    }
    return done;
}

Transferred writeAt(Descriptor &d, std::span<const std::byte> from, int64_t offset) {
    Transferred done;
    const bool stream = d.streamed >= 0;
    if (stream && offset != d.streamed) {
        done.error = ESPIPE;
        return done;
    }
    while (done.bytes < from.size()) {
        const std::byte *next = from.data() + done.bytes;
        size_t left = from.size() - done.bytes;
        ssize_t put = stream ? ::write(d.fd, next, left)
                             : ::pwrite(d.fd, next, left,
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
        if (stream)
            d.streamed += put;
    }
    return done;
}

} // namespace zuvi::mmio
