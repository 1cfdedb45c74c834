// Reads that skip the page pool: the view reads a few hundred bytes at
// places far apart, and a page brought in for each would cost a whole page's
// copy and push out the pages the handle's streams are using.
#include <algorithm>

#include "platform/mmio/pages.h"
#include "platform/mmio/transfer.h"

LONG mmioReadThrough(HMMIO file, char *buffer, LONG count) {
    if (count < 0 || !zuvi::mmio::canRead(file->access))
        return -1;
    int64_t left = zuvi::mmio::logicalSize(*file) - file->position;
    if (count == 0 || left <= 0)
        return 0;
    auto wanted = static_cast<uint32_t>(std::min<int64_t>(count, left));
    return zuvi::mmio::readDirect(*file, reinterpret_cast<std::byte *>(buffer), wanted);
}
