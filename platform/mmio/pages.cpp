#include "platform/mmio/pages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/mmio/descriptor.h"

namespace zuvi::mmio {

void settle(MMIOFile &file, Page &page) {
    if (!page.dirty)
        return;
    if (!page.isComplete())
        page.validSpan = std::max(page.validSpan, static_cast<uint32_t>(page.writeLimit));
    file.size = std::max(file.size, page.lo + static_cast<int64_t>(page.writeLimit));
}

int64_t logicalSize(MMIOFile &file) {
    for (Page &page : file.pages)
        settle(file, page);
    return file.size;
}

void refreshReadSpan(const MMIOFile &file, Page &page) {
    if (!canRead(file.access) || !page.isComplete()) {
        page.readLo = file.unbound.readLo;
        page.readSpan = 0;
        return;
    }
    page.readLo = page.base;
    page.readSpan = static_cast<uint64_t>(std::clamp<int64_t>(file.size - page.base, 0, kPageSize));
}

bool knownZeros(const MMIOFile &file, int64_t from, int64_t to) {
    return from >= file.diskSize || (from >= file.holeLo && to <= file.holeHi);
}

void noteWritten(MMIOFile &file, int64_t from, int64_t reached) {
    // What stays known of the hole is its part below the write or its part
    // above; a write beyond the end leaves a new hole between the old end
    // and itself. Only one stretch is kept, the longest.
    int64_t lo = file.holeLo;
    int64_t hi = std::min(file.holeHi, from);
    if (file.holeHi - std::max(file.holeLo, reached) > hi - lo) {
        lo = std::max(file.holeLo, reached);
        hi = file.holeHi;
    }
    if (from - file.diskSize > hi - lo) {
        lo = file.diskSize;
        hi = from;
    }
    if (hi <= lo)
        lo = hi = 0;
    file.holeLo = lo;
    file.holeHi = hi;
    file.diskSize = std::max(file.diskSize, reached);
}

namespace {

// What the inline write may do with the page: nothing while it is clean (the
// first write comes here and marks it dirty); continue without a gap while
// it is partly known or reaches past the size; anything once it is complete
// and inside the size.
void refreshWriteView(const MMIOFile &file, Page &page) {
    if (!page.dirty || !canWrite(file.access)) {
        page.writeLimit = 0;
        page.writeRoom = 0;
        return;
    }
    page.writeRoom = kPageSize - page.validLo();
    if (page.isComplete() && page.base + kPageSize <= file.size)
        page.writeLimit = page.writeRoom;
}

void markDirty(const MMIOFile &file, Page &page) {
    if (page.dirty)
        return;
    page.dirty = true;
    // A complete page's dirty bytes grow from its start; a partly known
    // page's are all its valid bytes.
    page.writeLimit = page.isComplete() ? 0 : page.validSpan;
    refreshWriteView(file, page);
}

// Makes [from, to) of the page (offsets from its base) its valid bytes; a
// settled page's dirty bytes must lie inside them.
void setValid(const MMIOFile &file, Page &page, uint32_t from, uint32_t to) {
    uint64_t dirtyEnd = page.validLo() + page.writeLimit;
    page.lo = page.base + from;
    page.mem = page.storage.get() + from;
    page.validSpan = to - from;
    if (page.dirty)
        page.writeLimit = page.isComplete() ? dirtyEnd : page.validSpan;
    refreshWriteView(file, page);
    refreshReadSpan(file, page);
}

void release(MMIOFile &file, Page &page) {
    Page *&slot = file.map[mapSlot(page.base)];
    if (slot == &page)
        slot = &file.unbound;
    page.base = -1;
    page.lo = file.unbound.lo;
    page.readLo = file.unbound.readLo;
    page.dirty = false;
    page.validSpan = 0;
    page.readSpan = 0;
    page.writeLimit = 0;
    page.writeRoom = 0;
}

// Fills [from, to) of the page from the file; bytes the file does not have
// are zeros.
bool load(const MMIOFile &file, Page &page, uint32_t from, uint32_t to) {
    std::byte *start = page.storage.get() + from;
    size_t got = 0;
    if (from < to && !knownZeros(file, page.base + from, page.base + to)) {
        Transferred read = readAt(file.io, {start, to - from}, page.base + from);
        if (read.error != 0)
            return false;
        got = read.bytes;
    }
    std::memset(start + got, 0, to - from - got);
    return true;
}

// Whether [from, to) of the page can be filled: from the file, or without
// it when the file holds only zeros there.
bool fillable(const MMIOFile &file, const Page &page, uint32_t from, uint32_t to) {
    return from >= to || canRead(file.access) ||
           knownZeros(file, page.base + from, page.base + to);
}

bool completable(const MMIOFile &file, const Page &page) {
    uint32_t lo = page.validSpan == 0 ? 0 : page.validLo();
    uint32_t hi = page.validSpan == 0 ? 0 : page.validHi();
    return fillable(file, page, 0, lo) && fillable(file, page, hi, kPageSize);
}

bool completePage(MMIOFile &file, Page &page) {
    if (page.isComplete())
        return true;
    if (!completable(file, page))
        return false;
    uint32_t lo = page.validSpan == 0 ? 0 : page.validLo();
    uint32_t hi = page.validSpan == 0 ? 0 : page.validHi();
    if (!load(file, page, 0, lo) || !load(file, page, hi, kPageSize))
        return false;
    // The dirty bytes keep their place; counted from the page's start they
    // now run to the end of the old valid bytes.
    if (page.dirty)
        page.writeLimit = page.validSpan == 0 ? 0 : page.writeLimit + lo;
    page.lo = page.base;
    page.mem = page.storage.get();
    page.validSpan = kPageSize;
    refreshWriteView(file, page);
    refreshReadSpan(file, page);
    return true;
}

Page &leastRecentlyUsed(MMIOFile &file) {
    Page *pick = &file.pages[0];
    for (Page &page : file.pages) {
        if (page.isFree())
            return page;
        if (page.lastUse < pick->lastUse)
            pick = &page;
    }
    return *pick;
}

} // namespace

Page *acquirePage(MMIOFile &file, int64_t base, Intent intent) {
    ++file.clock;
    Page *&slot = file.map[mapSlot(base)];
    Page *found = slot->base == base ? slot : nullptr;
    for (size_t i = 0; found == nullptr && i < file.pages.size(); ++i)
        if (file.pages[i].base == base)
            found = &file.pages[i];
    if (found != nullptr) {
        found->lastUse = file.clock;
        slot = found;
        settle(file, *found);
        return found;
    }

    Page &page = leastRecentlyUsed(file);
    if (!page.isFree()) {
        // Its buffer may go with the bytes, to be written behind.
        if (!writeBack(file, page, Release::handOver))
            return nullptr;
        release(file, page);
    }
    if (!page.storage)
        page.storage = spareBuffer(file.io); // the one handed over last time, if back
    if (!page.storage) {
        try {
            page.storage = std::make_unique_for_overwrite<std::byte[]>(kPageSize);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    page.base = base;
    page.dirty = false;
    page.lo = base;
    // A page that is about to be written starts empty and grows with the
    // writes: zeroing it first would cost as much as writing it, and a gap
    // left between writes is filled when it is needed.
    if (intent == Intent::read && knownZeros(file, base, base + kPageSize)) {
        std::memset(page.storage.get(), 0, kPageSize);
        setValid(file, page, 0, kPageSize);
    } else if (intent == Intent::read && canRead(file.access)) {
        if (!load(file, page, 0, kPageSize)) {
            release(file, page);
            return nullptr;
        }
        setValid(file, page, 0, kPageSize);
    } else {
        setValid(file, page, 0, 0);
    }
    page.lastUse = file.clock;
    slot = &page;
    return &page;
}

bool takeFromPage(MMIOFile &file, Page &page, uint32_t offset, std::span<std::byte> into) {
    // A read completes a partly known page even when it asks only for known
    // bytes, so that the reads after it stay inline.
    settle(file, page);
    if (!completePage(file, page))
        return false;
    std::memcpy(into.data(), page.storage.get() + offset, into.size());
    refreshReadSpan(file, page);
    return true;
}

bool putIntoPage(MMIOFile &file, Page &page, uint32_t offset, std::span<const std::byte> from) {
    settle(file, page);
    auto end = static_cast<uint32_t>(offset + from.size());
    if (!page.isComplete()) {
        uint32_t lo = page.validLo();
        uint32_t hi = page.validHi();
        if (page.validSpan == 0) {
            setValid(file, page, offset, end);
        } else if (offset <= hi && end >= lo) {
            setValid(file, page, std::min(offset, lo), std::max(end, hi));
        } else if (completable(file, page)) {
            if (!completePage(file, page))
                return false;
        } else {
            // A write-only handle cannot fill the gap from the file: the known
            // bytes go out and the page starts again at this write.
            if (!writeBack(file, page))
                return false;
            setValid(file, page, offset, end);
        }
    }
    std::memcpy(page.storage.get() + offset, from.data(), from.size());
    markDirty(file, page);
    page.writeLimit = std::max<uint64_t>(page.writeLimit, end - page.validLo());
    settle(file, page);
    refreshWriteView(file, page);
    refreshReadSpan(file, page);
    return true;
}

bool writeBack(MMIOFile &file, Page &page, Release release) {
    settle(file, page);
    if (!page.dirty)
        return true;
    Transferred put;
    if (release == Release::handOver) {
        auto start = static_cast<size_t>(page.mem - page.storage.get());
        put = writeBufferAt(file.io, page.storage, start, page.writeLimit, page.lo);
    } else {
        put = writeAt(file.io, {page.mem, page.writeLimit}, page.lo);
    }
    noteWritten(file, page.lo, page.lo + static_cast<int64_t>(put.bytes));
    if (put.error != 0)
        return false;
    page.dirty = false;
    if (!page.storage)
        page.mem = nullptr;
    refreshWriteView(file, page);
    return true;
}

bool writeBackAll(MMIOFile &file) {
    std::array<Page *, kPageCount> dirty{};
    size_t count = 0;
    for (Page &page : file.pages)
        if (!page.isFree() && page.dirty)
            dirty[count++] = &page;
    std::sort(dirty.begin(), dirty.begin() + count,
              [](const Page *a, const Page *b) { return a->base < b->base; });
    bool ok = true;
    for (size_t i = 0; i < count; ++i)
        ok = writeBack(file, *dirty[i]) && ok;
    return ok;
}

bool writeBackRange(MMIOFile &file, int64_t from, int64_t to, bool drop) {
    bool ok = true;
    for (Page &page : file.pages) {
        if (page.isFree() || page.base >= to || page.base + kPageSize <= from)
            continue;
        if (!writeBack(file, page)) {
            ok = false;
            continue;
        }
        if (drop)
            release(file, page);
    }
    return ok;
}

} // namespace zuvi::mmio
