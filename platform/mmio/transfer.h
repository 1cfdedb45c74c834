// The out-of-line halves of mmioSeek, mmioRead and mmioWrite: everything the
// inline fast paths in transfer.cpp do not settle with one resident page.
#pragma once

#include "platform/mmio/handle.h"

namespace zuvi::mmio {

[[gnu::noinline, gnu::cold]] LONGLONG seekSlow(MMIOFile &file, LONGLONG offset, int origin);
[[gnu::noinline]] LONG readSlow(MMIOFile &file, std::byte *into, LONG count);
[[gnu::noinline]] LONG writeSlow(MMIOFile &file, const std::byte *from, LONG count);

// Transfers of at least kDirectMinimum bytes, straight to the descriptor.
LONG readDirect(MMIOFile &file, std::byte *into, uint32_t count);
LONG writeDirect(MMIOFile &file, const std::byte *from, uint32_t count);

} // namespace zuvi::mmio
