// The transfers that the inline paths hand over: a page not yet looked up,
// a transfer that crosses pages or the end of the file, and every failure.
#include <algorithm>

#include "pages.h"
#include "transfer.h"

namespace zuvi::mmio {

LONGLONG seekSlow(MMIOFile &file, LONGLONG offset, int origin) {
    int64_t from = 0;
    switch (origin) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        from = file.position;
        break;
    case SEEK_END:
        from = logicalSize(file);
        break;
    default:
        return -1;
    }
    if (offset < -from || offset > kMaxPosition - from)
        return -1;
    file.position = from + offset;
    return file.position;
}

LONG readSlow(MMIOFile &file, std::byte *into, LONG count) {
    if (count < 0 || !canRead(file.access))
        return -1;
    int64_t left = logicalSize(file) - file.position;
    if (count == 0 || left <= 0)
        return 0;
    auto wanted = static_cast<uint32_t>(std::min<int64_t>(count, left));
    if (wanted >= kDirectMinimum)
        return readDirect(file, into, wanted);

    int64_t at = file.position;
    for (uint32_t done = 0; done < wanted;) {
        int64_t base = pageBase(at);
        auto offset = static_cast<uint32_t>(at - base);
        uint32_t piece = std::min(wanted - done, kPageSize - offset);
        Page *page = acquirePage(file, base, Intent::read);
        if (page == nullptr || !takeFromPage(file, *page, offset, {into + done, piece}))
            return -1;
        done += piece;
        at += piece;
    }
    file.position = at;
    return static_cast<LONG>(wanted);
}

LONG writeSlow(MMIOFile &file, const std::byte *from, LONG count) {
    if (count < 0 || !canWrite(file.access) || count > kMaxPosition - file.position)
        return -1;
    if (count == 0)
        return 0;
    auto wanted = static_cast<uint32_t>(count);
    // A regular file's writes (the ones with a write-behind) all go through
    // the pages.
    if (wanted >= kDirectMinimum && file.io.behind == nullptr)
        return writeDirect(file, from, wanted);

    int64_t at = file.position;
    for (uint32_t done = 0; done < wanted;) {
        int64_t base = pageBase(at);
        auto offset = static_cast<uint32_t>(at - base);
        uint32_t piece = std::min(wanted - done, kPageSize - offset);
        Page *page = acquirePage(file, base, Intent::write);
        if (page == nullptr || !putIntoPage(file, *page, offset, {from + done, piece}))
            return -1;
        done += piece;
        at += piece;
    }
    file.position = at;
    return count;
}

} // namespace zuvi::mmio
