// Large transfers (the store copies in pieces of 64000 bytes) skip the page
// buffers: one system call instead of a copy into pages and a write-back
// later. Only reads, and writes to a pipe or device, come here. Overlapping pages are written back first so the file is current;
// a write also frees them, since their copy of the bytes is now stale.
#include <algorithm>
#include <cstring>

#include "platform/mmio/descriptor.h"
#include "platform/mmio/pages.h"
#include "platform/mmio/transfer.h"

namespace zuvi::mmio {

LONG readDirect(MMIOFile &file, std::byte *into, uint32_t count) {
    int64_t at = file.position;
    if (!writeBackRange(file, at, at + count, false))
        return -1;
    Transferred read = readAt(file.io, {into, count}, at);
    if (read.error != 0)
        return -1;
    // Inside the logical size but past what the file holds: a hole that a
    // later write-back or a write further on left behind.
    std::memset(into + read.bytes, 0, count - read.bytes);
    file.position = at + count;
    return static_cast<LONG>(count);
}

LONG writeDirect(MMIOFile &file, const std::byte *from, uint32_t count) {
    int64_t at = file.position;
    if (!writeBackRange(file, at, at + count, true))
        return -1;
    Transferred put = writeAt(file.io, {from, count}, at);
    int64_t reached = at + static_cast<int64_t>(put.bytes);
    noteWritten(file, at, reached);
    file.size = std::max(file.size, reached);
    if (put.error != 0)
        return -1;
    file.position = at + count;
    return static_cast<LONG>(count);
}

} // namespace zuvi::mmio
