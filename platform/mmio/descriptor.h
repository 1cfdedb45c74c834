// Positioned transfers on a file descriptor that finish what they start:
// they retry after signals and after partial transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zuvi::mmio {

struct Transferred {
    size_t bytes = 0; // moved before the end of the file or the error
    int error = 0;    // errno of the failure, 0 when none
};

// Where a descriptor's bytes go. A pipe or socket cannot be positioned: it
// takes bytes only in order, so `streamed` counts what it has taken and is -1
// for a descriptor that can seek.
struct Descriptor {
    int fd = -1;
    int64_t streamed = -1;
};

// Reads until `into` is full, the file ends, or an error. A stream cannot be
// read back (ESPIPE).
Transferred readAt(const Descriptor &d, std::span<std::byte> into, int64_t offset);
// Writes all of `from` unless an error stops it; a write that makes no
// progress counts as ENOSPC. A stream takes only the bytes that follow what
// it has taken (ESPIPE otherwise).
Transferred writeAt(Descriptor &d, std::span<const std::byte> from, int64_t offset);

} // namespace zuvi::mmio
