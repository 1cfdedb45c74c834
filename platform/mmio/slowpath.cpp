// The transfers that the inline paths hand over: a page not yet looked up,
// a transfer that crosses pages or the end of the file, and every failure.
#include <algorithm>

#include "platform/mmio/pages.h"
#include "platform/mmio/transfer.h"

namespace zuvi::mmio {

namespace {

// Splits the wanted bytes from the position at page boundaries and hands
// each piece to move(page base, offset in the page, bytes before the piece,
// piece length); false at the first piece it fails.
template <class Move> bool eachPagePiece(const MMIOFile &file, uint32_t wanted, Move move) {
    int64_t at = file.position;
    for (uint32_t done = 0; done < wanted;) {
        int64_t base = pageBase(at);
        auto offset = static_cast<uint32_t>(at - base);
        uint32_t piece = std::min(wanted - done, kPageSize - offset);
        if (!move(base, offset, done, piece))
            return false;
        done += piece;
        at += piece;
    }
    return true;
}

} // namespace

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

    bool moved = eachPagePiece(
        file, wanted, [&](int64_t base, uint32_t offset, uint32_t done, uint32_t piece) {
            Page *page = acquirePage(file, base, Intent::read);
            return page != nullptr && takeFromPage(file, *page, offset, {into + done, piece});
        });
    if (!moved)
        return -1;
    file.position += wanted;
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

    bool moved = eachPagePiece(
        file, wanted, [&](int64_t base, uint32_t offset, uint32_t done, uint32_t piece) {
            Page *page = acquirePage(file, base, Intent::write);
            return page != nullptr && putIntoPage(file, *page, offset, {from + done, piece});
        });
    if (!moved)
        return -1;
    file.position += wanted;
    return count;
}

} // namespace zuvi::mmio
