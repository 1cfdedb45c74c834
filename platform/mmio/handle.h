// The inside of an HMMIO: the descriptor, the file's logical size and a small
// pool of page buffers over the file.
//
// The transfers in transfer.cpp are written as a few comparisons and a copy
// against one resident page, found through `map` by the page number of the
// position. Everything else (binding pages, loading them, writing them back)
// lives out of line in pages.cpp and runs once per page, not once per
// transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "mmio.h"
#include "platform/mmio/descriptor.h"

namespace zuvi::mmio {

inline constexpr unsigned kPageShift = 16;
inline constexpr uint32_t kPageSize = uint32_t{1} << kPageShift;
// Several pages, so that two streams in one file (Reverse writes one channel
// forwards and the other backwards) and look-back reads (Echo) stay resident.
inline constexpr unsigned kPageCount = 16;
// Slots of the lookup map; more slots than pages keeps two resident pages from
// sharing a slot except when their page numbers differ by a multiple of this.
// Two pages in one slot take turns in it, and every transfer to either goes
// the slow way. Reverse's two streams, at pages p and n - p, meet in a slot
// whenever 2p = n modulo the slot count, so the more slots, the rarer the
// stretches of the walk where they do.
inline constexpr unsigned kMapSlots = 1024;
// Positions stay below this, so a difference of two positions, taken as an
// unsigned number, can never wrap into a page.
inline constexpr int64_t kMaxPosition = int64_t{1} << 62;
// Reads at least this long go straight to the descriptor (the copy pieces
// and the device blocks), and so do such writes to anything but a regular
// file. A regular file takes them into its pages: the kernel takes in whole
// pages at page boundaries for less than pieces that straddle them cost it,
// and frees the file again sooner, which is more than the copy into the
// pages costs.
inline constexpr uint32_t kDirectMinimum = kPageSize / 4;

enum class Access : uint8_t { read, write, readWrite };

inline bool canRead(Access a) {
    return a != Access::write;
}
inline bool canWrite(Access a) {
    return a != Access::read;
}

// One page buffer. A page covers the file bytes [base, base + kPageSize) but
// may hold only part of them: the valid bytes [lo, lo + validSpan) are current
// (loaded from the file, known to be zeros past its end, or written), the rest
// is unknown. A page is complete when it holds all of its bytes.
//
// While a page is dirty its bytes [lo, lo + writeLimit) go back to the file,
// and an inline write may start anywhere up to writeLimit:
// - a partly known page: writeLimit is the end of its valid bytes, which are
//   all bytes this handle wrote, so writes continue them without a gap;
// - a complete page that reaches past the file's size: writeLimit is the end
//   of the furthest write, so writes below it and right after it stay in
//   place; the bytes before them were loaded or are known zeros;
// - a complete page inside the file's size: writeLimit is the whole page,
//   every write stays in place, and the whole page goes back.
// Only writeLimit changes inline; settle() brings validSpan and the handle's
// size up to it.
//
// The first fields are what the inline transfers read, 64-bit so that they
// compare without widening.
struct Page {
    // Reads are taken from complete pages only: readLo is the page's base
    // then, and far below every position otherwise.
    int64_t readLo = 0;
    uint64_t readSpan = 0; // bytes from readLo a read may copy: inside the size
    int64_t lo = 0;        // file offset of mem[0]: the first valid byte
    std::byte *mem = nullptr;
    uint64_t writeLimit = 0; // see above; 0 while clean
    uint64_t writeRoom = 0;  // bytes from lo to the page's end while dirty, else 0, so the
                             // first write of a clean page comes the slow way and marks it

    int64_t base = -1; // file offset of the page's first byte; -1 while the page is free
    uint32_t validSpan = 0;
    bool dirty = false;
    uint64_t lastUse = 0;
    std::unique_ptr<std::byte[]> storage;

    bool isFree() const { return base < 0; }
    uint32_t validLo() const { return static_cast<uint32_t>(lo - base); }
    uint32_t validHi() const { return validLo() + validSpan; }
    bool isComplete() const { return lo == base && validSpan == kPageSize; }
};

inline unsigned mapSlot(int64_t position) {
    return static_cast<unsigned>(position >> kPageShift) & (kMapSlots - 1);
}

inline int64_t pageBase(int64_t position) {
    return position & ~static_cast<int64_t>(kPageSize - 1);
}

} // namespace zuvi::mmio

struct MMIOFile {
    // Read on every transfer.
    int64_t position = 0;
    // Logical size: the size at open and the end of every write. Inline
    // writes leave it behind; logicalSize() catches up.
    int64_t size = 0;
    // Each slot names the resident page of a page number with that slot, or
    // `unbound`, whose offsets never match a position.
    std::array<zuvi::mmio::Page *, zuvi::mmio::kMapSlots> map{};

    zuvi::mmio::Descriptor io;
    zuvi::mmio::Access access = zuvi::mmio::Access::read;
    // How far the file on disk reaches, as far as this handle knows: bytes at
    // or after it that no page holds read as zeros without asking the file.
    int64_t diskSize = 0;
    // Bytes in [holeLo, holeHi) are zeros on disk too: a stretch past the
    // size at open that this handle has not written, left as a hole when a
    // write-back landed beyond it. An operation that walks backwards writes
    // the end of its output first; without this, every page below would be
    // read from the hole before being written over.
    int64_t holeLo = 0;
    int64_t holeHi = 0;
    uint64_t clock = 0; // use counter for choosing the page to reuse
    std::array<zuvi::mmio::Page, zuvi::mmio::kPageCount> pages;
    zuvi::mmio::Page unbound;

    MMIOFile();
    MMIOFile(const MMIOFile &) = delete;
    MMIOFile &operator=(const MMIOFile &) = delete;
    ~MMIOFile();
};
