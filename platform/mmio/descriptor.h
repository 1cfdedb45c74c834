// Positioned transfers on a file descriptor that finish what they start:
// they retry after signals and after partial transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zuvi::mmio {

struct Transferred {
    size_t bytes = 0; // moved before the end of the file or the error
    int error = 0;    // errno of the failure, 0 when none
};

class WriteBehind;

// Where a descriptor's bytes go. A pipe or socket cannot be positioned: it
// takes bytes only in order, so `streamed` counts what it has taken and is -1
// for a descriptor that can seek. A regular file that is written gets a
// write-behind (behind.h); every other descriptor is written in the call.
struct Descriptor {
    int fd = -1;
    int64_t streamed = -1;
    std::unique_ptr<WriteBehind> behind;

    Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();
};

// Reads until `into` is full, the file ends, or an error. A stream cannot be
// read back (ESPIPE).
Transferred readAt(const Descriptor &d, std::span<std::byte> into, int64_t offset);
// Writes all of `from` unless an error stops it; a write that makes no
// progress counts as ENOSPC. A stream takes only the bytes that follow what
// it has taken (ESPIPE otherwise).
Transferred writeAt(Descriptor &d, std::span<const std::byte> from, int64_t offset);
// Writes a buffer's bytes [start, start + count) at offset. With a
// write-behind the buffer goes with them: it is empty after a success, and
// spareBuffer() gives one in its place. Otherwise they are written now and
// the buffer stays.
Transferred writeBufferAt(Descriptor &d, std::unique_ptr<std::byte[]> &buffer, size_t start,
                          size_t count, int64_t offset);
// A page-sized buffer the write-behind has finished with; null when none is
// spare (or there is no write-behind), and the caller makes one.
std::unique_ptr<std::byte[]> spareBuffer(Descriptor &d);
// Waits until every write made through writeAt is in the file; 0, or the
// error of a write the file still refuses.
int settleWrites(Descriptor &d);
// Gives a written regular file its write-behind; without memory for one it
// stays without, and is written in the call.
void writeBehind(Descriptor &d);

// The transfers themselves, positioned; a negative offset writes at the
// descriptor's own position (a stream).
Transferred readFully(int fd, std::span<std::byte> into, int64_t offset);
Transferred writeFully(int fd, std::span<const std::byte> from, int64_t offset);

} // namespace zuvi::mmio
