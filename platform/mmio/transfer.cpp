// mmioSeek, mmioRead and mmioWrite as the callers see them: a position, and a
// copy to or from the resident page that holds it.
//
// These are kept to a couple of comparisons and a copy so that link-time
// optimisation can inline them into the sample reader and writer; with a
// constant count the copy becomes a single load or store. Anything else
// (another page, the end of the file, a page boundary, an error) goes to the
// out-of-line slow paths.
//
// GCC's inliner at -O2 takes mmioSeek and mmioRead across units on its own,
// but judges mmioWrite (one more field to keep) too large for a function not
// declared inline. The header's declarations cannot say inline, so the
// definitions ask for it: with link-time optimisation every call in the
// program gets the fast path in place; without it, or in another unit of a
// build without it, they are ordinary calls. GCC warns that such a function
// "might not be inlinable", which is exactly the intent here.
#include <algorithm>
#include <cstring>

#include "platform/mmio/transfer.h"

#define ZUVI_FAST_PATH [[gnu::always_inline]]
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

namespace {

// One or two bytes without a call to the library's memcpy, for the calls
// that are not inlined; inlined with a constant count, only one arm is left.
inline void copyBytes(void *to, const void *from, uint32_t count) {
    if (count == 2)
        std::memcpy(to, from, 2);
    else if (count == 1)
        std::memcpy(to, from, 1);
    else
        std::memcpy(to, from, count);
}

// The slow paths get a copy of a small constant-sized buffer rather than the
// caller's: the sample reader and writer pass the address of a variable of
// their own, and an address that reaches an out-of-line call keeps that
// variable in memory on the fast path too, a store and a load per sample.
// The copy goes back whole, so the caller sees what the slow path left.
inline constexpr uint32_t kBounceLimit = 8;

} // namespace

using zuvi::mmio::kMaxPosition;
using zuvi::mmio::kPageSize;
using zuvi::mmio::mapSlot;
using zuvi::mmio::Page;

ZUVI_FAST_PATH LONGLONG mmioSeek(HMMIO file, LONGLONG offset, int origin) {
    if (origin == SEEK_SET && static_cast<uint64_t>(offset) <= static_cast<uint64_t>(kMaxPosition))
        [[likely]] {
        file->position = offset;
        return offset;
    }
    return zuvi::mmio::seekSlow(*file, offset, origin);
}

ZUVI_FAST_PATH LONG mmioRead(HMMIO file, char *buffer, LONG count) {
    const int64_t at = file->position;
    const Page &page = *file->map[mapSlot(at)];
    // A position below the page gives a huge offset here: the slot is shared
    // only by pages kMapSlots pages apart, and positions stay far above
    // readLo of the pages that cannot be read.
    const uint64_t offset = static_cast<uint64_t>(at - page.readLo);
    const auto n = static_cast<uint32_t>(count);
    // n - 1 below a page: 1 <= count <= kPageSize, so offset + n cannot wrap.
    // With a constant count (the sample reader's 1 or 2) that test vanishes.
    if (n - 1 < kPageSize && offset + n <= page.readSpan) [[likely]] {
        copyBytes(buffer, page.mem + offset, n);
        file->position = at + count;
        return count;
    }
    if (__builtin_constant_p(n) && n <= kBounceLimit) {
        std::byte bounce[kBounceLimit];
        std::memcpy(bounce, buffer, n);
        LONG got = zuvi::mmio::readSlow(*file, bounce, count);
        std::memcpy(buffer, bounce, n);
        return got;
    }
    return zuvi::mmio::readSlow(*file, reinterpret_cast<std::byte *>(buffer), count);
}

ZUVI_FAST_PATH LONG mmioWrite(HMMIO file, const char *buffer, LONG count) {
    const int64_t at = file->position;
    Page &page = *file->map[mapSlot(at)];
    const uint64_t offset = static_cast<uint64_t>(at - page.lo);
    const auto n = static_cast<uint32_t>(count);
    const uint64_t limit = page.writeLimit;
    if (n - 1 < kPageSize && offset <= limit && offset + n <= page.writeRoom) [[likely]] {
        copyBytes(page.mem + offset, buffer, n);
        page.writeLimit = std::max(limit, offset + n);
        file->position = at + count;
        return count;
    }
    if (__builtin_constant_p(n) && n <= kBounceLimit) {
        std::byte bounce[kBounceLimit];
        std::memcpy(bounce, buffer, n);
        return zuvi::mmio::writeSlow(*file, bounce, count);
    }
    return zuvi::mmio::writeSlow(*file, reinterpret_cast<const std::byte *>(buffer), count);
}

#pragma GCC diagnostic pop
