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

// Reads until `into` is full, the file ends, or an error.
Transferred readAt(int fd, std::span<std::byte> into, int64_t offset);
// Writes all of `from` unless an error stops it; a write that makes no
// progress counts as ENOSPC.
Transferred writeAt(int fd, std::span<const std::byte> from, int64_t offset);

} // namespace zuvi::mmio
