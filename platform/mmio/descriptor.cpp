#include "descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace zuvi::mmio {

Transferred readAt(int fd, std::span<std::byte> into, int64_t offset) {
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
        if (got == 0)
            break;
        done.bytes += static_cast<size_t>(got);
    }
    return done;
}

Transferred writeAt(int fd, std::span<const std::byte> from, int64_t offset) {
    Transferred done;
    while (done.bytes < from.size()) {
        ssize_t put = ::pwrite(fd, from.data() + done.bytes, from.size() - done.bytes,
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

} // namespace zuvi::mmio
